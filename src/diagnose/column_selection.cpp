/*
 * Turns a comma-separated text into name patterns and picks the trace columns they match.
 * parseColumnPatterns gives either patterns or an error, and selectColumns tests its patterns
 * against the column names through matchesColumnPattern. No state is kept between calls.
 */
#include "diagnose/column_selection.h"

#include <algorithm>

namespace migrastat::diagnose {
namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

ColumnPatternsOrError parseColumnPatterns(std::string_view text) {
  ColumnPatternsOrError out;
  for (std::size_t at = 0;;) {
    // Without a further comma, min turns npos into the end of text. After a trailing comma, as in
    // "a,", at equals text.size(), where substr still works and yields the empty name refused
    // below.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view name = trimmed(text.substr(at, comma - at));
    if (name.empty()) {
      out.patterns.clear();
      out.error =
          "expected trace columns separated by commas, '*' standing for any characters (for example "
          "logL,m[*][Pop1]), got '" +
          std::string(text) + "'";
      return out;
    }
    out.patterns.emplace_back(name);
    if (comma == text.size()) return out;
    at = comma + 1;
  }
}

bool matchesColumnPattern(std::string_view pattern, std::string_view name) {
  // Greedy matching with a return to the last '*': linear in practice, and
  // never worse than the product of the two lengths.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes one character more and matching restarts behind it: for m[*][Pop1] and
      // m[A][Pop1] it first takes nothing, then "A".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

SelectedColumns selectColumns(const std::vector<std::string>& patterns, const std::vector<std::string>& columns) {
  SelectedColumns out;
  std::vector<bool> taken(columns.size(), false);
  for (const std::string& pattern : patterns) {
    bool any = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (!matchesColumnPattern(pattern, columns[k])) continue;
      // Set before taken is looked at, so a pattern whose columns were all selected earlier does
      // not count as unmatched.
      any = true;
      if (!taken[k]) out.columns.push_back(columns[k]);
      taken[k] = true;
    }
    if (!any && out.unmatched.empty()) out.unmatched = pattern;
  }
  return out;
}

}  // namespace migrastat::diagnose
