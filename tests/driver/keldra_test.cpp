/*
 * Tests the program's entry point KeldraMain and the driver helpers behind it. These cover
 * command-line switches, the TFexists check, the named substitution models, reading keys from the
 * VarRead value store into run settings, the report's view of aligned rows, and whole simulation
 * runs written to files. ScratchDir, Argv and RunMain set up a temporary directory and an argument
 * vector, and capture both output streams around one call. Key tests parse their text through
 * Store, which empties the store first, so each case sees only its own keys. Tests that depend on
 * the clock, the process id or the once-per-process generator run in a child process through death
 * tests.
 */
#include "driver/keldra.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "evolution/RndGenerator.h"
#include "param/Clock.h"
#include "param/VarReader.h"
#include "param/lexerScan.h"

namespace {

// Root of the test data, taken from the KELDRA_TEST_DATA macro; the matrix files of the runs below
// are read from its e2e/matrices subdirectory.
const std::string kData = KELDRA_TEST_DATA;

// Standard output expected when no argument is given or a help switch is seen: the usage lines
// followed by the two version lines of kVersion.
const char kUsageAndVersion[] =
    "keldra -[VHSM]  paraFile\n"
    " \t-V: show version information\n"
    " \t-H: show help information\n"
    " \t-S: do not output sequences\n"
    " \t-M: do not output motif information\n"
    "\t\t\n\n"
    "Keldra - Quorlane\n"
    "Version 0.86\n";
// Standard output of a version switch alone: the last two lines of kUsageAndVersion.
const char kVersion[] = "Keldra - Quorlane\nVersion 0.86\n";

// A scratch directory removed with its content at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/keldra_test.XXXXXX";
    const char* made = mkdtemp(pattern);
    // If mkdtemp fails, m_path stays empty and the destructor removes nothing.
    if (made != nullptr) m_path = made;
  }
  ~ScratchDir() {
    // The path is quoted for the shell; the names mkdtemp makes contain no quote characters.
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  // Writes `text` to `name` in the directory, replacing any file of that name, and returns the
  // full path.
  std::string File(const std::string& name, const std::string& text) const {
    const std::string path = m_path + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Exit status and captured standard output and standard error of one KeldraMain call.
struct MainResult {
  int status;
  std::string out, err;
};

// The argument vector of KeldraMain: "keldra" put in front of `args`, each
// entry pointing into `args`, then a null pointer.
std::vector<char*> Argv(std::vector<std::string>& args) {
  // The name is inserted before any pointer is taken, so no later reallocation of `args` can leave
  // a pointer dangling. The caller must keep `args` alive and unchanged while the vector is used,
  // and args.size() afterwards is the argument count including "keldra".
  args.insert(args.begin(), "keldra");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return argv;
}

// Takes `args` by value because Argv inserts the program name into it and the char pointers point
// into this copy.
MainResult RunMain(std::vector<std::string> args) {
  std::vector<char*> argv = Argv(args);
  // Both streams are captured before the call and read back after it, so everything KeldraMain
  // prints lands in the result.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = KeldraMain(static_cast<int>(args.size()), argv.data());
  MainResult r;
  r.status = status;
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// ---- Command line -------------------------------------------------------

TEST(KeldraMain, SwitchesUsageAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  // Read from the rows: switch letters work in either case; a version switch ends the run with
  // status 0 without opening the files after it; help wins over version in any order. Each unknown
  // letter gets its own error line after the usage text with status 1, and in "--" the second dash
  // is that letter. An empty argument is taken as a file name.
  const Case kCases[] = {
      {{}, kUsageAndVersion, "", 0},
      {{"-V", "a.kld", "b.kld"}, kVersion, "", 0},
      {{"-v"}, kVersion, "", 0},
      {{"-h"}, kUsageAndVersion, "", 0},
      {{"-?"}, kUsageAndVersion, "", 0},
      {{"-hV"}, kUsageAndVersion, "", 0},
      {{"-H", "-v"}, kUsageAndVersion, "", 0},
      {{"-S"}, "", "", 0},
      {{"-sM"}, "", "", 0},
      {{"-x", "a.kld"}, kUsageAndVersion, "Error: Unreconized switch, \"x\"\n", 1},
      {{"--"}, kUsageAndVersion, "Error: Unreconized switch, \"-\"\n", 1},
      {{"-S1q"}, kUsageAndVersion,
       "Error: Unreconized switch, \"1\"\nError: Unreconized switch, \"q\"\n", 1},
      {{""}, "", "Error: Parsing of \"\" failed.\n", 1},
      {{"/nonexistent/a.kld"}, "", "Error: Parsing of \"/nonexistent/a.kld\" failed.\n", 1},
  };
  for (const Case& c : kCases) {
    std::string shown;
    // Each argument is bracketed so that an empty argument still shows in the trace.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const MainResult r = RunMain(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// Once a file argument has been seen, later arguments are file names even when they start with a
// dash; each failing file gets its own error line.
TEST(KeldraMain, LaterArgumentsAreFilesEvenWithDash) {
  // "a" is a file, so "-S" after it is a file too: both fail to open.
  const MainResult r = RunMain({"/nonexistent/a", "-S"});
  EXPECT_EQ(r.err,
            "Error: Parsing of \"/nonexistent/a\" failed.\n"
            "Error: Parsing of \"-S\" failed.\n");
  EXPECT_EQ(r.status, 1);
}

// The first file fails partway through parsing after storing two keys; the store must still be
// empty once all files are done.
TEST(KeldraMain, StoreIsClearedAfterEveryFile) {
  ScratchDir dir;
  // The first file stores Repeat and Width before its syntax error.
  const std::string bad = dir.File("bad.kld", "Repeat = 7\nWidth = 3\nTree = = 1\n");
  const MainResult r = RunMain({bad, "/nonexistent/next.kld"});
  EXPECT_EQ(r.status, 1);
  // The parser's own report of the syntax error starts with "ALERT: ".
  EXPECT_NE(r.err.find("ALERT: "), std::string::npos);
  EXPECT_NE(r.err.find("Error: Parsing of \"" + bad + "\" failed.\n"), std::string::npos);
  EXPECT_EQ(VarRead::GetVar("Repeat"), nullptr);
  EXPECT_TRUE(VarRead::GetMap().empty());
}

// ---- TFexists -----------------------------------------------------------

TEST(TFexists, EveryNameKnown) {
  // True when every name of the second list is among the first; an empty second list and repeated
  // names pass.
  EXPECT_TRUE(TFexists({"A", "B"}, {}));
  EXPECT_TRUE(TFexists({"A", "B"}, {"B", "A", "B"}));
}

TEST(TFexistsDeathTest, MissingNameEndsTheProgram) {
  // The whole error stream must be the one line for "C": the program ends at the first missing
  // name, so "D" is never reported.
  EXPECT_EXIT(TFexists({"A", "B"}, {"A", "C", "D"}), testing::ExitedWithCode(1),
              "^The PWM of C is not provided\n$");
}

// ---- Named substitution models -------------------------------------------

TEST(SetSubstitutionModel, Table) {
  // Read from the rows: model names are case-sensitive, and only the leading parameters a model
  // needs are used (JC ignores both of its own, GTR ignores the seventh). JC, K2P and K3P reset
  // the frequencies to 0.25 each. HKY puts its parameter on AG and CT, TN puts its first two
  // there, and K2P uses its first parameter on AG and CT and its second on the other four rates.
  // On any failure neither array is changed.
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* model;
    std::vector<double> params;
    std::vector<double> freqsIn;  // as read
    bool ok;
    std::vector<double> freqs;   // A C G T after the block
    std::vector<double> rates;   // AC AG AT CG CT GT
    const char* err;
  };
  const std::vector<double> kEqual = {0.25, 0.25, 0.25, 0.25};
  const std::vector<double> kSkewed = {0.3, 0.2, 0.2, 0.3};
  const std::vector<double> kOnes = {1, 1, 1, 1, 1, 1};
  const Case kCases[] = {
      {"JC", {5, 6}, kSkewed, true, kEqual, kOnes, ""},
      {"jc", {}, kSkewed, false, kSkewed, {kNaN}, "Error: Unknown substitution model, \"jc\".\n"},
      {"HKY", {2}, kSkewed, true, kSkewed, {1, 2, 1, 1, 2, 1}, ""},
      {"HKY", {}, kSkewed, false, kSkewed, {kNaN},
       "Error: HKY model requires at least 1 numerical parameter.\n"},
      {"F81", {}, kSkewed, true, kSkewed, kOnes, ""},
      {"F84", {1}, kSkewed, true, kSkewed, {1, 3, 1, 1, 3, 1}, ""},
      {"F84", {}, kSkewed, false, kSkewed, {kNaN},
       "Error: F84 model requires at least 1 numerical parameter.\n"},
      {"K2P", {2}, kSkewed, false, kSkewed, {kNaN},
       "Error: K2P model requires at least 2 numerical parameters.\n"},
      {"K2P", {2, 3}, kSkewed, true, kEqual, {3, 2, 3, 3, 2, 3}, ""},
      {"K3P", {4, 2, 1}, kSkewed, true, kEqual, {1, 4, 2, 2, 4, 1}, ""},
      {"K3P", {4, 2}, kSkewed, false, kSkewed, {kNaN},
       "Error: K3P model requires at least 3 numerical parameters.\n"},
      {"TN", {3, 5, 1}, kSkewed, true, kSkewed, {1, 3, 1, 1, 5, 1}, ""},
      {"TN", {3, 5}, kSkewed, false, kSkewed, {kNaN},
       "Error: TN model requires at least 3 numerical parameters.\n"},
      {"GTR", {1, 2, 3, 4, 5}, kSkewed, false, kSkewed, {kNaN},
       "Error: GTR model requires at least 6 numerical parameters.\n"},
      {"GTR", {1, 2, 3, 4, 5, 6, 7}, kSkewed, true, kSkewed, {1, 2, 3, 4, 5, 6}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.model);
    // Rates start as NaN so that a failing call can be shown to have written none of them; freqs
    // are copied in because the call may overwrite them.
    double freqs[4], rates[6] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    for (int i = 0; i < 4; ++i) freqs[i] = c.freqsIn[static_cast<std::size_t>(i)];
    testing::internal::CaptureStderr();
    const bool ok = SetSubstitutionModel(c.model, c.params, freqs, rates);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(ok, c.ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(freqs[i], c.freqs[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 6; ++i) {
      // Only successful calls are compared with the table; a failing one must leave every rate
      // NaN.
      if (c.ok)
        EXPECT_EQ(rates[i], c.rates[static_cast<std::size_t>(i)]) << "rate " << i;
      else
        EXPECT_TRUE(std::isnan(rates[i])) << "rate " << i << " changed";
    }
  }
}

// ---- Keys read from the value store ---------------------------------------

// Parses `text` as a parameter file into the (emptied) value store.
void Store(const std::string& text) {
  // Emptying the store first keeps keys of earlier cases out; the scratch file is removed when
  // `dir` goes out of scope, after Parse has read it. A failed ASSERT here ends only this helper,
  // not the calling test.
  VarRead::ClearMap();
  ScratchDir dir;
  ASSERT_TRUE(Parse(dir.File("keys.kld", text).c_str())) << text;
}

TEST(ReadRates, Forms) {
  using Rows = std::vector<std::vector<double>>;
  struct Case {
    const char* text;
    std::size_t trees;
    Rows rates;
  };
  // Rows per tree: a number gives that one-value row to every tree, a flat list is shared by every
  // tree, and nested rows are reused in turn when there are fewer rows than trees, so {{1, 2}, 3}
  // over 3 trees gives {1, 2}, {3}, {1, 2}. Extra rows are dropped. A non-number in a flat list or
  // in the first row gives no rates at all, while one in a later row cuts that row at it and
  // leaves the remaining trees with empty rows.
  const Case kCases[] = {
      {"", 2, {}},
      {"Rates = 2", 2, {{2}, {2}}},
      {"Rates = {1, 2, 3}", 2, {{1, 2, 3}, {1, 2, 3}}},
      {"Rates = {{1, 2}, 3}", 3, {{1, 2}, {3}, {1, 2}}},
      {"Rates = {{1, 2}, {3}, {4}}", 2, {{1, 2}, {3}}},
      {"Rates = {1, \"x\", 3}", 2, {}},
      {"Rates = {{1, \"x\"}, {3}}", 2, {}},
      {"Rates = {{1}, {2, \"x\", 4}, {5}}", 4, {{1}, {2}, {}, {}}},
      {"Rates = \"x\"", 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Store(c.text);
    EXPECT_EQ(ReadRates(c.trees), c.rates);
  }
  VarRead::ClearMap();
}

TEST(ReadGapParams, Forms) {
  using List = std::vector<double>;
  struct Case {
    const char* text;
    bool ok;
    List ins, del;
  };
  // A flat list or number is used for both insertions and deletions, and two nested rows split
  // into insertion and deletion lists. A single row is used for both. A non-number cuts the
  // deletion row without failing, but anywhere in the insertion part it fails. On failure the
  // deletion list keeps its value, while the insertion list may be left cleared or partly read.
  const Case kCases[] = {
      {"", false, {1.0}, {1.0}},
      {"GapParams = {1, 2}", true, {1, 2}, {1, 2}},
      {"GapParams = 4", true, {4}, {4}},
      {"GapParams = {{1, 2}, 3}", true, {1, 2}, {3}},
      {"GapParams = {{1, 2}}", true, {1, 2}, {1, 2}},
      {"GapParams = {{1, 2}, {3, \"x\", 5}}", true, {1, 2}, {3}},
      {"GapParams = {{1, \"x\"}, {3}}", false, {1}, {1.0}},
      {"GapParams = {1, \"x\"}", false, {1}, {1.0}},
      {"GapParams = \"x\"", false, {}, {1.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Store(c.text);
    // Both lists are preset to {1.0} so that each case shows what a call leaves untouched.
    List params[2] = {{1.0}, {1.0}};
    EXPECT_EQ(ReadGapParams(params), c.ok);
    EXPECT_EQ(params[0], c.ins);
    EXPECT_EQ(params[1], c.del);
  }
  VarRead::ClearMap();
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ReadRunSettings, DefaultsReadingFormsAndChecks) {
  using V = std::vector<double>;
  struct Case {
    const char* text;
    bool ok;
    const char* err;
    std::function<void(const RunSettings&)> check;
  };
  // The first row lists every default after reading an empty store.
  const Case kCases[] = {
      {"", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.width, 1u);
         EXPECT_EQ(s.gamma, V{0});
         EXPECT_EQ(s.iota, V{0});
         EXPECT_EQ(s.scale, V{1});
         EXPECT_TRUE(s.rates.empty());
         EXPECT_EQ(s.repeat, 1u);
         EXPECT_TRUE(s.seeds.empty());
         EXPECT_EQ(s.model, "JC");
         EXPECT_EQ(s.treeScale, 1.0);
         EXPECT_EQ(s.gapModel[0], "US");
         EXPECT_EQ(s.gapModel[1], "US");
         EXPECT_EQ(V(s.freqs, s.freqs + 4), (V{0.25, 0.25, 0.25, 0.25}));
         EXPECT_FALSE(s.gapSingleChar || s.gapPlus || s.lowerCase || s.translate);
         EXPECT_EQ(V(s.lambda, s.lambda + 2), (V{0, 0}));
         EXPECT_EQ(s.gapParams[0], V{1});
         EXPECT_EQ(s.gapParams[1], V{1});
         EXPECT_EQ(s.seqFile, "-");
         EXPECT_EQ(s.motifFile, "-");
         EXPECT_EQ(s.format, "Fasta");
         EXPECT_EQ(s.nexusCode, "");
       }},
      {"Width = \"x\"", true, "", [](const RunSettings& s) { EXPECT_EQ(s.width, 1u); }},
      {"Width = 2.9", true, "",
       [](const RunSettings& s) {
         // 2.9 is cut to 2, and the one default Scale value is repeated to match the width.
         EXPECT_EQ(s.width, 2u);
         EXPECT_EQ(s.scale, (V{1, 1}));
       }},
      {"Width = -1", false,
       "Error: \"Width\" 18446744073709551615 is too large: at most 16777216 sites per "
       "pattern.\n",
       nullptr},
      {"Width = 3 Gamma = 0.5", true, "",
       [](const RunSettings& s) { EXPECT_EQ(s.gamma, (V{0.5, 0.5, 0.5})); }},
      {"Width = 3 Gamma = {0.5, \"x\"} Alpha = 2", true, "",
       [](const RunSettings& s) { EXPECT_EQ(s.gamma, (V{0.5, 0, 0})); }},
      {"Width = 2 Gamma = 0 Alpha = 2", true, "",
       [](const RunSettings& s) { EXPECT_EQ(s.gamma, (V{0, 0})); }},
      {"Width = 2 Alpha = 2", true, "",
       [](const RunSettings& s) { EXPECT_EQ(s.gamma, (V{0.5, 0.5})); }},
      {"Width = 2 Alpha = {4, \"x\"}", true, "",
       [](const RunSettings& s) { EXPECT_EQ(s.gamma, (V{0.25, kInf})); }},
      {"Alpha = 0", true, "", [](const RunSettings& s) { EXPECT_EQ(s.gamma, V{kInf}); }},
      {"Width = 3 Iota = {0.1, 0.2} Scale = {2, 3, 4, 5}", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.iota, (V{0.1, 0.2, 0.1}));
         EXPECT_EQ(s.scale, (V{2, 3, 4}));
       }},
      {"GapModel = \"NB\"", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.gapModel[0], "NB");
         EXPECT_EQ(s.gapModel[1], "NB");
       }},
      {"GapModel = {\"NB\", 3}", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.gapModel[0], "NB");
         EXPECT_EQ(s.gapModel[1], "US");
       }},
      {"BaseFreqs = {0.1, 0.2, 0.3}", false, "Error: \"BaseFreqs\" specified incorrectly.\n",
       nullptr},
      {"BaseFreqs = {0.1, 0.2, 0.3, 0.4, 0.5}", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(V(s.freqs, s.freqs + 4), (V{0.1, 0.2, 0.3, 0.4}));
       }},
      {"BaseFreqs = \"x\"", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(V(s.freqs, s.freqs + 4), (V{0.25, 0.25, 0.25, 0.25}));
       }},
      {"Lambda = 0.2 GapParams = 1", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(V(s.lambda, s.lambda + 2), (V{0.1, 0.1}));
       }},
      {"Lambda = {0.2, 0.4} GapParams = {1, 2}", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(V(s.lambda, s.lambda + 2), (V{0.2, 0.4}));
         EXPECT_EQ(s.gapParams[0], (V{1, 2}));
         EXPECT_EQ(s.gapParams[1], (V{1, 2}));
       }},
      {"Lambda = 0.2", false, "Error: \"GapParams\" must be specified if \"Lambda\" is.\n",
       nullptr},
      {"Lambda = \"x\"", true, "",
       [](const RunSettings& s) { EXPECT_EQ(V(s.lambda, s.lambda + 2), (V{0, 0})); }},
      {"Repeat = 3 Seed = {1, 2, \"x\", 3} Model = 5 Params = {1, \"x\"} TreeScale = 2", true, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.repeat, 3u);
         EXPECT_EQ(s.seeds, (std::vector<std::uint64_t>{1, 2}));
         EXPECT_EQ(s.model, "JC");
         EXPECT_EQ(s.modelParams, V{1});
         EXPECT_EQ(s.treeScale, 2.0);
       }},
      {"GapSingleChar = true GapPlus = true LowerCase = true Translate = 1 seqFile = \"a\" "
       "motifFile = \"\" Format = \"Nexus\" NexusCode = \"x\"",
       true, "",
       [](const RunSettings& s) {
         EXPECT_TRUE(s.gapSingleChar && s.gapPlus && s.lowerCase);
         EXPECT_FALSE(s.translate);
         EXPECT_EQ(s.seqFile, "a");
         EXPECT_EQ(s.motifFile, "");
         EXPECT_EQ(s.format, "Nexus");
         EXPECT_EQ(s.nexusCode, "x");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Store(c.text);
    RunSettings s;
    testing::internal::CaptureStderr();
    // The first argument is passed as 2 throughout; the cases do not depend on it.
    const bool ok = ReadRunSettings(2, s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(ok, c.ok);
    // Failing cases carry no check, and a check runs only when the read succeeded.
    if (ok && c.check) c.check(s);
  }
  VarRead::ClearMap();
}

// ---- The report's view of aligned rows -------------------------------------

TEST(Ungap, BasesAndTheirColumns) {
  // Only the four base letters, in either case, are kept: gap marks and the letters x and N are
  // dropped. Each kept base records its column in the aligned row.
  const UngappedRow u = Ungap("a-C+g=TxN");
  EXPECT_EQ(u.text, "aCgT");
  EXPECT_EQ(u.columns, (std::vector<int>{0, 2, 4, 6}));
  EXPECT_TRUE(Ungap("").text.empty());
  EXPECT_TRUE(Ungap("--+=").columns.empty());
}

TEST(CopyCaseMarks, OnlyBasesChange) {
  // Each base of the row takes the case of the matching letter of the ungapped text, in order,
  // while the gap marks stay where they are.
  std::string row = "a-c+G=t";
  CopyCaseMarks("aCgT", row);
  EXPECT_EQ(row, "a-C+g=T");
}

// ---- A whole run ------------------------------------------------------------

std::vector<std::string> Fields(const std::string& line) {
  // Splits one report line at tabs; getline drops an empty field at the end of the line.
  std::vector<std::string> f;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) f.push_back(field);
  return f;
}

