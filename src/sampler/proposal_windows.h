#pragma once
// The moves' proposal windows and the limit on redraws.
#include <stdexcept>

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

// The moves as first published redraw a proposal that falls out of range
// until one falls in range; a window so wide that almost none does would
// redraw for ever. After this many redraws in a row the move gives up.
constexpr int kMaxProposalRedraws = 1000000;

// Which window a move gave up with.
enum class ProposalWindow { AlleleFrequency, MigrationRate };

// Thrown by a move that redrew kMaxProposalRedraws times without a proposal
// in range; the run ends with a message naming the window.
class ProposalRedrawLimit : public std::runtime_error {
 public:
  ProposalRedrawLimit(ProposalWindow window, double width)
      : std::runtime_error("proposal redraw limit"), window(window), width(width) {}
  ProposalWindow window;
  double width;
};

}  // namespace migrastat
