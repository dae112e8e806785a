#pragma once
// Reads genotype texts written to a scratch folder, and names what was read
// by its labels.
#include <string>

#include "data/genotype_reader.h"
#include "support/scratch_dir.h"

namespace migrastat::test {

class ReaderFixture {
 public:
  GenotypeFileContents read(const std::string& text) { return readGenotypeText(text); }
  int shortLine(const std::string& text) { return findShortDataLineOfText(text); }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
};

inline int individualIndex(const GenotypeFileContents& c, const std::string& label) {
  return c.labels.individualLabels.find(label);
}
inline int locusIndex(const GenotypeFileContents& c, const std::string& label) {
  return c.labels.locusLabels.find(label);
}

// The two fields of an (individual, locus) pair as the echo shows them:
// allele labels, or the missing codes as read.
inline std::string pairText(const GenotypeFileContents& c, const std::string& individual, const std::string& locus) {
  const int i = individualIndex(c, individual);
  const int l = locusIndex(c, locus);
  std::string text;
  for (int slot = 0; slot < 2; ++slot) {
    const std::int32_t a = c.allele(i, l, slot);
    text += isMissingCode(a) ? std::string(missingCodeText(a)) : *c.labels.alleleLabels[l].labelAt(a + 1);
    if (slot == 0) text += "/";
  }
  return text;
}

inline bool isMissing(const GenotypeFileContents& c, const std::string& individual, const std::string& locus) {
  return c.missing[c.cell(individualIndex(c, individual), locusIndex(c, locus))] != 0;
}
inline bool wasRead(const GenotypeFileContents& c, const std::string& individual, const std::string& locus) {
  return c.lineRead[c.cell(individualIndex(c, individual), locusIndex(c, locus))] != 0;
}

}  // namespace migrastat::test
