#pragma once
// The sort of the stored samples, for the 95% intervals.

namespace migrastat {

// In-place quicksort of a[0..n-1] into non-decreasing order, first element
// as pivot; elements equal to the pivot stop both scans.
void sortAscending(double* a, int n);

}  // namespace migrastat
