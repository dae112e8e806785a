#include "model/move_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace migrastat {
namespace {

// The names the results file and the checkpoint give the rules read back as
// the same rules, and nothing else reads as any: a rule that one of the
// switches forgot, or a misspelt name, fails here.
TEST(MoveRulesNames, ReadBackAsTheRulesAndNothingElse) {
  const struct {
    MoveRules rules;
    const char* name;
    const char* phrase;
    std::uint8_t code;
  } known[] = {{MoveRules::Corrected, "corrected", "corrected", 0},
               {MoveRules::AsFirstPublished, "first-published", "as first published", 1}};
  for (const auto& k : known) {
    SCOPED_TRACE(k.name);
    EXPECT_STREQ(moveRulesName(k.rules), k.name);
    EXPECT_STREQ(moveRulesPhrase(k.rules), k.phrase);
    EXPECT_EQ(moveRulesNamed(k.name), k.rules);
    EXPECT_EQ(moveRulesOfCode(k.code), k.rules);
  }
  for (const char* other : {"", "Corrected", "as first published", "first published", "corrected "})
    EXPECT_EQ(moveRulesNamed(other), std::nullopt) << other;
  for (int code = 2; code <= 0xff; ++code)
    EXPECT_EQ(moveRulesOfCode(static_cast<std::uint8_t>(code)), std::nullopt) << code;
}

}  // namespace
}  // namespace migrastat
