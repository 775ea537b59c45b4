/*
 * Tests the motif library: reading weight-matrix files by name from a directory or by path,
 * scanning a sequence on both strands for windows that reach each matrix's threshold, and drawing
 * random sites from a matrix. The reading tests check several things: counts and frequency files
 * give the same library, cells are frequencies scaled by a per-column information weight, and
 * thresholds pass through a float. Malformed files end the process with exit code 1 and a fixed
 * message. The scanning tests list each input, the sequence as marked after the scan and the
 * expected hits. The sampling tests seed glibc_srandom first so that draws repeat.
 */
#include "promoter/Scan4Motif.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "promoter/GlibcRandom.h"

namespace {

// Matrices read by name come from this directory; malformed files are written under TempMatrixDir
// instead.
const std::string kDir = std::string(KELDRA_TEST_DATA) + "/promoter";

// Builds a library from files in kDir with no extension, keeping the order of the names.
scanmotif Lib(std::vector<std::string> names) { return scanmotif(kDir, "", std::move(names)); }

// A directory of this test process for matrix files written by the tests.
const std::string& TempMatrixDir() {
  // The lambda runs once, on the first call; the process id keeps test processes that share
  // TempDir out of one another's directory.
  static const std::string dir = [] {
    const std::string d = testing::TempDir() + "keldra_promoter_" + std::to_string(getpid());
    // The result of mkdir is not checked; a directory that cannot be made shows up only when
    // reading a written file goes wrong.
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

void WriteTemp(const std::string& name, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next read; an existing file of that name is overwritten.
  std::ofstream(TempMatrixDir() + "/" + name) << text;
}

// ---- Reading matrix files ----

TEST(ScanMotifRead, PathRuleAddsSlashOnlyWhenMissing) {
  // The directory with and without a trailing slash must give identical matrices, which the pwm
  // comparison checks.
  const scanmotif a(kDir, "", {"TFA"});
  const scanmotif b(kDir + "/", "", {"TFA"});
  ASSERT_EQ(a.matrices.size(), 1u);
  ASSERT_EQ(b.matrices.size(), 1u);
  EXPECT_EQ(a.pwm, b.pwm);
  // The extension is appended unchanged.
  const scanmotif c(kDir, ".mat", {"counts"});
  // counts.mat is found only if ".mat" is appended to the name as given; its width of 3 shows it
  // was read.
  EXPECT_EQ(c.motif_len.at("counts"), 3);
}

TEST(ScanMotifRead, EmptyDirectoryGivesRootPath) {
  // An empty directory still gets the separator, so the lookup is for /name, and the regex
  // requires exactly that path.
  EXPECT_EXIT(scanmotif("", "", {"no_such_matrix_file"}), testing::ExitedWithCode(1),
              "^file /no_such_matrix_file reads error!\n$");
}

// The counts file and both frequency files must give equal frequencies, weighted cells, thresholds
// and widths.
TEST(ScanMotifRead, LayoutsAndCountsGiveTheSameLibrary) {
  const scanmotif counts(kDir, ".mat", {"counts"});
  for (const char* other : {"freqs_percell", "freqs_oneline"}) {
    SCOPED_TRACE(other);
    const scanmotif lib(kDir, ".mat", {other});
    const auto& a = counts.pwm.at("counts");
    const auto& b = lib.pwm.at(other);
    ASSERT_EQ(b.size(), 4u);
    for (int r = 0; r < 4; ++r)
      for (int j = 0; j < 3; ++j) {
        // pwm holds the plain frequencies and matrices[0].cells the weighted ones; both must agree
        // to rounding.
        EXPECT_NEAR(a[r][j], b[r][j], 1e-15);
        EXPECT_NEAR(counts.matrices[0].cells[r][j], lib.matrices[0].cells[r][j], 1e-15);
      }
    EXPECT_EQ(lib.threshold.at(other), counts.threshold.at("counts"));
    EXPECT_EQ(lib.motif_len.at(other), 3);
  }
}

TEST(ScanMotifRead, FrequenciesAndInformationWeights) {
  const scanmotif lib(kDir, ".mat", {"counts"});
  const auto& f = lib.pwm.at("counts");
  const double col0[4] = {0.1, 0.3, 0.4, 0.2};
  const motif_matrix& m = lib.matrices[0];
  // h0 is the natural-log entropy of column 0, about 1.2799; dividing by ln 4, about 1.3863, and
  // subtracting from 1 gives w0 of about 0.0768, so the cell 0.4 becomes about 0.0307.
  const double h0 = -(0.1 * std::log(0.1) + 0.3 * std::log(0.3) + 0.4 * std::log(0.4) +
                      0.2 * std::log(0.2));
  const double w0 = 1 - h0 / std::log(4.0);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_NEAR(f[r][0], col0[r], 1e-15);
    EXPECT_NEAR(m.cells[r][0], col0[r] * w0, 1e-12);
    // The uniform column weighs 0 while its frequencies stay 0.25.
    EXPECT_DOUBLE_EQ(f[r][1], 0.25);
    EXPECT_NEAR(m.cells[r][1], 0.0, 1e-15);
    // A single-base column weighs 1.
    EXPECT_NEAR(m.cells[r][2], r == 0 ? 1.0 : 0.0, 1e-15);
  }
  EXPECT_EQ(m.ncol, 3);
  // max_sum adds each column's largest weighted cell: 0.4 w0, 0 from the uniform column and 1 from
  // the single-base column, about 1.0307; min_sum adds the smallest, of which only column 0's, 0.1
  // w0, is non-zero.
  EXPECT_NEAR(m.max_sum, 0.4 * w0 + 0.0 + 1.0, 1e-12);
  EXPECT_NEAR(m.min_sum, 0.1 * w0, 1e-12);
  EXPECT_EQ(m.name, "counts");
}

TEST(ScanMotifRead, ThresholdHeldAsFloat) {
  const scanmotif lib = Lib({"A10_t08", "A10_t09"});
  // The threshold goes through a float, so 0.8 in the file equals the double nearest float 0.8,
  // not 0.8 itself.
  EXPECT_EQ(lib.threshold.at("A10_t08"), 0.800000011920929);
  EXPECT_EQ(lib.threshold.at("A10_t09"), 0.8999999761581421);
  // The copy in the matrix record carries the same float-rounded value as the map.
  EXPECT_EQ(lib.matrices[1].threshold, 0.8999999761581421);
}

TEST(ScanMotifRead, UniformMatrixHasZeroSums) {
  // Every uniform column weighs 0, so both sums are 0.
  const scanmotif lib(kDir, ".mat", {"uniform"});
  EXPECT_EQ(lib.matrices[0].min_sum, 0.0);
  EXPECT_EQ(lib.matrices[0].max_sum, 0.0);
}

TEST(ScanMotifRead, NameListedTwice) {
  // A repeated name reads its file again into a third matrix, while pwm, keyed by name, keeps two
  // entries.
  const scanmotif lib = Lib({"TFA", "TFB", "TFA"});
  ASSERT_EQ(lib.matrices.size(), 3u);
  EXPECT_EQ(lib.pwm.size(), 2u);
  EXPECT_EQ(lib.matrices[0].name, "TFA");
  EXPECT_EQ(lib.matrices[2].name, "TFA");
  EXPECT_EQ(lib.matrices[2].max_sum, lib.matrices[0].max_sum);
}

TEST(ScanMotifRead, EmptyListWarns) {
  // An empty list warns on stderr and builds nothing; scanning with it finds no hits but still
  // lower-cases the sequence.
  testing::internal::CaptureStderr();
  const scanmotif lib("x", "", {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: no input matrix\n");
  EXPECT_TRUE(lib.matrices.empty());
  std::string seq = "GATTACA";
  std::vector<motif> hits;
  lib.scan(seq, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(seq, "gattaca");
}

struct BadFile {
  const char* name;
  std::string text;
  const char* message;  // regex of the whole error stream
};

using namespace std::string_literals;

// Cells count row by row: in "short" the fourth row holds one number, so cell 8 of a 4 by 2
// matrix, at row 4, column 2, is where reading stops.
const BadFile kBadFiles[] = {
    {"empty", "", "^The line specifying the nubmer of row and col not found!\n$"},
    {"noheader", "x 4 6 0.5\n", "^The line specifying the nubmer of row and col not found!\n$"},
    {"onenum", "4\n", "^Error: matrix file \".*onenum\": the header holds 1 of its three"},
    {"twonums", "4 2\n", "^Error: matrix file \".*twonums\": the header holds 2 of its three"},
    {"rows3", "3 2 0.5\n1 1\n1 1\n1 1\n", "^Error: matrix file \".*rows3\": 3 rows, 4 expected\n$"},
    {"cols0", "4 0 0.5\n", "^Error: matrix file \".*cols0\": 0 columns, 1 to 60 expected\n$"},
    {"cols61", "4 61 0.5\n", "^Error: matrix file \".*cols61\": 61 columns, 1 to 60 expected\n$"},
    {"colshuge", "4 99999999999999999999 0.5\n", "columns, 1 to 60 expected\n$"},
    {"short", "4 2 0.5\n1 1\n1 1\n1 1\n1\n",
     "^Error: matrix file \".*short\": the file ends or holds a non-number before cell 8 "
     "of 8 \\(row 4, column 2\\)\n$"},
    {"nonnum", "4 2 0.5\n1 1\n1 x\n1 1\n1 1\n", "before cell 4 of 8 \\(row 2, column 2\\)\n$"},
    // "0x" without a hex digit is no number (not 0 followed by a stray "x").
    {"hexprefix", "4 2 0.5\n0x 1\n1 1\n1 1\n1 1\n", "before cell 1 of 8 \\(row 1, column 1\\)\n$"},
    {"sign", "4 2 0.5\n- 1\n1 1\n1 1\n1 1\n", "before cell 1 of 8 \\(row 1, column 1\\)\n$"},
    {"infin", "4 2 0.5\n1 infin\n1 1\n1 1\n1 1\n", "before cell 2 of 8"},
    {"nulcell", "4 2 0.5\n1 1\n\0 1\n1 1\n1 1\n"s, "before cell 3 of 8 \\(row 2, column 1\\)\n$"},
    {"zerocol", "4 2 0.5\n1 0\n1 0\n1 0\n1 0\n", "^Error: column base count zero!\n$"},
};

TEST(ScanMotifReadDeathTest, BadFilesEndTheProgram) {
  for (const BadFile& c : kBadFiles) {
    SCOPED_TRACE(c.name);
    WriteTemp("good", "4 2 0.5\n1 1\n1 1\n1 1\n1 1\n");
    WriteTemp(c.name, c.text);
    // A readable file listed first shows the error comes from the later file; EXPECT_EXIT runs the
    // constructor in a child, so its exit leaves the test running.
    EXPECT_EXIT(scanmotif(TempMatrixDir(), "", {"good", c.name}),
                testing::ExitedWithCode(1), c.message);
  }
}

TEST(ScanMotifReadDeathTest, DirectoryHasNoHeader) {
  // A directory under the name gives the header message, not the reads-error one.
  mkdir((TempMatrixDir() + "/adir").c_str(), 0700);
  WriteTemp("good", "4 2 0.5\n1 1\n1 1\n1 1\n1 1\n");
  EXPECT_EXIT(scanmotif(TempMatrixDir(), "", {"good", "adir"}), testing::ExitedWithCode(1),
              "^The line specifying the nubmer of row and col not found!\n$");
}

// Numbers are read as the C library's fscanf reads them with "%d %d %f" and
// "%lf": each text is checked against the expected cells and against fscanf.
struct NumberText {
  const char* label;
  std::string text;  // a one-column matrix file
  // The expected four rows of the single column.
  double cells[4];
  // The expected threshold; the 0.9f and 0.8f entries hold the float-rounded value.
  double threshold;
};

// An incomplete exponent such as 1e, 1e+ or 0x1p is dropped and the mantissa kept; a second point
// starts the next number, so 1..2 gives 1 and 0.2; 0x1e is hex 30, not 1 with an exponent; a
// header may span lines and end in CRLF.
const NumberText kNumberTexts[] = {
    {"plain", "4 1 0.5\n1 2 3 4\n", {1, 2, 3, 4}, 0.5},
    {"1e is 1", "4 1 0.5\n1e 2 3 4\n", {1, 2, 3, 4}, 0.5},
    {"signed exponent without digits", "4 1 0.5\n1e+ 2 1.5e-\t3", {1, 2, 1.5, 3}, 0.5},
    {"hex exponent without digits", "4 1 0.5\n0x1p 2 3 4\n", {1, 2, 3, 4}, 0.5},
    {"hex forms", "4 1 0.5\n0x1.8 0XAp-1 -0x1p2 0x1e\n", {1.5, 5, -4, 30}, 0.5},
    {"second point starts the next number", "4 1 0.5\n1..2 3. .5e1\n", {1, 0.2, 3, 5}, 0.5},
    {"exponent in the threshold", "4 1 9e-1\n1 2 3 4\n", {1, 2, 3, 4}, 0.9f},
    {"threshold 1e", "4 1 1e\n1 2 3 4\n", {1, 2, 3, 4}, 1},
    {"NUL in the ignored header rest", "4 1 0.5 note\0more\n1 2 3 4\n"s, {1, 2, 3, 4}, 0.5},
    {"header over lines", "4\n1\n0.8 rest\r\n1\r\n2\r\n3\r\n4\r\n", {1, 2, 3, 4}, 0.8f},
};

// The reference: the same file read with the C library's fscanf.
void ReadWithFscanf(const std::string& path, double cells[4], double& threshold) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  int rows = 0, cols = 0;
  float t = 0;
  // The threshold is read into a float and only then widened, matching the rounding the library
  // shows.
  ASSERT_EQ(std::fscanf(f, "%d %d %f", &rows, &cols, &t), 3);
  threshold = t;
  int c;
  // Skips the rest of the header line, including text after a NUL, so the cells come from the next
  // line.
  while ((c = std::getc(f)) != EOF && c != '\n') {
  }
  for (int r = 0; r < 4; ++r) ASSERT_EQ(std::fscanf(f, "%lf", &cells[r]), 1) << r;
  std::fclose(f);
}

TEST(ScanMotifRead, NumbersReadAsFscanfReadsThem) {
  for (const NumberText& c : kNumberTexts) {
    SCOPED_TRACE(c.label);
    WriteTemp("numbers", c.text);
    const std::string path = TempMatrixDir() + "/numbers";
    // The caller provides a 4 by kMaxMotifCols table; a one-column file fills only column 0.
    Array2D<double> table = alloc_2Dim_Array<double>(4, kMaxMotifCols);
    int rows = 0, cols = 0;
    double thr = 0;
    // Called directly, read_matrix applies no weighting, so the table holds the numbers as
    // written.
    scanmotif::read_matrix(table.data(), path.c_str(), &rows, &cols, &thr);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 1);
    // Exact equality: both readers must give the same bits, not merely close values.
    EXPECT_EQ(thr, c.threshold);
    double ref[4] = {};
    double refThr = 0;
    ReadWithFscanf(path, ref, refThr);
    EXPECT_EQ(thr, refThr);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(table[r][0], c.cells[r]) << "row " << r;
      EXPECT_EQ(table[r][0], ref[r]) << "row " << r;
    }
  }
}

TEST(ScanMotifReadDeathTest, ZeroColumnInLastFile) {
  WriteTemp("zerolast", "4 2 0.5\n1 0\n1 0\n1 0\n1 0\n");
  WriteTemp("good", "4 2 0.5\n1 1\n1 1\n1 1\n1 1\n");
  // A zero column in the second file ends the program with the same message as in the table.
  EXPECT_EXIT(scanmotif(TempMatrixDir(), "", {"good", "zerolast"}),
              testing::ExitedWithCode(1), "^Error: column base count zero!\n$");
}

TEST(ScanMotifRead, FileRightAlignedPathInMessage) {
  // The path is right-aligned in 20 characters: d/x has 3, so 17 spaces precede it.
  const std::string message = "^file " + std::string(17, ' ') + "d/x reads error!\n$";
  EXPECT_EXIT(scanmotif("d", "", {"x"}), testing::ExitedWithCode(1), message);
}

TEST(ScanMotifRead, HelperRoutines) {
  char out[8];
  // reverseT writes the reverse complement and maps any other character to n: acgtx reversed is
  // xtgca, complemented nacgt.
  scanmotif::reverseT(out, "acgtx", 5);
  EXPECT_STREQ(out, "nacgt");
  double m[4][kMaxMotifCols] = {};
  m[0][0] = 1;
  m[1][1] = 2;
  m[3][2] = 4;
  // Over the first three positions a takes m[0][0] = 1, c takes m[1][1] = 2 and x adds nothing,
  // giving 3; for gat only t at column 2 scores, giving 4.
  EXPECT_EQ(scanmotif::sum_score(m, "acxt", 0, 3), 3.0);
  EXPECT_EQ(scanmotif::sum_score(m, "gat", 0, 3), 4.0);
  Array2D<double> t = alloc_2Dim_Array<double>(4, 2);
  // The sums below rely on this zero fill.
  EXPECT_EQ(t[3][1], 0.0);
  t[0][0] = 3;
  t[1][0] = -1;
  t[2][1] = 5;
  // Column 0 holds 3 and -1, column 1 holds 5: the maxima add to 3 + 5 = 8, the minima to -1 + 0 =
  // -1.
  EXPECT_EQ(scanmotif::sum_max_all(t.data(), 4, 2), 8.0);
  EXPECT_EQ(scanmotif::sum_min_all(t.data(), 4, 2), -1.0);
}

// ---- Scanning ----

struct ScanCase {
  const char* label;
  std::vector<std::string> lib;
  std::string seq;
  std::string marked;               // seq after the scan
  std::vector<std::string> expect;  // "name pos strand site"
};

std::string Describe(const motif& h) {
  return h.name + " " + std::to_string(h.pos) + " " + h.strand + " " + h.site;
}

// Hits are grouped by matrix in list order, then by position; sites are upper-cased and the rest
// lower-cased. A minus-strand hit reports the reverse complement, so gtaatc appears as gattac.
// Each window is reported once, on its better strand.
const ScanCase kScanCases[] = {
    {"shorter than every matrix", {"TFA", "TFB"}, "GATTA", "gatta", {}},
    {"upper-case input", {"TFA"}, "CCGATTACCC", "ccGATTACcc", {"TFA 2 + gattac"}},
    {"reverse strand", {"TFA"}, "xxgtaatcxx", "xxGTAATCxx", {"TFA 2 - gattac"}},
    {"window with n or - skipped", {"TFA"}, "gattacNgattac-gattac",
     "GATTACnGATTAC-GATTAC", {"TFA 0 + gattac", "TFA 7 + gattac", "TFA 14 + gattac"}},
    {"gap inside a site", {"TFA"}, "gatt-ac", "gatt-ac", {}},
    {"other character scores nothing and reads n", {"A10_t08"}, "aaaaaaaaaax",
     "AAAAAAAAAAX", {"A10_t08 0 + aaaaaaaaaa", "A10_t08 1 + aaaaaaaaax"}},
    {"palindrome on +", {"PAL"}, "ttacgttt", "ttACGTtt", {"PAL 2 + acgt"}},
    {"matrix order then position", {"TFB", "TFA"}, "gattacccgaag", "GATTACCCGAAG",
     {"TFB 6 + ccgaag", "TFA 0 + gattac"}},
    {"listed twice reports twice", {"TFA", "TFA"}, "gattac", "GATTAC",
     {"TFA 0 + gattac", "TFA 0 + gattac"}},
    {"0.8 is no site, 0.9 is", {"A10_t08", "A10_t09"}, "ccaaaaaaaaccc", "ccaaaaaaaaccc", {}},
    {"0.9 reaches the 0.9 threshold", {"A10_t09"}, "caaaaaaaaac", "CAAAAAAAAAC",
     {"A10_t09 0 + caaaaaaaaa", "A10_t09 1 + aaaaaaaaac"}},
    {"other character reads n on -", {"A10_t08"}, "ttttttttxt", "TTTTTTTTXT",
     {"A10_t08 0 - anaaaaaaaa"}},
    {"both strands reach: one hit on the better", {"A5"}, "aaattt", "AAATTT",
     {"A5 0 + aaatt", "A5 1 - aaatt"}},
    {"overlapping hits", {"A10_t09"}, "aaaaaaaaaaa", "AAAAAAAAAAA",
     {"A10_t09 0 + aaaaaaaaaa", "A10_t09 1 + aaaaaaaaaa"}},
    {"uniform matrix never hits", {"uniform.mat"}, "acgtacgtacgt", "acgtacgtacgt", {}},
};

TEST(ScanMotifScan, Cases) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.label);
    // Copying the first matrix of one-file libraries lets a name appear twice while leaving the
    // name-keyed maps empty.
    scanmotif lib;
    for (const std::string& n : c.lib) {
      const scanmotif one(kDir, "", {n});
      lib.matrices.push_back(one.matrices[0]);
    }
    std::string seq = c.seq;
    // The default record checks that scan clears hits before adding to it.
    std::vector<motif> hits = {motif{}};
    lib.scan(seq, hits);
    EXPECT_EQ(seq, c.marked);
    std::vector<std::string> got;
    for (const motif& h : hits) got.push_back(Describe(h));
    EXPECT_EQ(got, c.expect);
  }
}

