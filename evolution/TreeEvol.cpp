#include "evolution/TreeEvol.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <queue>

#include "evolution/CalEigen.h"
#include "evolution/RndGenerator.h"
#include "param/PrintErr.h"
#include "promoter/FuncConstraints.h"
#include "promoter/GlibcRandom.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

// A uniform integer in [0, m]: the output masked to the bits m needs, redrawn
// until it is not above m. Always draws at least once. Bounds of 2^32 or more
// (far beyond any sequence this program can hold) take two outputs per try.
std::uint64_t RandIndex(std::uint64_t m) {
  std::uint64_t mask = m;
  mask |= mask >> 1;
  mask |= mask >> 2;
  mask |= mask >> 4;
  mask |= mask >> 8;
  mask |= mask >> 16;
  if (m <= 0xFFFFFFFFu) {
    std::uint64_t r;
    do {
      r = mt_rand() & mask;
    } while (r > m);
    return r;
  }
  mask |= mask >> 32;
  std::uint64_t r;
  do {
    const std::uint64_t hi = mt_rand();
    r = ((hi << 32) | mt_rand()) & mask;
  } while (r > m);
  return r;
}

// The largest draw r in [0, 2147483647] with glibc_uniform_of(r) <= p, or -1.
// The uniform value grows monotonically with r, so these r are exactly 0 to
// the limit.
std::int32_t DrawLimit(double p) {
  constexpr std::int32_t kMax = 2147483647;
  if (!(glibc_uniform_of(0) <= p)) return -1;
  if (glibc_uniform_of(kMax) <= p) return kMax;
  // The estimate is the limit or one off it.
  auto r = static_cast<std::int32_t>(std::floor(p * static_cast<double>(kMax)));
  while (r < kMax && glibc_uniform_of(r + 1) <= p) ++r;
  while (r >= 0 && !(glibc_uniform_of(r) <= p)) --r;
  return r;
}

bool AllFinite(const Vector4& v) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool AllFinite(const Matrix44& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m[i][j])) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- Nucleotide

bool Nucleotide::FromChar(char c) {
  switch (c & 0xDF) {
    case 'A': m_flags = 0; return true;
    case 'C': m_flags = 1; return true;
    case 'G': m_flags = 2; return true;
    case 'T': m_flags = 3; return true;
    default: return false;
  }
}

char Nucleotide::ToChar() const {
  const unsigned type = Type();
  return type != 0 ? " +-="[type] : "ACGT"[Base()];
}

// ------------------------------------------------------------------ Sequence

Sequence::Sequence(std::uint64_t n) : m_sites(n), m_length(n), m_lengthExact(n == 0) {}

std::size_t Sequence::SeqPos(std::uint64_t n) const {
  // Counted from the nearer end, whole blocks of entries at a time; from the
  // end only when m_length tells how many present entries lie behind.
  constexpr std::size_t kBlock = 8;
  const Nucleotide* s = m_sites.data();
  const std::size_t size = m_sites.size();
  auto present = [s](std::size_t i) -> std::uint64_t { return (~s[i].m_flags >> 3) & 1u; };
  if (n >= m_length) return size;
  if (n < m_length / 2 || !m_lengthExact) {
    std::size_t i = 0;
    for (;; i += kBlock) {
      if (i + kBlock > size) break;
      std::uint64_t c = 0;
      for (std::size_t k = 0; k < kBlock; ++k) c += present(i + k);
      if (c > n) break;
      n -= c;
    }
    for (; i < size; ++i) {
      if (!present(i)) continue;
      if (n == 0) return i;
      --n;
    }
    return size;
  }
  std::uint64_t back = m_length - 1 - n;  // present entries after the one sought
  std::size_t i = m_sites.size();
  for (;; i -= kBlock) {
    if (i < kBlock) break;
    std::uint64_t c = 0;
    for (std::size_t k = 1; k <= kBlock; ++k) c += present(i - k);
    if (c > back) break;
    back -= c;
  }
  for (;;) {
    --i;
    if (!present(i)) continue;
    if (back == 0) return i;
    --back;
  }
}

std::size_t Sequence::Deletion(std::size_t from, std::size_t count) {
  std::size_t marked = 0;
  for (std::size_t i = from; i < m_sites.size() && marked < count; ++i) {
    if (m_sites[i].IsDeleted()) continue;
    m_sites[i].Delete();
    ++marked;
  }
  m_length -= marked;
  return marked;
}

std::size_t Sequence::Insertion(std::size_t pos, const Nucleotide* first,
                                const Nucleotide* last) {
  if (pos > m_sites.size()) return 0;
  m_sites.insert(m_sites.begin() + static_cast<std::ptrdiff_t>(pos), first, last);
  const auto n = static_cast<std::size_t>(last - first);
  m_length += n;
  if (std::any_of(first, last, [](const Nucleotide& x) { return x.IsDeleted(); }))
    m_lengthExact = false;
  return n;
}

