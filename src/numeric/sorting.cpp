#include "numeric/sorting.h"

#include <utility>

namespace migrastat {

void sortAscending(double* a, int n) {
  // Recurse into the smaller part and loop on the larger one, so that sorted
  // input costs no more than logarithmic stack depth.
  while (n > 1) {
    const double v = a[0];
    int i = 0;
    int last = n;
    for (;;) {
      do ++i;
      while (i < n && a[i] < v);
      do --last;
      while (a[last] > v);
      if (i >= last) break;
      std::swap(a[i], a[last]);
    }
    std::swap(a[i - 1], a[0]);
    const int leftCount = i - 1;
    const int rightCount = n - i;
    if (leftCount < rightCount) {
      sortAscending(a, leftCount);
      a += i;
      n = rightCount;
    } else {
      sortAscending(a + i, rightCount);
      n = leftCount;
    }
  }
}

}  // namespace migrastat
