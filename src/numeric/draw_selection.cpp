#include "numeric/draw_selection.h"

namespace migrastat {

// k/n is monotone in k, so start from the truncated product and step to the
// exact boundary of the predicate.
int selectIndex(double u, int n) {
  int k = static_cast<int>(u * n);
  if (k > n - 1) k = n - 1;
  if (k < 0) k = 0;
  while (k + 1 <= n - 1 && static_cast<double>(k + 1) / n <= u) ++k;
  while (k > 0 && static_cast<double>(k) / n > u) --k;
  return k;
}

int selectIndexStrict(double u, int n) {
  int k = static_cast<int>(u * n);
  if (k > n - 1) k = n - 1;
  if (k < 0) k = 0;
  while (k + 1 <= n - 1 && static_cast<double>(k + 1) / n < u) ++k;
  while (k > 0 && static_cast<double>(k) / n >= u) --k;
  return k;
}

}  // namespace migrastat
