/*
 * Tests the output controller. SetFormat fixes the process-wide format code, data set count and
 * extra block, which preOutput and SaveAlignment then read. SaveAlignment runs each row through
 * the filters in FilterSequence before the format writer, and it numbers data sets only when
 * several are announced. Small readers recover label and text from each writer's output, so one
 * parameterised suite checks all four writers alike: whole rows, label order, flushing, empty
 * input and stream state. A golden suite compares complete outputs with stored files, and a
 * fixture resets the global settings around each test.
 */
#include "driver/outputCtr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using Alignment = std::map<std::string, std::string>;
using Writer = void (*)(std::ostream&, const Alignment&, unsigned long);
// Recovers label -> text from one data block of a writer's output.
using Reader = std::function<Alignment(const std::string&)>;

// Splits text at newlines; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads the whole file as bytes, so line endings are compared exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Data sets of "label<TAB>text" lines, separated by lines "//".
std::vector<Alignment> ReadAlignments(const std::string& path) {
  // Starts with one set, so lines before the first "//" go into it; each line is split at its
  // first tab into label and text.
  std::vector<Alignment> sets(1);
  for (const std::string& line : Lines(ReadFile(path))) {
    if (line == "//") {
      sets.emplace_back();
      continue;
    }
    const auto tab = line.find('\t');
    sets.back()[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return sets;
}

// Calls a writer directly, with no filtering, numbering or extra block.
std::string Write(Writer writer, const Alignment& aln, unsigned long flags = 0) {
  std::ostringstream out;
  writer(out, aln, flags);
  return out.str();
}

// Goes through SaveAlignment, which uses the current SetFormat settings and must report success.
std::string Save(const Alignment& aln, unsigned long flags = 0) {
  std::ostringstream out;
  EXPECT_TRUE(SaveAlignment(out, aln, flags));
  return out.str();
}

// Text of the last field of a row line: rows carry no blanks in their text.
std::string AfterLastBlank(const std::string& line) {
  // When the line has no blank, rfind gives npos and npos + 1 is 0, so the whole line is returned.
  return line.substr(line.rfind(' ') + 1);
}
std::string FirstWord(const std::string& line) {
  return line.substr(0, line.find(' '));
}

// Lines before the first header are ignored; the pointer into the map stays valid because std::map
// never moves its elements.
Alignment ReadFasta(const std::string& text) {
  Alignment aln;
  std::string* row = nullptr;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] == '>') {
      row = &aln[line.substr(1)];
    } else if (row != nullptr) {
      *row += line;
    }
  }
  return aln;
}

// Rows are the lines between "\tMATRIX" and ";": the label is the first word and the text the
// last, since labels are padded with blanks.
Alignment ReadNexus(const std::string& text) {
  Alignment aln;
  bool inMatrix = false;
  for (const std::string& line : Lines(text)) {
    if (line == "\tMATRIX") {
      inMatrix = true;
    } else if (line == ";") {
      inMatrix = false;
    } else if (inMatrix) {
      aln[FirstWord(line)] = AfterLastBlank(line);
    }
  }
  return aln;
}

// Skips the first line, which holds the counts; the label sits in the first 10 columns, padding
// included, and the text follows from column 10 with no separator.
Alignment ReadPhylip(const std::string& text) {
  Alignment aln;
  const auto lines = Lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    aln[FirstWord(lines[i].substr(0, 10))] = lines[i].substr(10);
  }
  return aln;
}

// Every non-empty line is one block's piece of a row, so pieces are appended per label in block
// order; blank lines separate the blocks.
Alignment ReadClustal(const std::string& text) {
  Alignment aln;
  for (const std::string& line : Lines(text)) {
    if (!line.empty()) aln[FirstWord(line)] += AfterLastBlank(line);
  }
  return aln;
}

