#include "promoter/Scan4Motif.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "promoter/GlibcRandom.h"

static_assert(std::numeric_limits<double>::is_iec559,
              "scores rely on IEEE division: a matrix of uniform columns scores NaN");

namespace {

// Reader and allocation failures end the program: message on the error
// stream, exit status 1.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(1);
}

// Base code of a lower-case character: 0 a, 1 c, 2 g, 3 t, 4 anything else.
struct BaseCodes {
  unsigned char code[256];
  constexpr BaseCodes() : code() {
    for (int i = 0; i < 256; ++i) code[i] = 4;
    code[static_cast<unsigned char>('a')] = 0;
    code[static_cast<unsigned char>('c')] = 1;
    code[static_cast<unsigned char>('g')] = 2;
    code[static_cast<unsigned char>('t')] = 3;
  }
};
constexpr BaseCodes kBase;

inline int BaseCode(char c) { return kBase.code[static_cast<unsigned char>(c)]; }

inline char Complement(char c) {
  switch (c) {
    case 'a': return 't';
    case 't': return 'a';
    case 'c': return 'g';
    case 'g': return 'c';
    default: return 'n';
  }
}

inline char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Reads numbers from a matrix file the way the C library's scanf does: blanks
// are skipped, a number's characters are taken greedily with one character of
// look-ahead, and the text taken is then converted. Characters taken past the
// converted part are dropped (the "e" of "1e" is consumed and "1e" reads 1);
// a text that converts to nothing is no number. Reading stops at a read error
// as at the end of the file.
class ScanfReader {
 public:
  explicit ScanfReader(std::FILE* f) : m_file(f) {}

  // "%d": an integer; values beyond the range of long are clamped to it.
  bool ReadLong(long& v) {
    std::string t;
    int c = FirstAfterBlanks();
    if (c == '-' || c == '+') {
      t += static_cast<char>(c);
      c = Get();
    }
    for (; IsDigit(c); c = Get()) t += static_cast<char>(c);
    Unget(c);
    if (t.empty() || !IsDigit(t.back())) return false;
    v = std::strtol(t.c_str(), nullptr, 10);
    return true;
  }
  // "%f" and "%lf": the taken text converted in the precision read.
  bool ReadFloat(float& v) { return ReadReal(v); }
  bool ReadDouble(double& v) { return ReadReal(v); }

  // Skips characters up to and including the next line end, or to the end.
  void SkipLine() {
    int c;
    while ((c = Get()) != EOF && c != '\n') {
    }
  }