TEST(ScanMotifScan, HitRecordFields) {
  const scanmotif lib = Lib({"A10_t08"});
  std::string seq = "ttaaaaaaaaat";
  std::vector<motif> hits;
  lib.scan(seq, hits);
  // Windows 1 and 2 hold nine a's and one t; window 0 scores 0.8, under the float threshold
  // 0.800000011920929, so it is not reported.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].len, 10);
  EXPECT_EQ(hits[0].pos, 1);
  EXPECT_NEAR(hits[0].score, 0.9, 1e-12);  // 9 of 10 columns
  EXPECT_EQ(hits[1].pos, 2);
  EXPECT_NEAR(hits[1].score, 0.9, 1e-12);
}

TEST(ScanMotifScan, BetterStrandScore) {
  const scanmotif lib = Lib({"A5"});
  std::string seq = "aattt";
  std::vector<motif> hits;
  lib.scan(seq, hits);
  // One window, one hit: only the better strand is kept, here minus with score 0.6.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].strand, '-');
  EXPECT_NEAR(hits[0].score, 0.6, 1e-12);
}

// ---- Sampling ----

TEST(ScanMotifSample, DrawsAScannableSite) {
  const scanmotif lib = Lib({"SOFT", "TFA"});
  glibc_srandom(7);
  for (int i = 0; i < 20; ++i) {
    // Starting from "junk" checks that the draw replaces the string, not appends to it.
    std::string out = "junk";
    ASSERT_TRUE(lib.rand_motif("SOFT", out));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out.find_first_not_of("ACGT"), std::string::npos) << out;
    std::string copy = out;
    std::vector<motif> hits;
    lib.scan(copy, hits);
    bool found = false;
    for (const motif& h : hits) found = found || h.name == "SOFT";
    // Each draw scans as a SOFT site, so a returned site reaches the threshold.
    EXPECT_TRUE(found) << out;
  }
}