// The sites marked in upper case in the written alignment are exactly the
// sites of the report: for every row, its upper-case bases (gaps removed) are
// the union of the spans [pos, pos + length of site) of its report lines.
TEST(Simulation, UpperCaseSitesAreThoseReported) {
  // The tree has seven named nodes (a, b, ab, c, d, cd, r), and the alignment must hold a row for
  // each of them, internal nodes and root included.
  ScratchDir dir;
  const std::string aln = dir.Path() + "/aln.fas", sites = dir.Path() + "/sites.txt";
  const std::string file = dir.File(
      "run.kld",
      "Tree = ((a:0.2,b:0.3)ab:0.1,(c:0.25,d:0.15)cd:0.2)r;\n"
      "Length = 200\nSeed = 7\nLambda = 0.2\nGapParams = {0.6, 0.4}\n"
      "MatrixDir = \"" + kData + "/e2e/matrices\"\nFileExt = \".pwm\"\n"
      "PWM = {\"TATA\", \"SP1\", \"CAAT\", \"GATA\"}\n"
      "TATA = {25, 40, 0, 1, 1}\nSP1 = {40, 150, 0, 1, 3}\n"
      "seqFile = \"" + aln + "\"\nmotifFile = \"" + sites + "\"\n");
  VarRead::ClearMap();
  ASSERT_TRUE(Parse(file.c_str()));
  ASSERT_TRUE(Simulation(true, true));
  VarRead::ClearMap();

  std::map<std::string, std::string> rows;
  {
    std::ifstream in(aln);
    std::string line, label;
    while (std::getline(in, line)) {
      // A line starting with '>' begins the row of that label, and the following lines are
      // appended to it, joining wrapped Fasta rows.
      if (!line.empty() && line[0] == '>')
        label = line.substr(1);
      else
        rows[label] += line;
    }
  }
  ASSERT_EQ(rows.size(), 7u);

  std::map<std::string, std::set<std::size_t>> reported;
  int lines = 0;
  {
    std::ifstream in(sites);
    std::string line;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = Fields(line);
      // Report fields used here: 0 is the row label, 1 a mark that is R exactly on the root row r,
      // 2 the start position, and 6 the site text whose length is the span.
      ASSERT_EQ(f.size(), 7u) << line;
      EXPECT_TRUE(f[1] == "R" || f[1] == "O" || f[1] == "N") << line;
      EXPECT_EQ(f[1] == "R", f[0] == "r") << line;
      // Positions count bases of the row with its gaps removed, so they are compared with indices
      // into the Ungap text.
      const std::size_t pos = std::stoul(f[2]);
      for (std::size_t i = 0; i < f[6].size(); ++i) reported[f[0]].insert(pos + i);
      ++lines;
    }
  }
  EXPECT_GT(lines, 7);

  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    const std::string bases = Ungap(row.second).text;
    std::set<std::size_t> upper;
    for (std::size_t i = 0; i < bases.size(); ++i)
      if (std::isupper(static_cast<unsigned char>(bases[i]))) upper.insert(i);
    EXPECT_EQ(upper, reported[row.first]);
  }
}