std::size_t Sequence::Append(const Sequence& other) {
  m_sites.insert(m_sites.end(), other.m_sites.begin(), other.m_sites.end());
  m_length += other.m_length;
  m_lengthExact = m_lengthExact && other.m_lengthExact;
  return other.m_length;
}

void Sequence::ToString(std::string& out) const {
  out.clear();
  out.reserve(m_sites.size());
  for (const Nucleotide& n : m_sites) out.push_back(n.ToChar());
}

std::string Sequence::toDNA() const {
  std::string out;
  toDNA(out);
  return out;
}

void Sequence::toDNA(std::string& out) const {
  out.resize(m_sites.size());
  std::size_t k = 0;
  for (const Nucleotide& n : m_sites) {
    out[k] = "acgt"[n.Base()];
    k += n.IsDeleted() ? 0 : 1;
  }
  out.resize(k);
}

// ---------------------------------------------------------------- Tree::Node

std::uint64_t Tree::Node::SeqLength() const {
  std::uint64_t n = 0;
  for (const Sequence& s : m_seqs) n += s.m_length;
  return n;
}

Tree::Node::Pos Tree::Node::SeqPos(std::uint64_t n) const {
  for (std::size_t sec = 0; sec < m_seqs.size(); ++sec) {
    if (n < m_seqs[sec].m_length) return {sec, m_seqs[sec].SeqPos(n)};
    n -= m_seqs[sec].m_length;
  }
  return {m_seqs.size(), 0};
}

void Tree::Node::Flatten(Sequence& out) const {
  for (const Sequence& s : m_seqs) out.Append(s);
}

// ---------------------------------------------------------------- Tree set-up

Tree::Tree() = default;

Tree::~Tree() {
  m_delModel.reset();
  m_insModel.reset();
}

void Tree::ProcessTree(NewickNode* tree) {
  Node& root = m_nodes[kRootName];
  ProcessNewickNode(tree, &root);
  ++m_sections;
}

void Tree::ProcessNewickNode(const NewickNode* n, Node* parent) {
  const auto s = static_cast<std::size_t>(m_sections);
  // Nodes are taken depth first in text order, on an explicit stack of
  // sibling groups, so neither long sibling chains nor deep trees cost call
  // stack. Children are chained in reverse text order, so the back of a
  // group's list is the next node in text order.
  struct Group {
    std::vector<const NewickNode*> chain;
    Node* parent;
  };
  std::vector<Group> stack;
  auto enter = [&stack](const NewickNode* first, Node* p) {
    stack.push_back(Group{{}, p});
    for (const NewickNode* q = first; q != nullptr; q = q->sibling.get())
      stack.back().chain.push_back(q);
  };
  enter(n, parent);
  while (!stack.empty()) {
    Group& group = stack.back();
    if (group.chain.empty()) {
      stack.pop_back();
      continue;
    }
    const NewickNode* cur = group.chain.back();
    group.chain.pop_back();
    Node& node = m_nodes[cur->name];
    node.m_lengths[group.parent] = cur->length;
    if (node.m_ancestors.size() > s && m_duplicate.empty()) {
      m_duplicate = cur->name;
      m_duplicateTree = m_sections + 1;
    }
    node.m_ancestors.resize(s + 1, nullptr);
    node.m_ancestors[s] = group.parent;
    if (node.m_label.empty() && !cur->child) m_leaves.push_back(cur->name);
    if (node.m_label.empty()) node.m_label = cur->name;
    if (cur->child) enter(cur->child.get(), &node);  // group is no longer valid
  }
}

namespace {

// Builds the named length model into out; false after a reported error.
bool MakeIndelModel(const IndelModel::Params& p, bool insertion,
                    std::unique_ptr<IndelModel>& out) {
  std::unique_ptr<IndelModel> model;
  try {
    if (p.model == "NB")
      model = std::make_unique<NegBnModel>(p.params);
    else if (p.model == "PL")
      model = std::make_unique<PowerModel>(p.params);
    else if (p.model == "US")
      model = std::make_unique<UserModel>(p.params);
  } catch (...) {
    return insertion ? PrintErr("Insertion model parameters not specified correctly.")
                     : PrintErr("Deletion model parameters not specified correctly.");
  }
  if (!model) {
    return insertion ? PrintErr("Unknown insertion model: \"%s\".", p.model.c_str())
                     : PrintErr("Unknown deletion model: \"%s\".", p.model.c_str());
  }
  out = std::move(model);
  return true;
}

}  // namespace

