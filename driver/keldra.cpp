#include "driver/keldra.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>

#include "driver/outputCtr.h"
#include "evolution/InDelDist.h"
#include "evolution/PhyloTree.h"
#include "evolution/RndGenerator.h"
#include "evolution/TreeEvol.h"
#include "param/Clock.h"
#include "param/NewickNode.h"
#include "param/PrintErr.h"
#include "param/VarReader.h"
#include "param/lexerScan.h"
#include "promoter/FuncConstraints.h"
#include "promoter/Scan4Motif.h"

const char Usage[] =
    "keldra -[VHSM]  paraFile\n"
    " \t-V: show version information\n"
    " \t-H: show help information\n"
    " \t-S: do not output sequences\n"
    " \t-M: do not output motif information\n"
    "\t\t";

namespace {

const char kTitle[] = "Keldra - Quorlane";
const double kVersion = 0.86;
const char kRandomTreeFile[] = "./randTree.kld";

// The per-position lists hold Width entries each; a pattern this wide is far
// beyond any use and keeps a wrapped negative "Width" from exhausting memory.
const std::uint64_t kMaxWidth = std::uint64_t(1) << 24;

// Attempts per generated root before the run is given up.
const int kRootAttempts = 99;

// Writes a fatal message (no prefix) and ends the program with status 1.
[[noreturn]] void Fatal(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::exit(1);
}

// The low 32 bits of v read as a signed integer: the conversions the
// parameter keys ask for ("cut to an int"), without relying on
// implementation-defined narrowing.
int CutToInt(std::uint64_t v) {
  const std::uint32_t low = static_cast<std::uint32_t>(v);
  if (low <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    return static_cast<int>(low);
  return static_cast<int>(static_cast<std::int64_t>(low) - (std::int64_t(1) << 32));
}

bool IsList(const VarRead& v) { return v.Type() == VarRead::VR_VECTOR; }

// The characters "AaCcGgTt", by byte value.
constexpr std::array<bool, 256> kBaseChars = [] {
  std::array<bool, 256> t{};
  for (const char c : {'A', 'a', 'C', 'c', 'G', 'g', 'T', 't'}) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool IsBase(char c) { return kBaseChars[static_cast<unsigned char>(c)]; }

void UpperCase(std::string& s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Draws a random tree from the "treePara" numbers, writes it as the
// statement "Tree=<text>" to the random-tree file and parses that file, so
// that "Tree" holds the new tree. Reports and returns false on failure.
bool MakeRandomTree(std::vector<NewickNode*>& trees) {
  std::vector<double> para;
  if (!VarRead::GetVector("treePara", para))
    return PrintErr("Nether a Tree or Tree parameters are provided!");

  std::string text;
  {
    std::unique_ptr<PhyloTree> generator;
    if (para.size() == 5 || para.size() == 4) {
      // Checked values are within range, so the conversions truncate toward zero.
      if (!ValidTreeParams(para)) return false;
      const auto level = static_cast<int>(para[0]);
      const auto meanTime = static_cast<unsigned>(para[1]);
      const auto branches = static_cast<unsigned>(para[3]);
      if (para.size() == 5)
        generator = std::make_unique<PhyloTree>(level, meanTime, para[2], branches,
                                                static_cast<unsigned>(para[4]));
      else
        generator = std::make_unique<PhyloTree>(level, meanTime, para[2], branches);
    } else {
      // Another count draws the root alone, whose text "0" is no tree.
      generator = std::make_unique<PhyloTree>(0, 0u, 0.0, 0u, 0u);
    }
    text = generator->getTree();
  }

  std::ofstream file(kRandomTreeFile, std::ios::out | std::ios::trunc);
  if (file) file << "Tree=" << text << '\n';
  file.close();
  if (!file) return PrintErr("Error in tree generation");

  if (!Parse(kRandomTreeFile)) return PrintErr("Error in tree generation");
  trees.clear();
  if (!VarRead::GetVector("Tree", trees)) return PrintErr("Error in tree generation");
  return true;
}

// Fills the list of a key with Width entries from "Gamma", "Iota" or
// "Scale" (the first value fills the rest); returns the count read.
unsigned ReadPerPosition(const char* key, std::vector<double>& list) {
  if (list.empty()) return 0;
  return VarRead::GetArray(key, list.data(), static_cast<unsigned>(list.size()), true);
}

// The Markov table of order k from the "TransProb" values: value i is stored
// under the k + 1 letters whose base-4 digits spell i.
std::map<std::string, double> MarkovTable(int k, const std::vector<double>& probs) {
  static const char kLetters[] = "acgt";
  std::map<std::string, double> table;
  for (std::size_t i = 0; i < probs.size(); ++i) {
    std::string key(static_cast<std::size_t>(k) + 1, 'a');
    std::size_t rest = i;
    for (std::size_t d = key.size(); d-- > 0;) {
      key[d] = kLetters[rest % 4];
      rest /= 4;
    }
    table[key] = probs[i];
  }
  return table;
}

// Whether n equals 4^(k+1), without overflow for any k.
bool IsMarkovSize(std::size_t n, int k) {
  std::size_t size = 4;
  for (int i = 0; i < k; ++i) {
    if (size > n / 4) return false;
    size *= 4;
  }
  return size == n;
}

// The element constraints: one per factor name, from the key of that name or
// the defaults, clamped to the motif length and the root length L.
void AddElementConstraints(const std::vector<std::string>& names, const scanmotif& lib,
                           int rootLength, constraints& cs) {
  for (const std::string& name : names) {
    const auto len = lib.motif_len.find(name);
    const int w = len == lib.motif_len.end() ? 0 : len->second;
    std::vector<int> v;
    VarRead::GetVector(name, v);
    std::vector<int> rule;
    if (v.size() == 5) {
      const int minDist = std::max(v[0], w);
      const int maxDist = std::min(std::max(v[1], w), rootLength);
      rule = {minDist, maxDist, v[2], v[3], v[4]};
    } else if (v.empty()) {
      rule = {w, rootLength, 0, 0, 16};
    } else {
      Fatal("The constraint of element " + name + " is wrongly specified");
    }
    element_cstr e(name, rule);
    cs.add_single_cstr(e);
  }
}

// The pair constraints: for every ordered pair of factor names, the key
// "A_B", else "B_A", with exactly three integers.
void AddPairConstraints(const std::vector<std::string>& names, constraints& cs) {
  for (const std::string& first : names) {
    for (const std::string& second : names) {
      std::vector<int> v;
      VarRead::GetVector(first + "_" + second, v);
      if (v.size() == 3) {
        pair_cstr p(first, second, v);
        cs.add_pairwise_cstr(p);
        continue;
      }
      v.clear();
      VarRead::GetVector(second + "_" + first, v);
      if (v.size() == 3) {
        pair_cstr p(second, first, v);
        cs.add_pairwise_cstr(p);
      }
    }
  }
}

// The root sequences: the "Sequence" strings, each checked against the
// constraint set, or one generated root per "Length" value, each held
// against the given TSS. Reports and returns false, or ends the program, on
// failure.
bool SetupRootSequences(std::size_t nTrees, const double baseFreqs[4], int tss, constraints& cs,
                        std::vector<std::string>& roots, std::vector<std::uint64_t>& lengths) {
  roots.clear();
  lengths.clear();
  if (VarRead::GetVector("Sequence", roots)) {
    if (roots.size() < nTrees)
      return PrintErr("\"Sequence\" and \"Tree\" must have the same size.");
    for (std::string& root : roots)
      if (!cs.check_ok(root)) Fatal("Input sequence is not satisfied with the constraints");
    return true;
  }

  roots.clear();
  if (!VarRead::GetVector("Length", lengths))
    Fatal("Neither sequence or sequence length is provided in configure file.");
  if (lengths.size() < nTrees)
    return PrintErr("\"Length\" and \"Tree\" must have the same size.");

  int order = 0;
  VarRead::Get("MarkovOrder", order);
  std::map<std::string, double> table;
  if (order > 0) {
    std::vector<double> probs;
    VarRead::GetVector("TransProb", probs);
    if (probs.empty()) return PrintErr("The transition matrix must be provided");
    if (probs.size() % 4 != 0)
      return PrintErr("Using wrong format of the input transition matrix");
    if (!IsMarkovSize(probs.size(), order))
      return PrintErr("The size of transition probability matrix must be 4^(Order+1)");
    table = MarkovTable(order, probs);
  }

  for (const std::uint64_t length : lengths) {
    // The set's tss follows the last sequence it handled; each root starts
    // from the TSS of the file.
    cs.tss = tss;
    std::string text;
    bool made = false;
    for (int attempt = 0; attempt < kRootAttempts && !made; ++attempt) {
      double freqs[4] = {baseFreqs[0], baseFreqs[1], baseFreqs[2], baseFreqs[3]};
      if (order < 1)
        made = cs.rand_promoter(CutToInt(length), freqs, text);
      else
        made = cs.rand_promoter(CutToInt(length), freqs, table, text);
    }
    if (!made) Fatal("Unable to simulate a sequence with the required constraints");
    roots.push_back(text);
  }
  return true;
}

// The Nexus text: the content of the file it names, up to the first NUL,
// or the text itself when no such file can be read.
std::string NexusText(const std::string& code) {
  if (code.empty()) return code;
  std::ifstream file(code, std::ios::in | std::ios::binary);
  if (!file) return code;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t nul = content.find('\0');
  if (nul != std::string::npos) content.resize(nul);
  return content;
}

// An output of the run: standard output, a file the run owns, or the stream
// of an earlier output that writes to the same file.
class OutputStream {
 public:
  // Opens `name` for writing when `wanted` and it names a file ("-" and the
  // empty name mean standard output). When `earlier` already writes to that
  // very file, under any spelling or through a link, this output writes
  // through its stream instead: opening the file a second time would empty
  // it under the first stream. Reports and returns false when the file cannot
  // be opened.
  bool Open(bool wanted, const std::string& name, OutputStream* earlier = nullptr) {
    if (!wanted || name.empty() || name == "-") return true;
    if (earlier != nullptr && earlier->WritesTo(name)) {
      m_shared = earlier;
      return true;
    }
    m_name = name;
    m_file.open(name, std::ios::out | std::ios::trunc);
    if (!m_file) return PrintErr("Unable to open \"%s\" for output.", name.c_str());
    m_isFile = true;
    struct stat opened;
    m_known = stat(name.c_str(), &opened) == 0;
    if (m_known) {
      m_device = opened.st_dev;
      m_inode = opened.st_ino;
    }
    return true;
  }
  std::ostream& Stream() {
    if (m_shared != nullptr) return m_shared->Stream();
    return m_isFile ? static_cast<std::ostream&>(m_file) : std::cout;
  }
  // Closes a file; reports and returns false when anything written was lost.
  // A shared stream is closed by the output that opened it.
  bool Close() {
    m_shared = nullptr;
    if (!m_isFile) return true;
    m_isFile = false;
    m_file.close();
    if (!m_file) return PrintErr("Unable to write \"%s\".", m_name.c_str());
    return true;
  }

 private:
  // Whether `name` is the file this output opened (same device and inode).
  bool WritesTo(const std::string& name) const {
    struct stat other;
    return m_isFile && m_known && stat(name.c_str(), &other) == 0 &&
           other.st_dev == m_device && other.st_ino == m_inode;
  }

  std::ofstream m_file;
  std::string m_name;
  bool m_isFile = false;
  bool m_known = false;  // device and inode of the opened file are known
  dev_t m_device = 0;
  ino_t m_inode = 0;
  OutputStream* m_shared = nullptr;
};

// The writers keep a pointer to the Nexus text only while the run that owns
// it lasts.
struct NexusBlockGuard {
  ~NexusBlockGuard() { g_csBlock = nullptr; }
};

// The alignment column of a hit's start; -1 (no column) for a position the
// scan cannot give.
int ColumnOf(const UngappedRow& row, int pos) {
  if (pos < 0 || static_cast<std::size_t>(pos) >= row.columns.size()) return -1;
  return row.columns[static_cast<std::size_t>(pos)];
}

void WriteSite(std::ostream& out, const std::string& label, const char* mark, const motif& m) {
  out << label << '\t' << mark << '\t' << m.pos << '\t' << m.name << '\t' << m.strand << '\t'
      << m.score << '\t' << m.site << std::endl;
}

// Scans the root row and every row of one data set, writes the report lines
// and marks the sites in upper case inside the alignment.
void ReportDataSet(std::uint64_t k, std::uint64_t repeat, bool motifOut, const std::string& rootName,
                   const scanmotif& lib, std::map<std::string, std::string>& alignment,
                   std::ostream& report) {
  std::map<int, std::string> rootSites;
  std::vector<motif> hits;

  const auto rootRow = alignment.find(rootName);
  UngappedRow root = Ungap(rootRow == alignment.end() ? std::string() : rootRow->second);
  lib.scan(root.text, hits);
  for (motif& hit : hits) {
    UpperCase(hit.site);
    if (motifOut && k == 1) WriteSite(report, rootName, "R", hit);
    rootSites[ColumnOf(root, hit.pos)] = hit.name;
  }
  // The root row's own scan would repeat this one: its marks are copied now.
  if (rootRow != alignment.end()) CopyCaseMarks(root.text, rootRow->second);

  if (repeat > 1 && motifOut) report << "ITERATION:" << '\t' << k << std::endl;

  for (auto& row : alignment) {
    if (row.first == rootName) continue;
    UngappedRow ungapped = Ungap(row.second);
    lib.scan(ungapped.text, hits);
    for (motif& hit : hits) {
      UpperCase(hit.site);
      const auto site = rootSites.find(ColumnOf(ungapped, hit.pos));
      const bool kept = site != rootSites.end() && site->second == hit.name;
      if (motifOut) WriteSite(report, row.first, kept ? "O" : "N", hit);
    }
    CopyCaseMarks(ungapped.text, row.second);
  }
}

bool RunSimulation(bool seqOut, bool motifOut) {
  // The trees, or a random tree.
  std::vector<NewickNode*> trees;
  if (!VarRead::GetVector("Tree", trees) && !MakeRandomTree(trees)) return false;

  RunSettings set;
  if (!ReadRunSettings(trees.size(), set)) return false;

  // The matrix library and the constraint set.
  std::string matrixDir = "./", fileExt;
  std::vector<std::string> pwmNames;
  VarRead::Get("MatrixDir", matrixDir);
  VarRead::GetVector("PWM", pwmNames);
  const std::set<std::string> pwmSet(pwmNames.begin(), pwmNames.end());
  VarRead::Get("FileExt", fileExt);
  const scanmotif lib(matrixDir, fileExt, pwmNames);

  int tss = 0;
  VarRead::Get("TSS", tss);
  constraints cs(lib, tss);
  bool debug = false;
  VarRead::Get("DEBUG", debug);
  cs.debug = debug;

  std::vector<std::string> xorNames, orNames;
  VarRead::GetVector("TFXOR", xorNames);
  TFexists(pwmSet, xorNames);
  cs.xor_first = xorNames.empty() ? std::string() : xorNames.front();
  cs.xor_tfs.insert(xorNames.begin(), xorNames.end());
  VarRead::GetVector("TFOR", orNames);
  TFexists(pwmSet, orNames);
  cs.or_tfs.insert(orNames.begin(), orNames.end());

  double stepTime = -1.0;
  VarRead::Get("StepTime", stepTime);
  if (stepTime > 0) {
    cs.step_time = stepTime;
    cs.step_enabled = true;
  }
  std::vector<double> gc;
  VarRead::GetVector("GCcontent", gc);
  if (gc.size() == 2) {
    overall_cstr overall;
    overall.name = "";
    overall.gc_min = gc[0];
    overall.gc_max = gc[1];
    cs.add_overall_cstr(overall);
  }

  // The root length bounds the element constraints.
  int rootLength = 0;
  {
    std::vector<std::string> given;
    std::vector<std::uint64_t> lengths;
    if (VarRead::GetVector("Sequence", given)) {
      if (!given.empty()) rootLength = CutToInt(given.front().size());
    } else if (VarRead::GetVector("Length", lengths) && !lengths.empty()) {
      rootLength = CutToInt(lengths.front());
    }
  }
  AddElementConstraints(pwmNames, lib, rootLength, cs);
  AddPairConstraints(pwmNames, cs);

  std::vector<std::string> roots;
  std::vector<std::uint64_t> lengths;
  if (!SetupRootSequences(trees.size(), set.freqs, tss, cs, roots, lengths)) return false;

  // Seeding: the roots are made; from here on the twister draws.
  if (set.seeds.empty())
    for (int i = 0; i < 4; ++i) set.seeds.push_back(rand_seed());
  std::vector<std::uint32_t> words;
  for (const std::uint64_t s : set.seeds) words.push_back(static_cast<std::uint32_t>(s));
  mt_srand(words.data(), words.size());

  Tree tree;
  std::string rootName;
  for (NewickNode* t : trees) {
    tree.ProcessTree(t);
    rootName = t->name;
  }

  double exchange[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  if (!SetSubstitutionModel(set.model, set.modelParams, set.freqs, exchange)) return false;

  const IndelModel::Params ins{set.gapModel[0], set.lambda[0], set.gapParams[0]};
  const IndelModel::Params del{set.gapModel[1], set.lambda[1], set.gapParams[1]};
  if (!tree.SetupEvolution(set.freqs, exchange, ins, del, set.width, set.gamma, set.iota,
                           set.scale, set.treeScale))
    return PrintErr("Bad evolution parameters");
  if (!tree.SetupRoot(roots, lengths, set.rates)) return PrintErr("Bad root parameters");

  // Output settings and streams.
  const std::string nexus = NexusText(set.nexusCode);
  unsigned long formatCode = 0;
  const std::string& format = set.format;
  if (format == "Fasta")
    formatCode = FMT_FASTA;
  else if (format == "Nexus")
    formatCode = FMT_NEXUS;
  else if (format == "Phylip")
    formatCode = FMT_PHYLIP;
  else if (format == "Clustal")
    formatCode = FMT_CLUSTAL;
  else
    return PrintErr("Unknown file format, \"%s\".", format.c_str());
  NexusBlockGuard guard;
  SetFormat(formatCode, CutToInt(set.repeat), nexus.empty() ? nullptr : nexus.c_str());
  if (set.translate && set.width != 3) return PrintErr("Translate requires a Width of 3.");
  unsigned long flags = 0;
  if (set.gapSingleChar) flags |= OUT_GAPSINGLECHAR;
  if (set.gapPlus) flags |= OUT_GAPPLUS;
  if (set.lowerCase) flags |= OUT_LOWERCASE;
  if (set.translate) flags |= OUT_TRANSLATE;

  OutputStream alignmentOut, reportOut;
  if (!alignmentOut.Open(seqOut, set.seqFile)) return false;
  preOutput(alignmentOut.Stream());
  if (!reportOut.Open(motifOut, set.motifFile, &alignmentOut)) return false;

  for (std::uint64_t k = 1; k <= set.repeat; ++k) {
    if (!tree.Evolve(cs)) return false;
    std::map<std::string, std::string> alignment;
    tree.Align(alignment);
    ReportDataSet(k, set.repeat, motifOut, rootName, lib, alignment, reportOut.Stream());
    if (seqOut) SaveAlignment(alignmentOut.Stream(), alignment, flags);
  }

  const bool alignmentWritten = alignmentOut.Close();
  const bool reportWritten = reportOut.Close();
  return alignmentWritten && reportWritten;
}

}  // namespace

std::uint32_t rand_seed() {
  static bool started = false;
  static std::uint32_t u = 0;
  if (!started) {
    started = true;
    const std::int64_t pidTerm = std::int64_t(3) * static_cast<std::int64_t>(getpid());
    u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ClockSeconds())) +
        static_cast<std::uint32_t>(pidTerm);
  }
  u = u * 1664525u + 1013904223u;
  return u;
}

bool TFexists(std::set<std::string> names, std::vector<std::string> list) {
  for (const std::string& name : list)
    if (names.count(name) == 0) Fatal("The PWM of " + name + " is not provided");
  return true;
}

bool SetSubstitutionModel(const std::string& model, const std::vector<double>& params,
                          double freqs[4], double rates[6]) {
  struct Row {
    const char* name;
    std::size_t needs;
    const char* tooFew;
  };
  static const Row kModels[] = {
      {"GTR", 6, "GTR model requires at least 6 numerical parameters."},
      {"JC", 0, nullptr},
      {"K2P", 2, "K2P model requires at least 2 numerical parameters."},
      {"K3P", 3, "K3P model requires at least 3 numerical parameters."},
      {"HKY", 1, "HKY model requires at least 1 numerical parameter."},
      {"F81", 0, nullptr},
      {"F84", 1, "F84 model requires at least 1 numerical parameter."},
      {"TN", 3, "TN model requires at least 3 numerical parameters."},
  };
  const Row* row = nullptr;
  for (const Row& r : kModels)
    if (model == r.name) {
      row = &r;
      break;
    }
  if (row == nullptr) return PrintErr("Unknown substitution model, \"%s\".", model.c_str());
  if (params.size() < row->needs) return PrintErr("%s", row->tooFew);

  const std::string name = row->name;
  const std::vector<double>& p = params;
  bool equalFreqs = false;
  double r[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};  // AC AG AT CG CT GT
  if (name == "JC") {
    equalFreqs = true;
  } else if (name == "K2P") {
    equalFreqs = true;
    r[0] = r[2] = r[3] = r[5] = p[1];
    r[1] = r[4] = p[0];
  } else if (name == "K3P") {
    equalFreqs = true;
    r[0] = r[5] = p[2];
    r[1] = r[4] = p[0];
    r[2] = r[3] = p[1];
  } else if (name == "HKY") {
    r[1] = r[4] = p[0];
  } else if (name == "F84") {
    r[1] = 1.0 + p[0] / (freqs[0] + freqs[2]);
    r[4] = 1.0 + p[0] / (freqs[1] + freqs[3]);
  } else if (name == "TN") {
    r[0] = r[2] = r[3] = r[5] = p[2];
    r[1] = p[0];
    r[4] = p[1];
  } else if (name == "GTR") {
    for (int i = 0; i < 6; ++i) r[i] = p[static_cast<std::size_t>(i)];
  }
  if (equalFreqs)
    for (int i = 0; i < 4; ++i) freqs[i] = 0.25;
  for (int i = 0; i < 6; ++i) rates[i] = r[i];
  return true;
}

std::vector<std::vector<double>> ReadRates(std::size_t nTrees) {
  const VarRead* v = VarRead::GetVar("Rates");
  if (v == nullptr || v->Size() == 0 || nTrees == 0) return {};
  std::vector<std::vector<double>> rates(nTrees);

  if (IsList(v->Element(0))) {
    const std::size_t k = std::min<std::size_t>(v->Size(), nTrees);
    for (std::size_t i = 0; i < k; ++i) {
      if (!v->Element(static_cast<unsigned>(i)).GetVector(rates[i])) {
        if (i == 0) return {};
        return rates;  // lists after the bad one stay empty
      }
    }
    for (std::size_t i = k; i < nTrees; ++i) rates[i] = rates[0];
    return rates;
  }

  if (!v->GetVector(rates[0])) return {};
  for (std::size_t i = 1; i < nTrees; ++i) rates[i] = rates[0];
  return rates;
}

bool ReadGapParams(std::vector<double> params[2]) {
  const VarRead* v = VarRead::GetVar("GapParams");
  if (v == nullptr || v->Size() == 0) return false;
  if (IsList(v->Element(0))) {
    const unsigned k = std::min(v->Size(), 2u);
    if (!v->Element(0).GetVector(params[0])) return false;
    // A bad element in the deletion list only ends that list.
    if (k > 1) v->Element(1).GetVector(params[1]);
    if (k == 1) params[1] = params[0];
    return true;
  }
  if (!v->GetVector(params[0])) return false;
  params[1] = params[0];
  return true;
}

UngappedRow Ungap(const std::string& row) {
  UngappedRow u;
  u.text.reserve(row.size());
  u.columns.reserve(row.size());
  for (std::size_t col = 0; col < row.size(); ++col) {
    if (!IsBase(row[col])) continue;
    u.text.push_back(row[col]);
    u.columns.push_back(static_cast<int>(col));
  }
  return u;
}

void CopyCaseMarks(const std::string& scanned, std::string& row) {
  std::size_t u = 0;
  for (char& c : row) {
    if (!IsBase(c)) continue;
    if (u < scanned.size() && c != scanned[u]) c = scanned[u];
    ++u;
  }
}

bool ReadRunSettings(std::size_t nTrees, RunSettings& set) {
  set = RunSettings();
  VarRead::Get("Width", set.width);
  if (set.width > kMaxWidth)
    return PrintErr("\"Width\" %" PRIu64 " is too large: at most %" PRIu64
                    " sites per pattern.", set.width, kMaxWidth);
  const std::size_t width = static_cast<std::size_t>(set.width);
  set.gamma.assign(width, 0.0);
  set.iota.assign(width, 0.0);
  set.scale.assign(width, 1.0);

  set.rates = ReadRates(nTrees);
  VarRead::Get("Repeat", set.repeat);
  VarRead::GetVector("Seed", set.seeds);
  VarRead::Get("Model", set.model);
  VarRead::GetVector("Params", set.modelParams);

  if (ReadPerPosition("Gamma", set.gamma) == 0 && ReadPerPosition("Alpha", set.gamma) > 0)
    for (double& g : set.gamma) g = 1.0 / g;
  ReadPerPosition("Iota", set.iota);
  ReadPerPosition("Scale", set.scale);
  VarRead::Get("TreeScale", set.treeScale);

  VarRead::GetArray("GapModel", set.gapModel, 2, true);
  const unsigned nFreqs = VarRead::GetArray("BaseFreqs", set.freqs, 4, false);
  if (nFreqs > 0 && nFreqs < 4) return PrintErr("\"BaseFreqs\" specified incorrectly.");

  VarRead::Get("GapSingleChar", set.gapSingleChar);
  VarRead::Get("GapPlus", set.gapPlus);
  VarRead::Get("LowerCase", set.lowerCase);
  VarRead::Get("Translate", set.translate);

  const unsigned nLambda = VarRead::GetArray("Lambda", set.lambda, 2, false);
  if (nLambda == 1) set.lambda[1] = set.lambda[0] = 0.5 * set.lambda[0];
  if (nLambda > 0 && !ReadGapParams(set.gapParams))
    return PrintErr("\"GapParams\" must be specified if \"Lambda\" is.");

  VarRead::Get("seqFile", set.seqFile);
  VarRead::Get("motifFile", set.motifFile);
  VarRead::Get("Format", set.format);
  VarRead::Get("NexusCode", set.nexusCode);
  return true;
}

bool Simulation(bool seqOut, bool motifOut) {
  try {
    return RunSimulation(seqOut, motifOut);
  } catch (const std::bad_alloc&) {
    return PrintNoMemory();
  } catch (const std::length_error&) {
    return PrintNoMemory();
  }
}

int KeldraMain(int argc, char** argv) {
  bool seqOut = true;
  bool motifOut = true;
  bool showUsage = argc <= 1;
  bool showVersion = argc <= 1;
  bool badSwitch = false;

  int next = 1;
  for (; next < argc && argv[next][0] == '-' && argv[next][1] != '\0'; ++next) {
    for (const char* p = argv[next] + 1; *p != '\0'; ++p) {
      switch (*p) {
        case 'H': case 'h': case '?':
          showUsage = showVersion = true;
          break;
        case 'V': case 'v':
          showVersion = true;
          break;
        case 'S': case 's':
          seqOut = false;
          break;
        case 'M': case 'm':
          motifOut = false;
          break;
        case 'B': case 'b':
          std::setvbuf(stdout, nullptr, _IOFBF, 8192);
          break;
        case 'U': case 'u':
          std::setvbuf(stdout, nullptr, _IONBF, 0);
          break;
        default:
          PrintErr("Unreconized switch, \"%c\"", *p);
          showUsage = showVersion = true;
          badSwitch = true;
          break;
      }
    }
  }

  if (showVersion) {
    if (showUsage) std::cout << Usage << "\n\n";
    std::cout << kTitle << '\n' << "Version " << kVersion << '\n';
    std::cout.flush();
    return badSwitch ? 1 : 0;
  }

  bool failed = false;
  for (; next < argc; ++next) {
    const char* file = argv[next];
    if (Parse(file)) {
      if (!Simulation(seqOut, motifOut)) {
        PrintErr("Execution of \"%s\" failed.", file);
        failed = true;
      }
    } else {
      PrintErr("Parsing of \"%s\" failed.", file);
      failed = true;
    }
    VarRead::ClearMap();
  }

  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintErr("Unable to write to standard output.");
    failed = true;
  }
  return failed ? 1 : 0;
}
