#pragma once

namespace migrastat {

// The half-widths of the moves' proposals, taken from a run's settings.
// migWindow starts every iteration at deltam; the off-diagonal migration
// move narrows it near the column's ceiling, and it stays narrowed for the
// rest of that iteration.
struct ProposalWindows {
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  double migWindow = 0;
};

// The windows a run starts with: migWindow equal to deltam.
inline ProposalWindows startingWindows(double deltap, double deltam, double deltaF) {
  return ProposalWindows{deltap, deltam, deltaF, deltam};
}

}  // namespace migrastat
