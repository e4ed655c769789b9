#pragma once
// The local time of day for a moment, the reentrant way each system offers.

#include <ctime>

namespace orven {

// Fills `local` with `when` in the local time zone; false when the system cannot say.
bool local_time(std::time_t when, std::tm& local);

}  // namespace orven
