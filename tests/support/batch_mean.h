#pragma once
// A mean of a chain's draws and its standard error from the means of
// consecutive batches, for the tests that compare a chain's marginals with
// closed forms.
#include <cmath>
#include <vector>

namespace migrastat::test {

// A mean and its standard error from batch means.
struct BatchMean {
  std::vector<double> batches;
  double sum = 0;
  int inBatch = 0, batchSize;
  explicit BatchMean(int size) : batchSize(size) {}
  void add(double x) {
    sum += x;
    if (++inBatch == batchSize) {
      batches.push_back(sum / batchSize);
      sum = 0;
      inBatch = 0;
    }
  }
  double mean() const {
    double m = 0;
    for (double b : batches) m += b;
    return m / static_cast<double>(batches.size());
  }
  double error() const {
    const double m = mean();
    double v = 0;
    for (double b : batches) v += (b - m) * (b - m);
    return std::sqrt(v / static_cast<double>(batches.size() - 1) / static_cast<double>(batches.size()));
  }
};

}  // namespace migrastat::test
