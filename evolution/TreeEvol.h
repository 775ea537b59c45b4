#ifndef KELDRA_EVOLUTION_TREEEVOL_H
#define KELDRA_EVOLUTION_TREEEVOL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "evolution/InDelDist.h"
#include "evolution/SiteArena.h"
#include "evolution/matrix.h"
#include "param/NewickNode.h"

class constraints;

// One site of a sequence: its base, its history and its substitution rate.
//
// Flag byte: bits 0-1 the base (A = 0, C = 1, G = 2, T = 3); bits 2-3 the
// history type: 0 present, 1 inserted, 2 deleted, 3 inserted and deleted
// again. A site counts as deleted when bit 3 is set, whatever else is. The
// default site (flags 0x0F, rate -1.0) is "still to be drawn" in root sections.
//
// Packed to 9 bytes: every node of a data set holds all of its sites at once,
// and the padding of a 16-byte site would be 7/16 of that memory. Read and
// write the fields by name; do not take their addresses.
struct __attribute__((packed)) Nucleotide {
  static constexpr std::uint8_t kInserted = 0x04;
  static constexpr std::uint8_t kDeleted = 0x08;

  Nucleotide() = default;
  Nucleotide(std::uint8_t flags, double rate) : m_flags(flags), m_rate(rate) {}

  // Sets the whole flag byte to the base of c (A, C, G or T in either case,
  // history 0) and returns true; any other character changes nothing.
  bool FromChar(char c);
  // The history character (" +-=" by type) for types 1 to 3, else "ACGT" by base.
  char ToChar() const;

  bool IsDeleted() const { return (m_flags & kDeleted) != 0; }
  unsigned Base() const { return m_flags & 0x03u; }
  unsigned Type() const { return (m_flags >> 2) & 0x03u; }
  // Marks the site deleted, keeping its base and whether it was inserted.
  void Delete() { m_flags = static_cast<std::uint8_t>((m_flags & 0x07) | kDeleted); }

  std::uint8_t m_flags = 0x0F;
  double m_rate = -1.0;  // below 0: still to be drawn
};
static_assert(sizeof(Nucleotide) == 9, "a site is its flag byte and its rate");

// The sites of one section.
using Sites = std::vector<Nucleotide, SiteAllocator<Nucleotide>>;

// One section of one node's sequence. Deleted sites stay in place as marks,
// so every node lines up column by column with its ancestors.
//
// m_length normally equals the number of entries not deleted. It may count
// more: the sites of Sequence(n) (still to be drawn, so marked deleted) and
// deleted entries given to Insertion are counted too. Such a section has
// m_lengthExact false, and SeqPos then counts from its start only.
class Sequence {
 public:
  Sequence() = default;
  // n default (still to be drawn) sites; m_length counts them all.
  explicit Sequence(std::uint64_t n);

  // Index of the n-th present site (n from 0), skipping deleted entries; the
  // number of entries when there is no such site (as when n >= m_length).
  // Counted from the nearer end when m_lengthExact, else from the start.
  std::size_t SeqPos(std::uint64_t n) const;

  // Marks the next `count` present entries from index `from` on as deleted,
  // stopping at the end of the section; returns how many were marked (may run
  // short: the caller continues on the next section).
  std::size_t Deletion(std::size_t from, std::size_t count);

  // Inserts copies of [first, last) before index pos and counts all of them as
  // present (clearing m_lengthExact when one is deleted); returns their
  // number, or 0 (nothing changed) when pos > size.
  std::size_t Insertion(std::size_t pos, const Nucleotide* first, const Nucleotide* last);

  // Appends the other section's entries and adds its m_length; returns that.
  std::size_t Append(const Sequence& other);

  // One Nucleotide::ToChar per entry, deleted entries included.
  void ToString(std::string& out) const;

  // Lower-case letters of the entries of history 0 and 1, in order.
  std::string toDNA() const;
  // The same into out, reusing its storage.
  void toDNA(std::string& out) const;

  Sites m_sites;
  std::size_t m_length = 0;  // number of entries that count as present
  // m_length is known to equal the number of entries not deleted. Code that
  // sets m_length or the entries directly keeps this true only when it is.
  bool m_lengthExact = true;
};

// The evolution engine: nodes of the trees under a synthetic root, the
// substitution and indel processes, evolution along branches and alignment.
//
// Use per run: ProcessTree once per tree, SetupEvolution, SetupRoot (both must
// succeed before any evolution); then per data set Evolve(constraints&) and
// Align. Random draws come from the twister (rates, bases, indel events) and
// from glibc_rand() (the target base of each substitution only), in a fixed
// order: the same seed and stream state give the same data set on every
// target.
class Tree {
 public:
  static constexpr const char* kRootName = "_R()()T";

  struct Node {
    // Position of the node within the section list and within that section.
    struct Pos {
      std::size_t section;
      std::size_t index;
    };

    // Sum of m_length over the sections.
    std::uint64_t SeqLength() const;
    // The section and entry of the n-th present site across the sections;
    // section == m_seqs.size() when n >= SeqLength().
    Pos SeqPos(std::uint64_t n) const;
    // Appends every section, in order, to `out` (entries and m_length).
    void Flatten(Sequence& out) const;

    std::vector<Sequence> m_seqs;       // one per section; empty until evolved
    std::vector<Node*> m_ancestors;     // per section; nullptr when not named there
    std::map<const Node*, double> m_lengths;  // branch length per distinct ancestor
    std::string m_label;
    bool m_evolved = false;
  };

  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Adds one parsed tree as the next section. The tree is not kept or owned.
  void ProcessTree(NewickNode* tree);

