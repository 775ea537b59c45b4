#ifndef KELDRA_BENCH_BALANCEDTREE_H
#define KELDRA_BENCH_BALANCEDTREE_H

#include <memory>
#include <string>
#include <utility>

#include "param/NewickNode.h"

// A balanced tree literal of the given depth, every branch 0.05; leaves L0,
// L1, ..., inner nodes N0, N1, ...
inline std::unique_ptr<NewickNode> Balanced(int depth, int& leaf, int& inner) {
  if (depth == 0) {
    const std::string name = "L" + std::to_string(leaf++);
    return std::make_unique<NewickNode>(nullptr, name.c_str(), 0.05);
  }
  auto left = Balanced(depth - 1, leaf, inner);
  auto right = Balanced(depth - 1, leaf, inner);
  right->sibling = std::move(left);  // children chain in reverse text order
  const std::string name = "N" + std::to_string(inner++);
  return std::make_unique<NewickNode>(std::move(right), name.c_str(), 0.05);
}

#endif
