#include <cmath>

#include "model/ancestry_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/moves.h"
#include "sampler/rescaling.h"

namespace migrastat {
namespace {

// Reflects a proposed non-migration rate into (2/3, 1].
double reflectDiagonal(double y) {
  if (y > 2.0 / 3.0) return y <= 1 ? y : 2 - y;
  return 4.0 / 3.0 - y;
}

// Two populations: a column is fixed by its diagonal.
int proposeTwoPopulationColumn(ChainContext& c) {
  ChainState& s = c.chain;
  const int j = c.uniforms.draw() > 0.5 ? 2 : 1;
  const double step = 2 * c.uniforms.draw() * c.windows.migWindow - c.windows.migWindow;
  s.migmatNew[j][j] = reflectDiagonal(s.migmat[j][j] + step);
  const int k = 3 - j;
  s.migmatNew[k][j] = 1 - s.migmatNew[j][j];
  return j;
}

// The non-migration rate of j; the other entries keep their proportions.
void proposeDiagonal(ChainContext& c, int j) {
  ChainState& s = c.chain;
  const int P = c.data.nPops;
  const double step = 2 * c.uniforms.draw() * c.windows.migWindow - c.windows.migWindow;
  const double rate = reflectDiagonal(s.migmat[j][j] + step);
  s.migmatNew[j][j] = rate;
  double T = 0;
  for (int k = 1; k <= P; ++k)
    if (k != j) T += s.migmat[k][j];
  for (int k = 1; k <= P; ++k)
    if (k != j) s.migmatNew[k][j] = rescaledShare(s.migmat[k][j], 1 - rate, T, P - 1);
}

// The rate from i into j; the diagonal stays, the others are rescaled.
void proposeOffDiagonal(ChainContext& c, int i, int j) {
  ChainState& s = c.chain;
  const int P = c.data.nPops;
  const double u = c.uniforms.draw();
  const double stay = s.migmat[j][j];
  const double ceiling = 1 - (P - 2) * lowerBound;
  if (!(ceiling - c.windows.deltam > stay)) c.windows.migWindow = ceiling - stay;
  const double step = 2 * u * c.windows.migWindow - c.windows.migWindow;
  const double y = s.migmat[i][j] + step;
  const double b = ceiling - stay;
  const double rate = y >= 0 ? (y < b ? y : 2 * b - y) : 2 * lowerBound - y;
  s.migmatNew[i][j] = rate;
  double T = 0;
  for (int k = 1; k <= P; ++k)
    if (k != i && k != j) T += s.migmat[k][j];
  if (T == 0) {
    // Nothing to rescale in proportion: the rest is shared out evenly.
    for (int k = 1; k <= P; ++k)
      if (k != i && k != j) s.migmatNew[k][j] = (1 - stay - rate) / (P - 2);
  } else if (T >= 0.05) {
    const double scale = (1 - stay - rate) / T;
    for (int k = 1; k <= P; ++k)
      if (k != i && k != j) s.migmatNew[k][j] = s.migmat[k][j] * scale;
  } else {
    // Through logarithms, and the scale rounded once before it is applied: the published chains round this way.
    const double scale = std::exp(std::log(1 - stay - rate) - std::log(T));
    for (int k = 1; k <= P; ++k)
      if (k != i && k != j) s.migmatNew[k][j] = std::exp(std::log(s.migmat[k][j]) + std::log(scale));
  }
  s.migmatNew[j][j] = stay;
}

void copyColumnLogs(int P, int j, const Table3<double>& rateFrom, const std::vector<double>& stayFrom,
                    Table3<double>& rateTo, std::vector<double>& stayTo) {
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= P; ++i) rateTo[t][i][j] = rateFrom[t][i][j];
  stayTo[j] = stayFrom[j];
}

}  // namespace

void migrationRateMove(ChainContext& c) {
  ChainState& s = c.chain;
  const int P = c.data.nPops;
  const bool corrected = c.rules == MoveRules::Corrected;
  int i = 0, j;
  if (P == 2) {
    j = proposeTwoPopulationColumn(c);
  } else {
    i = selectIndex(c.uniforms.draw(), P) + 1;
    j = selectIndex(c.uniforms.draw(), P) + 1;
    for (int redraws = 0;; ++redraws) {
      if (i == j)
        proposeDiagonal(c, j);
      else
        proposeOffDiagonal(c, i, j);
      double minM = 1;
      for (int k = 1; k <= P; ++k)
        if (k != j && s.migmatNew[k][j] < minM) minM = s.migmatNew[k][j];
      if (!(minM < lowerBound)) break;
      if (corrected) {
        // A redraw would truncate the proposal by a state-dependent
        // constant: reject the step instead.
        for (int k = 1; k <= P; ++k) s.migmatNew[k][j] = s.migmat[k][j];
        return;
      }
      if (redraws == kMaxProposalRedraws) throw ProposalRedrawLimit(ProposalWindow::MigrationRate, c.windows.deltam);
    }
  }

  LikelihoodTables& t = s.tables;
  const bool tabulated = usesTables(c);
  if (tabulated) {
    // Only column j of the matrix changed: its logarithms are formed anew.
    tabulateMigrationColumn(P, j, s.migmatNew, t.logRateNew, t.logStayNew);
    s.logLMtNew = tabulatedAncestryLogLikelihood(t, t.logRateNew, t.logStayNew, s.ancestryLogConst);
  } else {
    s.logLMtNew = ancestryLogLikelihood(c.data.nIndividuals, P, c.data.individuals, s.migmatNew, s.ancestryLogConst);
  }
  double d = c.beta * (s.logLMtNew - s.logLMt);
  if (corrected && P >= 4 && i != j) {
    // The other P - 2 entries of the column were rescaled by the ratio of
    // what is left for them after and before the step.
    const double stay = s.migmat[j][j];
    d = d + (P - 3) * (std::log(1 - stay - s.migmatNew[i][j]) - std::log(1 - stay - s.migmat[i][j]));
  }
  // Not-less on d (d >= 0 accepts without a draw) but at-most on the draw (draw <= exp(d)): a form of its
  // own, beside the strict allele and inbreeding moves and the not-less ancestry and missing-genotype
  // moves, which the published chains need as it stands. Pinned by
  // MigrationRateMove.AProposalThatLeavesTheScoreAsItIsIsAcceptedWithoutADraw and
  // MigrationRateMove.WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio.
  const bool accepted = d >= 0 || c.uniforms.draw() <= std::exp(d);
  if (accepted) {
    s.logLMt = s.logLMtNew;
    ++c.changes.nChangesM;
    for (int k = 1; k <= P; ++k) s.migmat[k][j] = s.migmatNew[k][j];
    if (tabulated) copyColumnLogs(P, j, t.logRateNew, t.logStayNew, t.logRate, t.logStay);
  } else {
    for (int k = 1; k <= P; ++k) s.migmatNew[k][j] = s.migmat[k][j];
    if (tabulated) copyColumnLogs(P, j, t.logRate, t.logStay, t.logRateNew, t.logStayNew);
  }
}

}  // namespace migrastat