 private:
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
  static bool IsHexDigit(int c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
  static bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  int Get() { return std::getc(m_file); }
  void Unget(int c) {
    if (c != EOF) std::ungetc(c, m_file);
  }
  int FirstAfterBlanks() {
    int c;
    while (IsBlank(c = Get())) {
    }
    return c;
  }

  // Takes the characters of one real number: "nan", "inf" or "infinity", or
  // a decimal or hexadecimal ("0x") number with an optional point and
  // exponent, after an optional sign. False when the characters cannot begin
  // a number.
  bool TakeReal(std::string& t) {
    int c = FirstAfterBlanks();
    if (c == EOF) return false;
    std::size_t prefix = 0;  // sign and "0x": no number by themselves
    if (c == '-' || c == '+') {
      t += static_cast<char>(c);
      ++prefix;
      if ((c = Get()) == EOF) return false;
    }
    if (LowerAscii(c) == 'n') return TakeWord(t, c, "nan");
    if (LowerAscii(c) == 'i') {
      if (!TakeWord(t, c, "inf")) return false;
      c = Get();
      if (LowerAscii(c) != 'i') {
        Unget(c);
        return true;
      }
      return TakeWord(t, c, "inity");
    }
    char expChar = 'e';
    bool hex = false, digit = false, dot = false, exponent = false;
    if (c == '0') {
      t += '0';
      c = Get();
      if (LowerAscii(c) == 'x') {
        t += static_cast<char>(c);
        prefix += 2;
        hex = true;
        expChar = 'p';
        c = Get();
      } else {
        digit = true;
      }
    }
    for (; c != EOF; c = Get()) {
      if (IsDigit(c) || (hex && !exponent && IsHexDigit(c))) {
        t += static_cast<char>(c);
        digit = true;
      } else if (exponent && t.back() == expChar && (c == '-' || c == '+')) {
        t += static_cast<char>(c);
      } else if (digit && !exponent && LowerAscii(c) == expChar) {
        t += expChar;
        exponent = dot = true;
      } else if (c == '.' && !dot) {
        t += '.';
        dot = true;
      } else {
        Unget(c);
        break;
      }
    }
    return t.size() > prefix;
  }

  // Takes `word` (case-insensitive) starting with the character c already read.
  bool TakeWord(std::string& t, int c, const char* word) {
    for (const char* w = word;; c = Get()) {
      if (LowerAscii(c) != *w) return false;
      t += static_cast<char>(c);
      if (*++w == '\0') return true;
    }
  }

  template <class Real>
  bool ReadReal(Real& v) {
    std::string t;
    if (!TakeReal(t)) return false;
    char* end = nullptr;
    Real r;
    if constexpr (std::is_same_v<Real, float>)
      r = std::strtof(t.c_str(), &end);
    else
      r = std::strtod(t.c_str(), &end);
    if (end == t.c_str()) return false;
    v = r;
    return true;
  }

  std::FILE* m_file;
};

void Normalise(double** table, int rows, int cols) {
  for (int j = 0; j < cols; ++j) {
    double s = 0.0;
    for (int r = 0; r < rows; ++r) s += table[r][j];
    if (s == 0) Fatal("Error: column base count zero!\n");
    for (int r = 0; r < rows; ++r) table[r][j] = table[r][j] / s;
  }
}

// Sum over the columns of each column's extreme cell: row 0 is taken first
// and replaced by each later row that beats it.
template <class Beats>
double SumColumnExtremes(double** t, int rows, int cols, Beats beats) {
  double sum = 0.0;
  for (int j = 0; j < cols; ++j) {
    double m = t[0][j];
    for (int r = 1; r < rows; ++r)
      if (beats(t[r][j], m)) m = t[r][j];
    sum += m;
  }
  return sum;
}

// Fills one library entry from a weighted table of rows x cols.
void MakeEntry(motif_matrix& m, const std::string& name, double** table, int rows,
               int cols, double thr) {
  m.name = name;
  m.ncol = cols;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < kMaxMotifCols; ++j) m.cells[r][j] = j < cols ? table[r][j] : 0.0;
  m.min_sum = scanmotif::sum_min_all(table, rows, cols);
  m.max_sum = scanmotif::sum_max_all(table, rows, cols);
  m.threshold = thr;
}

}  // namespace

template <class T>
Array2D<T>::Array2D(int rows, int cols) {
  const std::size_t nr = rows > 0 ? static_cast<std::size_t>(rows) : 0;
  const std::size_t nc = cols > 0 ? static_cast<std::size_t>(cols) : 0;
  try {
    ptrs_.assign(nr, nullptr);
  } catch (const std::bad_alloc&) {
    Fatal("tmp calloc failed!\n");
  }
  try {
    block_.assign(nr * nc, T());
  } catch (const std::bad_alloc&) {
    Fatal("bit calloc failed!\n");
  }
  for (std::size_t i = 0; i < nr; ++i) ptrs_[i] = block_.data() + i * nc;
}

template <class T>
Array2D<T> alloc_2Dim_Array(int rows, int cols) {
  return Array2D<T>(rows, cols);
}

template class Array2D<double>;
template Array2D<double> alloc_2Dim_Array<double>(int rows, int cols);

scanmotif::scanmotif(std::string dir, std::string ext, std::vector<std::string> names) {
  if (names.empty()) std::fputs("Warning: no input matrix\n", stderr);
  if (dir.empty() || dir.back() != '/') dir += '/';
  Array2D<double> table = alloc_2Dim_Array<double>(4, kMaxMotifCols);
  matrices.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string path = dir + name + ext;
    int rows = 0, cols = 0;
    double thr = 0;
    read_matrix(table.data(), path.c_str(), &rows, &cols, &thr);
    std::vector<std::vector<double>> freqs;
    toPWM(table.data(), rows, cols, freqs);
    pwm[name] = std::move(freqs);
    threshold[name] = thr;
    motif_len[name] = cols;
    transformMatrix(table.data(), rows, cols);
    MakeEntry(matrices[i], name, table.data(), rows, cols, thr);
  }
}

scanmotif::scanmotif(int argc, char** argv) {
  if (argc < 1) {
    std::fputs("Warning: no input matrix\n", stderr);
    return;
  }
  optind = 0;  // restart the option scan (a previous caller may have used it)
  while (getopt(argc, argv, "") != -1) {
  }
  // Names are the paths less the first path's directory part and extension.
  const std::string first = argv[0];
  const std::size_t slash = first.rfind('/');
  const std::size_t front = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = first.rfind('.');
  const std::size_t back = dot == std::string::npos ? 0 : first.size() - dot;
  Array2D<double> table = alloc_2Dim_Array<double>(4, kMaxMotifCols);
  matrices.resize(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name =
        path.size() > front + back ? path.substr(front, path.size() - front - back) : "";
    int rows = 0, cols = 0;
    double thr = 0;
    read_matrix(table.data(), path.c_str(), &rows, &cols, &thr);
    transformMatrix(table.data(), rows, cols);
    MakeEntry(matrices[static_cast<std::size_t>(i)], name, table.data(), rows, cols, thr);
  }
}

