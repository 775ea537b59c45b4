#ifndef KELDRA_PROMOTER_SCAN4MOTIF_H
#define KELDRA_PROMOTER_SCAN4MOTIF_H

#include <map>
#include <string>
#include <vector>

// The library of position weight matrices of one run, its two-strand
// binding-site scanner and its site sampler.
//
// Matrix file: a header of three numbers "rows cols threshold" (the rest of
// the header's last line is ignored), then rows x cols numbers in free
// layout, row by row: row 0 is A, 1 C, 2 G, 3 T; column j is site position j.
// Cells are counts or frequencies; each column is divided by its sum.
// Exactly 4 rows, 1 to 60 columns, no column summing to 0. The threshold is
// read in single precision and held widened to double (0.8 -> 0.800000011920929).
// Numbers are read as the C library's scanf reads "%d %d %f" and "%lf" (so
// "1e" reads 1); a path that cannot be read, such as a directory, yields no
// header.
//
// Any failure while reading a matrix file writes one message on the error
// stream and ends the program with exit status 1: a library is built whole
// or not at all.

// Largest number of columns a matrix may have.
constexpr int kMaxMotifCols = 60;

// One binding site found by scanmotif::scan.
struct motif {
  std::string name;  // factor name of the matrix that found the site
  int pos = 0;       // start of the site's window in the scanned text, from 0
  double score = 0;  // normalised score of the chosen strand
  int len = 0;       // site length: the matrix's column count
  char strand = '+'; // '+' forward score chosen, '-' reverse one
  std::string site;  // lower case: the window for '+', its reverse complement for '-'
};

// One scoring matrix of the library. Cells are column frequencies multiplied
// by the column's information fraction; only columns 0 .. ncol - 1 are used.
struct motif_matrix {
  std::string name;
  int ncol = 0;
  double cells[4][kMaxMotifCols] = {};
  double min_sum = 0;  // sum of the column minima
  double max_sum = 0;  // sum of the column maxima: the highest raw score
  double threshold = 0;
};

// Working table of rows x cols zero-filled values in one block, with a row
// pointer array (row i starts at element i * cols). Owns its storage.
template <class T>
class Array2D {
 public:
  Array2D(int rows, int cols);
  // The row pointers point into the block: moves keep them valid, copies would not.
  Array2D(const Array2D&) = delete;
  Array2D& operator=(const Array2D&) = delete;
  Array2D(Array2D&&) noexcept = default;
  Array2D& operator=(Array2D&&) noexcept = default;
  T** data() { return ptrs_.data(); }
  T* operator[](int r) { return ptrs_[static_cast<std::size_t>(r)]; }

 private:
  std::vector<T> block_;
  std::vector<T*> ptrs_;
};

// Allocates a zero-filled rows x cols working table; allocation failure ends
// the program (message on the error stream, exit status 1).
template <class T>
Array2D<T> alloc_2Dim_Array(int rows, int cols);

class scanmotif {
 public:
  // An empty library: scans find nothing, samples fail.
  scanmotif() = default;
  // Reads the matrix file dir + ["/"] + name + ext for every name, in order.
  // An empty name list warns "Warning: no input matrix" on the error stream
  // and gives an empty library. Returns only when every file was read.
  scanmotif(std::string dir, std::string ext, std::vector<std::string> names);
  // Library from matrix file paths (argv[0 .. argc-1]); each matrix is named
  // after its path with the first path's directory part and extension cut
  // off. Fills only `matrices`: such a library scans but cannot sample.
  scanmotif(int argc, char** argv);

  // Empties hits and fills it with every site of every matrix in seq, in
  // matrix order and then by ascending position (at most one hit per window
  // and matrix). seq is turned to lower case, then every hit span
  // [pos, pos + len) to upper case. Windows holding 'n' or '-' are skipped.
  void scan(std::string& seq, std::vector<motif>& hits) const;

  // Samples a site of factor name from its frequency table with glibc_rand(),
  // up to 100 tries, until a scan of the draw reports a site of that factor;
  // then out holds the drawn letters in upper case. False when the factor is
  // unknown (out untouched) or after 100 failed tries. A threshold not above
  // 0 gives true at once with out untouched.
  [[nodiscard]] bool rand_motif(std::string name, std::string& out) const;

  // Reads one matrix file into table (at least 4 x 60) and hands back the
  // header values. Returns only on success.
  static void read_matrix(double** table, const char* path, int* rows, int* cols,
                          double* threshold);
  // Divides every column of table by its sum in place; out receives a copy.
  static void toPWM(double** table, int rows, int cols,
                    std::vector<std::vector<double>>& out);
  // Turns counts or frequencies into scoring cells in place: each column is
  // normalised, then multiplied by 1 - H/ln 4 (H its entropy in nats).
  static void transformMatrix(double** table, int rows, int cols);

  // Reverse complement of the n characters of in (a<->t, c<->g, other -> 'n'),
  // NUL-terminated, into out (at least n + 1 bytes).
  static void reverseT(char* out, const char* in, int n);
  // Raw score of s[start .. start + n - 1] against m (only a, c, g, t count).
  static double sum_score(const double m[][kMaxMotifCols], const char* s, int start,
                          int n);
  // Sums over the columns of each column's smallest / largest cell (min_sum, max_sum).
  static double sum_min_all(double** t, int rows, int cols);
  static double sum_max_all(double** t, int rows, int cols);

  std::map<std::string, std::vector<std::vector<double>>> pwm;  // A, C, G, T rows
  std::map<std::string, double> threshold;
  std::map<std::string, int> motif_len;
  std::vector<motif_matrix> matrices;  // in name-list order; the scan order
};

// Line filter over matrix files named on the command line: scans every line
// of two or more characters read from standard input and writes each line,
// sites in upper case. Returns 1.
int maintest(int argc, char** argv);

#endif
