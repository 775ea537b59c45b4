#include "evolution/PhyloTree.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>

#include "param/Clock.h"
#include "param/PrintErr.h"

namespace {

struct RngFree {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};
using Rng = std::unique_ptr<gsl_rng, RngFree>;

// Upper bound on the expected sum, over all nodes, of the node's level: the
// number of node labels in the texts of all inner nodes together, which is
// what the tree text costs in memory (a chain of n nodes costs n(n+1)/2).
constexpr double kMaxTextCost = 4194304.0;  // 2^22

}  // namespace

PhyloTree::PhyloTree(int MaxTreeLevel, unsigned meanTime, double substitutionRate,
                     unsigned meanBranchNo, unsigned maxBranchNo)
    : maxBranchNo(maxBranchNo),
      maxTreeLevel(MaxTreeLevel),
      meanTime(meanTime),
      meanBranchNo(meanBranchNo),
      substitutionRate(substitutionRate) {
  Grow(true);
}

PhyloTree::PhyloTree(int MaxTreeLevel, unsigned meanTime, double substitutionRate,
                     unsigned BranchNo)
    : maxBranchNo(BranchNo),
      maxTreeLevel(MaxTreeLevel),
      meanTime(meanTime),
      meanBranchNo(BranchNo),
      substitutionRate(substitutionRate) {
  Grow(false);
}

void PhyloTree::Grow(bool drawBranchCount) {
  // Every generator allocated below is seeded from this one value.
  gsl_rng_default_seed = static_cast<std::uint32_t>(ClockSeconds());
  Rng timeGen(gsl_rng_alloc(gsl_rng_default));
  Rng lengthGen(gsl_rng_alloc(gsl_rng_default));
  Rng branchGen;
  if (drawBranchCount) {
    branchGen.reset(gsl_rng_alloc(gsl_rng_default));
    gsl_ran_poisson(branchGen.get(), meanBranchNo);
    gsl_ran_exponential(timeGen.get(), meanTime);
    gsl_ran_poisson(lengthGen.get(), substitutionRate);
  }

  nodes.push_back(node{0, 1, 0.0, 0.0});
  // The level test is unsigned, as the tree's limits are documented.
  const unsigned lastLevel = static_cast<unsigned>(maxTreeLevel);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int level = nodes[i].level;
    if (static_cast<unsigned>(level) >= lastLevel) break;
    unsigned n = maxBranchNo;
    if (drawBranchCount) {
      const unsigned k = gsl_ran_poisson(branchGen.get(), meanBranchNo);
      if (k == 0) continue;
      n = std::min(k, maxBranchNo);
    }
    const double t = gsl_ran_exponential(timeGen.get(), meanTime);
    for (unsigned c = 0; c < n; ++c) {
      const double s = gsl_ran_poisson(lengthGen.get(), substitutionRate);
      nodes.push_back(node{static_cast<int>(i), level + 1, t, s * t / meanTime / 10000.0});
    }
  }

  timeGen.reset();
  lengthGen.reset();
  branchGen.reset();
}

std::string PhyloTree::getTree() {
  // Rebuilt from scratch, so that a second call gives the same text.
  text.clear();
  if (nodes.empty()) return "";
  if (nodes.size() == 1) {
    text[0] = "0";
    return "0";
  }
  if (maxTreeLevel > 0) {
    // Deepest level first; within a level, nodes in index order. Nodes are
    // stored level by level, so each level is a run of indices ending at m.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::size_t m = nodes.size() - 1;
    while (m >= 1) {
      const int level = nodes[m].level;
      std::size_t first = m;
      while (first > 1 && nodes[first - 1].level == level) --first;
      for (std::size_t i = first; i <= m; ++i) {
        out.str("");
        out << i << ':' << nodes[i].branchLength;
        std::string l = out.str();
        const auto own = text.find(static_cast<int>(i));
        if (own != text.end()) l = "(" + own->second + ")" + l;
        const auto up = text.find(nodes[i].parent);
        if (up != text.end())
          up->second += "," + l;
        else
          text[nodes[i].parent] = std::move(l);
      }
      m = first - 1;
    }
  }
  text[0] = "(" + text[0] + ")0";
  return text[0];
}

std::string PhyloTree::getSubTree(int k) {
  if (text.empty()) (void)getTree();
  const auto it = text.find(k);
  if (it == text.end()) return "";
  if (k == 0) return it->second;
  return "(" + it->second + ")" + std::to_string(k);
}

bool ValidTreeParams(const std::vector<double>& values) {
  if (values.size() != 4 && values.size() != 5)
    return PrintErr("Random tree parameters need 4 or 5 numbers, not %zu.", values.size());
  const bool fixed = values.size() == 4;
  const char* const names[] = {"MaxTreeLevel", "meanTime", "substitutionRate",
                               fixed ? "BranchNo" : "meanBranchNo", "maxBranchNo"};
  // The level is an int; the means of Poisson draws stay far enough below
  // 2^32 that a draw cannot wrap around the library's 32-bit count.
  const double limits[] = {2147483647.0, 4294967295.0, 2147483647.0,
                           fixed ? 4294967295.0 : 2147483647.0, 4294967295.0};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double limit = limits[i];
    // Integer parameters are truncated toward zero when read.
    if (!(values[i] >= 0.0 && values[i] < limit + 1.0))
      return PrintErr("Random tree parameter %s is %g; it must be from 0 to %.0f.", names[i],
                      values[i], limit);
  }
  const auto levels = static_cast<std::int32_t>(values[0]);
  if (levels >= 2 && static_cast<std::uint32_t>(values[1]) == 0)
    return PrintErr("Random tree parameter meanTime must be at least 1 when MaxTreeLevel is 2 or more.");

  // Expected children per node: BranchNo, or at most min(meanBranchNo, maxBranchNo).
  const double children = fixed ? std::trunc(values[3])
                                 : std::min(std::trunc(values[3]), std::trunc(values[4]));
  double width = 1.0;  // expected number of nodes at the level
  double cost = 0.0;
  for (std::int32_t level = 1; level <= levels && width > 0.0; ++level) {
    cost += level * width;
    if (cost > kMaxTextCost)
      return PrintErr("Random tree parameters would grow a tree too large for memory "
                      "(MaxTreeLevel %d with %.0f children per node).",
                      static_cast<int>(levels), children);
    width *= children;
  }
  return true;
}

int VantryMain(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    const char* name = argc > 0 && argv[0] ? argv[0] : "";
    std::printf("Usage: %s MaxTreeLevel meanTime substitutionRate BranchNo\n", name);
    std::printf("Usage: %s MaxTreeLevel meanTime substitutionRate meanBranchNo maxBranchNo\n",
                name);
    return 0;
  }
  std::vector<double> values = {static_cast<double>(std::strtol(argv[1], nullptr, 10)),
                                static_cast<double>(std::strtol(argv[2], nullptr, 10)),
                                std::strtod(argv[3], nullptr),
                                static_cast<double>(std::strtol(argv[4], nullptr, 10))};
  if (argc == 6) values.push_back(static_cast<double>(std::strtol(argv[5], nullptr, 10)));
  if (!ValidTreeParams(values)) return 1;
  const auto level = static_cast<int>(values[0]);
  const auto meanTime = static_cast<unsigned>(values[1]);
  const auto branches = static_cast<unsigned>(values[3]);
  PhyloTree tree = argc == 5 ? PhyloTree(level, meanTime, values[2], branches)
                             : PhyloTree(level, meanTime, values[2], branches,
                                         static_cast<unsigned>(values[4]));
  std::cout << tree.getTree() << std::endl;
  return 0;
}
