#ifndef KELDRA_FUZZ_FUZZSUPPORT_H
#define KELDRA_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Shared parts of the fuzz targets.
//
// Intended exits. The program ends by design through exit() on some fatal
// input conditions (status 1 for the driver's fatal set-up conditions and the
// matrix reader, 2 for faults inside the scanner). In the fuzz build every
// exit() call of the program becomes keldra_fuzz_exit (ExitHook.h). While a
// target runs its input inside ExpectExits, an exit with one of the allowed
// statuses unwinds back to the target as an IntendedExit exception (running
// every destructor on the way), so the next input still runs and keeps its
// coverage feedback. Any other exit status, and every exit outside
// ExpectExits, is a real exit(), which libFuzzer reports as "fuzz target
// exited".
namespace keldra_fuzz {

struct IntendedExit {
  int status;
};

// Runs `body` with exits of the statuses in `allowed` (bit n for status n)
// turned into IntendedExit. Returns the status of the intended exit, or -1
// when `body` returned normally.
template <class F>
int ExpectExits(unsigned allowed, F&& body);

void SetAllowedExits(unsigned allowed);  // 0: none, the exit is real

// Makes a fresh private scratch directory under the system temporary
// directory and changes into it; the fuzz input never names a path outside.
// Standard input becomes /dev/null and standard output is discarded.
void EnterScratchDirectory();

// Removes every entry of the scratch directory (the current directory).
void EmptyScratchDirectory();

// Writes `size` bytes to `path` in the current directory.
void WriteFile(const char* path, const std::uint8_t* data, std::size_t size);
void WriteFile(const char* path, const std::string& text);

}  // namespace keldra_fuzz

template <class F>
int keldra_fuzz::ExpectExits(unsigned allowed, F&& body) {
  SetAllowedExits(allowed);
  int status = -1;
  try {
    body();
  } catch (const IntendedExit& e) {
    status = e.status;
  }
  SetAllowedExits(0);
  return status;
}

#endif
