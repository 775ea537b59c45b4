// Constrained evolution: one data set (evolution under the constraint set and
// the alignment) over balanced trees of 16, 64 and 256 leaves with a 1 kb
// root, and over a 64-leaf tree with roots of 1, 4 and 16 kb. Four factors
// (the example matrices TATA, SP1, CAAT and GATA) with element rules, one
// pair rule, an OR rule and a GC range. Every branch is 0.05 long; HKY-like
// rates, gamma shape 0.5, insertions and deletions at 0.02 each.
//
// Reported per data set: the time, and the counters "redraws/branch" (the
// rejected draws of a branch, counted in a separate pass with the constraint
// set's debug lines, which are one per rejected draw) and "site-draws/s"
// (leaves x root length x draws per branch, per second), which stays flat
// when the cost grows linearly in leaves and in root length.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BalancedTree.h"
#include "evolution/RndGenerator.h"
#include "evolution/TreeEvol.h"
#include "param/NewickNode.h"
#include "promoter/FuncConstraints.h"
#include "promoter/GlibcRandom.h"
#include "promoter/Scan4Motif.h"

namespace {

// Rules that scale with the root length L (distances from the TSS at L).
void AddRules(constraints& c, int L) {
  const int kb = L / 1000;
  struct Rule {
    const char* name;
    std::vector<int> v;
  };
  const Rule rules[] = {
      {"TATA", {8, L, 0, 1, 6 * kb}},
      {"SP1", {10, L, 0, 1, 3 * kb}},
      {"CAAT", {9, L, 0, 0, 8 * kb}},
      {"GATA", {6, L, 0, 0, 18 * kb}},
  };
  for (const Rule& r : rules) {
    element_cstr e(r.name, r.v);
    c.add_single_cstr(e);
  }
  pair_cstr p("SP1", "TATA", {1, L, 0});
  c.add_pairwise_cstr(p);
  c.or_tfs = {"CAAT", "GATA"};
  overall_cstr gc{"GC", 0.3, 0.7};
  c.add_overall_cstr(gc);
}

struct Setup {
  scanmotif lib{KELDRA_EXAMPLES "/matrices", ".pwm", {"TATA", "SP1", "CAAT", "GATA"}};
  constraints cs;
  Tree tree;
  int leaves;
  int length;

  Setup(int depth, int L) : cs(lib, L), leaves(1 << depth), length(L) {
    AddRules(cs, L);
    glibc_srandom(1);
    double freqs[4] = {0.25, 0.25, 0.25, 0.25};
    std::string root;
    int tries = 0;
    while (!cs.rand_promoter(L, freqs, root))
      if (++tries == 99) std::abort();
    int leaf = 0, inner = 0;
    auto t = Balanced(depth, leaf, inner);
    tree.ProcessTree(t.get());
    const double rates[6] = {1, 2.5, 1, 1, 2.5, 1};
    const IndelModel::Params ins{"NB", 0.02, {1, 0.5}};
    const IndelModel::Params del{"NB", 0.02, {1, 0.5}};
    if (!tree.SetupEvolution(freqs, rates, ins, del, 1, {2.0}, {0.0}, {1.0}, 1.0) ||
        !tree.SetupRoot({root}, {}, {}))
      std::abort();
    mt_srand(1);
  }

  void DataSet() {
    if (!tree.Evolve(cs)) std::abort();
    std::map<std::string, std::string> aln;
    tree.Align(aln);
    benchmark::DoNotOptimize(aln);
  }

  // Rejected draws per branch over a few data sets, from the debug lines.
  double RedrawsPerBranch(int sets) {
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* lines = std::tmpfile();
    if (saved < 0 || lines == nullptr || dup2(fileno(lines), 2) < 0) std::abort();
    cs.debug = true;
    for (int k = 0; k < sets; ++k) DataSet();
    cs.debug = false;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(lines);
    long count = 0;
    for (int ch; (ch = std::fgetc(lines)) != EOF;) count += ch == '\n';
    std::fclose(lines);
    const double branches = 2.0 * leaves - 1.0;  // the top node's branch included
    return static_cast<double>(count) / (branches * sets);
  }
};

void BM_Constrained(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  Setup s(depth, length);
  const double redraws = s.RedrawsPerBranch(3);
  for (auto _ : state) s.DataSet();
  state.counters["redraws/branch"] = redraws;
  state.counters["site-draws/s"] =
      benchmark::Counter(static_cast<double>(s.leaves) * s.length * (1.0 + redraws),
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Constrained)
    ->ArgNames({"depth", "root"})
    ->Args({4, 1000})
    ->Args({6, 1000})
    ->Args({8, 1000})
    ->Args({6, 4000})
    ->Args({6, 16000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
