// The progress text: counts, percentage, phase, elapsed time, time left and
// rate, from the iterations done and the seconds they took.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_host.h"

namespace migrastat::cli {
namespace {

std::string progress(std::int64_t done, std::int64_t total, std::int64_t burnIn, double seconds,
                     std::int64_t doneBefore = 0) {
  char text[160];
  const int n = formatProgress(text, sizeof text, done, total, burnIn, seconds, doneBefore);
  return std::string(text, static_cast<std::size_t>(n));
}

TEST(ProgressText, GivesTheTimeLeftAtTheRateSoFar) {
  EXPECT_EQ(progress(1200000, 3000000, 999999, 180.0),
            "1200000/3000000 iterations   40.0%  sampling  elapsed 0:03:00  left 0:04:30  6667 it/s");
  EXPECT_EQ(progress(1000, 100000000, 999999, 100.0),
            "1000/100000000 iterations    0.0%  burn-in   elapsed 0:01:40  left 2777:45:00  10 it/s");
  EXPECT_EQ(progress(0, 3000000, 999999, 0.0),
            "0/3000000 iterations    0.0%  burn-in   elapsed 0:00:00  left --:--:--  -- it/s");
  EXPECT_EQ(progress(20, 20, 20, 2.0), "20/20 iterations  100.0%  sampling  elapsed 0:00:02  left 0:00:00  10 it/s");
  // Resumed at 1000000: the rate of the iterations since.
  EXPECT_EQ(progress(1200000, 3000000, 999999, 20.0, 1000000),
            "1200000/3000000 iterations   40.0%  sampling  elapsed 0:00:20  left 0:03:00  10000 it/s");
  EXPECT_EQ(progress(1000000, 3000000, 999999, 0.0, 1000000),
            "1000000/3000000 iterations   33.3%  sampling  elapsed 0:00:00  left --:--:--  -- it/s");
  char small[8];
  EXPECT_EQ(formatProgress(small, sizeof small, 1, 2, 0, 1.0), 7);  // cut, never overrun
}

}  // namespace
}  // namespace migrastat::cli