TEST(ScanMotifSample, RepeatsWithTheSeed) {
  const scanmotif lib = Lib({"SOFT"});
  std::string a, b;
  glibc_srandom(99);
  ASSERT_TRUE(lib.rand_motif("SOFT", a));
  glibc_srandom(99);
  // Reseeding gives the same site, so the draw depends only on the glibc_rand stream.
  ASSERT_TRUE(lib.rand_motif("SOFT", b));
  EXPECT_EQ(a, b);
}

TEST(ScanMotifSample, DeterministicMatrixGivesConsensus) {
  const scanmotif lib = Lib({"TFA"});
  std::string out;
  ASSERT_TRUE(lib.rand_motif("TFA", out));
  // Without seeding the draw is still GATTAC, so each column of TFA admits one base.
  EXPECT_EQ(out, "GATTAC");
}

TEST(ScanMotifSample, UnknownFactorAndZeroThreshold) {
  scanmotif lib = Lib({"TFA"});
  std::string out = "keep";
  EXPECT_FALSE(lib.rand_motif("TFX", out));
  EXPECT_EQ(out, "keep");
  lib.threshold["TFA"] = 0.0;
  // A zero threshold in the map makes rand_motif return true without touching out.
  EXPECT_TRUE(lib.rand_motif("TFA", out));
  EXPECT_EQ(out, "keep");
  // A library from matrix paths scans but cannot sample.
  std::string path = kDir + "/TFA";
  char* argv[] = {path.data()};
  // The path constructor fills no threshold map, so sampling by name returns false.
  const scanmotif bypath(1, argv);
  ASSERT_EQ(bypath.matrices.size(), 1u);
  EXPECT_FALSE(bypath.rand_motif("TFA", out));
}

