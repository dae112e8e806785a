#pragma once
// The names of a run's trace columns, shared by the writer of run traces and
// the checks that read them back.
#include <string>
#include <string_view>

namespace migrastat::diagnose {

inline constexpr std::string_view kStateColumn = "state";
inline constexpr std::string_view kAncestryLogLikelihoodColumn = "logL(M,t|m)";
inline constexpr std::string_view kGenotypeLogLikelihoodColumn = "logL(X|S;M,t,F,p)";
// The sum of the two: the log-likelihood whose chain means are compared.
inline constexpr std::string_view kTotalLogLikelihoodColumn = "logL";

// "m[from][into]": the rate of migrants from population from into population into.
std::string migrationRateColumn(std::string_view from, std::string_view into);
// "F[population]".
std::string inbreedingColumn(std::string_view population);
// Whether name is m[j][j], a receiving population's non-migrant rate; the
// population label is written to label when it is.
bool isNonMigrantRateColumn(std::string_view name, std::string* label = nullptr);

}  // namespace migrastat::diagnose
