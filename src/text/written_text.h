#pragma once
// How a name from the data (or any text that holds one) is written wherever
// the program writes it except the report, which keeps the bytes of the
// genotype file: results and summaries (JSON, TSV), traces, figures (SVG,
// PNG) and the lines on a terminal or in the window. One rule:
//   - valid UTF-8 is kept as it is;
//   - a byte that is no part of a valid UTF-8 sequence is read as Latin-1
//     (the usual encoding of old files: "Mont\xe9limar" becomes
//     "Montélimar"), so every output is valid UTF-8;
//   - a control character (U+0000 to U+001F, U+007F and U+0080 to U+009F,
//     tab, carriage return and line feed included) becomes the four
//     characters \xHH of its code, lowercase, so that none ends a line or
//     field, breaks XML or reaches a terminal as an escape sequence.
// Printable ASCII, and so every name of a file in ASCII, is unchanged.
#include <string>
#include <string_view>

namespace migrastat::text {

std::string writtenText(std::string_view bytes);

// Whether writtenText leaves the bytes as they are (valid UTF-8 without
// control characters).
bool isWrittenAsIs(std::string_view bytes);

}  // namespace migrastat::text