void scanmotif::read_matrix(double** table, const char* path, int* rows, int* cols,
                            double* thr) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "r"),
                                                             std::fclose);
  if (!file) Fatal("file %20s reads error!\n", path);
  ScanfReader in(file.get());

  // The header is "%d %d %f": two ints and a single-precision threshold.
  long header[2] = {0, 0};
  float t = 0;
  int read = 0;
  while (read < 2 && in.ReadLong(header[read])) ++read;
  if (read == 2 && in.ReadFloat(t)) ++read;
  if (read == 0) Fatal("The line specifying the nubmer of row and col not found!\n");
  if (read < 3)
    Fatal("Error: matrix file \"%s\": the header holds %d of its three numbers "
          "(rows, columns, threshold)\n", path, read);
  if (header[0] != 4)
    Fatal("Error: matrix file \"%s\": %ld rows, 4 expected\n", path, header[0]);
  if (header[1] < 1 || header[1] > kMaxMotifCols)
    Fatal("Error: matrix file \"%s\": %ld columns, 1 to %d expected\n", path, header[1],
          kMaxMotifCols);
  *rows = 4;
  *cols = static_cast<int>(header[1]);
  *thr = static_cast<double>(t);

  // The rest of the header's last line is ignored.
  in.SkipLine();

  for (int r = 0; r < *rows; ++r) {
    for (int j = 0; j < *cols; ++j) {
      if (!in.ReadDouble(table[r][j]))
        Fatal("Error: matrix file \"%s\": the file ends or holds a non-number before "
              "cell %d of %d (row %d, column %d)\n",
              path, r * *cols + j + 1, *rows * *cols, r + 1, j + 1);
    }
  }
}

void scanmotif::toPWM(double** table, int rows, int cols,
                      std::vector<std::vector<double>>& out) {
  Normalise(table, rows, cols);
  out.assign(static_cast<std::size_t>(rows > 0 ? rows : 0),
             std::vector<double>(static_cast<std::size_t>(cols > 0 ? cols : 0), 0.0));
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < cols; ++j) out[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = table[r][j];
}

void scanmotif::transformMatrix(double** table, int rows, int cols) {
  std::vector<double> weight;
  try {
    weight.assign(static_cast<std::size_t>(cols > 0 ? cols : 0), 0.0);
  } catch (const std::bad_alloc&) {
    Fatal("calloc failed for int!\n");
  }
  Normalise(table, rows, cols);
  const double ln4 = std::log(4.0);
  for (int j = 0; j < cols; ++j) {
    double g = 0.0;
    for (int r = 0; r < rows; ++r) {
      const double p = table[r][j];
      if (p != 0) g += p * std::log(p);
    }
    weight[static_cast<std::size_t>(j)] = (g + ln4) * (1 / ln4);
  }
  for (int j = 0; j < cols; ++j)
    for (int r = 0; r < rows; ++r) table[r][j] *= weight[static_cast<std::size_t>(j)];
}

void scanmotif::reverseT(char* out, const char* in, int n) {
  for (int k = 0; k < n; ++k) out[k] = Complement(in[n - 1 - k]);
  out[n > 0 ? n : 0] = '\0';
}

double scanmotif::sum_score(const double m[][kMaxMotifCols], const char* s, int start,
                            int n) {
  double sum = 0.0;
  for (int i = start; i < start + n; ++i) {
    const int b = BaseCode(s[i]);
    if (b < 4) sum += m[b][i];
  }
  return sum;
}

double scanmotif::sum_min_all(double** t, int rows, int cols) {
  return SumColumnExtremes(t, rows, cols, std::less<double>());
}

double scanmotif::sum_max_all(double** t, int rows, int cols) {
  return SumColumnExtremes(t, rows, cols, std::greater<double>());
}

