/*
 * Checks an event's argument count and variant types against its shape; values are not looked at,
 * so a target of 600 fits.
 */
#include "app/view.h"

namespace orven {

namespace {

// Exactly these argument types, in this order.
template <typename... T>
bool holds(const EventArgs& args) {
    // Must come first: it keeps the unchecked indexing below within the vector.
    if (args.size() != sizeof...(T)) return false;
    std::size_t index = 0;
    // && folds left to right, so index steps along with T and stops at the first mismatch.
    return (std::holds_alternative<T>(args[index++]) && ...);
}

}  // namespace

bool args_fit(ArgShape shape, const EventArgs& args) {
    switch (shape) {
        case ArgShape::none: return args.empty();
        case ArgShape::flag: return holds<bool>(args);
        case ArgShape::text: return holds<std::string>(args);
        case ArgShape::target: return holds<int>(args);
        case ArgShape::target_number: return holds<int, int>(args);
        case ArgShape::target_text: return holds<int, std::string>(args);
    }
    // Reached only by a value outside the enumerators.
    return false;
}

}  // namespace orven
