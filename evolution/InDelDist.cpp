#include "evolution/InDelDist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "evolution/RndGenerator.h"
#include "param/PrintErr.h"

namespace {

constexpr double kMaxCount = 4294967295.0;  // largest length or count a model gives
// Slack allowed above 1 for the total of the user probabilities, for decimal
// fractions that do not add up exactly in binary.
constexpr double kTotalSlack = 1e-9;
// Below this chance of accepting an attempt (some thousand uniform values per
// length), the power law is drawn from its density instead of by rejection.
constexpr double kMinAcceptance = 1.0 / 1024;

}  // namespace

IndelModel::~IndelModel() = default;

NegBnModel::NegBnModel(const std::vector<double>& params) {
  if (params.size() < 2) throw PrintErr("Negative Binomial Model requires two parameters.");
  const double r = params[0];
  // Written as negations so that a value that is not a number fails too.
  if (!(r >= 1.0)) throw PrintErr("Negative Binomial Model requires R > 0.");
  if (!(r < kMaxCount + 1.0)) throw PrintErr("Negative Binomial Model requires R <= 4294967295.");
  m_r = static_cast<unsigned>(r);
  m_q = params[1];
  if (!(m_q >= 0.0 && m_q <= 1.0))
    throw PrintErr("Negative Binomial Model requires that Q be a a probability.");
  // Q = 1 makes every geometric count infinite.
  if (m_q == 1.0) throw PrintErr("Negative Binomial Model requires Q < 1.");
}

std::size_t NegBnModel::RandSize() const {
  const double lnq = std::log(m_q);  // -inf for Q = 0: every term is then 0
  double n = 1.0;
  for (unsigned k = 0; k < m_r; ++k) {
    const double term = std::floor(std::log(mt_uniform()) / lnq);
    // Exact while below 2^53; the sum saturates at the largest length.
    n = std::min(kMaxCount, n + term);
  }
  return static_cast<std::size_t>(n);
}

double NegBnModel::MeanSize() const { return m_r * m_q / (1.0 - m_q) + 1.0; }

PowerModel::PowerModel(const std::vector<double>& params) {
  if (params.size() < 2) throw PrintErr("Power Law Model requires two parameters.");
  m_a = params[0];
  const double max = params[1];
  if (!(m_a >= 1.0)) throw PrintErr("Power Law Model requires a >= 1.0.");
  if (!(max >= 1.0)) throw PrintErr("Power Law Model requires Max >= 1.");
  if (!(max < kMaxCount + 1.0)) throw PrintErr("Power Law Model requires Max <= 4294967295.");
  m_max = static_cast<std::size_t>(max);
  double sum = 0.0, weighted = 0.0;
  // A 64-bit counter: Max may be the largest 32-bit size_t.
  for (std::uint64_t i = 1; i <= m_max; ++i) {
    const double w = std::pow(static_cast<double>(i), -m_a);
    weighted += static_cast<double>(i) * w;
    sum += w;
  }
  m_mean = weighted / sum;
  // An attempt of the rejection loop below gives k with probability
  // (1 - 2^-(a-1)) k^-a, so it returns with (1 - 2^-(a-1)) sum; for a near 1
  // almost never.
  m_byDensity = -std::expm1(-(m_a - 1.0) * std::log(2.0)) * sum < kMinAcceptance;
}

std::size_t PowerModel::RandSize() const {
  const double max = static_cast<double>(m_max);
  if (m_byDensity) {
    // Propose k = floor(X), X with density proportional to x^-a on
    // [1, Max + 1), so k comes with probability proportional to I(k), the
    // integral of x^-a over [k, k + 1); accept k with probability
    // I(1) / (k^a I(k)), at most 1 and 1 at k = 1. With e = a - 1 and
    // g(y) = 1 - exp(-e y): e k^e I(k) = g(ln(1 + 1/k)), and
    // ln X = g^-1(U g(ln(Max + 1))). For a = 1 the factor e cancels: g(y) = y.
    const double e = m_a - 1.0;
    auto g = [e](double y) { return e == 0.0 ? y : -std::expm1(-e * y); };
    auto gInverse = [e](double z) { return e == 0.0 ? z : -std::log1p(-z) / e; };
    const double span = g(std::log(max + 1.0));
    const double first = g(std::log1p(1.0));
    for (;;) {
      const double x = std::floor(std::exp(gInverse(mt_uniform() * span)));
      const double v = mt_uniform();
      if (x > max) continue;
      if (v * x * g(std::log1p(1.0 / x)) <= first) return static_cast<std::size_t>(x);
    }
  }
  // Devroye's rejection method for the Zipf law, truncated at Max by redrawing.
  // x stays a double until it is known to be at most Max (it may be infinite).
  const double b = std::pow(2.0, m_a - 1.0);
  for (;;) {
    double x, t, v;
    do {
      x = std::floor(std::pow(mt_uniform(), -1.0 / (m_a - 1.0)));
      t = std::pow(1.0 + 1.0 / x, m_a - 1.0);
      v = mt_uniform();
    } while (v * x * (t - 1.0) * b > t * (b - 1.0));
    if (x <= max) return static_cast<std::size_t>(x);
  }
}

double PowerModel::MeanSize() const { return m_mean; }

UserModel::UserModel(const std::vector<double>& params) {
  const char* const message = "User Model parameters must be positive and sum to one.";
  double total = 0.0;
  for (std::size_t k = 1; k <= params.size(); ++k) {
    const double p = params[k - 1];
    if (!(p >= 0.0 && p <= 1.0) || total > 1.0) throw PrintErr("%s", message);
    m_mean += static_cast<double>(k) * p;
    total += p;
    m_cumulative.push_back(total);
  }
  // The last value must not take the total above 1 either: the mean would
  // then not be that of the lengths drawn.
  if (total > 1.0 + kTotalSlack) throw PrintErr("%s", message);
}

std::size_t UserModel::RandSize() const {
  const double u = mt_uniform();
  const auto it = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), u);
  return static_cast<std::size_t>(it - m_cumulative.begin()) + 1;
}

double UserModel::MeanSize() const { return m_mean; }
