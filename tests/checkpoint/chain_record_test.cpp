#include "checkpoint/chain_record.h"

#include <gtest/gtest.h>

namespace migrastat {
namespace {

TEST(SamplesAmongFirst, CountsTheSampleIterationsOfTheLoop) {
  for (int burnIn : {-7, -1, 0, 1, 5, 39, 40, 41, 100})
    for (int frequency : {1, 2, 7, 40})
      for (int n : {0, 1, 2, 40, 41, 99, 100, 101, 300}) {
        std::int64_t count = 0;
        for (int i = 0; i < n; ++i) count += isSampleIteration(i, burnIn, frequency);
        EXPECT_EQ(samplesAmongFirst(IterationSchedule{n, frequency, burnIn}, n), count)
            << "burn-in " << burnIn << ", frequency " << frequency << ", first " << n;
      }
  const IterationSchedule longest{2147483647, 1, -1};
  EXPECT_EQ(samplesAmongFirst(longest, 2147483647), 2147483647);
}

}  // namespace
}  // namespace migrastat