bool Tree::SetupEvolution(double freqs[4], const double rates[6], const IndelModel::Params& ins,
                          const IndelModel::Params& del, std::uint64_t width,
                          const std::vector<double>& gamma, const std::vector<double>& iota,
                          const std::vector<double>& scale, double treeScale) {
  // Every check but those of the frequencies is written so that a value that
  // is not a number fails it. A frequency that is not a number (or is 0) is
  // refused with the decomposition below, which it leaves without numbers.
  for (int i = 0; i < 4; ++i)
    if (freqs[i] < 0) return PrintErr("Nucleotide frequences need to be positive.");
  freqs[3] = ((1.0 - freqs[0]) - freqs[1]) - freqs[2];
  if (freqs[3] < 0) return PrintErr("Nucleotide frequencies need to sum to 1.0.");
  for (int i = 0; i < 6; ++i)
    if (!(rates[i] >= 0)) return PrintErr("Substitution rates need to be positive.");
  // An infinite rate would make the event loop of a branch endless.
  if (!(ins.lambda >= 0 && std::isfinite(ins.lambda)))
    return PrintErr("Lambda (Ins) must not be negative.");
  if (!(del.lambda >= 0 && std::isfinite(del.lambda)))
    return PrintErr("Lambda (Del) must not be negative.");
  if (width == 0) return PrintErr("Width must be positive.");
  if (gamma.size() != width) return PrintErr("Gamma must have the same size as the value of Width.");
  if (iota.size() != width) return PrintErr("Iota must have the same size as the value of Width.");
  if (scale.size() != width) return PrintErr("Scale must have the same size as the value of Width.");
  for (double g : gamma)
    if (!(g >= 0 && std::isfinite(g)))
      return PrintErr("Invalid Gamma, \"%f\".  Gamma must be positive.", g);
  for (double v : iota)
    if (!(v >= 0 && v <= 1)) return PrintErr("Invalid Iota, \"%f\".  Iota must be a probability.", v);
  for (double v : scale)
    if (!(v > 0 && std::isfinite(v)))
      return PrintErr("Invalid Scale, \"%f\". Scale must be positive.", v);
  if (!(treeScale > 0 && std::isfinite(treeScale)))
    return PrintErr("Invalid TreeScale, \"%f\". TreeScale must be positive.", treeScale);

  m_width = static_cast<std::size_t>(width);
  m_gamma = gamma;
  m_iota = iota;
  m_scale = scale;
  m_treeScale = treeScale;

  m_cumFreqs[0] = freqs[0];
  m_cumFreqs[1] = freqs[0] + freqs[1];
  m_cumFreqs[2] = (freqs[0] + freqs[1]) + freqs[2];
  m_cumFreqs[3] = 1.0;

  Matrix44 r(Matrix44::s_Zero);
  r[0][1] = r[1][0] = rates[0];  // AC
  r[0][2] = r[2][0] = rates[1];  // AG
  r[0][3] = r[3][0] = rates[2];  // AT
  r[1][2] = r[2][1] = rates[3];  // CG
  r[1][3] = r[3][1] = rates[4];  // CT
  r[2][3] = r[3][2] = rates[5];  // GT
  m_R = r;

  const Vector4 pi(freqs);
  Matrix44 q0;
  MatrixScale(q0, m_R, pi);
  double s = 0.0;
  for (std::size_t k = 0; k < m_width; ++k) s += (1.0 - m_iota[k]) * m_scale[k];
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 4; ++j)
      if (j != i) sum += q0[i][j];
    q0[i][i] = -sum;
  }
  double diag = 0.0;
  for (int i = 0; i < 4; ++i) diag += pi[i] * q0[i][i];
  MatrixScale(m_Q, q0, (static_cast<double>(m_width) / -s) / diag);

  // Symmetrise: B = diag(sqrt pi) Q diag(1 / sqrt pi).
  Vector4 sq, inv;
  for (int i = 0; i < 4; ++i) {
    sq[i] = std::sqrt(pi[i]);
    inv[i] = 1.0 / sq[i];
  }
  Matrix44 tmp, b;
  MatrixScale(tmp, m_Q, inv);
  MatrixScale(b, sq, tmp);
  if (EigenSystem(b, m_eigenValues, m_U) == -1) return PrintErr("Eigensystem failed to converge.");
  Matrix44 vt = m_U;
  vt.Transpose();
  MatrixScale(m_Uinv, vt, sq);
  const Matrix44 v = m_U;
  MatrixScale(m_U, inv, v);
  // A zero frequency divides by zero above, leaving values that are not
  // numbers on the diagonal and below it, where the decomposition (which reads
  // the upper triangle) does not notice them.
  if (!AllFinite(m_eigenValues) || !AllFinite(m_U) || !AllFinite(m_Uinv))
    return PrintErr("Eigensystem failed to converge.");
  for (int i = 0; i < 4; ++i) {
    const double l = m_eigenValues[i];
    int k = 0;
    while (k < i && !(m_eigenValues[k] == l)) ++k;
    m_expFrom[i] = k < i ? k : l == 0 ? kExpOne : kExpOwn;
  }
  std::fill(std::begin(m_rowAmount), std::end(m_rowAmount), -1.0);  // rows of the old process

  m_lambdaIns = ins.lambda;
  if (m_lambdaIns >= kEps) {
    if (!MakeIndelModel(ins, true, m_insModel)) return false;
  } else {
    m_insModel.reset();
  }
  m_lambdaDel = del.lambda;
  if (m_lambdaDel >= kEps) {
    if (!MakeIndelModel(del, false, m_delModel)) return false;
  } else {
    m_delModel.reset();
  }

  m_insRate[0] = m_insRate[1] = m_lambdaIns;
  m_totalRate = m_lambdaDel + m_lambdaIns;
  m_rateConst = m_delModel ? m_lambdaIns + m_lambdaDel * (m_delModel->MeanSize() - 1.0)
                           : m_lambdaIns;
  return true;
}

