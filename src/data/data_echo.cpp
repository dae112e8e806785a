/*
 * Prints the loci as a header line, then one line per individual, taking populations in number
 * order and members in the order populationMembers holds them.
 */
#include "data/data_echo.h"

namespace migrastat {

void writeDataEcho(TextSink& report, const GenotypeFileContents& c) {
  const GenotypeLabels& labels = c.labels;
  report << "Loci are:" << '\n';
  for (int l = 1; l <= c.nLoci; ++l) report << *labels.locusLabels.labelAt(l) << '\t';
  report << '\n' << '\n';
  report << "Individual     sampled pop     allele11, allele12 etc." << '\n';
  for (int p = 1; p <= c.nPops; ++p) {
    for (int i : c.populationMembers[p]) {
      report << *labels.individualLabels.labelAt(i) << '\t' << *labels.populationLabels.labelAt(p) << '\t';
      for (int l = 1; l <= c.nLoci; ++l) {
        // A locus without a line read prints nothing, not even a gap, so later pairs move left.
        if (!c.lineRead[c.cell(i, l)]) continue;
        for (int slot = 0; slot < 2; ++slot) {
          // Missing codes are tested first because they have no label; allele numbers count from 0
          // but labels from 1, hence a + 1.
          const std::int32_t a = c.allele(i, l, slot);
          if (isMissingCode(a))
            report << missingCodeText(a);
          else
            report << *labels.alleleLabels[l].labelAt(a + 1);
          report << (slot == 0 ? ", " : "      ");
        }
      }
      report << '\n';
    }
    report << '\n';
  }
}

}  // namespace migrastat
