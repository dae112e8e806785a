#pragma once
// How a uniform draw selects one of n choices.

namespace migrastat {

// The largest k in 0..n-1 with k/n <= u, k/n formed in double precision.
int selectIndex(double u, int n);

// The largest k in 0..n-1 with k/n < u (strict), or 0 when there is none.
int selectIndexStrict(double u, int n);

}  // namespace migrastat