// One run of `text` with both outputs named; returns what standard output
// received. The clock is fixed, so that generated roots repeat.
std::string RunToFiles(const ScratchDir& dir, const std::string& text, const std::string& seqFile,
                       const std::string& motifFile) {
  // Writes the run file with both output keys appended and fixes the clock, so that roots
  // generated from it repeat between calls. The store is emptied before and after, and the &&
  // skips Simulation when Parse fails.
  const std::string file = dir.File(
      "run.kld", text + "seqFile = \"" + seqFile + "\"\nmotifFile = \"" + motifFile + "\"\n");
  FixClock(1577836800);
  VarRead::ClearMap();
  testing::internal::CaptureStdout();
  const bool ran = Parse(file.c_str()) && Simulation(true, true);
  const std::string out = testing::internal::GetCapturedStdout();
  VarRead::ClearMap();
  UnfixClock();
  EXPECT_TRUE(ran);
  return out;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Alignments and report named as one file, under any spelling or through a
// link, go to it in the order they are written, as on standard output.
TEST(Simulation, OneFileForBothOutputs) {
  // The run sent to standard output (both names "-") is the expected text; every case that names
  // one file twice, however spelled or linked, must write exactly that to the file and nothing to
  // standard output.
  ScratchDir dir;
  const std::string run =
      "Tree = ((a:0.05,b:0.07)ab:0.04,c:0.1)r;\nLength = 80\nRepeat = 2\nSeed = 3\n"
      "Format = \"Nexus\"\nMatrixDir = \"" + kData + "/e2e/matrices\"\nFileExt = \".pwm\"\n"
      "PWM = {\"TATA\", \"SP1\"}\nTATA = {20, 40, 0, 1, 1}\n";
  const std::string expected = RunToFiles(dir, run, "-", "-");
  // Repeat = 2, so the expected text must hold the second iteration as well.
  ASSERT_NE(expected.find("ITERATION:\t2"), std::string::npos);

  const std::string& d = dir.Path();
  const std::string out = d + "/o.txt";
  // The link target is relative and resolves inside the scratch directory.
  ASSERT_EQ(symlink("o.txt", (d + "/link").c_str()), 0);
  struct Case {
    const char* label;
    std::string seqFile, motifFile;
  };
  const Case kCases[] = {
      {"same name", out, out},
      {"another spelling", out, d + "/./o.txt"},
      {"symbolic link as the report", out, d + "/link"},
      {"symbolic link as the alignment", d + "/link", out},
      {"hard link", out, d + "/hard"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    // The file exists with other content, and a hard link to it.
    dir.File("o.txt", std::string(5000, 'x'));
    // link refuses an existing name, so the old hard link is removed and made again to name the
    // current o.txt.
    unlink((d + "/hard").c_str());
    ASSERT_EQ(link(out.c_str(), (d + "/hard").c_str()), 0);
    EXPECT_EQ(RunToFiles(dir, run, c.seqFile, c.motifFile), "");
    EXPECT_EQ(ReadWhole(out), expected);
  }
}

// ---- Root sequences -----------------------------------------------------------

// Runs the program with `args` and ends the process with its status; its
// streams are left as they are, for a death test to read.
[[noreturn]] void RunAndExit(std::vector<std::string> args) {
  // The status from KeldraMain becomes the exit code; std::exit flushes the C streams, so the
  // death test sees the complete error stream.
  std::vector<char*> argv = Argv(args);
  std::exit(KeldraMain(static_cast<int>(args.size()), argv.data()));
}

// One run of the root-sequence tests: extra keys, expected exit status and the pattern the error
// stream must match.
struct RootCase {
  std::string keys;  // added to a run over two trees and the factor TATA
  int status;
  const char* err;   // regular expression for the whole error stream
};

// Runs each case with -S -M in a child process under a fixed clock and
// checks its exit status and error stream.
void RunRootCases(const std::vector<RootCase>& cases) {
  // The fast style forks the child straight from the running test. The clock is fixed inside the
  // child, before the program runs, so every case sees the same generated roots.
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string file = dir.File(
        "roots.kld", "Tree = {(a:0.1,b:0.2)r; (a:0.2,b:0.1)r;}\nSeed = 3\nMatrixDir = \"" +
                         kData + "/e2e/matrices\"\nFileExt = \".pwm\"\nPWM = {\"TATA\"}\n" +
                         c.keys + "\n");
    EXPECT_EXIT(
        {
          FixClock(1577836800);
          RunAndExit({"-S", "-M", file});
        },
        testing::ExitedWithCode(c.status), c.err);
  }
}

// Every generated root is held against the TSS of the parameter file, not
// against the length of the root generated before it.
TEST(RootSequencesDeathTest, EachGeneratedRootAgainstTheGivenTss) {
  // Lengths against TSS = 50: a root of exactly 50 is accepted, one of 49 is refused in either
  // position, so each generated root is checked and not only the first.
  const char kTssMessage[] =
      "^Sequence length must be longer the location of transcription start site "
      "\\(TSS\\)\n$";
  const std::string kRule = "\nTSS = 50\nTATA = {20, 40, 0, 1, 1}";
  RunRootCases({
      {"Length = {80, 60}" + kRule, 0, "^$"},
      {"Length = {80, 50}" + kRule, 0, "^$"},
      {"Length = {50, 80}" + kRule, 0, "^$"},
      {"Length = {80, 49}" + kRule, 1, kTssMessage},
      {"Length = {49, 80}" + kRule, 1, kTssMessage},
  });
}

// A pair rule of TATA with itself: a second site 10 to 60 bases after the
// first one (orientation 1), at or before it (-1: only the site itself).
TEST(RootSequencesDeathTest, PairRuleOfAFactorWithItself) {
  // TATA sites (consensus TATAAAAA) at 20 and 50 of a given root.
  const std::string kRoot = std::string(20, 'c') + "TATAAAAA" + std::string(22, 'c') +
                            "TATAAAAA" + std::string(30, 'c');
  // The given root is 88 bases long, with TATA sites 30 bases apart. Orientations 1 and 0 accept
  // that distance in the window 10 to 60, while -1 and a window ending at 20 refuse the given
  // root. The last case generates roots of 120 under the same pair rule and succeeds.
  const std::string kGiven = "Sequence = {\"" + kRoot + "\", \"" + kRoot + "\"}\n";
  const char kRefused[] = "^Input sequence is not satisfied with the constraints\n$";
  RunRootCases({
      {kGiven + "TATA_TATA = {10, 60, 1}", 0, "^$"},
      {kGiven + "TATA_TATA = {10, 60, 0}", 0, "^$"},
      {kGiven + "TATA_TATA = {10, 60, -1}", 1, kRefused},
      {kGiven + "TATA_TATA = {10, 20, 1}", 1, kRefused},
      {"Length = {120, 120}\nTATA = {20, 110, 0, 1, 2}\nTATA_TATA = {10, 60, 1}", 0, "^$"},
  });
}

// ---- Fallback seeds ---------------------------------------------------------

// The generator's reference: started from clock + 3 * pid, then
// u = u * 1664525 + 1013904223 modulo 2^32 at every call.
std::vector<std::uint32_t> ExpectedSeeds(std::time_t clock, int count) {
  // The start value wraps modulo 2^32 through the 32-bit arithmetic, and the first value returned
  // is after one step, not the start value itself.
  std::uint32_t u = static_cast<std::uint32_t>(clock) + static_cast<std::uint32_t>(3 * getpid());
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) {
    u = u * 1664525u + 1013904223u;
    out.push_back(u);
  }
  return out;
}

