/*
 * Checks an in-place ascending sort of doubles given by pointer and count, against hand-written
 * results, std::sort and inputs whose order is known beforehand. Most cases go through a helper
 * that sorts a copy and returns it; the prefix case calls the sort directly, since the helper
 * passes the full size.
 */
#include "numeric/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace migrastat {
namespace {

// By value, so the caller's vector keeps its order and can still serve as the expected result.
std::vector<double> sorted(std::vector<double> v) {
  sortAscending(v.data(), static_cast<int>(v.size()));
  return v;
}

TEST(SortAscending, SmallCases) {
  EXPECT_EQ(sorted({}), std::vector<double>{});
  EXPECT_EQ(sorted({7.5}), std::vector<double>{7.5});
  EXPECT_EQ(sorted({3, 1, 2}), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(sorted({1, 2, 3, 4}), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(sorted({4, 3, 2, 1}), (std::vector<double>{1, 2, 3, 4}));
  // Parentheses give five copies of 0.2; braces would give the two elements 5 and 0.2.
  EXPECT_EQ(sorted({0.2, 0.2, 0.2, 0.2, 0.2}), std::vector<double>(5, 0.2));
  EXPECT_EQ(sorted({2, 1}), (std::vector<double>{1, 2}));
  EXPECT_EQ(sorted({-1, 5, -3, 5, 0}), (std::vector<double>{-3, -1, 0, 5, 5}));
}

TEST(SortAscending, SortsOnlyTheFirstNElements) {
  std::vector<double> v = {5, 4, 3, 2, 1};
  sortAscending(v.data(), 3);
  // 2 and 1 stay last though smaller than 3: a sort running past n would move them.
  EXPECT_EQ(v, (std::vector<double>{3, 4, 5, 2, 1}));
}

TEST(SortAscending, AgreesWithTheStandardSortOnRandomInputWithTies) {
  std::mt19937 gen(7);
  for (int n : {2, 3, 10, 257, 2000}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<double> v(static_cast<std::size_t>(n));
      // Few distinct values, as samples of a rate on a coarse chain give.
      std::uniform_int_distribution<int> pick(0, round % 2 ? 5 : 100000);
      // Odd rounds draw 0 to 5, so at most six values, 0 to 0.625, fill up to 2000 places.
      for (double& x : v) x = pick(gen) / 8.0;
      std::vector<double> expected = v;
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(sorted(v), expected) << "n = " << n << ", round " << round;
    }
  }
}

TEST(SortAscending, SortedAndConstantLongInputs) {
  std::vector<double> ascending(2000);  // the size of the sample store
  for (std::size_t k = 0; k < ascending.size(); ++k) ascending[k] = static_cast<double>(k);
  EXPECT_EQ(sorted(ascending), ascending);
  std::vector<double> descending(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(sorted(descending), ascending);
  // Equal keys throughout: a quicksort splitting them one against the rest would need about n^2/2
  // = 5e9 comparisons.
  const std::vector<double> constant(100000, 0.5);
  EXPECT_EQ(sorted(constant), constant);
}

}  // namespace
}  // namespace migrastat