TEST(ScanMotifSample, FailsAfterHundredTries) {
  // A threshold above the best score can never be reached.
  scanmotif lib = Lib({"SOFT"});
  lib.matrices[0].threshold = 2.0;
  // Both the record and the map are raised; after the failed tries out keeps the last draw, eight
  // lower-case bases.
  lib.threshold["SOFT"] = 2.0;
  glibc_srandom(1);
  std::string out;
  EXPECT_FALSE(lib.rand_motif("SOFT", out));
  EXPECT_EQ(out.size(), 8u);
  EXPECT_EQ(out.find_first_not_of("acgt"), std::string::npos);
}

TEST(ScanMotifByPath, NamesCutFromTheFirstPath) {
  std::string p1 = kDir + "/counts.mat";
  std::string p2 = kDir + "/freqs_percell.mat";
  char* argv[] = {p1.data(), p2.data()};
  const scanmotif lib(2, argv);
  ASSERT_EQ(lib.matrices.size(), 2u);
  EXPECT_EQ(lib.matrices[0].name, "counts");
  EXPECT_EQ(lib.matrices[1].name, "freqs_percell");
  // Names are the file names without directory or extension, and no pwm map is filled.
  EXPECT_TRUE(lib.pwm.empty());
  const scanmotif ref(kDir, ".mat", {"counts"});
  // Row 0 equals that of the library read by name, so both constructors weight cells alike.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(lib.matrices[0].cells[0][j], ref.matrices[0].cells[0][j], 1e-15);
}

TEST(ScanMotifByPath, LineFilterMarksSites) {
  // A forward TFA site, a one-character line, and a reverse site between N's.
  WriteTemp("filter_in", "ccgattacc\nG\nNNgtaatcNN\n");
  const std::string in = TempMatrixDir() + "/filter_in";
  const std::string out = TempMatrixDir() + "/filter_out";
  std::string prog = "maintest", path = kDir + "/TFA";
  char* argv[] = {prog.data(), path.data()};
  // maintest runs in a child with stdin and stdout redirected; exit code 3 flags a failed
  // redirect, and maintest must return 1.
  EXPECT_EXIT(
      {
        if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout))
          std::exit(3);
        const int r = maintest(2, argv);
        std::fflush(stdout);
        std::exit(r);
      },
      testing::ExitedWithCode(1), "");
  // Reading the output back shows sites upper-cased and everything else, N included, lower-cased.
  std::ifstream f(out);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Lines of fewer than two characters are written as read.
  EXPECT_EQ(text, "ccGATTACc\nG\nnnGTAATCnn\n");
}

}  // namespace
