#ifndef KELDRA_EVOLUTION_PHYLOTREE_H
#define KELDRA_EVOLUTION_PHYLOTREE_H

#include <map>
#include <string>
#include <vector>

// Random rooted trees drawn level by level with the GNU Scientific Library's
// default generator ("mt19937"), every generator of one tree seeded with
// ClockSeconds() cut to 32 bits: two trees built with the same parameters in
// the same second are the same tree. The root is level 1; nodes at level
// MaxTreeLevel get no children. Each parent draws one exponential time
// (mean meanTime) shared by its children; each child draws a Poisson number
// of substitutions s (mean substitutionRate) and gets the branch length
// s * time / meanTime / 10000.
//
// The constructors check nothing: call ValidTreeParams first. A negative
// MaxTreeLevel never stops the growth, and meanTime 0 with two or more
// levels gives lengths that are not numbers.
class PhyloTree {
 public:
  struct node {
    int parent = 0;             // index of the parent; 0 for the root
    int level = 1;              // 1 for the root
    double branchTime = 0.0;    // time drawn for the parent
    double branchLength = 0.0;  // length of the branch above the node
  };

  // Each node draws a Poisson number of children (mean meanBranchNo), capped
  // at maxBranchNo.
  PhyloTree(int MaxTreeLevel, unsigned meanTime, double substitutionRate,
            unsigned meanBranchNo, unsigned maxBranchNo);
  // Every node above the last level gets exactly BranchNo children.
  PhyloTree(int MaxTreeLevel, unsigned meanTime, double substitutionRate, unsigned BranchNo);

  // Newick text with every node labelled by its index (root 0, written
  // without a length), lengths written as a default-formatted double, and no
  // final ";". Empties and refills `text`.
  std::string getTree();
  // The text below node k: the whole tree for k = 0, "(" children ")" k for
  // an inner node, "" for a leaf or no such node. Builds `text` when empty.
  std::string getSubTree(int k);

  unsigned maxBranchNo;
  std::vector<node> nodes;  // root first, then level by level
  int maxTreeLevel;
  unsigned meanTime;
  unsigned meanBranchNo;
  double substitutionRate;
  std::map<int, std::string> text;  // per inner node, the text of its children

 private:
  void Grow(bool drawBranchCount);
};

// Checks 4 or 5 random-tree numbers as read (MaxTreeLevel, meanTime,
// substitutionRate, then BranchNo, or meanBranchNo and maxBranchNo) before a
// PhyloTree is built from them. Refuses, with one PrintErr line and false:
// a count other than 4 or 5; a value that is negative or not a number; a
// value above its parameter's range (MaxTreeLevel, substitutionRate and
// meanBranchNo 2147483647, the others 4294967295; integer values count as
// truncated); meanTime below 1 with two or more levels; and a tree whose
// expected text (the sum over the expected nodes of their levels, with
// BranchNo or min(meanBranchNo, maxBranchNo) children per node) exceeds 2^22
// node labels, which also bounds its expected node count.
[[nodiscard]] bool ValidTreeParams(const std::vector<double>& values);

// Standalone tree tool: prints a random tree for the numbers on its command
// line, or its usage. Not used by the program.
int VantryMain(int argc, char** argv);

#endif
