/*
 * Returns 1 on every call and reads none of its arguments.
 */
#include "companion.h"

int run_companion(int, const char* const*, const CompanionEnv&) { return 1; }
