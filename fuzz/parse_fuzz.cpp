// Fuzz target: the parameter language on arbitrary bytes. Parses the input as
// a parameter file, then reads every stored value back in every type, as the
// driver's key reading does. Parse never ends the program on file input, so
// no exit is allowed here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "param/NewickNode.h"
#include "param/VarReader.h"
#include "param/lexerScan.h"

namespace {

void ReadBack(const VarRead& v, int depth) {
  double d;
  int i;
  std::uint64_t u;
  bool b;
  std::string s;
  const VarRead::List* list;
  NewickNode* tree;
  (void)v.Get(d), (void)v.Get(i), (void)v.Get(u), (void)v.Get(b), (void)v.Get(s);
  if (v.Get(tree) && tree) (void)tree->MakeName();
  std::vector<double> ds;
  std::vector<std::string> ss;
  (void)v.GetVector(ds), (void)v.GetVector(ss);
  if (depth < 8 && v.Get(list)) {
    for (unsigned k = 0; k < v.Size(); ++k) ReadBack(v.Element(k), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra_fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra_fuzz::WriteFile("input.kld", data, size);
  if (Parse("input.kld")) {
    for (const auto& entry : VarRead::GetMap()) ReadBack(*entry.second, 0);
  }
  VarRead::ClearMap();
  return 0;
}
