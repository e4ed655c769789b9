/*
 * Converts through POSIX localtime_r, whose null return means failure.
 */
#include "app/local_time.h"

namespace orven {

bool local_time(std::time_t when, std::tm& local) { return ::localtime_r(&when, &local) != nullptr; }

}  // namespace orven
