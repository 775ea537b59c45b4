// One data set over a balanced 64-leaf tree with a 10,000-site root, without
// constraints: evolution plus alignment, with and without gamma rate
// variation and indels. Reported time is per data set.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/BalancedTree.h"
#include "evolution/RndGenerator.h"
#include "evolution/TreeEvol.h"
#include "param/NewickNode.h"
#include "promoter/FuncConstraints.h"
#include "promoter/GlibcRandom.h"
#include "promoter/Scan4Motif.h"

namespace {

// Builds the 64-leaf tree (depth 6) and a generated 10,000-site root; gamma shape and both indel
// rates are 0.0 when their switch is off, and any failed setup aborts.
void SetUp(Tree& t, bool gamma, bool indels) {
  int leaf = 0, inner = 0;
  auto tree = Balanced(6, leaf, inner);
  t.ProcessTree(tree.get());
  double freqs[4] = {0.3, 0.2, 0.2, 0.3};
  const double rates[6] = {1, 4, 1, 1, 4, 1};
  const IndelModel::Params ins{"NB", indels ? 0.05 : 0.0, {1, 0.5}};
  const IndelModel::Params del{"PL", indels ? 0.05 : 0.0, {1.8, 50}};
  if (!t.SetupEvolution(freqs, rates, ins, del, 1, {gamma ? 0.5 : 0.0}, {0.0}, {1.0}, 1.0) ||
      !t.SetupRoot({}, {10000}, {}))
    std::abort();
}

void BM_DataSet(benchmark::State& state) {
  const bool gamma = state.range(0) != 0;
  const bool indels = state.range(1) != 0;
  // An empty matrix library with TSS 0, so Evolve runs without constraints.
  constraints c(scanmotif(), 0);
  Tree t;
  SetUp(t, gamma, indels);
  // Both generators are reseeded after setup, so every run of each argument pair starts from the
  // same draws.
  mt_srand(1);
  glibc_srandom(1);
  std::size_t columns = 0;
  for (auto _ : state) {
    if (!t.Evolve(c)) std::abort();
    std::map<std::string, std::string> aln;
    t.Align(aln);
    // The alignment width, taken from the first row in name order; only the last data set's width
    // reaches the counter.
    columns = aln.begin()->second.size();
    benchmark::DoNotOptimize(aln);
  }
  state.counters["columns"] = static_cast<double>(columns);
}
BENCHMARK(BM_DataSet)
    ->ArgNames({"gamma", "indels"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Evolution alone with gamma and indels on; compared with BM_DataSet at 1,1 it leaves out the cost
// of Align.
void BM_EvolveOnly(benchmark::State& state) {
  constraints c(scanmotif(), 0);
  Tree t;
  SetUp(t, true, true);
  mt_srand(1);
  glibc_srandom(1);
  for (auto _ : state)
    if (!t.Evolve(c)) std::abort();
}
BENCHMARK(BM_EvolveOnly)->Unit(benchmark::kMillisecond);

}  // namespace
