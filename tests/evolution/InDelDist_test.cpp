/*
 * Tests the three indel length models held through IndelModel: negative binomial, power law
 * truncated at Max, and a user table of probabilities. Bad parameters must print one "Error: "
 * line to standard error and throw false. Exact cases seed the shared twister with mt_srand and
 * replay its outputs, either to work out a draw by hand or to count how many outputs a draw uses.
 * Where the power law keeps Devroye's rejection loop it must match the loop output for output;
 * otherwise it samples by density. Sample means and length frequencies are checked against
 * MeanSize and k^-a / H(Max).
 */
#include "evolution/InDelDist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "evolution/RndGenerator.h"

namespace {

using Factory = std::function<std::unique_ptr<IndelModel>(const std::vector<double>&)>;

// Factories let one case table build any model from a parameter vector and hold it through the
// base.
const Factory kNB = [](const std::vector<double>& p) { return std::make_unique<NegBnModel>(p); };
const Factory kPL = [](const std::vector<double>& p) { return std::make_unique<PowerModel>(p); };
const Factory kUS = [](const std::vector<double>& p) { return std::make_unique<UserModel>(p); };

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Number of twister outputs that f consumes.
int OutputsUsed(const std::function<void()>& f, std::uint32_t seed = 4242u) {
  // Records the output that follows f, then reseeds and counts outputs until that value comes up
  // again. If f takes two outputs, the third output is next and is found at used = 2; -1 means it
  // was not found within 100000.
  mt_srand(seed);
  f();
  const std::uint32_t next = mt_rand();
  mt_srand(seed);
  for (int used = 0; used < 100000; ++used)
    if (mt_rand() == next) return used;
  return -1;
}

double SampleMean(const IndelModel& model, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(model.RandSize());
  return sum / n;
}

TEST(InDelDist, RejectedParameters) {
  struct Case {
    const char* name;
    const Factory* make;
    std::vector<double> params;
    const char* message;
  };
  const char* const nbTwo = "Negative Binomial Model requires two parameters.";
  const char* const nbR = "Negative Binomial Model requires R > 0.";
  const char* const nbQ = "Negative Binomial Model requires that Q be a a probability.";
  const char* const plTwo = "Power Law Model requires two parameters.";
  const char* const plA = "Power Law Model requires a >= 1.0.";
  const char* const plMax = "Power Law Model requires Max >= 1.";
  const char* const us = "User Model parameters must be positive and sum to one.";
  // The cases also fix the order of checks: with R = 0 and Q = 1.5 the R message is printed, and
  // for the power law a is checked before Max. 4294967295 is the largest 32-bit unsigned value,
  // and both 2^32 and infinity are above it.
  const Case cases[] = {
      {"NB none", &kNB, {}, nbTwo},
      {"NB one", &kNB, {1}, nbTwo},
      {"NB R 0.5", &kNB, {0.5, 0.5}, nbR},
      {"NB R 0", &kNB, {0, 0.5}, nbR},
      {"NB R -3", &kNB, {-3, 0.5}, nbR},
      {"NB R NaN", &kNB, {kNaN, 0.5}, nbR},
      {"NB R before Q", &kNB, {0, 1.5}, nbR},
      {"NB R 2^32", &kNB, {4294967296.0, 0.5}, "Negative Binomial Model requires R <= 4294967295."},
      {"NB R inf", &kNB, {HUGE_VAL, 0.5}, "Negative Binomial Model requires R <= 4294967295."},
      {"NB Q 1.5", &kNB, {2, 1.5}, nbQ},
      {"NB Q -0.1", &kNB, {2, -0.1}, nbQ},
      {"NB Q NaN", &kNB, {2, kNaN}, nbQ},
      {"NB Q 1", &kNB, {2, 1}, "Negative Binomial Model requires Q < 1."},
      {"PL one", &kPL, {2}, plTwo},
      {"PL a 0.5", &kPL, {0.5, 10}, plA},
      {"PL a NaN", &kPL, {kNaN, 10}, plA},
      {"PL a before Max", &kPL, {0.5, 0.5}, plA},
      {"PL Max 0.5", &kPL, {2, 0.5}, plMax},
      {"PL Max NaN", &kPL, {2, kNaN}, plMax},
      {"PL Max 2^32", &kPL, {2, 4294967296.0}, "Power Law Model requires Max <= 4294967295."},
      {"US 1.2", &kUS, {1.2}, us},
      {"US -0.1", &kUS, {0.5, -0.1}, us},
      {"US NaN", &kUS, {kNaN}, us},
      {"US total above 1 before a value", &kUS, {0.7, 0.6, 0}, us},
      {"US total above 1 at the end", &kUS, {0.5, 0.9}, us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
      (void)(*c.make)(c.params);
    } catch (bool value) {
      thrown = true;
      EXPECT_FALSE(value);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error: ") + c.message + "\n");
  }
}

TEST(InDelDist, AcceptedParametersAreSilent) {
  // Valid parameters must write nothing, including an empty table, the largest R with an extra
  // third value, and a = 1 with Max = 1.
  const std::vector<std::vector<double>> us = {{}, {1.0}, {0.1, 0.2, 0.7}, {0.1, 0.1, 0.1, 0.1, 0.1,
                                                                           0.1, 0.1, 0.1, 0.1, 0.1}};
  testing::internal::CaptureStderr();
  for (const auto& p : us) EXPECT_NO_THROW((void)UserModel(p));
  EXPECT_NO_THROW((void)NegBnModel({4294967295.0, 0.5, 99}));
  EXPECT_NO_THROW((void)PowerModel({1, 1}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(InDelDist, NegativeBinomialExactCases) {
  // Q = 0 makes every term zero, so each draw is 1.
  const NegBnModel always1({1, 0});
  EXPECT_EQ(always1.MeanSize(), 1.0);
  mt_srand(1u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(always1.RandSize(), 1u);

  // R = 2.9 is stored as 2, and the mean is 1 + r q / (1 - q) = 1 + 2 × 0.5 / 0.5 = 3. A draw
  // takes one output per term, so two here.
  const NegBnModel nb({2.9, 0.5, 7});
  EXPECT_EQ(nb.m_r, 2u);
  EXPECT_EQ(nb.m_q, 0.5);
  EXPECT_EQ(nb.MeanSize(), 3.0);
  EXPECT_EQ(OutputsUsed([&] { (void)nb.RandSize(); }), 2);
  EXPECT_EQ(OutputsUsed([&] { (void)always1.RandSize(); }), 1);

  // Each term is floor(ln U / ln Q) of its own uniform value.
  mt_srand(99u);
  const double u1 = mt_uniform(), u2 = mt_uniform();
  mt_srand(99u);
  EXPECT_EQ(nb.RandSize(),
            1 + static_cast<std::size_t>(std::floor(std::log(u1) / std::log(0.5))) +
                static_cast<std::size_t>(std::floor(std::log(u2) / std::log(0.5))));
}

TEST(InDelDist, PowerLawExactCases) {
  const PowerModel one({1.5, 1});
  EXPECT_EQ(one.MeanSize(), 1.0);
  mt_srand(3u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(one.RandSize(), 1u);

  // Max = 3.7 is stored as 3, and the mean is (1 + 1/2 + 1/3) / (1 + 1/4 + 1/9) = (11/6) / (49/36)
  // = 66/49.
  const PowerModel pl({2, 3.7});
  EXPECT_EQ(pl.m_max, 3u);
  EXPECT_NEAR(pl.MeanSize(), 66.0 / 49.0, 1e-15);
  for (int i = 0; i < 10000; ++i) {
    const std::size_t x = pl.RandSize();
    ASSERT_GE(x, 1u);
    ASSERT_LE(x, 3u);
  }
  // Two uniform values per attempt.
  for (std::uint32_t seed = 0; seed < 50; ++seed)
    EXPECT_EQ(OutputsUsed([&] { (void)pl.RandSize(); }, seed) % 2, 0);

  // a = 1: P(k) proportional to 1/k; the mean is Max / H(Max).
  const PowerModel harmonic({1, 4});
  // H(4) = 25/12, so the expected mean is 48/25 = 1.92.
  EXPECT_NEAR(harmonic.MeanSize(), 4.0 / (1 + 0.5 + 1.0 / 3 + 0.25), 1e-15);
  for (std::uint32_t seed = 0; seed < 50; ++seed)
    EXPECT_EQ(OutputsUsed([&] { (void)harmonic.RandSize(); }, seed) % 2, 0);
}

// Devroye's rejection loop for the Zipf law truncated at max, written out from
// its rule.
std::size_t DevroyeDraw(double a, double max) {
  // b = 2^(a-1), x = floor(U^(-1/(a-1))) and t = (1 + 1/x)^(a-1). x is accepted when V x (t - 1) b
  // <= t (b - 1), and drawn again if it is above max. Each attempt takes exactly two outputs, U
  // then V.
  const double b = std::pow(2.0, a - 1.0);
  for (;;) {
    const double x = std::floor(std::pow(mt_uniform(), -1.0 / (a - 1.0)));
    const double t = std::pow(1.0 + 1.0 / x, a - 1.0);
    const double v = mt_uniform();
    if (v * x * (t - 1.0) * b > t * (b - 1.0)) continue;
    if (x <= max) return static_cast<std::size_t>(x);
  }
}

// Devroye's loop accepts an attempt with probability (1 - 2^-(a-1)) H(Max),
// H(Max) the sum of k^-a: the draws keep to it down to 1/1024; below, and for
// a = 1, the model draws from the density instead.
TEST(InDelDist, PowerLawRejectionKeptWhereItIsEfficient) {
  // a = 1.0002 with Max = 50 gives about 0.000139 × 4.5 = 0.00062, below 1/1024, so density. a =
  // 1.0005 with Max = 10 gives about 0.000347 × 2.93 = 0.00101, above it, so rejection.
  const struct {
    double a, max;
    bool byDensity;
  } kCases[] = {
      {1, 4, true},      {1.000000001, 10, true}, {1.0002, 50, true}, {1.0005, 10, false},
      {1.01, 10, false}, {1.8, 4, false},          {2, 3, false},      {1.5, 1, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "a " << k.a << ", Max " << k.max);
    const PowerModel pl({k.a, k.max});
    EXPECT_EQ(pl.m_byDensity, k.byDensity);
    if (k.byDensity) continue;
    // Both runs use the same seed, so equal sequences show the model uses outputs exactly as the
    // rule does.
    mt_srand(77u);
    std::vector<std::size_t> model, rule;
    for (int i = 0; i < 1000; ++i) model.push_back(pl.RandSize());
    mt_srand(77u);
    for (int i = 0; i < 1000; ++i) rule.push_back(DevroyeDraw(k.a, k.max));
    EXPECT_EQ(model, rule);
  }
}

// Frequencies of the lengths against k^-a / H(Max), by both methods. a barely
// above 1 is the case whose rejection loop needs some 10^9 attempts a length.
TEST(InDelDist, PowerLawFrequencies) {
  const struct {
    double a;
    std::size_t max;
    std::uint32_t seed;
  } kCases[] = {{1, 4, 11}, {1.000000001, 10, 12}, {1.0002, 50, 13}, {2, 6, 14}};
  const int n = 100000;
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "a " << k.a << ", Max " << k.max);
    const PowerModel pl({k.a, static_cast<double>(k.max)});
    mt_srand(k.seed);
    std::vector<int> counts(k.max + 1, 0);
    for (int i = 0; i < n; ++i) {
      const std::size_t x = pl.RandSize();
      ASSERT_GE(x, 1u);
      ASSERT_LE(x, k.max);
      ++counts[x];
    }
    double sum = 0;
    for (std::size_t j = 1; j <= k.max; ++j) sum += std::pow(static_cast<double>(j), -k.a);
    for (std::size_t j = 1; j <= k.max; ++j) {
      SCOPED_TRACE(j);
      // For a = 2 and Max = 6, H = 1.491 and P(1) = 0.6705, so the allowance is 5 × sqrt(0.6705 ×
      // 0.3295 / 100000), about 0.0074.
      const double want = std::pow(static_cast<double>(j), -k.a) / sum;
      // Five standard deviations of a binomial proportion.
      EXPECT_NEAR(counts[j] / double(n), want, 5 * std::sqrt(want * (1 - want) / n));
    }
  }
}

TEST(InDelDist, UserTableExactCases) {
  // The cumulative sums are 0.2, 0.5 and 1.0, and the mean is 1 × 0.2 + 2 × 0.3 + 3 × 0.5 = 2.3.
  const UserModel us({0.2, 0.3, 0.5});
  ASSERT_EQ(us.m_cumulative.size(), 3u);
  EXPECT_EQ(us.m_cumulative[0], 0.2);
  EXPECT_EQ(us.m_cumulative[1], 0.5);
  EXPECT_EQ(us.m_cumulative[2], 1.0);
  EXPECT_NEAR(us.MeanSize(), 2.3, 1e-15);
  EXPECT_EQ(OutputsUsed([&] { (void)us.RandSize(); }), 1);

  // A uniform value equal to an entry picks that length.
  mt_srand(5u);
  const double u = mt_uniform();
  UserModel edge({0.2, 0.3, 0.5});
  // The length is the first entry not below u, counted from 1. u equal to the second entry gives
  // 2, and moving that entry one step below u passes on to 3.
  edge.m_cumulative = {u / 2, u, 1.0};
  mt_srand(5u);
  EXPECT_EQ(edge.RandSize(), 2u);
  edge.m_cumulative = {u / 2, std::nextafter(u, 0.0), 1.0};
  mt_srand(5u);
  EXPECT_EQ(edge.RandSize(), 3u);
  edge.m_cumulative = {u / 2, std::nextafter(u, 0.0)};
  mt_srand(5u);
  EXPECT_EQ(edge.RandSize(), 3u);  // beyond every entry: n + 1

  const UserModel two({0, 1});
  mt_srand(6u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(two.RandSize(), 2u);

  // A single entry 0.3 gives 1 below it and 2 beyond it, while MeanSize counts only the table, 1 ×
  // 0.3.
  const UserModel single({0.3});
  EXPECT_EQ(single.MeanSize(), 0.3);
  mt_srand(7u);
  bool seen[3] = {};
  for (int i = 0; i < 1000; ++i) {
    const std::size_t x = single.RandSize();
    ASSERT_TRUE(x == 1 || x == 2);
    seen[x] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2]);

  const UserModel certain({1.0});
  EXPECT_EQ(certain.MeanSize(), 1.0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(certain.RandSize(), 1u);

  // An empty table has mean 0, yet a draw still takes one output and returns n + 1 = 1.
  const UserModel empty({});
  EXPECT_EQ(empty.MeanSize(), 0.0);
  EXPECT_EQ(OutputsUsed([&] { EXPECT_EQ(empty.RandSize(), 1u); }), 1);
}

TEST(InDelDist, SampleMeansMatchModelMeans) {
  struct Case {
    const char* name;
    const Factory* make;
    std::vector<double> params;
    double tolerance;
  };
  // The widest tolerances go to the most spread-out cases, such as NB 1 0.8 with mean 1 + 0.8 /
  // 0.2 = 5.
  const Case cases[] = {
      {"NB 3 0.4", &kNB, {3, 0.4}, 0.05},
      {"NB 1 0.8", &kNB, {1, 0.8}, 0.15},
      {"PL 2 10", &kPL, {2, 10}, 0.04},
      {"PL 1.5 50", &kPL, {1.5, 50}, 0.2},
      {"PL 3 1000", &kPL, {3, 1000}, 0.03},
      {"PL 1 20", &kPL, {1, 20}, 0.15},
      {"US", &kUS, {0.2, 0.3, 0.5}, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = (*c.make)(c.params);
    mt_srand(20240601u);
    EXPECT_NEAR(SampleMean(*model, 20000), model->MeanSize(), c.tolerance);
  }
}

TEST(InDelDist, ModelsAreHeldThroughTheBase) {
  std::unique_ptr<IndelModel> model = std::make_unique<UserModel>(std::vector<double>{0.5, 0.5});
  // MeanSize is reached through the base pointer: 1 × 0.5 + 2 × 0.5 = 1.5, then 1 for the negative
  // binomial with Q = 0.
  EXPECT_EQ(model->MeanSize(), 1.5);
  model = std::make_unique<NegBnModel>(std::vector<double>{1, 0});
  EXPECT_EQ(model->MeanSize(), 1.0);
}

}  // namespace
