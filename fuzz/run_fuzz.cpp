// Fuzz target: a whole run on arbitrary parameter text with a fixed small
// set of matrices (the four of examples/matrices).
//
// Safety: the run happens in a private scratch directory that is emptied
// before every input. A parameter file can name files: "seqFile" and
// "motifFile" (written), "NexusCode", "MatrixDir", "FileExt" and the "PWM"
// names (read). An input whose file names could reach outside the scratch
// directory is skipped, so nothing outside it is ever written or read.
//
// Cost bounds: an input whose run is merely long (many data sets, long roots,
// big trees, long branches, strong indel rates, tiny evolution steps) is
// skipped; the bounds sit far above what is needed to reach every branch of
// the code. Intended exits (status 0 and 1, see FuzzSupport.h) end a run
// without a finding; any other exit, crash, hang, leak or undefined behaviour
// is one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/keldra.h"
#include "fuzz/FuzzSupport.h"
#include "param/Clock.h"
#include "param/NewickNode.h"
#include "param/VarReader.h"
#include "param/lexerScan.h"

namespace {

const char* const kFactors[] = {"TATA", "SP1", "CAAT", "GATA"};
std::vector<std::pair<std::string, std::string>> g_matrices;  // name, content

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file name that stays in the current directory.
bool LocalName(const std::string& name) {
  return name.find('/') == std::string::npos && name != "..";
}

// Every string of the value (or of its list) satisfies `ok`.
template <class F>
bool AllStrings(const char* key, F ok) {
  const VarRead* v = VarRead::GetVar(key);
  if (!v) return true;
  for (unsigned i = 0; i < v->Size(); ++i) {
    std::string s;
    if (v->Element(i).Get(s) && !ok(s)) return false;
  }
  return true;
}

// Every number of the value, nested lists included, lies in [lo, hi].
bool NumbersWithin(const VarRead& v, double lo, double hi, int depth = 0) {
  double d;
  if (v.Get(d)) return d >= lo && d <= hi;
  const VarRead::List* list;
  if (depth < 4 && v.Get(list)) {
    for (const auto& e : *list)
      if (!NumbersWithin(*e, lo, hi, depth + 1)) return false;
  }
  return true;
}

// Some number of the value, nested lists included, lies in (lo, hi).
bool AnyNumberIn(const VarRead& v, double lo, double hi, int depth = 0) {
  double d;
  if (v.Get(d)) return d > lo && d < hi;
  const VarRead::List* list;
  if (depth < 4 && v.Get(list)) {
    for (const auto& e : *list)
      if (AnyNumberIn(*e, lo, hi, depth + 1)) return true;
  }
  return false;
}

bool KeyWithin(const char* key, double lo, double hi) {
  const VarRead* v = VarRead::GetVar(key);
  return !v || NumbersWithin(*v, lo, hi);
}

// A tree literal of at most `maxNodes` nodes whose branches are at most
// `maxLength` long.
bool TreeWithin(const NewickNode* root, std::size_t maxNodes, double maxLength) {
  std::vector<const NewickNode*> todo{root};
  std::size_t nodes = 0;
  while (!todo.empty()) {
    const NewickNode* n = todo.back();
    todo.pop_back();
    for (; n; n = n->sibling.get()) {
      if (++nodes > maxNodes || !(std::fabs(n->length) <= maxLength)) return false;
      if (n->child) todo.push_back(n->child.get());
    }
  }
  return true;
}

bool TreesWithin() {
  const VarRead* v = VarRead::GetVar("Tree");
  if (!v) return true;
  if (v->Size() > 4) return false;
  for (unsigned i = 0; i < v->Size(); ++i) {
    NewickNode* root = nullptr;
    if (v->Element(i).Get(root) && root && !TreeWithin(root, 64, 0.3)) return false;
  }
  return true;
}

bool SequencesWithin() {
  const VarRead* v = VarRead::GetVar("Sequence");
  if (!v) return true;
  std::size_t total = 0;
  for (unsigned i = 0; i < v->Size(); ++i) {
    std::string s;
    if (v->Element(i).Get(s)) total += s.size();
  }
  return total <= 2000;
}

bool Acceptable() {
  // File names.
  if (!AllStrings("seqFile", LocalName) || !AllStrings("motifFile", LocalName) ||
      !AllStrings("NexusCode", LocalName) || !AllStrings("FileExt", LocalName) ||
      !AllStrings("PWM", LocalName))
    return false;
  if (!AllStrings("MatrixDir", [](const std::string& d) {
        for (const char* ok : {"", ".", "./", "matrices", "matrices/", "./matrices", "./matrices/"})
          if (d == ok) return true;
        return false;
      }))
    return false;
  // Cost.
  const VarRead* step = VarRead::GetVar("StepTime");
  double stepTime = 0.0;
  if (step && step->Get(stepTime) && stepTime > 0.0 && stepTime < 0.01) return false;
  // A length model parameter close to 1 (the negative binomial's Q) gives
  // gaps of millions of sites.
  const VarRead* gap = VarRead::GetVar("GapParams");
  if (gap && AnyNumberIn(*gap, 0.95, 1.0)) return false;
  return KeyWithin("Repeat", -1e300, 3) && KeyWithin("Width", -1e300, 32) &&
         KeyWithin("Length", -1e300, 400) && KeyWithin("treePara", -1e300, 5) &&
         KeyWithin("TreeScale", -2, 2) && KeyWithin("Scale", -2, 2) &&
         KeyWithin("Lambda", -1e300, 1) && KeyWithin("GapParams", -1e300, 50) &&
         TreesWithin() && SequencesWithin();
}

void WriteMatrices() {
  for (const auto& m : g_matrices) {
    keldra_fuzz::WriteFile(m.first.c_str(), m.second);
    keldra_fuzz::WriteFile(("matrices/" + m.first + ".pwm").c_str(), m.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : kFactors)
    g_matrices.emplace_back(name, ReadWhole(std::string(KELDRA_FUZZ_MATRICES) + "/" + name + ".pwm"));
  keldra_fuzz::EnterScratchDirectory();
  FixClock(1577836800);  // runs repeat: the same input gives the same run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra_fuzz::EmptyScratchDirectory();
  std::filesystem::create_directory("matrices");
  WriteMatrices();
  keldra_fuzz::WriteFile("input.kld", data, size);
  if (Parse("input.kld") && Acceptable()) {
    // A false result is a reported error: nothing more to check.
    (void)keldra_fuzz::ExpectExits((1u << 0) | (1u << 1), [] { (void)Simulation(true, true); });
  }
  VarRead::ClearMap();
  return 0;
}