namespace {

// Scan code of a character after lower-casing: 0 a, 1 c, 2 g, 3 t, 4 any
// other character (scored as adding nothing), 5 'n' or '-' (window skipped).
constexpr unsigned char kOther = 4;
constexpr unsigned char kSkip = 5;

struct ScanTables {
  char lower[256];
  unsigned char code[256];  // code of the lower-cased character
  ScanTables() {
    for (int i = 0; i < 256; ++i) {
      const char c = Lower(static_cast<char>(i));
      lower[i] = c;
      const int b = BaseCode(c);
      code[i] = b < 4 ? static_cast<unsigned char>(b)
                : (c == 'n' || c == '-') ? kSkip : kOther;
    }
  }
};

const ScanTables& Tables() {
  static const ScanTables tables;
  return tables;
}

// A matrix prepared for a window pass over scan codes. Window position j
// adds fwd[j][code] to the forward sum and rev[j][code] to the reverse one
// (the complementary base's cell at column ncol - 1 - j); codes 4 and 5 add 0.
//
// A window is abandoned as soon as, on both strands, the partial sum plus the
// largest contribution left (no column below 0) falls short of the raw score
// the threshold needs by more than a margin far above any rounding in sums of
// at most 60 cells. Windows that remain are scored again in full, in the
// original column order, so scores and hits are those of a plain scan.
struct PreparedMatrix {
  static constexpr int kHead = 4;  // positions summed before the first test
  int len = 0;
  bool prune = false;
  int order[kMaxMotifCols];  // positions, most decisive first
  double fwd[kMaxMotifCols][8];
  double rev[kMaxMotifCols][8];
  // Abandon after t + 1 positions of `order` when both partial sums are below.
  double limit[kMaxMotifCols];

  explicit PreparedMatrix(const motif_matrix& m) : len(m.ncol) {
    double spread[kMaxMotifCols];
    double best[kMaxMotifCols];  // largest a position can add on either strand, at least 0
    double absSum = 0.0;
    for (int j = 0; j < len; ++j) {
      double lo = 0.0, hi = 0.0;
      for (int c = 0; c < 8; ++c) {
        const double f = c < 4 ? m.cells[c][j] : 0.0;
        const double r = c < 4 ? m.cells[3 - c][len - 1 - j] : 0.0;
        fwd[j][c] = f;
        rev[j][c] = r;
        lo = std::min(lo, std::min(f, r));
        hi = std::max(hi, std::max(f, r));
      }
      best[j] = hi;
      spread[j] = hi - lo;
      absSum += std::max(hi, -lo);
      order[j] = j;
    }
    std::stable_sort(order, order + len, [&](int a, int b) { return spread[a] > spread[b]; });

    const double raw = m.threshold * m.max_sum + m.min_sum;
    const double margin =
        1e-9 * (absSum + std::fabs(m.min_sum) + std::fabs(m.threshold * m.max_sum) + 1.0);
    prune = std::isfinite(m.threshold) && std::isfinite(m.min_sum) && std::isfinite(m.max_sum) &&
            m.max_sum > 0 && std::isfinite(raw) && std::isfinite(absSum);
    double left = 0.0;  // most the positions after t can still add
    for (int t = len - 1; t >= 0; --t) {
      limit[t] = raw - margin - left;
      left += best[order[t]];
    }
  }

  // True when no strand of the window at codes can reach the threshold.
  bool Hopeless(const unsigned char* codes) const {
    // The first positions are summed without a test: few windows get past
    // them, and a test at every position mispredicts more than it saves.
    double f = 0.0, r = 0.0;
    int t = 0;
    if (len >= kHead) {
      const int j0 = order[0], j1 = order[1], j2 = order[2], j3 = order[3];
      const unsigned char c0 = codes[j0], c1 = codes[j1], c2 = codes[j2], c3 = codes[j3];
      f = ((fwd[j0][c0] + fwd[j1][c1]) + fwd[j2][c2]) + fwd[j3][c3];
      r = ((rev[j0][c0] + rev[j1][c1]) + rev[j2][c2]) + rev[j3][c3];
      if (f < limit[kHead - 1] && r < limit[kHead - 1]) return true;
      t = kHead;
    }
    for (; t < len; ++t) {
      const int j = order[t];
      const unsigned char c = codes[j];
      f += fwd[j][c];
      r += rev[j][c];
      if (f < limit[t] && r < limit[t]) return true;
    }
    return false;
  }
};

// Normalised forward and reverse scores of the window at codes, summed in
// column order as the scan defines them.
inline void ScoreCodes(const motif_matrix& m, const unsigned char* codes, double& fwd,
                       double& rev) {
  const int len = m.ncol;
  double f = 0.0, r = 0.0;
  for (int j = 0; j < len; ++j) {
    const unsigned char b = codes[j];
    if (b < 4) f += m.cells[b][j];
  }
  for (int k = 0; k < len; ++k) {
    const unsigned char b = codes[len - 1 - k];
    if (b < 4) r += m.cells[3 - b][k];
  }
  fwd = (f - m.min_sum) / m.max_sum;
  rev = (r - m.min_sum) / m.max_sum;
}

}  // namespace