bool Tree::CheckTrees() const {
  if (!m_duplicate.empty())
    return PrintErr("Node \"%s\" is named more than once in tree %d.", m_duplicate.c_str(),
                    m_duplicateTree);
  const auto sections = static_cast<std::size_t>(m_sections);
  for (const auto& [name, node] : m_nodes) {
    if (name == kRootName) {
      if (!node.m_ancestors.empty())
        return PrintErr("The node name \"%s\" is reserved for the root of the trees.",
                        name.c_str());
      continue;
    }
    for (std::size_t i = 0; i < sections; ++i) {
      if (i >= node.m_ancestors.size() || node.m_ancestors[i] == nullptr)
        return PrintErr("Node \"%s\" is missing from tree %zu; every tree must name the same nodes.",
                        name.c_str(), i + 1);
    }
    for (const auto& [anc, length] : node.m_lengths) {
      (void)anc;
      if (!std::isfinite(length * m_treeScale))
        return PrintErr("The branch length of node \"%s\" is not a finite number.", name.c_str());
    }
  }

  // The ancestors, over all trees together, must not loop back to a node:
  // a node is evolved only after every one of its ancestors.
  enum : char { kNew, kOpen, kDone };
  std::map<const Node*, char> state;
  for (const auto& [name, start] : m_nodes) {
    (void)name;
    if (state[&start] != kNew) continue;
    std::vector<std::pair<const Node*, std::size_t>> stack{{&start, 0}};
    state[&start] = kOpen;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == node->m_ancestors.size()) {
        state[node] = kDone;
        stack.pop_back();
        continue;
      }
      const Node* anc = node->m_ancestors[next++];
      char& st = state[anc];
      if (st == kOpen)
        return PrintErr("Node \"%s\" descends from itself through the trees.",
                        anc->m_label.c_str());
      if (st == kNew) {
        st = kOpen;
        stack.emplace_back(anc, 0);
      }
    }
  }
  return true;
}

bool Tree::SetupRoot(const std::vector<std::string>& seqs,
                     const std::vector<std::uint64_t>& lengths,
                     const std::vector<std::vector<double>>& rates) {
  if (!CheckTrees()) return false;
  const std::size_t given = seqs.empty() ? lengths.size() : seqs.size();
  if (given < static_cast<std::size_t>(m_sections))
    return PrintErr("%zu root sequences are given for %d trees.", given, m_sections);

  m_rootSeqs.clear();
  if (seqs.empty()) {
    for (std::uint64_t n : lengths) {
      // Beyond this the section could not be held in memory at all.
      if (n > std::numeric_limits<std::size_t>::max() / sizeof(Nucleotide) / m_width)
        return PrintErr("Root length %llu is too large.", static_cast<unsigned long long>(n));
      m_rootSeqs.emplace_back(n * m_width);
    }
  } else {
    for (const std::string& s : seqs) {
      const std::size_t k = s.size() - s.size() % m_width;
      Sequence sec;
      sec.m_sites.resize(k);
      for (std::size_t j = 0; j < k; ++j)
        if (!sec.m_sites[j].FromChar(s[j]))
          return PrintErr("Unknown character, \"%c\", in Sequence", s[j]);
      sec.m_length = k;
      m_rootSeqs.push_back(std::move(sec));
    }
  }

  if (rates.empty()) return true;
  for (std::size_t i = 0; i < m_rootSeqs.size(); ++i) {
    Sequence& sec = m_rootSeqs[i];
    if (i >= rates.size())
      return PrintErr("Rates are missing for root sequence %zu.", i + 1);
    const std::vector<double>& row = rates[i];
    if (row.size() < sec.m_sites.size())
      return PrintErr("Rates for root sequence %zu hold %zu values for its %zu sites.", i + 1,
                      row.size(), sec.m_sites.size());
    if (sec.m_sites.empty()) continue;
    double sum = 0.0;
    for (std::size_t j = 0; j < sec.m_sites.size(); ++j) {
      if (!std::isfinite(row[j]))
        return PrintErr("Rates for root sequence %zu must be numbers.", i + 1);
      sum += row[j];
    }
    if (sum == 0.0 || !std::isfinite(sum))
      return PrintErr("Rates for root sequence %zu must have a finite sum other than zero.", i + 1);
    for (std::size_t j = 0; j < sec.m_sites.size(); ++j) sec.m_sites[j].m_rate = row[j] / sum;
  }
  return true;
}

