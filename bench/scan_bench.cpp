// Scanning speed: a 1 Mbp sequence against ten matrices of widths 6 to 20,
// reported as bases x matrices per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "promoter/Scan4Motif.h"

namespace {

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

void BM_Scan(benchmark::State& state) {
  std::mt19937 gen(42);
  scanmotif lib;
  for (int i = 0; i < 10; ++i) lib.matrices.push_back(MakeMatrix(6 + (i * 14 + 4) / 9, gen));
  const std::size_t n = 1000000;
  std::string seq(n, 'a');
  std::uniform_int_distribution<int> base(0, 3);
  for (char& c : seq) c = "acgt"[base(gen)];
  std::vector<motif> hits;
  for (auto _ : state) {
    lib.scan(seq, hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["bases*matrices/s"] = benchmark::Counter(
      static_cast<double>(n) * 10.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

}  // namespace
