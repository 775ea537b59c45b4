#ifndef KELDRA_EVOLUTION_INDELDIST_H
#define KELDRA_EVOLUTION_INDELDIST_H

#include <cstddef>
#include <string>
#include <vector>

// Length distributions of insertions and deletions, in units of the pattern
// width. Lengths are drawn with mt_uniform (the program's twister).
//
// Each model's constructor takes the parameter list of one process; values
// behind those it uses are ignored. On invalid parameters it writes one
// message with PrintErr and throws the bool false; no object survives.
class IndelModel {
 public:
  // One insertion or deletion process as the driver fills it.
  struct Params {
    std::string model;           // "NB", "PL" or "US" (exact, case-sensitive)
    double lambda = 0;           // rate of the process
    std::vector<double> params;  // the model's parameters
  };

  virtual ~IndelModel();
  // One random length (at least 1).
  [[nodiscard]] virtual std::size_t RandSize() const = 0;
  // The mean length.
  [[nodiscard]] virtual double MeanSize() const = 0;
};

// "NB": 1 + a negative binomial count: the sum of m_r geometric counts with
// P(k) = (1 - m_q) m_q^k. Parameters R (truncated, 1..4294967295) and Q in
// [0, 1). Each draw consumes exactly m_r uniform values; a length above
// 4294967295 (possible only for Q very close to 1) comes out as 4294967295.
class NegBnModel : public IndelModel {
 public:
  explicit NegBnModel(const std::vector<double>& params);
  std::size_t RandSize() const override;
  double MeanSize() const override;  // m_r m_q / (1 - m_q) + 1

  unsigned m_r = 0;
  double m_q = 0;
};

// "PL": P(k) proportional to k^-m_a for k = 1..m_max. Parameters a >= 1 and
// Max (truncated, 1..4294967295). Lengths are drawn by Devroye's rejection
// method for the Zipf law, two uniform values per attempt, unless an attempt
// would succeed with a chance below 1/1024 (a = 1, or a barely above 1); then
// they are drawn exactly from the density x^-a, also two uniform values per
// attempt, each accepted with a chance above 2/3.
class PowerModel : public IndelModel {
 public:
  explicit PowerModel(const std::vector<double>& params);
  std::size_t RandSize() const override;
  double MeanSize() const override;

  double m_a = 1;
  std::size_t m_max = 1;
  double m_mean = 1;
  bool m_byDensity = true;  // drawn from the density rather than by Devroye's method
};

// "US": the given probabilities p1..pn of the lengths 1..n, each in [0, 1],
// their total at most 1 (up to a rounding slack of 1e-9); a total below 1
// leaves the rest to the length n + 1. Each draw consumes one uniform value.
class UserModel : public IndelModel {
 public:
  explicit UserModel(const std::vector<double>& params);
  std::size_t RandSize() const override;
  double MeanSize() const override;  // sum of k pk over the given values

  std::vector<double> m_cumulative;  // running totals, one per value
  double m_mean = 0;
};

#endif
