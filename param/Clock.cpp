/*
 * ClockSeconds returns the stored value only while the flag is set; UnfixClock clears the flag but
 * leaves the old value in place.
 */
#include "param/Clock.h"

namespace {
bool g_bClockFixed = false;
std::time_t g_tFixedClock = 0;
}  // namespace

std::time_t ClockSeconds() {
  return g_bClockFixed ? g_tFixedClock : std::time(nullptr);
}

void FixClock(std::time_t t) {
  g_bClockFixed = true;
  g_tFixedClock = t;
}

void UnfixClock() { g_bClockFixed = false; }
