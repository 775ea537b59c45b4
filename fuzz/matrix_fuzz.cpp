// Fuzz target: the matrix reader on arbitrary file contents. Builds a library
// from the input as the one matrix file of a factor, then scans a fixed text
// with it. A file the reader refuses ends the program by design with its
// message (status 0 or 1); those exits are intended here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "promoter/Scan4Motif.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra_fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra_fuzz::WriteFile("F.pwm", data, size);
  (void)keldra_fuzz::ExpectExits((1u << 0) | (1u << 1), [] {
    // Read twice: the working table is shared by the files of one library.
    scanmotif lib(".", ".pwm", {"F", "F"});
    std::string text =
        "TATAAAAGGGGCGGGGCCCAATCAGATAAGacgtnNACGTTTTTTATAtataaaaggccaatgggcgggg";
    std::vector<motif> hits;
    lib.scan(text, hits);
  });
  return 0;
}