// The first output of a twister seeded with `words`.
std::uint32_t FirstDraw(const std::vector<std::uint32_t>& words) {
  // Seeds the twister with every word, then returns its first draw.
  mt_srand(words.data(), words.size());
  return mt_rand();
}

// Runs in a fresh process (the generator starts once per process), so the
// checks end the child with status 0 only when all hold.
void CheckFallbackSeedsContinueAcrossFiles() {
  // The file sets no Seed, so each run seeds from the fallback generator. Eight values are
  // expected, four per run: the second file must take values 4 to 7 rather than restart at 0.
  FixClock(1577836800);
  const std::vector<std::uint32_t> expected = ExpectedSeeds(1577836800, 8);
  ScratchDir dir;
  // Repeat 0: nothing after the seeding draws from the twister.
  const std::string file = dir.File("noseed.kld", "Tree = (a:0.1,b:0.1)r;\nLength = 20\nRepeat = 0\n");
  for (int run = 0; run < 2; ++run) {
    // Exit codes tell failures apart: 2 when a run fails, 10 or 11 when the draw after run 0 or 1
    // does not match.
    if (!Parse(file.c_str()) || !Simulation(false, false)) std::exit(2);
    VarRead::ClearMap();
    // With Repeat 0 nothing draws after seeding, so this is the twister's first draw after the
    // run's seeding.
    const std::uint32_t drawn = mt_rand();
    const std::vector<std::uint32_t> words(expected.begin() + 4 * run,
                                           expected.begin() + 4 * run + 4);
    if (drawn != FirstDraw(words)) std::exit(10 + run);
  }
  std::exit(0);
}

TEST(RandSeedDeathTest, SecondFileContinuesTheSequence) {
  // The threadsafe style runs the test in a freshly started copy of the test program, so the
  // generator has not yet been started in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckFallbackSeedsContinueAcrossFiles(), testing::ExitedWithCode(0), "");
}

void CheckRandSeedSequence() {
  // Three successive rand_seed calls must give the first three values of ExpectedSeeds for the
  // same clock and this process id.
  FixClock(1000);
  const std::vector<std::uint32_t> expected = ExpectedSeeds(1000, 3);
  for (const std::uint32_t e : expected)
    if (rand_seed() != e) std::exit(1);
  std::exit(0);
}

TEST(RandSeedDeathTest, StartsFromClockAndProcessId) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckRandSeedSequence(), testing::ExitedWithCode(0), "");
}

}  // namespace
