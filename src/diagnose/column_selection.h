#pragma once
// A choice of trace columns by name, as plot --parameters takes it: names
// separated by commas, in each of which '*' stands for any characters
// (none too), so that "logL,m[*][Pop1]" is the total log-likelihood and every
// rate into Pop1.
#include <string>
#include <string_view>
#include <vector>

namespace migrastat::diagnose {

struct ColumnPatternsOrError {
  std::vector<std::string> patterns;  // in the order written, blanks around each trimmed
  std::string error;                  // why text is no selection; empty when it is one
};

// The patterns of text: refused when text or a name between its commas is
// empty (or only blanks).
ColumnPatternsOrError parseColumnPatterns(std::string_view text);

// Whether name is pattern, '*' standing for any run of characters.
bool matchesColumnPattern(std::string_view pattern, std::string_view name);

struct SelectedColumns {
  std::vector<std::string> columns;  // selected, by pattern, then in the order of the columns given
  std::string unmatched;             // the first pattern that selects no column; empty when none
};

// The columns that patterns select: those of the first pattern in the order of
// columns, then the further ones of the second, and so on; a column two
// patterns select stands once, where the first puts it.
SelectedColumns selectColumns(const std::vector<std::string>& patterns, const std::vector<std::string>& columns);

}  // namespace migrastat::diagnose
