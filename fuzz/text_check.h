#pragma once
// A property of every output that holds names: each line, tabs taken as
// field breaks, is written as names are (valid UTF-8, no control character).
#include <string_view>

#include "fuzz_check.h"
#include "text/written_text.h"

inline void checkWrittenLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      FUZZ_CHECK(migrastat::text::isWrittenAsIs(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
}