// Resets the process-wide output settings around every test.
class OutputCtr : public ::testing::Test {
 protected:
  // The settings are globals, so every test starts and ends with Fasta and one data set.
  void SetUp() override { SetFormat(FMT_FASTA, 1, nullptr); }
  void TearDown() override { SetFormat(FMT_FASTA, 1, nullptr); }
};

// ---------------------------------------------------------------- settings

TEST_F(OutputCtr, SetFormatStoresSettingsAndRestartsNumbering) {
  // The counter is set to 7 first to show that SetFormat resets it to 0.
  const char* block = "BEGIN PAUP; END;";
  g_nDataSet = 7;
  EXPECT_TRUE(SetFormat(FMT_CLUSTAL, 4, block));
  EXPECT_EQ(g_fileFormat, static_cast<unsigned long>(FMT_CLUSTAL));
  EXPECT_EQ(g_nDataSetNum, 4);
  EXPECT_EQ(g_nDataSet, 0);
  EXPECT_EQ(g_csBlock, block);
}

TEST_F(OutputCtr, PreOutputWritesTheHeaderOfEachFormat) {
  const struct {
    unsigned long format;
    const char* header;
  } cases[] = {
      {FMT_FASTA, ""},
      {FMT_NEXUS, "#NEXUS\n[Created by KLD]\n"},
      {FMT_PHYLIP, ""},
      {FMT_CLUSTAL, "CLUSTAL multiple sequence alignment (Created by KLD)\n\n\n"},
      {4, ""},
      {99, ""},
  };
  // Codes 4 and 99 are not known formats and give no header, like Fasta and Phylip.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    SetFormat(c.format, 1, nullptr);
    std::ostringstream out;
    preOutput(out);
    EXPECT_EQ(out.str(), c.header);
  }
}

TEST_F(OutputCtr, UnknownFormatCodeWritesFasta) {
  const Alignment aln = {{"x", "acgt"}, {"y", "a+=t"}};
  SetFormat(7, 1, nullptr);
  // Code 7 falls back to Fasta, and with flags 0 the marks "+" and "=" are written as "-".
  EXPECT_EQ(Save(aln), ">x\nacgt\n\n>y\na--t\n\n");
}

// ---------------------------------------------------------------- filters

TEST(OutputFilters, GeneticCodeIsTheStandardTable) {
  // The standard table in its usual T, C, A, G order of bases.
  const std::string bases = "TCAG";
  const std::string code = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  ASSERT_EQ(std::string(g_csAminoAcid).size(), 64u);
  // Codon i takes bases[i / 16], bases[i / 4 % 4] and bases[i % 4]; i = 14 gives TGA, and code[14]
  // is '*'.
  for (std::size_t i = 0; i < 64; ++i) {
    std::string codon = {bases[i / 16], bases[i / 4 % 4], bases[i % 4]};
    SCOPED_TRACE(codon);
    FilterTranslate(codon);
    EXPECT_EQ(codon, std::string(1, code[i]));
  }
  // These direct lookups pin single entries of the table by their own index.
  EXPECT_EQ(g_csAminoAcid[0], 'K');   // AAA
  EXPECT_EQ(g_csAminoAcid[11], 'M');  // ATG
  EXPECT_EQ(g_csAminoAcid[32], '*');  // TAA
  EXPECT_EQ(g_csAminoAcid[47], 'W');  // TGG
  EXPECT_EQ(g_csAminoAcid[63], 'G');  // GGG
}

