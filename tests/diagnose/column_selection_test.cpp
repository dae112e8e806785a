// Trace columns chosen by name, '*' standing for any characters, as plot
// --parameters takes them.
#include "diagnose/column_selection.h"

#include <gtest/gtest.h>

namespace migrastat::diagnose {
namespace {

TEST(ColumnSelection, ReadsNamesSeparatedByCommas) {
  const struct {
    const char* text;
    std::vector<std::string> patterns;  // empty: refused
  } cases[] = {
      {"logL", {"logL"}},
      {"logL,m[*][Pop1]", {"logL", "m[*][Pop1]"}},
      {" logL , F[*]\t", {"logL", "F[*]"}},
      {"m[a b][c]", {"m[a b][c]"}},  // blanks inside a name stay
      {"", {}},
      {"   ", {}},
      {"logL,", {}},
      {",logL", {}},
      {"logL,,F[*]", {}},
      {"logL, ,F[*]", {}},
  };
  // A refused text yields no patterns and a non-empty error, so the empty list in the table marks
  // refusal. One empty item, such as the blank between the commas of "logL, ,F[*]", refuses the
  // whole text instead of being skipped.
  for (const auto& c : cases) {
    const ColumnPatternsOrError parsed = parseColumnPatterns(c.text);
    EXPECT_EQ(parsed.patterns, c.patterns) << c.text;
    EXPECT_EQ(parsed.error.empty(), !c.patterns.empty()) << c.text;
    if (c.patterns.empty()) {
      // The message quotes the text as given, untrimmed: three blanks come back as three blanks
      // between the quotes.
      EXPECT_EQ(parsed.error,
                "expected trace columns separated by commas, '*' standing for any characters (for "
                "example logL,m[*][Pop1]), got '" +
                    std::string(c.text) + "'");
    }
  }
}

TEST(ColumnSelection, AStarStandsForAnyCharacters) {
  // A pattern must cover the whole name, and only '*' is special: brackets stand for themselves.
  // In "m[*][B]" against "m[A][C][B]" the star takes "A][C", while "m[A][BB]" fails because "][B]"
  // is not its ending. "a*b*c" fails on "axxcyyb" since no c follows the b.
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"logL", "logL", true},
      {"logL", "logL(M,t|m)", false},
      {"logL*", "logL(M,t|m)", true},
      {"logL*", "logL", true},
      {"*", "F[x]", true},
      {"m[*][B]", "m[A][B]", true},
      {"m[*][B]", "m[A][BB]", false},
      {"m[*][B]", "m[A][C][B]", true},
      {"m[A][*]", "m[B][A]", false},
      {"*][A]", "m[A][A]", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxcyyb", false},
      {"**", "", true},
      {"a", "", false},
      {"m[A*", "m[A]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesColumnPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(ColumnSelection, SelectsByPatternInOrderEachColumnOnce) {
  const std::vector<std::string> columns = {"logL(M,t|m)", "logL",    "m[A][A]", "m[B][A]",
                                            "m[A][B]",     "m[B][B]", "F[A]",    "F[B]"};
  // Patterns set the outer order and the column list the inner one: "F[*]" gives F[A] and F[B],
  // "m[*][B]" adds m[A][B] and m[B][B], and "logL*" adds logL(M,t|m) before logL. The closing
  // "F[A]" adds nothing, yet it did match, so it is not reported as unmatched.
  SelectedColumns s = selectColumns({"F[*]", "m[*][B]", "logL*", "F[A]"}, columns);
  EXPECT_EQ(s.columns, (std::vector<std::string>{"F[A]", "F[B]", "m[A][B]", "m[B][B]", "logL(M,t|m)", "logL"}));
  EXPECT_EQ(s.unmatched, "");
  s = selectColumns({"logL", "m[C][*]", "F[C]"}, columns);
  EXPECT_EQ(s.columns, std::vector<std::string>{"logL"});
  // Both m[C][*] and F[C] match nothing; only the first of them is reported.
  EXPECT_EQ(s.unmatched, "m[C][*]");
}

}  // namespace
}  // namespace migrastat::diagnose
