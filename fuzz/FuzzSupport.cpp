/*
 * Holds the fuzz targets' shared helpers. A bit mask of allowed exit statuses decides whether
 * keldra_fuzz_exit throws IntendedExit or really exits, and ExpectExits sets and clears that mask
 * through SetAllowedExits. The scratch-directory and file-writing helpers abort on any I/O
 * failure.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#undef exit

namespace {
unsigned g_allowedExits = 0;
}

void keldra_fuzz_exit(int status) {
  // Statuses outside 0..31 have no bit and always exit for real; with mask 0b11, status 1 throws
  // but status 2 calls std::exit.
  if (status >= 0 && status < 32 && (g_allowedExits & (1u << status)) != 0) {
    std::fflush(stdout);
    throw keldra_fuzz::IntendedExit{status};
  }
  // Because of the #undef above, this is the C library exit rather than the hook, so it does not
  // loop back here.
  std::exit(status);
}

void keldra_fuzz::SetAllowedExits(unsigned allowed) { g_allowedExits = allowed; }

void keldra_fuzz::EnterScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldra-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("keldra fuzz: scratch directory");
    std::abort();
  }
  // It is static so that the atexit lambda, which captures nothing, can still reach the path.
  static std::string scratch;
  scratch = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout)) {
    std::perror("keldra fuzz: /dev/null");
    std::abort();
  }
}

void keldra_fuzz::EmptyScratchDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(entry.path());
}

void keldra_fuzz::WriteFile(const char* path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path);
    std::abort();
  }
}

void keldra_fuzz::WriteFile(const char* path, const std::string& text) {
  WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
