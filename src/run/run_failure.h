#pragma once
// The failure that ends a run: the text the user is shown, and beside it its
// kind and the facts a front end explains it with.
#include <optional>
#include <stdexcept>
#include <string>

#include "data/genotype_reader.h"

namespace migrastat {

// What made a run fail, for a front end that says more than the message.
// Unclassified failures carry nothing beyond their message.
enum class RunFailureKind {
  Unclassified,
  GenotypeFileNotOpened,  // path, error (EISDIR for a folder)
  SettingNotConverted,    // setting
  SamplingFrequencyBelowOne,
  GenotypeLineTooLong,       // path, line: a line whose rest after its 255th character lacks fields
  GenotypeLineTooFewFields,  // path, line
  ReportIsGenotypeFile,      // path (the report)
  ReportNotCreated,          // path (the report), error
  CapacityExceeded,          // capacity
  TooFewPopulations,         // count: the populations read (0: no genotype line at all)
  LocusWithoutAllele,        // line: the locus's number
};

// A failure's kind and the fields its kind names; the others keep their
// defaults. (Every member has an initialiser, so that a designated
// initialiser may name only those of its kind.)
struct RunFailureFacts {
  RunFailureKind kind = RunFailureKind::Unclassified;
  std::string path{};
  int line = 0;
  int count = -1;
  int error = 0;                  // the system's error (errno) the failure met, 0 when none
  const char* setting = nullptr;  // the settings field (kSeedField, ...) whose text did not convert
  std::optional<CapacityExcess> capacity{};
};

// A failure that ends a run: carries the exact text the user is shown and
// its facts. The run driver catches it once and hands both to the host.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& message, RunFailureFacts facts = {})
      : std::runtime_error(message), facts_(std::move(facts)) {}
  const RunFailureFacts& facts() const { return facts_; }

 private:
  RunFailureFacts facts_;
};

}  // namespace migrastat
