/*
 * Checks how a uniform u is turned into one of n equally likely indices, first on chosen values
 * and then against a plain scan. The usual rule takes the largest j with j / n <= u, the strict
 * one the largest with j / n < u, or 0 if there is none, so they part only on grid points.
 */
#include "numeric/draw_selection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace migrastat {
namespace {

struct Selection {
  double u;
  int n;
  int index;
  int strictIndex;
};

TEST(DrawSelection, GridPointsBelongAboveForTheUsualRuleAndBelowForTheStrictOne) {
  const double third = 1.0 / 3.0;
  // The neighbours from nextafter are one double away, so an error of a single rounding step at a
  // boundary shows.
  const Selection cases[] = {
      {0.0, 3, 0, 0},
      {third, 3, 1, 0},
      {std::nextafter(third, 0.0), 3, 0, 0},
      {std::nextafter(third, 1.0), 3, 1, 1},
      {2.0 / 3.0, 3, 2, 1},
      {0.5, 2, 1, 0},
      {std::nextafter(0.5, 1.0), 2, 1, 1},
      {std::nextafter(0.7, 0.0), 10, 6, 6},
      {0.7, 10, 7, 6},
      {0.999999, 5, 4, 4},
      {0.3, 1, 0, 0},
  };
  for (const Selection& c : cases) {
    EXPECT_EQ(selectIndex(c.u, c.n), c.index) << "u = " << c.u << ", n = " << c.n;
    EXPECT_EQ(selectIndexStrict(c.u, c.n), c.strictIndex) << "u = " << c.u << ", n = " << c.n;
  }
}

TEST(DrawSelection, AgreesWithTheDefiningScanForEveryGridNeighbour) {
  for (int n = 1; n <= 40; ++n)
    for (int k = 0; k <= n; ++k) {
      const double point = static_cast<double>(k) / n;
      for (double u : {std::nextafter(point, 0.0), point, std::nextafter(point, 1.0)}) {
        if (u < 0 || u > 1) continue;
        // Starting from 0 gives the strict rule an answer at u = 0, and stopping at n - 1 gives
        // both rules the last index at u = 1.
        int usual = 0, strict = 0;
        for (int j = 0; j < n; ++j) {
          if (static_cast<double>(j) / n <= u) usual = j;
          if (static_cast<double>(j) / n < u) strict = j;
        }
        EXPECT_EQ(selectIndex(u, n), usual) << u << " of " << n;
        EXPECT_EQ(selectIndexStrict(u, n), strict) << u << " of " << n;
      }
    }
}

}  // namespace
}  // namespace migrastat
