#ifndef KELDRA_PARAM_CLOCK_H
#define KELDRA_PARAM_CLOCK_H

#include <ctime>

// The one place the program reads the calendar clock. The C library stream
// glibc_rand (reseeded by every constraint set), the random tree generator and
// the fallback seed all take their seed from ClockSeconds(), so a test that
// fixes the clock here makes those streams repeat.

// Current calendar time in seconds, or the fixed value while one is set.
std::time_t ClockSeconds();

// Makes ClockSeconds() return t until UnfixClock() is called (tests only).
void FixClock(std::time_t t);
void UnfixClock();

#endif
