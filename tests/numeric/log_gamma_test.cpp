#include "numeric/log_gamma.h"

#include <gtest/gtest.h>

#include <cmath>

namespace migrastat {
namespace {

TEST(LogGamma, PublishedValues) {
  struct Case {
    float x;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {1.0f, 0.0, 1e-15},
      {2.0f, 0.0, 1e-15},
      {3.0f, std::log(2.0), 1e-12},
      {101.0f, 363.73937555556347, 1e-9},  // ln(100!)
  };
  for (const Case& c : cases) EXPECT_NEAR(logGamma(c.x), c.expected, c.tolerance) << "x = " << c.x;
}

TEST(LogGamma, LogFactorialsOfEveryCountTheTablesHold) {
  // Callers pass a count plus one; counts reach the number of individuals
  // times two alleles. The series is good to about 2e-10 relative to Gamma.
  double logFactorial = 0;  // ln((x - 1)!)
  for (int x = 1; x <= 12001; ++x) {
    if (x > 1) logFactorial += std::log(static_cast<double>(x - 1));
    ASSERT_NEAR(logGamma(static_cast<float>(x)), logFactorial, 1e-9 + 1e-12 * logFactorial) << "x = " << x;
  }
}

TEST(LogGamma, NonIntegralArguments) {
  EXPECT_NEAR(logGamma(0.5f), 0.5 * std::log(std::acos(-1.0)), 1e-9);
  EXPECT_NEAR(logGamma(2.5f), std::lgamma(2.5), 1e-9);
}

}  // namespace
}  // namespace migrastat
