#ifndef KELDRA_TESTS_EVOLUTION_TREEEVOL_FIXTURES_H
#define KELDRA_TESTS_EVOLUTION_TREEEVOL_FIXTURES_H

// Small builders shared by the tests of the tree of nodes.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "evolution/TreeEvol.h"
#include "param/NewickNode.h"

namespace tree_test {

inline std::unique_ptr<NewickNode> Leaf(const char* name, double len) {
  return std::make_unique<NewickNode>(nullptr, name, len);
}

// A node over children given in text order (chained in reverse, as the
// parser does). A null name makes the name from the children.
template <class... Kids>
std::unique_ptr<NewickNode> Inner(const char* name, double len, Kids... kids) {
  std::unique_ptr<NewickNode> list[] = {std::move(kids)...};
  std::unique_ptr<NewickNode> head;
  for (auto& k : list) {
    k->sibling = std::move(head);
    head = std::move(k);
  }
  return std::make_unique<NewickNode>(std::move(head), name, len);
}

inline void AddTree(Tree& t, std::unique_ptr<NewickNode> tree) { t.ProcessTree(tree.get()); }

// Jukes-Cantor with the given width (no rate variation) and indel processes.
inline bool SetupJC(Tree& t, std::uint64_t width = 1, IndelModel::Params ins = {},
                    IndelModel::Params del = {}, double gamma = 0, double iota = 0) {
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  return t.SetupEvolution(freqs, rates, ins, del, width, std::vector<double>(width, gamma),
                          std::vector<double>(width, iota), std::vector<double>(width, 1.0), 1.0);
}

// A present section of the given bases, rates 1.
inline Sequence Seq(const std::string& bases) {
  Sequence s;
  for (char c : bases) {
    Nucleotide n(0, 1.0);
    n.FromChar(c);
    s.m_sites.push_back(n);
  }
  s.m_length = bases.size();
  return s;
}

inline std::string Text(const Sequence& s) {
  std::string out;
  s.ToString(out);
  return out;
}

}  // namespace tree_test

#endif