// ------------------------------------------------------------ Random sites

double Tree::RandomGamma(double s) const {
  if (s < 1.0) {  // Ahrens and Dieter, GS
    const double b = 1.0 + s * 0.36787944117144233;
    for (;;) {
      const double p = b * mt_uniform();
      double x, w;
      if (p <= 1.0) {
        x = std::exp(std::log(p) / s);
        w = -x;
      } else {
        x = -std::log((b - p) / s);
        w = (s - 1.0) * std::log(x);
      }
      if (std::log(mt_uniform()) <= w) return x;
    }
  }
  if (s == 1.0) return -std::log(mt_uniform());
  // Cheng, GB
  const double lambda = std::sqrt(2.0 * s - 1.0);
  const double bb = s - 1.3862943611198906;
  const double c = s + lambda;
  for (;;) {
    double u1;
    do {
      u1 = mt_uniform();
    } while (u1 == 1.0);
    const double u2 = mt_uniform();
    const double v = std::log(u1 / (1.0 - u1)) / lambda;
    const double x = s * std::exp(v);
    const double z = u1 * u1 * u2;
    const double r = bb + c * v - x;
    if (4.5 * z <= r + 2.504077396776274) return x;
    if (std::log(z) <= r) return x;
  }
}

double Tree::RandomRate(std::uint64_t index) const {
  const std::size_t k = static_cast<std::size_t>(index % m_width);
  if (m_iota[k] > kEps && mt_uniform() <= m_iota[k]) return 0.0;
  const double g = m_gamma[k];
  if (g <= kEps) return 1.0;
  return RandomGamma(1.0 / g) * g;
}

unsigned Tree::RandomBase() const {
  const double u = mt_uniform();
  if (u <= m_cumFreqs[0]) return 0;
  if (u <= m_cumFreqs[1]) return 1;
  if (u <= m_cumFreqs[2]) return 2;
  return 3;
}

// ------------------------------------------------------------------ Evolve

// Section storage is handed back to a pool and reused, so that a data set
// does not allocate (and fault in) fresh memory for every node copy.
void Tree::Recycle(std::vector<Sequence>& seqs) {
  for (Sequence& s : seqs) {
    if (s.m_sites.capacity() == 0) continue;
    s.m_sites.clear();
    m_spare.push_back(std::move(s.m_sites));
  }
  seqs.clear();
}