void scanmotif::scan(std::string& seq, std::vector<motif>& hits) const {
  hits.clear();
  const ScanTables& tables = Tables();
  // A text beyond what a scan can index is lowered and refused; without
  // matrices it is only lowered.
  const bool tooLong = seq.size() > static_cast<std::size_t>(INT_MAX);
  if (tooLong || matrices.empty()) {
    for (char& c : seq) c = tables.lower[static_cast<unsigned char>(c)];
    if (tooLong) Fatal("Error: a sequence of %zu bases is too long to scan\n", seq.size());
    return;
  }
  const int n = static_cast<int>(seq.size());
  std::vector<unsigned char> codes(seq.size());
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const auto u = static_cast<unsigned char>(seq[i]);
    seq[i] = tables.lower[u];
    codes[i] = tables.code[u];
  }
  const char* text = seq.data();

  for (const motif_matrix& m : matrices) {
    const int len = m.ncol;
    if (len < 1 || len > kMaxMotifCols || n < len) continue;
    const PreparedMatrix prep(m);
    // Windows holding 'n' or '-' are skipped: track the last such position.
    int last_gap = -1;
    for (int k = 0; k < len - 1; ++k)
      if (codes[static_cast<std::size_t>(k)] == kSkip) last_gap = k;
    for (int i = 0; i + len <= n; ++i) {
      const int e = i + len - 1;
      if (codes[static_cast<std::size_t>(e)] == kSkip) last_gap = e;
      if (last_gap >= i) continue;
      const unsigned char* w = codes.data() + i;
      if (prep.prune && prep.Hopeless(w)) continue;
      double fwd, rev;
      ScoreCodes(m, w, fwd, rev);
      // A tie, or a NaN on either side, goes to the forward strand.
      const bool reverse = rev > fwd;
      const double best = reverse ? rev : fwd;
      if (!(best >= m.threshold)) continue;
      motif hit;
      hit.name = m.name;
      hit.pos = i;
      hit.score = best;
      hit.len = len;
      hit.strand = reverse ? '-' : '+';
      if (reverse) {
        hit.site.resize(static_cast<std::size_t>(len));
        for (int k = 0; k < len; ++k)
          hit.site[static_cast<std::size_t>(k)] = Complement(text[e - k]);
      } else {
        hit.site.assign(text + i, static_cast<std::size_t>(len));
      }
      hits.push_back(std::move(hit));
    }
  }

  for (const motif& h : hits)
    for (int k = h.pos; k < h.pos + h.len; ++k)
      seq[static_cast<std::size_t>(k)] = Upper(seq[static_cast<std::size_t>(k)]);
}

bool scanmotif::rand_motif(std::string name, std::string& out) const {
  const auto it = pwm.find(name);
  if (it == pwm.end()) return false;
  const auto th = threshold.find(name);
  const double thr = th == threshold.end() ? 0.0 : th->second;
  if (!(thr > 0)) return true;
  const std::vector<std::vector<double>>& rows = it->second;
  if (rows.size() < 4) return false;
  const std::vector<double>& pa = rows[0];
  const std::vector<double>& pc = rows[1];
  const std::vector<double>& pg = rows[2];
  const std::vector<double>& pt = rows[3];
  if (pc.size() < pa.size() || pg.size() < pa.size() || pt.size() < pa.size()) return false;
  std::vector<motif> hits;
  for (int attempt = 0; attempt < 100; ++attempt) {
    out.clear();
    for (std::size_t j = 0; j < pa.size(); ++j) {
      const double r = glibc_uniform();
      const double s1 = pa[j];
      const double s2 = s1 + pc[j];
      const double s3 = s2 + pg[j];
      const double s4 = s3 + pt[j];
      if (r <= s1) out += 'A';
      else if (r <= s2) out += 'C';
      else if (r <= s3) out += 'G';
      else if (r <= s4) out += 'T';
    }
    scan(out, hits);
    for (const motif& h : hits)
      if (h.name == name) return true;
  }
  return false;
}

int maintest(int argc, char** argv) {
  optind = 0;
  while (getopt(argc, argv, "") != -1) {
  }
  const scanmotif lib(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
  std::vector<motif> hits;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.size() >= 2) lib.scan(line, hits);
    std::cout << line << '\n';
  }
  std::cout.flush();
  return 1;
}
