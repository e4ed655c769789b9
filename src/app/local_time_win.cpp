/*
 * Converts through Windows localtime_s, result first, zero meaning success.
 */
#include "app/local_time.h"

namespace orven {

bool local_time(std::time_t when, std::tm& local) { return ::localtime_s(&local, &when) == 0; }

}  // namespace orven