void Tree::CopySections(std::vector<Sequence>& dst, const std::vector<Sequence>& src) {
  while (dst.size() > src.size()) {
    std::vector<Sequence> tail(std::make_move_iterator(dst.begin() + static_cast<std::ptrdiff_t>(src.size())),
                               std::make_move_iterator(dst.end()));
    dst.resize(src.size());
    Recycle(tail);
  }
  while (dst.size() < src.size()) {
    dst.emplace_back();
    if (!m_spare.empty()) {
      dst.back().m_sites = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  for (std::size_t i = 0; i < src.size(); ++i) {
    const std::size_t n = src[i].m_sites.size();
    Sites& sites = dst[i].m_sites;
    if (sites.capacity() < n) {
      // Room for the insertions of a branch, so they seldom reallocate.
      sites.clear();
      sites.reserve(n + n / 8 + 64);
    }
    sites.assign(src[i].m_sites.begin(), src[i].m_sites.end());
    dst[i].m_length = src[i].m_length;
    dst[i].m_lengthExact = src[i].m_lengthExact;
  }
}

bool Tree::Evolve(constraints& c) {
  for (auto& kv : m_nodes) {
    Recycle(kv.second.m_seqs);
    kv.second.m_evolved = false;
  }
  Node& root = m_nodes[kRootName];
  root.m_label = kRootName;
  root.m_evolved = true;
  CopySections(root.m_seqs, m_rootSeqs);
  for (Sequence& sec : root.m_seqs) {
    std::uint64_t j = 0;
    for (Nucleotide& n : sec.m_sites) {
      if (n.m_rate < 0) n.m_rate = RandomRate(j);
      if (n.m_flags > 3) n.m_flags = static_cast<std::uint8_t>(RandomBase());
      ++j;
    }
    // Every entry is present now.
    sec.m_lengthExact = sec.m_length == sec.m_sites.size();
  }
  for (const std::string& name : m_leaves)
    if (!Evolve(m_nodes[name], c)) return false;
  return true;
}

bool Tree::Evolve(Node& start, constraints& c) {
  if (start.m_evolved) return true;

  // Ancestors are evolved first, depth first, on an explicit stack rather than
  // by recursion, so a tree of any depth fits in the call stack. A frame holds
  // the next section of its node and one work copy per distinct ancestor
  // (only the sequences are copied).
  struct Frame {
    Node* node;
    std::size_t i;
    std::map<const Node*, Node> work;
  };
  std::vector<Frame> stack;
  auto enter = [&stack](Node& node) {
    node.m_evolved = true;
    node.m_seqs.reserve(node.m_ancestors.size());
    stack.push_back(Frame{&node, 0, {}});
  };
  enter(start);
  while (!stack.empty()) {
    Frame& f = stack.back();
    Node& node = *f.node;
    const std::size_t i = f.i;
    if (i == node.m_ancestors.size()) {
      for (auto& kv : f.work) Recycle(kv.second.m_seqs);
      stack.pop_back();
      continue;
    }
    Node* anc = node.m_ancestors[i];
    if (anc == nullptr)
      return PrintErr("Node \"%s\" has no ancestor in tree %zu.", node.m_label.c_str(), i + 1);
    auto it = f.work.find(anc);
    if (it == f.work.end() && !anc->m_evolved) {
      enter(*anc);  // f is no longer valid; this section resumes afterwards
      continue;
    }
    if (anc->m_seqs.size() <= i)
      return PrintErr("Node \"%s\" has no sequence for tree %zu.", anc->m_label.c_str(), i + 1);
    if (it == f.work.end()) {
      const double t = m_treeScale * node.m_lengths[anc];
      it = f.work.emplace(anc, Node()).first;
      if (!EvolveBranch(it->second, *anc, t, i, node, c)) return false;
    }
    Sequence& sec = it->second.m_seqs[i];
    const bool usedLater =
        std::find(node.m_ancestors.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  node.m_ancestors.end(), anc) != node.m_ancestors.end();
    if (usedLater)
      node.m_seqs.push_back(sec);
    else
      node.m_seqs.push_back(std::move(sec));
    ++f.i;
  }
  return true;
}

bool Tree::EvolveBranch(Node& work, const Node& anc, double t, std::size_t section,
                        const Node& node, constraints& c) {
  // Every section that node takes from this copy must keep the rules: the
  // first, `section`, and each later one with the same ancestor.
  std::string dna;
  std::size_t refused = section;  // the section refused last
  auto accepted = [&](const Node& copy) {
    if (c.accepts_all()) return true;  // nothing to check: the text is not made
    for (std::size_t j = section; j < node.m_ancestors.size() && j < copy.m_seqs.size(); ++j) {
      if (node.m_ancestors[j] != &anc) continue;
      copy.m_seqs[j].toDNA(dna);
      if (!c.check_ok(dna)) {
        refused = j;
        return false;
      }
    }
    return true;
  };
  // step: the number (from 1) of the refused step of a stepwise branch, else 0.
  auto giveUp = [&](std::uint64_t step) {
    const auto draws = static_cast<unsigned long long>(m_maxDraws);
    if (step == 0)
      return PrintErr(
          "The constraints rejected %llu draws of the branch to \"%s\" in tree %zu; giving up.",
          draws, node.m_label.c_str(), refused + 1);
    return PrintErr(
        "The constraints rejected %llu draws of step %llu of the branch to \"%s\" in tree %zu; "
        "giving up.",
        draws, static_cast<unsigned long long>(step), node.m_label.c_str(), refused + 1);
  };
  if (c.step_enabled && t > c.step_time) {
    CopySections(work.m_seqs, anc.m_seqs);
    Node trial;
    double elapsed = 0.0;
    double step = c.step_time;
    std::uint64_t steps = 0;
    do {
      ++steps;
      elapsed += c.step_time;
      if (elapsed > t) step = c.step_time - (elapsed - t);
      for (std::uint64_t draws = 1;; ++draws) {
        CopySections(trial.m_seqs, work.m_seqs);
        Evolve(trial, step);
        if (accepted(trial)) break;
        if (draws >= m_maxDraws) return giveUp(steps);
      }
      std::swap(work.m_seqs, trial.m_seqs);
    } while (t > elapsed);
    Recycle(trial.m_seqs);
    return true;
  }
  for (std::uint64_t draws = 1;; ++draws) {
    CopySections(work.m_seqs, anc.m_seqs);
    if (t < kEps) return true;  // no evolution and no check
    Evolve(work, t);
    if (accepted(work)) return true;
    if (draws >= m_maxDraws) return giveUp(0);
  }
}

void Tree::BuildRow(unsigned base, double amount) {
  m_lastAmount = amount;
  m_rowAmount[base] = amount;
  // Row `base` of U diag(exp(amount * lambda)) Uinv, with the very products and
  // sums of the whole matrix product. Equal eigenvalues give equal
  // exponentials, and a zero eigenvalue gives exp(0) = 1.
  double e[4];
  for (int i = 0; i < 4; ++i) {
    const int k = m_expFrom[i];
    if (k >= 0)
      e[i] = e[k];
    else if (k == kExpOne && std::isfinite(amount))
      e[i] = 1.0;
    else
      e[i] = std::exp(amount * m_eigenValues[i]);
  }
  const double* u = m_U[static_cast<int>(base)];
  double* row = m_P[static_cast<int>(base)];
  for (int j = 0; j < 4; ++j) {
    // The cells of diag(e) Uinv in column j, each rounded as stored.
    const double s0 = e[0] * m_Uinv[0][j];
    const double s1 = e[1] * m_Uinv[1][j];
    const double s2 = e[2] * m_Uinv[2][j];
    const double s3 = e[3] * m_Uinv[3][j];
    row[j] = ((u[0] * s0 + u[1] * s1) + u[2] * s2) + u[3] * s3;
  }
  row[1] += row[0];
  row[2] += row[1];
  m_drawLimitStale[base] = true;
}

void Tree::InsertPatterns(Node& node, std::uint64_t pos, std::uint64_t count) {
  const std::uint64_t sites = count * m_width;
  m_insBuf.clear();
  m_insBuf.reserve(static_cast<std::size_t>(sites));
  for (std::uint64_t i = 0; i < sites; ++i) {
    const double rate = RandomRate(i);
    const auto base = static_cast<std::uint8_t>(RandomBase());
    m_insBuf.emplace_back(static_cast<std::uint8_t>(Nucleotide::kInserted | base), rate);
  }
  if (node.m_seqs.empty()) return;
  const Node::Pos p = node.SeqPos(pos * m_width);
  const Nucleotide* first = m_insBuf.data();
  const Nucleotide* last = first + m_insBuf.size();
  if (p.section < node.m_seqs.size()) {
    node.m_seqs[p.section].Insertion(p.index, first, last);
  } else {
    Sequence& end = node.m_seqs.back();
    end.Insertion(end.m_sites.size(), first, last);
  }
}

void Tree::DeletePatterns(Node& node, std::uint64_t start, std::uint64_t count) {
  const std::size_t total = static_cast<std::size_t>(count * m_width);
  const Node::Pos p = node.SeqPos(start * m_width);
  std::size_t marked = 0;
  for (std::size_t sec = p.section; sec < node.m_seqs.size() && marked < total; ++sec)
    marked += node.m_seqs[sec].Deletion(sec == p.section ? p.index : 0, total - marked);
}

void Tree::Evolve(Node& node, double t) {
  t = std::fabs(t);
  if (!(t >= kEps)) return;

  // Substitutions: deleted sites have no pattern position.
  {
    std::size_t k = 0;
    GlibcLocalStream stream;
    for (Sequence& sec : node.m_seqs) {
      for (Nucleotide& n : sec.m_sites) {
        if (n.IsDeleted()) continue;
        const double a = t * n.m_rate * m_scale[k];
        if (++k == m_width) k = 0;
        if (a < kEps) continue;
        const unsigned base = n.Base();
        const double* row = m_P[static_cast<int>(base)];
        const std::int32_t* limit = m_drawLimit[base];
        unsigned b;
        if (a != m_rowAmount[base]) {
          // A new row (with rate variation, one for nearly every site): the
          // uniform value against it.
          BuildRow(base, a);
          const double u = glibc_uniform_of(stream.Rand());
          b = u <= row[0] ? 0 : u <= row[1] ? 1 : u <= row[2] ? 2 : 3;
        } else {
          // A row used again: the draw against its limits, as integers.
          if (m_drawLimitStale[base]) {
            for (int i = 0; i < 3; ++i) m_drawLimit[base][i] = DrawLimit(row[i]);
            m_drawLimitStale[base] = false;
          }
          const std::int32_t r = stream.Rand();
          b = r <= limit[0] ? 0 : r <= limit[1] ? 1 : r <= limit[2] ? 2 : 3;
        }
        n.m_flags = static_cast<std::uint8_t>((n.m_flags & 0x0C) | b);
      }
    }
  }

  // Insertions and deletions: a continuous-time process over whole patterns.
  if (m_lambdaIns + m_lambdaDel < kEps) return;
  std::uint64_t len = node.SeqLength() / m_width;
  auto totalRate = [this](std::uint64_t l) {
    return static_cast<double>(l) * m_totalRate + m_rateConst;
  };
  double rate = totalRate(len);
  double rho = 1.0 / rate;
  double f = -std::log(mt_uniform()) * rho;
  if (f > t || !(rate > 0)) return;
  // Both rates below epsilon but not their sum: neither process has a model.
  if (!m_insModel && !m_delModel) return;
  for (;;) {
    const double p = (m_insRate[0] * static_cast<double>(len) + m_insRate[1]) * rho;
    bool insertion = mt_uniform() <= p;
    if (!m_insModel) insertion = false;
    if (!m_delModel) insertion = true;
    if (insertion) {
      const std::uint64_t o = m_insModel->RandSize();
      const std::uint64_t pos = RandIndex(len);
      InsertPatterns(node, pos, o);
      len += o;
    } else {
      const std::uint64_t o = m_delModel->RandSize();
      const std::uint64_t v = RandIndex(len + o - 1) + 1;
      const std::uint64_t start = v > o ? v - o : 0;
      const std::uint64_t end = std::min(len, v);
      if (end > start) {
        DeletePatterns(node, start, end - start);
        len -= end - start;
      }
    }
    rate = totalRate(len);
    rho = 1.0 / rate;
    f -= std::log(mt_uniform()) * rho;
    if (f > t || !(rate > 0)) return;
  }
}

// ------------------------------------------------------------------- Align

// Every row consumes its entries in order. A column is an insertion column
// when some row's next entry is inserted; there those rows take a column each
// and every other row shows a gap, otherwise all rows that have entries left
// take one. So between insertion columns the rows move in step, and a row only
// needs attention when it reaches an inserted entry or its end: rows waiting
// for that are kept in a queue by the step at which it happens, and the
// columns are worked out without visiting every row in every column.
void Tree::Align(std::map<std::string, std::string>& aln) const {
  // Entries [first, first + count) of a row lie in the columns `at` onwards:
  // consecutive columns when `inserted`, else the columns of the steps at,
  // at + 1, ... (stepColumn).
  struct Span {
    std::size_t first, count, at;
    bool inserted;
  };
  struct Row {
    const Node* node;
    const Nucleotide* sites;
    std::size_t size;
    Sites flat;  // the sections joined, for a node with several
    bool shown;
    std::size_t cur = 0;      // entries taken
    std::size_t since = 0;    // step at which the row began waiting at entry cur
    std::size_t end = 0;      // columns up to and including its last entry
    std::vector<Span> spans;  // kept for shown rows only
  };

  std::vector<Row> rows;
  rows.reserve(m_nodes.size());
  for (const auto& kv : m_nodes) {
    const Node& node = kv.second;
    const std::string& label = node.m_label;
    Row r{};
    r.node = &node;
    r.shown = label.empty() || (label[0] != '(' && label[0] != '_');
    if (node.m_seqs.size() == 1) {
      r.sites = node.m_seqs[0].m_sites.data();
      r.size = node.m_seqs[0].m_sites.size();
    } else {
      Sequence joined;
      node.Flatten(joined);
      r.flat = std::move(joined.m_sites);
      r.sites = r.flat.data();
      r.size = r.flat.size();
    }
    rows.push_back(std::move(r));
  }

  auto isInserted = [](const Nucleotide& n) { return (n.m_flags & Nucleotide::kInserted) != 0; };
  using Event = std::pair<std::size_t, std::size_t>;  // step, row
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> waiting;
  std::vector<std::size_t> active, next;
  std::vector<std::size_t> stepColumn;  // column of each step taken in step
  std::size_t col = 0;
  std::size_t step = 0;
  std::size_t lastInsertion = 0;  // one past the last insertion column

  // Row i continues at its entry cur: taken at once when inserted, else it
  // waits (in step) for its next inserted entry or its end.
  auto place = [&](std::size_t i, std::vector<std::size_t>& into) {
    Row& r = rows[i];
    if (r.cur == r.size) {
      r.end = col;
      return;
    }
    if (isInserted(r.sites[r.cur])) {
      into.push_back(i);
      return;
    }
    std::size_t k = r.cur + 1;
    while (k < r.size && !isInserted(r.sites[k])) ++k;
    r.since = step;
    waiting.emplace(step + (k - r.cur), i);
  };
  for (std::size_t i = 0; i < rows.size(); ++i) place(i, active);

  for (;;) {
    if (!active.empty()) {
      next.clear();
      for (std::size_t i : active) {
        Row& r = rows[i];
        if (r.shown) {
          if (!r.spans.empty() && r.spans.back().inserted &&
              r.spans.back().at + r.spans.back().count == col)
            ++r.spans.back().count;
          else
            r.spans.push_back(Span{r.cur, 1, col, true});
        }
        ++r.cur;
      }
      ++col;
      lastInsertion = col;
      for (std::size_t i : active) place(i, next);
      std::swap(active, next);
      continue;
    }
    if (waiting.empty()) break;
    const std::size_t until = waiting.top().first;
    for (; step < until; ++step) stepColumn.push_back(col++);
    while (!waiting.empty() && waiting.top().first == step) {
      const std::size_t i = waiting.top().second;
      waiting.pop();
      Row& r = rows[i];
      const std::size_t taken = step - r.since;
      if (r.shown) r.spans.push_back(Span{r.cur, taken, r.since, false});
      r.cur += taken;
      place(i, active);
    }
  }

  for (Row& r : rows) {
    if (!r.shown) continue;
    std::string text(std::max(r.end, lastInsertion), '+');
    for (const Span& sp : r.spans) {
      const Nucleotide* n = r.sites + sp.first;
      if (sp.inserted) {
        for (std::size_t k = 0; k < sp.count; ++k)
          text[sp.at + k] = n[k].Type() == 3 ? '=' : "ACGT"[n[k].Base()];
      } else {
        const std::size_t* c = stepColumn.data() + sp.at;
        for (std::size_t k = 0; k < sp.count; ++k)
          text[c[k]] = n[k].IsDeleted() ? '-' : "ACGT"[n[k].Base()];
      }
    }
    aln[r.node->m_label] = std::move(text);
  }
}
