/*
 * The prefix and the line end are written around vfprintf, so format strings carry neither;
 * PrintNoMemory is one fixed message sent through it.
 */
#include "param/PrintErr.h"

#include <cstdarg>
#include <cstdio>

bool PrintErr(const char* format, ...) {
  std::fputs("Error: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return false;
}

bool PrintNoMemory() { return PrintErr("Not enough memory for this run."); }
