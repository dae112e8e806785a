#pragma once
// The stages the block moves share (the joint move of sampler/joint_move.h
// and the redraw of sampler/redraw_move.h): j's sample frequencies, the
// Dirichlet proposal of j's frequencies, the floor of F, and the decision of
// a proposal with column j of the rates integrated out.
#include "sampler/moves.h"

namespace migrastat::joint_parts {

using FrequencyTable = Table2<double>;  // [locus][allele]

// gamma(q) = -q / (1 - q) for q the smallest frequency of p over the loci of
// more than one allele: the floor of F (-1 without such loci).
double inbreedingFloor(const GenotypeData& data, TablePlane<const double> p);

// The allele frequencies among the genotypes of j's individuals (imputed ones
// too), each count with a half added.
void sampledFrequencies(const GenotypeData& data, int j, FrequencyTable& f);

// 1 + beta x the alleles of j's non-migrants in records, and half of those of
// j's migrants' offspring from s (from any population when s is 0).
void dirichletParameters(const GenotypeData& data, const IndividualTable& records, int j, int s, double beta,
                         FrequencyTable& alpha);

// The logarithms the release's class weights read: of j's sample
// frequencies and s's frequencies, and of the homozygote cells of each
// (j's without inbreeding, s's with F_s).
struct ReleaseLogs {
  FrequencyTable& logJ;
  FrequencyTable& logS;
  FrequencyTable& homozygoteS;
  double logOneMinusFs = 0;
};
void formReleaseLogs(const GenotypeData& data, const FrequencyTable& fj, TablePlane<const double> ps, double Fs,
                     ReleaseLogs& logs);

// The proposal's ancestries of j's individuals put back to the current ones.
void restoreAncestries(ChainContext& c, int j);

// j's frequencies drawn into pmatNew from the Dirichlet of the side that
// holds the proposal's ancestries (individualsNew: the released side when
// absorb is false), adding log q(back) - log q(forth) of them to logProposal.
void proposeFrequencies(ChainContext& c, int j, int src, bool absorb, double& logProposal);
void restoreFrequencies(ChainContext& c, int j);

// Decides the proposal in individualsNew, pmatNew[j] and FvalueNew[j] by
// b dlogL(X) + dlog marginal(column j) + logProposal; accepted, it becomes
// the state, column j is drawn from its full conditional and the cache,
// logLX, logLMt and the tables are formed anew; rejected, every New copy is
// put back. Whether it was accepted.
bool decideBlockProposal(ChainContext& c, int j, double logProposal);

}  // namespace migrastat::joint_parts