  // Checks and stores the substitution and indel parameters; freqs[3] is
  // recomputed and written back. False after one reported error.
  [[nodiscard]] bool SetupEvolution(double freqs[4], const double rates[6],
                                    const IndelModel::Params& ins, const IndelModel::Params& del,
                                    std::uint64_t width, const std::vector<double>& gamma,
                                    const std::vector<double>& iota,
                                    const std::vector<double>& scale, double treeScale);

  // Builds the root sections from the strings (or, when there are none, from
  // the lengths in patterns) and the optional per-site rate rows. Also refuses
  // trees that cannot be evolved: trees naming different node sets, a node
  // named twice in one tree, ancestors forming a loop across trees, branch
  // lengths that are not finite, or fewer root sections than trees. False
  // after one reported error.
  [[nodiscard]] bool SetupRoot(const std::vector<std::string>& seqs,
                               const std::vector<std::uint64_t>& lengths,
                               const std::vector<std::vector<double>>& rates);

  // Evolves one data set. False (after one reported error naming the node,
  // the tree and, in stepwise evolution, the step) when a branch or step was
  // rejected m_maxDraws times in a row.
  [[nodiscard]] bool Evolve(constraints& c);
  // Evolves node from its ancestors, one copy per distinct ancestor, each
  // redrawn until the constraints accept every section node takes from it.
  [[nodiscard]] bool Evolve(Node& node, constraints& c);
  // Evolves every section of node for the time |t|.
  void Evolve(Node& node, double t);

  // Rate of a new site at pattern position index mod m_width.
  double RandomRate(std::uint64_t index) const;
  // A base 0..3 drawn from the base frequencies with one uniform value.
  unsigned RandomBase() const;

  // Fills aln with one aligned row per node whose label does not begin with
  // "(" or "_". Other entries of aln are left alone. The Tree is not changed.
  void Align(std::map<std::string, std::string>& aln) const;

  int m_sections = 0;
  std::vector<Sequence> m_rootSeqs;
  std::map<std::string, Node> m_nodes;
  std::vector<std::string> m_leaves;
  std::size_t m_width = 1;
  std::vector<double> m_scale;
  std::vector<double> m_gamma;
  std::vector<double> m_iota;
  double m_treeScale = 1.0;
  double m_lastAmount = -1.0;  // amount of the row of m_P built last (not read: see m_rowAmount)
  double m_cumFreqs[4] = {0.25, 0.5, 0.75, 1.0};
  // Transition probabilities from each base (row of m_P) for its amount in
  // m_rowAmount, each row cumulative over its first three entries. Only the
  // row of a site's base is built; no substitution amount is negative.
  Matrix44 m_P;
  // For each row of m_P, the largest value r of the C library stream with
  // r / 2147483647 <= m_P[base][i] (i = 0, 1, 2), -1 for none: a draw
  // compared with these picks the base the uniform value would. Worked out
  // when a row is used a second time (stale until then).
  std::int32_t m_drawLimit[4][3] = {};
  bool m_drawLimitStale[4] = {true, true, true, true};
  Matrix44 m_U;
  Matrix44 m_Uinv;
  Matrix44 m_Q;
  Matrix44 m_R;
  Vector4 m_eigenValues;
  std::unique_ptr<IndelModel> m_insModel;
  std::unique_ptr<IndelModel> m_delModel;
  double m_lambdaIns = 0.0;
  double m_lambdaDel = 0.0;
  double m_insRate[2] = {0.0, 0.0};
  double m_totalRate = 0.0;
  double m_rateConst = 0.0;

  // Most draws of one branch or step that the constraints may reject before
  // Evolve gives up.
  std::uint64_t m_maxDraws = 1000000;
  // First node that a tree named twice, with that tree's number (from 1).
  std::string m_duplicate;
  int m_duplicateTree = 0;

 private:
  void ProcessNewickNode(const NewickNode* n, Node* parent);
  [[nodiscard]] bool CheckTrees() const;
  // Evolves the copy work of anc along the branch of length T to node,
  // redrawn until the sections of node from `section` on whose ancestor is
  // anc all keep the rules.
  [[nodiscard]] bool EvolveBranch(Node& work, const Node& anc, double T, std::size_t section,
                                  const Node& node, constraints& c);
  void BuildRow(unsigned base, double amount);
  void InsertPatterns(Node& node, std::uint64_t pos, std::uint64_t count);
  void DeletePatterns(Node& node, std::uint64_t start, std::uint64_t count);
  double RandomGamma(double shape) const;
  void Recycle(std::vector<Sequence>& seqs);
  void CopySections(std::vector<Sequence>& dst, const std::vector<Sequence>& src);

  double m_rowAmount[4] = {-1.0, -1.0, -1.0, -1.0};  // see m_P
  // Per eigenvalue, set with the decomposition: the index of an earlier equal
  // one whose exponential it shares, kExpOne for 0 (exp(0) = 1 for a finite
  // amount), else kExpOwn.
  static constexpr int kExpOne = -1;
  static constexpr int kExpOwn = -2;
  int m_expFrom[4] = {kExpOwn, kExpOwn, kExpOwn, kExpOwn};
  std::vector<Nucleotide> m_insBuf;                // new sites of one insertion
  std::vector<Sites> m_spare;                      // section storage for reuse
};

#endif
