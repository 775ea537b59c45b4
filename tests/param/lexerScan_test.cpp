// The scanner and Parse: tokens, here-documents, line counting, input paths.

#include "param/lexerScan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ParseHelper.h"

namespace {

using paramtest::Alert;
using paramtest::Case;
using paramtest::DescribeStore;
using paramtest::kStart;
using paramtest::ParseText;
using paramtest::RunTable;
using paramtest::WriteFile;

// The error line for a byte that forms no token, at a point where the parser lists no expected
// tokens.
std::string Unknown(int line, const std::string& token) {
  return Alert("parse error, unexpected UNKNOWN", line, token);
}

// The same error at the start of a statement, where the parser lists the tokens it expected.
std::string UnknownAtStart(int line, const std::string& token) {
  return Alert(std::string("parse error, unexpected UNKNOWN") + kStart, line, token);
}

// Only false, False, true and True are booleans. Numbers take a sign and an exponent, leading
// zeros are decimal (007 is 7), and overflow gives inf. "1." stores 1 before '.' fails. In "1e"
// and "0x1F", a number ends where the letter starts, and the rest scans as a name still waiting
// for '='. Commas and semicolons separate statements and may repeat. '#' and '//' start comments.
// A quoted string cannot span a newline.
TEST(LexerScan, StatementModeTokens) {
  const Case kCases[] = {
      {"a = false; b = False; c = true; d = True", "a=false;b=false;c=true;d=true;", ""},
      {"x = falsey", "", Alert("parse error, unexpected ID", 1, "falsey")},
      {"x = FALSE", "", Alert("parse error, unexpected ID", 1, "FALSE")},
      {"Long_name_2 = 1", "Long_name_2=1;", ""},
      {"x = -2.5e-3; y = +3; z = 1E+2; w = 007", "w=7;x=-0.0025;y=3;z=100;", ""},
      {"x = 1e999", "x=inf;", ""},
      {"x = 1.", "x=1;", UnknownAtStart(1, ".")},
      {"x = .5", "", Unknown(1, ".")},
      {"x = 1e", "x=1;", Alert("parse error, unexpected $end, expecting '='", 1, "")},
      {"x = 0x1F", "x=0;", Alert("parse error, unexpected $end, expecting '='", 1, "")},
      {"x = \"a, b # c // d\"", "x=\"a, b # c // d\";", ""},
      {"x = \"\"", "x=\"\";", ""},
      {"x = \"a\nb\"", "", Unknown(1, "\"")},
      {"# c\nx = 1 // d\n  // e\n#", "x=1;", ""},
      {"x = 1,,, y = 2;;", "x=1;y=2;", ""},
      {"\t\v\f\r x \r= 1", "x=1;", ""},
      {"x = / 1", "", Unknown(1, "/")},
      {"_x = 1", "", UnknownAtStart(1, "_")},
  };
  RunTable(kCases, std::size(kCases));
}

// Each of these bytes, alone after '=', is one UNKNOWN token, and the error quotes it as it
// stands.
TEST(LexerScan, LoneCharactersOfStatementModeAreUnknown) {
  for (const char* token : {")", ":", "[", "]", "'", "+", "-", ".", "/", "<", "_", "\"", "\x01", "\x7f"}) {
    SCOPED_TRACE(testing::PrintToString(token));
    const auto result = ParseText(std::string("x = ") + token);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.err, Unknown(1, token));
  }
}

