# One static library per layer of the source tree (src/<layer>/), named orven_<layer>.
#
# Each layer's headers are included as "<layer>/name.h". A layer's include root holds only that
# layer, so a target sees the headers of the layers it links and no others: including a layer
# that is not a dependency fails to compile.
#
#   orven_add_layer(<layer> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(orven_add_layer layer)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(target orven_${layer})
  add_library(${target} STATIC ${ARG_SOURCES})

  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${layer})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target}
    PUBLIC ${ARG_PUBLIC_DEPS} orven_sanitizers
    PRIVATE ${ARG_PRIVATE_DEPS} orven_warnings)
endfunction()
