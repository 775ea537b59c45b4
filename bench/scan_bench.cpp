// Scanning speed: a 1 Mbp sequence against ten matrices of widths 6 to 20,
// reported as bases x matrices per second. BM_ScanPlain is a straightforward
// scan that scores every window in full on both strands; before any timing
// the two scans are run on the same text (with some n, -, x and upper-case
// letters in it) and must give the same hits, scores and case marks, or the
// benchmark aborts. BM_Scan reports its speed-up over the plain scan as the
// counter "vs_plain".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "promoter/Scan4Motif.h"

namespace {

constexpr std::size_t kBases = 1000000;

// A matrix of the given width with a preferred base per column (frequency
// 0.7, the others 0.1), weighted as the library weights a file's table.
motif_matrix MakeMatrix(int width, std::mt19937& gen) {
  Array2D<double> table = alloc_2Dim_Array<double>(4, kMaxMotifCols);
  std::uniform_int_distribution<int> base(0, 3);
  for (int j = 0; j < width; ++j) {
    const int b = base(gen);
    for (int r = 0; r < 4; ++r) table[r][j] = r == b ? 0.7 : 0.1;
  }
  scanmotif::transformMatrix(table.data(), 4, width);
  motif_matrix m;
  m.name = "M" + std::to_string(width);
  m.ncol = width;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < width; ++j) m.cells[r][j] = table[r][j];
  m.min_sum = scanmotif::sum_min_all(table.data(), 4, width);
  m.max_sum = scanmotif::sum_max_all(table.data(), 4, width);
  m.threshold = 0.85;
  return m;
}

scanmotif MakeLibrary() {
  std::mt19937 gen(42);
  scanmotif lib;
  for (int i = 0; i < 10; ++i) lib.matrices.push_back(MakeMatrix(6 + (i * 14 + 4) / 9, gen));
  return lib;
}

std::string MakeSequence(bool odd) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> base(0, 3);
  std::string seq(kBases, 'a');
  for (char& c : seq) c = "acgt"[base(gen)];
  if (odd) {
    std::uniform_int_distribution<std::size_t> at(0, kBases - 1);
    for (int k = 0; k < 2000; ++k) seq[at(gen)] = "nN-xACGT5"[k % 9];
  }
  return seq;
}

int Code(char c) {
  switch (c) {
    case 'a': return 0;
    case 'c': return 1;
    case 'g': return 2;
    case 't': return 3;
    default: return 4;
  }
}

char Complement(char c) {
  switch (c) {
    case 'a': return 't';
    case 't': return 'a';
    case 'c': return 'g';
    case 'g': return 'c';
    default: return 'n';
  }
}

// The scan as the library defines it, every window scored in full.
void PlainScan(const scanmotif& lib, std::string& seq, std::vector<motif>& hits) {
  hits.clear();
  for (char& c : seq) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const int n = static_cast<int>(seq.size());
  char rc[kMaxMotifCols + 1];
  for (const motif_matrix& m : lib.matrices) {
    const int len = m.ncol;
    for (int i = 0; i + len <= n; ++i) {
      const char* w = seq.data() + i;
      bool skip = false;
      for (int j = 0; j < len; ++j) skip = skip || w[j] == 'n' || w[j] == '-';
      if (skip) continue;
      for (int k = 0; k < len; ++k) rc[k] = Complement(w[len - 1 - k]);
      double f = 0.0, r = 0.0;
      for (int j = 0; j < len; ++j) {
        if (Code(w[j]) < 4) f += m.cells[Code(w[j])][j];
        if (Code(rc[j]) < 4) r += m.cells[Code(rc[j])][j];
      }
      const double fwd = (f - m.min_sum) / m.max_sum;
      const double rev = (r - m.min_sum) / m.max_sum;
      const bool reverse = rev > fwd;
      const double best = reverse ? rev : fwd;
      if (!(best >= m.threshold)) continue;
      motif hit;
      hit.name = m.name;
      hit.pos = i;
      hit.score = best;
      hit.len = len;
      hit.strand = reverse ? '-' : '+';
      hit.site = reverse ? std::string(rc, static_cast<std::size_t>(len))
                         : std::string(w, static_cast<std::size_t>(len));
      hits.push_back(hit);
    }
  }
  for (const motif& h : hits)
    for (int k = h.pos; k < h.pos + h.len; ++k)
      seq[static_cast<std::size_t>(k)] =
          static_cast<char>(std::toupper(static_cast<unsigned char>(seq[static_cast<std::size_t>(k)])));
}

bool SameHits(const std::vector<motif>& a, const std::vector<motif>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const motif& x = a[i];
    const motif& y = b[i];
    // Scores compared bit for bit.
    if (x.name != y.name || x.pos != y.pos || x.len != y.len || x.strand != y.strand ||
        x.site != y.site || std::memcmp(&x.score, &y.score, sizeof x.score) != 0)
      return false;
  }
  return true;
}

// Aborts unless both scans agree on both test texts; runs once.
void CheckAgreement(const scanmotif& lib) {
  static bool checked = false;
  if (checked) return;
  checked = true;
  for (bool odd : {false, true}) {
    std::string s1 = MakeSequence(odd), s2 = s1;
    std::vector<motif> h1, h2;
    lib.scan(s1, h1);
    PlainScan(lib, s2, h2);
    if (!SameHits(h1, h2) || s1 != s2) {
      std::fprintf(stderr, "scan and plain scan disagree (%zu and %zu hits)\n", h1.size(),
                   h2.size());
      std::abort();
    }
  }
}

double SecondsOf(void (*run)(const scanmotif&, std::string&, std::vector<motif>&),
                 const scanmotif& lib, const std::string& seq) {
  double best = 1e300;
  std::vector<motif> hits;
  for (int k = 0; k < 3; ++k) {
    std::string s = seq;
    const auto t0 = std::chrono::steady_clock::now();
    run(lib, s, hits);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

void LibraryScan(const scanmotif& lib, std::string& seq, std::vector<motif>& hits) {
  lib.scan(seq, hits);
}

template <bool kPlain>
void BM_ScanOf(benchmark::State& state) {
  const scanmotif lib = MakeLibrary();
  CheckAgreement(lib);
  const std::string seq = MakeSequence(false);
  std::vector<motif> hits;
  for (auto _ : state) {
    std::string s = seq;
    if (kPlain)
      PlainScan(lib, s, hits);
    else
      lib.scan(s, hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["bases*matrices/s"] = benchmark::Counter(
      static_cast<double>(kBases) * 10.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits.size());
  if (!kPlain)
    state.counters["vs_plain"] =
        SecondsOf(PlainScan, lib, seq) / SecondsOf(LibraryScan, lib, seq);
}

void BM_ScanPlain(benchmark::State& state) { BM_ScanOf<true>(state); }
void BM_Scan(benchmark::State& state) { BM_ScanOf<false>(state); }
BENCHMARK(BM_ScanPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

}  // namespace