// Inside parentheses, blanks, newlines and commas split labels, and a label may hold '=', '{', '#'
// and digits kept as text. A quoted label keeps its spaces. A ':' needs a number right after it. A
// bracketed comment may come before a label. Text after ')', even quoted on the next line, names
// the node. Unnamed nodes get a name made from their children, such as (a,b), while Describe
// prints the chain reversed.
TEST(LexerScan, TreeModeTokens) {
  const Case kCases[] = {
      {"x = (1.5e3 x=1 {y}#z)", "x=T(1.5e3,x=1,{y}#z)[{y}#z x=1 1.5e3];", ""},
      {"x = (a:.5)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '(' or ')'", 1, ":")},
      {"x = (a: 5)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '(' or ')'", 1, ":")},
      {"x = ([c] a)", "x=T(a)[a];", ""},
      {"x = ([a] b [c])", "", Alert("parse error, unexpected ')', expecting LABEL or '('", 1, ")")},
      {"x = ([] a)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '('", 1, "[")},
      {"x = (a;b)", "", Alert("parse error, unexpected ID, expecting LABEL or '(' or ')'", 1, "b")},
      {"x = (a'b)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '(' or ')'", 1, "'")},
      {"x = (a) ; # c\ny = 1", "x=T(a)[a];y=1;", ""},
      {"x = (a\nb:1\n)\n;", "x=T(a,b)[b:1 a];", ""},
      {"x = (\"a b\" \"c\")", "x=T(a b,c)[c a b];", ""},
      {"x = (\"a b)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '('", 1, "\"")},
      {"x = (a)\n\"q r\"", "x=Tq r[a];", ""},
      {"x = (a) \"q", "x=T(a)[a];", UnknownAtStart(1, "\"")},
  };
  RunTable(kCases, std::size(kCases));
}

// A marker follows '<<' with no space, begins with a letter and may hold '_' and digits. Only
// blanks may follow it on its line. The body runs to a line that is exactly the marker, with no
// blank before or after, and carriage returns are dropped from body lines in these cases. If the
// marker never comes, the error falls on the line after the last one, with an empty quote.
TEST(LexerScan, HereDocuments) {
  const Case kCases[] = {
      {"x = <<END\r\na\r\nb\r\nEND\r\n", "x=\"a\nb\n\";", ""},
      {"x = <<EOF\nEOF\n", "x=\"\";", ""},
      {"x = <<EOF \t\n1\nEOF", "x=\"1\n\";", ""},
      {"x = <<E_1\n  # not a comment \"\n//\nE_1\ny = 2", "x=\"  # not a comment \"\n//\n\";y=2;", ""},
      {"x = <<E\nE \nE\n", "x=\"E \n\";", ""},
      {"x = <<E\nE\rE\n\r\nE\r", "x=\"EE\n\n\";", ""},
      {"x = <<EOF\n EOF\n", "", Unknown(4, "")},
      {"x = <<EOF\nEOF \n", "", Unknown(4, "")},
      {"x = <<E\na", "", Unknown(3, "")},
      {"x = <<E\n", "", Unknown(3, "")},
      {"x = <<E", "", Alert("parse error, unexpected UNKNOWN", 1, "<")},
      {"x = <<EOF # c\nEOF\n", "", Unknown(1, "<")},
      {"x = << EOF\nEOF\n", "", Unknown(1, "<")},
      {"x = <<1a\n1a\n", "", Unknown(1, "<")},
      // An error just after a here-document quotes its marker.
      {"x = 1 <<EOF\nb\nEOF\n", "x=1;", Alert(std::string("parse error, unexpected STRING") + kStart, 4, "EOF")},
      {"x = 1 <<E\nE", "x=1;", Alert(std::string("parse error, unexpected STRING") + kStart, 3, "")},
  };
  RunTable(kCases, std::size(kCases));
}

// NUL, high bytes, quotes, '#', tabs and parentheses in a body come back unchanged; sizeof - 1
// keeps the embedded NUL and drops only the literal's terminator.
TEST(LexerScan, HereDocumentBodyIsReadByteForByte) {
  const char kBody[] = "a\0b\xff\x80 # c \"\t\n\n(x;\n";
  const std::string body(kBody, sizeof kBody - 1);
  ASSERT_TRUE(ParseText("x = <<M\n" + body + "M\n").ok);
  std::string value;
  ASSERT_TRUE(VarRead::Get("x", value));
  EXPECT_EQ(value, body);
}

