#include "numeric/log_gamma.h"

#include <cmath>

namespace migrastat {

double logGamma(float xx) {
  // The coefficients are given by their bit patterns.
  static constexpr double kCoefficients[6] = {
      0x1.30b869f76170ap+6,    // 40530B869F76170A
      -0x1.5a0572b143656p+6,   // C055A0572B143656
      0x1.8039bf13b4cc6p+4,    // 4038039BF13B4CC6
      -0x1.3b5348dcdcc8cp+0,   // BFF3B5348DCDCC8C
      0x1.3cd7319ec12d8p-10,   // 3F53CD7319EC12D8
      -0x1.6a1181c0e9888p-18,  // BED6A1181C0E9888
  };
  constexpr double kSeriesStart = 0x1.00000000d0ec7p+0;  // 3FF00000000D0EC7
  constexpr double kSqrtTwoPi = 0x1.40d931ff62706p+1;    // 40040D931FF62706

  const double x = xx;
  double y = xx;
  double tmp = x + 5.5;
  tmp = tmp - (x + 0.5) * std::log(tmp);
  double ser = kSeriesStart;
  for (double c : kCoefficients) {
    y = y + 1;
    ser = ser + c / y;
  }
  return std::log(kSqrtTwoPi * ser / x) - tmp;
}

}  // namespace migrastat
