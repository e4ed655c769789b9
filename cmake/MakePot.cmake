# Extracts the window's texts into a gettext template (cmake -P):
#
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file.pot> -DXGETTEXT=<xgettext> -P cmake/MakePot.cmake
#
# Every source under src/ but the companion's (src/cli, which stays English), in a fixed order
# and named relative to the tree, so the same sources always give the same bytes: the template
# carries no creation date, and its references name files, not lines.
#
# The marks xgettext looks for: the toolkit's _(), wxPLURAL, wxGETTEXT_IN_CONTEXT and wxTRANSLATE
# in the window, and base/words.h's tr, tr_in, tr_n and WORDS below it. A comment starting
# "TRANSLATORS:" just before a text goes into the template with it.
foreach(_var SOURCE_DIR OUTPUT XGETTEXT)
  if(NOT ${_var})
    message(FATAL_ERROR "MakePot.cmake needs -D${_var}=...")
  endif()
endforeach()

file(GLOB_RECURSE _sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(FILTER _sources EXCLUDE REGEX "^src/cli/")
list(SORT _sources)

set(_raw ${OUTPUT}.raw)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file
          --package-name=orven-dmx-config --msgid-bugs-address=support@orven.example --no-wrap
          --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxTRANSLATE
          --keyword=tr --keyword=tr_in:1c,2 --keyword=tr_n:1,2 --keyword=WORDS
          --output=${_raw} ${_sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "xgettext failed (${_result})")
endif()

# The header without its date; the charset is UTF-8 (xgettext leaves it to be filled in).
file(READ ${_raw} _pot)
file(REMOVE ${_raw})
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\\\\n\"\n" "" _pot "${_pot}")
string(REPLACE "charset=CHARSET" "charset=UTF-8" _pot "${_pot}")
file(WRITE ${OUTPUT} "${_pot}")