TEST(LexerScan, LineNumbers) {
  const Case kCases[] = {
      {"x = 1\n?", "x=1;", UnknownAtStart(2, "?")},
      {"x = 1\ny =\n", "x=1;", Alert("parse error, unexpected $end", 3, "")},
      // Three body lines and the marker line, starting on line 1.
      {"x = <<E\n1\n2\n3\nE\n?", "x=\"1\n2\n3\n\";", UnknownAtStart(6, "?")},
      {"x = (a,\n[c]\nb\n", "", Alert("parse error, unexpected $end, expecting LABEL or '(' or ')'", 4, "")},
      {"# a\n// b\n\n\r\n x", "", Alert("parse error, unexpected $end, expecting '='", 5, "")},
  };
  RunTable(kCases, std::size(kCases));
}

// Outside here-documents, any byte of 0x80 or above is UNKNOWN, even in strings and comments. In a
// string, the error quotes the opening quote instead; in a bracketed comment, the bracket.
TEST(LexerScan, HighBytesOutsideHereDocumentsAreUnknown) {
  const Case kCases[] = {
      {"x = \xc3\xa9", "", Unknown(1, "\xc3")},
      {"x = \"caf\xc3\xa9\"", "", Unknown(1, "\"")},
      {"# caf\xc3\xa9\nx = 1", "", UnknownAtStart(1, "\xc3")},
      {"x = (caf\xc3\xa9)", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '(' or ')'", 1, "\xc3")},
      {"x = (a [\xff])", "", Alert("parse error, unexpected UNKNOWN, expecting LABEL or '(' or ')'", 1, "[")},
      {"\x80", "", UnknownAtStart(1, "\x80")},
  };
  RunTable(kCases, std::size(kCases));
}

// Inside a string or a tree, the text stops at a NUL, and what follows raises no error; inside a
// comment, the NUL is passed over and the next line still parses. Right after '=', a NUL is
// UNKNOWN with an empty quote.
TEST(LexerScan, NulByteEndsTheValue) {
  const Case kCases[] = {
      {std::string("x = \"a\0b\"", 9), "x=\"a\";", ""},
      {std::string("x = (a\0b)", 9), "x=T(a)[a];", ""},
      {std::string("x = (\"a\0b\")", 11), "x=T(a)[a];", ""},
      {std::string("# a\0b\nx = 1", 11), "x=1;", ""},
      {std::string("x = \0", 5), "", Unknown(1, "")},
  };
  RunTable(kCases, std::size(kCases));
}

// The string, the here-document and the label each span many times any small read buffer, so each
// token must grow across refills. The here-document's CRLF lines come back with plain LF.
TEST(LexerScan, TokensLongerThanTheBuffer) {
  const std::string longText(100000, 's');
  std::string doc;
  for (int i = 0; i < 50000; ++i) doc += "line " + std::to_string(i) + "\r\n";
  doc += std::string(40000, 'w') + "\n";
  const std::string label(20000, 'L');
  const auto result =
      ParseText("a = \"" + longText + "\"\nb = <<EOF\n" + doc + "EOF\nc = (" + label + ");\nd = 1");
  ASSERT_TRUE(result.ok) << result.err;
  std::string value;
  ASSERT_TRUE(VarRead::Get("a", value));
  EXPECT_EQ(value, longText);
  ASSERT_TRUE(VarRead::Get("b", value));
  std::string expected;
  for (int i = 0; i < 50000; ++i) expected += "line " + std::to_string(i) + "\n";
  expected += std::string(40000, 'w') + "\n";
  EXPECT_EQ(value, expected);
  NewickNode* tree = nullptr;
  ASSERT_TRUE(VarRead::Get("c", tree));
  EXPECT_EQ(tree->child->name, label);
  // Line counting went through the long here-document.
  EXPECT_EQ(ParseText("b = <<EOF\n" + doc + "EOF\n?").err, UnknownAtStart(50004, "?"));
  VarRead::ClearMap();
}

TEST(LexerScan, LinesOfFourMegabytes) {
  // Roots pasted as one line: a quoted string, a here-document line and a
  // label of 4 MB each.
  std::string line;
  while (line.size() < (4u << 20)) line += "ACGTTGCAacgt";
  const auto result = ParseText("x = 1\nSequence = \"" + line + "\"\nDoc = <<END\n" + line +
                                "\nEND\nT = (" + line + ");\n?");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.err, UnknownAtStart(7, "?"));
  std::string value;
  ASSERT_TRUE(VarRead::Get("Sequence", value));
  EXPECT_TRUE(value == line);
  ASSERT_TRUE(VarRead::Get("Doc", value));
  EXPECT_TRUE(value == line + "\n");
  NewickNode* tree = nullptr;
  ASSERT_TRUE(VarRead::Get("T", tree));
  EXPECT_TRUE(tree->child->name == line);
  EXPECT_EQ(VarRead::GetMap().size(), 4u);
  VarRead::ClearMap();
}

