#pragma once
// Which rules the moves follow, corrected or as first published, and their
// names: each written as a switch over the rules, so that the compiler
// (-Wswitch) names every place a new rule must be spelt out.
#include <cstdint>
#include <optional>
#include <string_view>

namespace migrastat {

// Which rules the allele-frequency, missing-genotype and migration-rate moves
// follow. Corrected leaves the posterior invariant: the missing-genotype
// correction matches unordered genotypes, the two rescaling moves carry their
// Jacobians, and a proposal out of range is rejected instead of redrawn.
// AsFirstPublished runs those moves as they were first published, so that
// earlier results can be reproduced; the migration-rate section then quotes
// the no-information reference of that time.
//
// The values are the checkpoint's byte for the rules: never renumber them.
enum class MoveRules : std::uint8_t { Corrected = 0, AsFirstPublished = 1 };

// The name of the results file's "moves" setting: "corrected",
// "first-published"; null for a byte that names no rule.
constexpr const char* moveRulesName(MoveRules rules) {
  switch (rules) {
    case MoveRules::Corrected: return "corrected";
    case MoveRules::AsFirstPublished: return "first-published";
  }
  return nullptr;
}

// How the trace's header says it: "corrected", "as first published".
constexpr const char* moveRulesPhrase(MoveRules rules) {
  switch (rules) {
    case MoveRules::Corrected: return "corrected";
    case MoveRules::AsFirstPublished: return "as first published";
  }
  return nullptr;
}

// The rules whose checkpoint byte is code; none for a byte no rule has.
constexpr std::optional<MoveRules> moveRulesOfCode(std::uint8_t code) {
  const auto rules = static_cast<MoveRules>(code);
  if (moveRulesName(rules) == nullptr) return std::nullopt;
  return rules;
}

// The rules that moveRulesName names name; none for any other text. Every
// byte is tried, so a rule added to the switch of moveRulesName is read
// back with no list of the rules to keep in step.
constexpr std::optional<MoveRules> moveRulesNamed(std::string_view name) {
  for (int code = 0; code <= 0xff; ++code) {
    const auto rules = static_cast<MoveRules>(code);
    const char* known = moveRulesName(rules);
    if (known != nullptr && name == known) return rules;
  }
  return std::nullopt;
}

}  // namespace migrastat