TEST(OutputFilters, SingleFiltersTable) {
  using Filter = void (*)(std::string&);
  const struct {
    const char* name;
    Filter filter;
    std::string in;
    std::string out;
  } cases[] = {
      {"single: plain gap run", FilterGapSingleChar, "ac---gt", "ac-??gt"},
      {"single: mixed - and = run, then +", FilterGapSingleChar, "a-=+c", "a-?+c"},
      {"single: + after - starts a new run", FilterGapSingleChar, "++-+", "+?-+"},
      {"single: = starts a gap run", FilterGapSingleChar, "==-a=", "=??a="},
      {"single: a ? in the text ends the run", FilterGapSingleChar, "-?-", "-?-"},
      {"single: runs at both ends", FilterGapSingleChar, "--a++", "-?a+?"},
      {"single: empty", FilterGapSingleChar, "", ""},
      {"noplus", FilterGapNoPlus, "a+=-?C", "a---?C"},
      {"translate: stop", FilterTranslate, "atgtaa", "M*"},
      {"translate: gap codon", FilterTranslate, "---atg", "-M"},
      {"translate: partial codon dropped", FilterTranslate, "atgtggc", "MW"},
      {"translate: two extra characters dropped", FilterTranslate, "aaagg", "K"},
      {"translate: shorter than a codon", FilterTranslate, "at", ""},
      {"translate: mixed case", FilterTranslate, "AtGgGg", "MG"},
      {"translate: ? and digits stand for the codon", FilterTranslate, "?tg1aa", "?1"},
      {"translate: gap inside a codon reads its bits", FilterTranslate, "a-g", "M"},
      {"translate: high byte stands for the codon", FilterTranslate, "\xc3tg", "\xc3"},
      {"lower", FilterLowerCase, "ACgT-M*Z?", "acgt-m*z?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.in;
    c.filter(s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(OutputFilters, FilterSequenceAppliesFlagsInOrder) {
  const struct {
    std::string in;
    unsigned long flags;
    std::string out;
  } cases[] = {
      {"ac+=-gT", 0, "ac---gT"},
      {"ac+=-gT", OUT_GAPPLUS, "ac+=-gT"},
      // Run heads left by the single-character filter still become "-".
      {"+++a", OUT_GAPSINGLECHAR, "-??a"},
      {"+++a", OUT_GAPSINGLECHAR | OUT_GAPPLUS, "+??a"},
      {"a-=+c", OUT_GAPSINGLECHAR | OUT_GAPPLUS, "a-?+c"},
      {"ACGT", OUT_LOWERCASE, "acgt"},
      // Translation sees the gaps after both gap filters.
      {"+++ATG", OUT_TRANSLATE, "-M"},
      {"+++ATG", OUT_TRANSLATE | OUT_GAPPLUS, "+M"},
      {"------ATG", OUT_TRANSLATE | OUT_GAPSINGLECHAR, "-?M"},
      // Lower-casing acts on the amino acids; "*" stays.
      {"ATGTAATGG", OUT_TRANSLATE | OUT_LOWERCASE, "m*w"},
      // "a+-?tgcC": the first codon reads the bits of "+" and "-" (ACT).
      {"a+-=tgcC", OUT_GAPSINGLECHAR | OUT_GAPPLUS | OUT_TRANSLATE | OUT_LOWERCASE, "t?"},
      {"", OUT_GAPSINGLECHAR | OUT_TRANSLATE | OUT_LOWERCASE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " flags " + std::to_string(c.flags));
    // out starts as "stale" so that it must be replaced, not appended to.
    std::string out = "stale";
    FilterSequence(c.in, out, c.flags);
    EXPECT_EQ(out, c.out);
  }
}

// ---------------------------------------------------------------- every format

struct FormatCase {
  // One format under test: its SetFormat code, its writer, the reader that parses its output back,
  // and its exact output for no rows.
  const char* name;
  unsigned long code;
  Writer writer;
  Reader read;
  std::string emptyAlignment;  // what the writer gives for no rows
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

// Fasta and Clustal write nothing for no rows, while Nexus still writes a complete block and
// Phylip a zero count line.
const FormatCase kFormats[] = {
    {"Fasta", FMT_FASTA, PrintSequencesFasta, ReadFasta, ""},
    {"Nexus", FMT_NEXUS, PrintSequencesNexus, ReadNexus,
     "BEGIN DATA;\n\tDIMENSIONS NTAX=0 NCHAR=0;\n"
     "\tFORMAT DATATYPE=DNA MISSING=? GAP=- MATCHCHAR=. EQUATE=\"+=- ==-\";\n"
     "\tMATRIX\n;\nEND;\n\n"},
    {"Phylip", FMT_PHYLIP, PrintSequencesPhylip, ReadPhylip, "0 0\n\n"},
    {"Clustal", FMT_CLUSTAL, PrintSequencesClustal, ReadClustal, ""},
};

// Counts flushes and notes where each one happened.
class FlushLog : public std::stringbuf {
 public:
  // Length of the text at each flush, in order.
  std::vector<std::size_t> flushedAt;

 protected:
  // A flush of the stream calls sync; the length recorded is the text written so far.
  int sync() override {
    flushedAt.push_back(str().size());
    return std::stringbuf::sync();
  }
};

// Labels of at most 10 characters, so that every format keeps them whole.
Alignment ConformanceAlignment() {
  // 130 columns exceed two 60-column lines, so wrapping writers split every row three ways; b
  // holds all three gap marks.
  std::string a, b, c;
  for (int i = 0; i < 130; ++i) {
    a += "acgtACGT"[i % 8];
    b += "tt+=-gCA"[i % 8];
    c += "GgaT"[i % 4];
  }
  // "seq_3" is listed first here, but the map orders labels by byte value.
  return {{"seq_3", c}, {"a1", a}, {"B2", b}};
}

class EveryFormat : public OutputCtr, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, CarriesEveryRowWholeInLabelOrder) {
  const Alignment aln = ConformanceAlignment();
  // Writers called directly do no filtering, so the text read back must equal the input.
  const std::string out = Write(GetParam().writer, aln, OUT_GAPPLUS);
  EXPECT_EQ(GetParam().read(out), aln);
  // Byte order of labels: upper case before lower case.
  const auto b2 = out.find("B2"), a1 = out.find("a1"), s3 = out.find("seq_3");
  ASSERT_NE(b2, std::string::npos);
  EXPECT_LT(b2, a1);
  EXPECT_LT(a1, s3);
}

TEST_P(EveryFormat, SaveAlignmentFiltersRowsThenUsesTheFormatWriter) {
  const Alignment aln = ConformanceAlignment();
  const unsigned long all = OUT_LOWERCASE | OUT_GAPPLUS | OUT_GAPSINGLECHAR | OUT_TRANSLATE;
  for (unsigned long flags : std::initializer_list<unsigned long>{
           0, OUT_LOWERCASE, OUT_GAPPLUS, OUT_GAPSINGLECHAR | OUT_LOWERCASE, OUT_TRANSLATE, all}) {
    SCOPED_TRACE(flags);
    Alignment filtered;
    // SaveAlignment must equal filtering each row with FilterSequence and then calling the writer,
    // which also gets the flags (Nexus uses them to declare protein).
    for (const auto& [label, text] : aln) FilterSequence(text, filtered[label], flags);
    SetFormat(GetParam().code, 1, nullptr);
    EXPECT_EQ(Save(aln, flags), Write(GetParam().writer, filtered, flags));
  }
}

TEST_P(EveryFormat, NumbersDataSetsOnlyWhenThereAreSeveral) {
  const Alignment aln = {{"x", "acgtac"}};
  const std::string block = Write(GetParam().writer, aln);

  // With one data set, or none, no SEQDATA line is written and the blocks are plain.
  SetFormat(GetParam().code, 1, nullptr);
  std::string twice = Save(aln);
  twice += Save(aln);
  EXPECT_EQ(twice, block + block);
  SetFormat(GetParam().code, 0, nullptr);
  EXPECT_EQ(Save(aln), block);

  // Each pass stands for one output file: SetFormat restarts numbering at 1, and the counter ends
  // at 3.
  for (int file = 0; file < 2; ++file) {
    SCOPED_TRACE(file);
    SetFormat(GetParam().code, 3, nullptr);
    std::string all;
    for (int i = 0; i < 3; ++i) all += Save(aln);
    EXPECT_EQ(all, "SEQDATA:\t1\n" + block + "SEQDATA:\t2\n" + block + "SEQDATA:\t3\n" + block);
    EXPECT_EQ(g_nDataSet, 3);
  }
}

TEST_P(EveryFormat, FlushesAtEveryLineEndAndNowhereElse) {
  // Two data sets, so the SEQDATA lines are among the lines checked.
  SetFormat(GetParam().code, 2, nullptr);
  FlushLog log;
  std::ostream out(&log);
  preOutput(out);
  SaveAlignment(out, ConformanceAlignment(), 0);
  std::vector<std::size_t> lineEnds;
  const std::string text = log.str();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lineEnds.push_back(i + 1);
  EXPECT_FALSE(lineEnds.empty());
  // The stream must be flushed right after every newline and at no other point.
  EXPECT_EQ(log.flushedAt, lineEnds);
}

TEST_P(EveryFormat, EmptyAlignmentGivesWellFormedOutput) {
  EXPECT_EQ(Write(GetParam().writer, {}), GetParam().emptyAlignment);
}

TEST_P(EveryFormat, LeavesStreamFormattingAlone) {
  std::ostringstream out;
  const auto flags = out.flags();
  const auto fill = out.fill();
  // The long label goes past every padding width used, yet flags and fill must come back
  // unchanged.
  GetParam().writer(out, {{"x", "acgt"}, {"a_very_long_label_indeed", "ac"}}, 0);
  EXPECT_EQ(out.flags(), flags);
  EXPECT_EQ(out.fill(), fill);
}

// Instances are named after the format, as in Writers/EveryFormat.Fasta.
INSTANTIATE_TEST_SUITE_P(Writers, EveryFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Fasta

TEST(FastaWriter, WritesLinesOfSixty) {
  // Text is wrapped at 60 characters per line and each row ends with a blank line; 121 characters
  // give lines of 60, 60 and 1.
  const std::string s60(60, 'a'), s120(120, 'c'), s121 = std::string(120, 'g') + "T";
  EXPECT_EQ(Write(PrintSequencesFasta, {{"x", s60}}), ">x\n" + s60 + "\n\n");
  EXPECT_EQ(Write(PrintSequencesFasta, {{"x", s120}}),
            ">x\n" + s120.substr(0, 60) + "\n" + s120.substr(60) + "\n\n");
  EXPECT_EQ(Write(PrintSequencesFasta, {{"x", s121}}),
            ">x\n" + s121.substr(0, 60) + "\n" + s121.substr(60, 60) + "\nT\n\n");
}

TEST(FastaWriter, EmptyTextGivesLabelAndEmptyLine) {
  // An empty row gives its header line and the blank line, with no text line.
  EXPECT_EQ(Write(PrintSequencesFasta, {{"x", ""}, {"y", "a"}}), ">x\n\n>y\na\n\n");
}

// ---------------------------------------------------------------- Nexus

TEST_F(OutputCtr, NexusPadsLabelsToFifteenAndWritesLongOnesWhole) {
  // Labels are padded to 15 columns and then a blank; a longer label is written whole with a
  // single blank. NCHAR is the row length.
  const std::string out = Write(PrintSequencesNexus,
                                {{"abc", "acgt"}, {"Gorilla_gorilla_0001", "ac-t"}});
  EXPECT_NE(out.find("\tDIMENSIONS NTAX=2 NCHAR=4;\n"), std::string::npos);
  EXPECT_NE(out.find("\tMATRIX\nGorilla_gorilla_0001 ac-t\nabc             acgt\n;\n"),
            std::string::npos)
      << out;
}

TEST_F(OutputCtr, NexusDeclaresProteinWithTheTranslatedLength) {
  SetFormat(FMT_NEXUS, 1, nullptr);
  // 10 bases give three codons, MW*, and the final "c" is dropped; "---atgaaa" gives "-MK", so
  // NCHAR=3 and DATATYPE=PROTEIN.
  const std::string out = Save({{"a", "atgtggtaac"}, {"b", "---atgaaa"}}, OUT_TRANSLATE);
  EXPECT_EQ(out,
            "BEGIN DATA;\n"
            "\tDIMENSIONS NTAX=2 NCHAR=3;\n"
            "\tFORMAT DATATYPE=PROTEIN MISSING=? GAP=- MATCHCHAR=. EQUATE=\"+=- ==-\";\n"
            "\tMATRIX\n"
            "a               MW*\n"
            "b               -MK\n"
            ";\n"
            "END;\n"
            "\n");
}

TEST_F(OutputCtr, NexusExtraTextFollowsEveryBlock) {
  const std::string extra = "BEGIN PAUP;\n\tset criterion=parsimony;\nEND;";
  const Alignment aln = {{"a", "ac"}};
  const std::string block = Write(PrintSequencesNexus, aln);
  SetFormat(FMT_NEXUS, 2, extra.c_str());
  std::string out = Save(aln);
  out += Save(aln);
  const std::string tail = extra + "\n\n";
  // Each numbered block is followed by the extra text and a blank line.
  EXPECT_EQ(out, "SEQDATA:\t1\n" + block + tail + "SEQDATA:\t2\n" + block + tail);
}

// ---------------------------------------------------------------- Phylip

TEST(PhylipWriter, CutsAndPadsLabelsToTenWithNoSeparator) {
  // The first line gives the row count and length; labels are cut or padded to exactly 10 columns,
  // with the text right after.
  EXPECT_EQ(Write(PrintSequencesPhylip, {{"Chimp_sample", "acgt"}, {"Hum", "ac-t"}}),
            "2 4\n"
            "Chimp_sampacgt\n"
            "Hum       ac-t\n"
            "\n");
}

TEST(PhylipWriter, EmptyFirstRowGivesLengthZero) {
  // The length on the first line is taken from the first row, so it is 0 though row b has 2
  // characters.
  EXPECT_EQ(Write(PrintSequencesPhylip, {{"a", ""}, {"b", "ac"}}),
            "2 0\na         \nb         ac\n\n");
}

// ---------------------------------------------------------------- Clustal

std::string ClustalRow(const std::string& label, const std::string& text) {
  // A Clustal row: the label padded to 15 columns, or whole when longer, then a blank and the
  // text.
  std::string field = label;
  if (field.size() < 15) field.resize(15, ' ');
  return field + " " + text + "\n";
}

TEST(ClustalWriter, BlocksOfSixtyColumns) {
  const std::string s60(60, 'a'), s61 = std::string(60, 'c') + "g";
  // Each block of up to 60 columns is followed by two newlines; 61 columns give a second block of
  // one column.
  EXPECT_EQ(Write(PrintSequencesClustal, {{"x", s60}}), ClustalRow("x", s60) + "\n\n");
  EXPECT_EQ(Write(PrintSequencesClustal, {{"x", s61}, {"Gorilla_gorilla_0001", s61}}),
            ClustalRow("Gorilla_gorilla_0001", s61.substr(0, 60)) +
                ClustalRow("x", s61.substr(0, 60)) + "\n\n" +
                ClustalRow("Gorilla_gorilla_0001", "g") + ClustalRow("x", "g") + "\n\n");
}

TEST(ClustalWriter, ShortAlignmentIsOneBlock) {
  EXPECT_EQ(Write(PrintSequencesClustal, {{"x", "acg"}, {"y", "a-g"}}),
            ClustalRow("x", "acg") + ClustalRow("y", "a-g") + "\n\n");
}

TEST(ClustalWriter, EmptyFirstRowWritesNothing) {
  // The number of blocks follows the first row's length, so an empty first row writes nothing at
  // all.
  EXPECT_EQ(Write(PrintSequencesClustal, {{"a", ""}, {"b", "acgt"}}), "");
}

TEST(ClustalWriter, ShorterRowPrintsWhatItHas) {
  const std::string first(130, 'a');
  const struct {
    std::size_t length;
    std::size_t shown[3];  // how much of the short row each block shows
  } cases[] = {{0, {0, 0, 0}}, {59, {59, 0, 0}}, {60, {60, 0, 0}}, {65, {60, 5, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string out =
        Write(PrintSequencesClustal, {{"a", first}, {"b", std::string(c.length, 'c')}});
    std::string expected;
    for (std::size_t p = 0, i = 0; p < first.size(); p += 60, ++i) {
      expected += ClustalRow("a", first.substr(p, 60)) +
                  ClustalRow("b", std::string(c.shown[i], 'c')) + "\n\n";
    }
    EXPECT_EQ(out, expected);
  }
}

TEST(ClustalWriter, LongerRowIsCutAtTheFirstLength) {
  // A longer row is cut at the first row's length, block by block.
  EXPECT_EQ(Write(PrintSequencesClustal, {{"a", "acg"}, {"b", "acgtttt"}}),
            ClustalRow("a", "acg") + ClustalRow("b", "acg") + "\n\n");
  const std::string first(61, 'a');
  EXPECT_EQ(Write(PrintSequencesClustal, {{"a", first}, {"b", std::string(200, 'c')}}),
            ClustalRow("a", first.substr(0, 60)) + ClustalRow("b", std::string(60, 'c')) +
                "\n\n" + ClustalRow("a", "a") + ClustalRow("b", "c") + "\n\n");
}

// ---------------------------------------------------------------- golden files

struct GoldenCase {
  const char* format;
  unsigned long code;
  // Names the input and golden files, as aln_61x3.txt and clustal_61x3.txt.
  const char* tag;  // columns, and "x3" for three data sets
  int dataSets;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
  return os << c.format << "_" << c.tag;
}

// Five cases for each of the four formats: one data set at 60, 61, 120 and 121 columns, and three
// data sets at 61 columns.
std::vector<GoldenCase> GoldenCases() {
  const std::pair<const char*, unsigned long> formats[] = {
      {"fasta", FMT_FASTA}, {"nexus", FMT_NEXUS}, {"phylip", FMT_PHYLIP}, {"clustal", FMT_CLUSTAL}};
  std::vector<GoldenCase> cases;
  for (const auto& [name, code] : formats) {
    for (const char* tag : {"60", "61", "120", "121"}) cases.push_back({name, code, tag, 1});
    cases.push_back({name, code, "61x3", 3});
  }
  return cases;
}

class Golden : public OutputCtr, public ::testing::WithParamInterface<GoldenCase> {};

// The golden files and their inputs are written by tests/data/output/make_golden.py.
TEST_P(Golden, MatchesTheGoldenOutput) {
  const GoldenCase& c = GetParam();
  const std::string dir = std::string(KELDRA_TEST_DATA) + "/output/";
  const std::vector<Alignment> sets = ReadAlignments(dir + "aln_" + c.tag + ".txt");
  // The input file must hold exactly the announced number of data sets.
  ASSERT_EQ(sets.size(), static_cast<std::size_t>(c.dataSets));
  // The extra block is passed only when there are several data sets.
  const char* extra = c.dataSets > 1 ? "BEGIN PAUP;\n\tset criterion=parsimony;\nEND;" : nullptr;

  SetFormat(c.code, c.dataSets, extra);
  std::ostringstream out;
  preOutput(out);
  for (const Alignment& aln : sets) EXPECT_TRUE(SaveAlignment(out, aln, 0));
  // The whole output, header from preOutput included, must match the golden file byte for byte.
  EXPECT_EQ(out.str(), ReadFile(dir + c.format + "_" + c.tag + ".txt"));
}

// Instances are named after format and tag, as in Writers/Golden.nexus_61x3.
INSTANTIATE_TEST_SUITE_P(Writers, Golden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) {
                           return std::string(info.param.format) + "_" + info.param.tag;
                         });

}  // namespace