// A token whose value cannot be allocated ends the parse with one message;
// the statements before stay stored, and the next parse starts afresh.
TEST(LexerScan, OutOfMemoryFailsTheParse) {
  // The limit equals the text's length, so the buffer for the long token cannot be allocated. The
  // four statements put that text in a string, a here-document, a tree label and a name.
  const std::size_t kLong = 100000;
  const std::string text(kLong, 'w');
  for (const std::string& statement :
       {"y = \"" + text + "\"", "y = <<E\n" + text + "\nE", "y = (a " + text + ")", text + " = 2"}) {
    SCOPED_TRACE(statement.substr(0, 10));
    const auto result = ParseText("x = 1\n" + statement + "\nz = 3", kLong);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.err, "Error: Not enough memory for this run.\n");
    EXPECT_EQ(DescribeStore(), "x=1;");
    // The next parse runs with no limit and must count lines from 1 again.
    EXPECT_EQ(ParseText("y = 2\n?").err, UnknownAtStart(2, "?"));
  }
  VarRead::ClearMap();
}

// A file that cannot be opened makes Parse return false with nothing on the error stream.
TEST(LexerScan, MissingFileFailsSilently) {
  VarRead::ClearMap();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Parse((testing::TempDir() + "no/such/file.kld").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LexerScan, EveryParseStartsAfresh) {
  // A failure in the middle of a long file: its unread rest must not leak
  // into the next parse.
  std::string rest;
  for (int i = 0; i < 5000; ++i) rest += "z" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  EXPECT_FALSE(ParseText("x = 1\n\n?\n" + rest).ok);
  auto second = ParseText("y = 2");
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(DescribeStore(), "y=2;");

  // A failure inside a tree and inside a here-document: the next file starts
  // in statement mode at line 1.
  EXPECT_FALSE(ParseText("t = (a, ]").ok);
  EXPECT_EQ(ParseText("y = 2\n?").err, UnknownAtStart(2, "?"));
  EXPECT_FALSE(ParseText("h = <<E\nabc").ok);
  EXPECT_EQ(ParseText("y = 3").err, "");
  EXPECT_EQ(DescribeStore(), "y=3;");

  // A tree ended by the end of the file.
  EXPECT_TRUE(ParseText("t = (a,b)").ok);
  EXPECT_TRUE(ParseText("y = 4").ok);
  EXPECT_EQ(DescribeStore(), "y=4;");
}

// "2 3" stores y = 2 before the number 3 fails; the store keeps both until ClearMap.
TEST(LexerScan, FailedParseKeepsEarlierStatementsUntilCleared) {
  const auto result = ParseText("x = 1\ny = 2 3");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(DescribeStore(), "x=1;y=2;");
  VarRead::ClearMap();
  EXPECT_EQ(DescribeStore(), "");
}

// The path of a sample file in the param folder under the test data directory.
std::string DataFile(const char* name) { return std::string(KELDRA_TEST_DATA) + "/param/" + name; }

// One read of each kind from the sample file. Tree is a list of two trees, and GetVector hands
// back their roots as NewickNode pointers. The whole table holds 15 entries.
TEST(LexerScan, SampleParameterFile) {
  VarRead::ClearMap();
  ASSERT_TRUE(Parse(DataFile("full.kld").c_str()));

  const VarRead::List* trees = nullptr;
  ASSERT_TRUE(VarRead::Get("Tree", trees));
  ASSERT_EQ(trees->size(), 2u);
  std::vector<NewickNode*> roots;
  ASSERT_TRUE(VarRead::GetVector("Tree", roots));
  EXPECT_EQ(paramtest::Describe(*roots[0]), "R[C:0.3 (A,B):0.05[B:0.2 A:0.1]]");
  EXPECT_EQ(paramtest::Describe(*roots[1]), "R[C (A,B)[B A]]");

  double para[5] = {};
  EXPECT_EQ(VarRead::GetArray("treePara", para, 5, false), 5u);
  EXPECT_EQ(para[4], 4.0);
  int width = 0;
  EXPECT_TRUE(VarRead::Get("Width", width));
  EXPECT_EQ(width, 2);
  std::uint64_t seed = 0;
  EXPECT_TRUE(VarRead::Get("Seed", seed));
  EXPECT_EQ(seed, 18446744073709551615u);
  double freqs[4] = {};
  EXPECT_EQ(VarRead::GetArray("BaseFreqs", freqs, 4, true), 4u);
  EXPECT_EQ(freqs[3], 0.3);
  bool flag = true;
  EXPECT_TRUE(VarRead::Get("GapSingleChar", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(VarRead::Get("LowerCase", flag));
  EXPECT_TRUE(flag);
  std::vector<std::string> pwm;
  EXPECT_TRUE(VarRead::GetVector("PWM", pwm));
  EXPECT_EQ(pwm, (std::vector<std::string>{"TATA", "SP1"}));
  std::vector<int> pair;
  EXPECT_TRUE(VarRead::GetVector("TATA_SP1", pair));
  EXPECT_EQ(pair, (std::vector<int>{10, 50, 1}));
  std::string nexus;
  EXPECT_TRUE(VarRead::Get("NexusCode", nexus));
  EXPECT_EQ(nexus, "begin paup;\n  set autoclose = yes;   # kept as written\nend;\n");
  std::vector<std::uint64_t> lengths;
  EXPECT_TRUE(VarRead::GetVector("Length", lengths));
  EXPECT_EQ(lengths, std::vector<std::uint64_t>{300});
  EXPECT_EQ(VarRead::GetMap().size(), 15u);
  VarRead::ClearMap();
}

TEST(LexerScan, SampleFilesWithCarriageReturns) {
  VarRead::ClearMap();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Parse(DataFile("broken.kld").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ALERT: parse error, unexpected $end in " + DataFile("broken.kld") + " at line 4: \"\".\n");
  // A failed parse, then a clean parse of another file.
  VarRead::ClearMap();
  ASSERT_TRUE(Parse(DataFile("crlf.kld").c_str()));
  EXPECT_EQ(DescribeStore(), "Repeat=3;Sequence=\"ACGT\nTTGA\n\";Tree=T(a,b)[b:2 a:1];");
  VarRead::ClearMap();
}

// Any bytes at all: the parse either succeeds silently or fails with exactly
// one error line; nothing crashes or reads out of bounds.
TEST(LexerScan, ArbitraryBytesGiveOneVerdict) {
  // sizeof - 1 keeps the NUL in the alphabet. The fixed seed gives the same 3000 texts on every
  // run. The prefixes start some texts inside a value, some inside a here-document, and some in
  // both.
  const char kAlphabet[] = "xab1=(){};:,\"\n\r\t #/[]<E<\x80\xff\0.-e";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    if (round % 3 == 0) text = "x = " + text;
    if (round % 5 == 0) text = "h = <<E\n" + text;
    SCOPED_TRACE(testing::PrintToString(text));
    const auto result = ParseText(text);
    if (result.ok) {
      EXPECT_EQ(result.err, "");
    } else {
      // A failure is one line: it begins with "ALERT: ", and the first newline after " at line "
      // is the last character.
      EXPECT_EQ(result.err.rfind("ALERT: ", 0), 0u);
      EXPECT_EQ(result.err.find('\n', result.err.find(" at line ")), result.err.size() - 1);
    }
  }
  VarRead::ClearMap();
}

// Runs `body` in a child process with standard input read from `path`; the
// child reports on the error stream.
template <class Body>
void WithStdinFrom(const std::string& path, Body body) {
  // Exit code 3 marks a failed reopen. Exit 0 after the body lets EXPECT_EXIT match the child's
  // error stream on a normal exit.
  if (std::freopen(path.c_str(), "r", stdin) == nullptr) std::exit(3);
  body();
  std::exit(0);
}

// "-" reads standard input, and errors name it "stdin". The parse closes it, so a second "-"
// succeeds with an empty store and leaves the file name "stdin". Parse(nullptr) then also returns
// true.
TEST(LexerScanDeathTest, DashReadsStandardInputAndClosesIt) {
  const std::string path = paramtest::TempPath("keldra_param_stdin");
  WriteFile(path, "x = 1\ny = 2 3\n");
  EXPECT_EXIT(WithStdinFrom(path,
                            [] {
                              const bool ok = Parse("-");
                              std::fprintf(stderr, "ok=%d x=%s\n", ok, DescribeStore().c_str());
                              // Standard input is closed now: a second "-" reads nothing.
                              VarRead::ClearMap();
                              const bool again = Parse("-");
                              std::fprintf(stderr, "again=%d store=[%s] file=%s\n", again,
                                           DescribeStore().c_str(), g_state.file.c_str());
                              std::fprintf(stderr, "null=%d\n", Parse(nullptr));
                            }),
              testing::ExitedWithCode(0),
              "^ALERT: parse error, unexpected NUM, expecting \\$end or ID or END in stdin at line 2: "
              "\"3\"\\.\nok=0 x=x=1;y=2;\nagain=1 store=\\[\\] file=stdin\nnull=1\n$");
  std::remove(path.c_str());
}

// A null path reads standard input as well, but leaves it open.
TEST(LexerScanDeathTest, NullPathLeavesStandardInputOpen) {
  const std::string path = paramtest::TempPath("keldra_param_stdin2");
  WriteFile(path, "x = (a,b)");
  EXPECT_EXIT(WithStdinFrom(path,
                            [] {
                              const bool ok = Parse(nullptr);
                              // Still open: reading it is defined and finds its end.
                              const int c = std::getc(stdin);
                              std::fprintf(stderr, "ok=%d %s eof=%d\n", ok, DescribeStore().c_str(),
                                           c == EOF && std::feof(stdin) != 0);
                            }),
              testing::ExitedWithCode(0), "^ok=1 x=T\\(a,b\\)\\[b a\\]; eof=1\n$");
  std::remove(path.c_str());
}

// The scanner prints its own message and ends the process with status 2; Parse never returns.
TEST(LexerScanDeathTest, ReadFailureEndsTheProgramWithStatus2) {
  // Opening a directory succeeds; reading it fails.
  EXPECT_EXIT(Parse(testing::TempDir().c_str()), testing::ExitedWithCode(2),
              "^input in flex scanner failed\n$");
}

// All input is written to the master before Parse opens the slave. On a terminal, reads return one
// line at a time, and the end-of-file character at the start of a line makes a read return 0,
// which ends the parse. Without a pseudo-terminal, the test is skipped.
TEST(LexerScan, TerminalInputIsReadLineByLine) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  const std::string slave = ptsname(master);
  // Two lines, then the end-of-file character at the start of a line.
  const char input[] = "x = 1\ny = (a,b)\n\x04";
  ASSERT_EQ(write(master, input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  VarRead::ClearMap();
  const bool ok = Parse(slave.c_str());
  close(master);
  EXPECT_TRUE(ok);
  EXPECT_EQ(DescribeStore(), "x=1;y=T(a,b)[b a];");
  VarRead::ClearMap();
}

}  // namespace
