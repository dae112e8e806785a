// The one rule for names written outside the report.
#include <gtest/gtest.h>

#include <string>

#include "text/written_text.h"

namespace migrastat::text {
namespace {

TEST(WrittenText, KeepsUtf8ReadsOtherBytesAsLatin1AndEscapesControls) {
  const struct {
    std::string bytes;
    std::string written;
  } cases[] = {
      {"", ""},
      {"Pop_1-a.b", "Pop_1-a.b"},                       // printable ASCII as it is
      {"Mont\xc3\xa9limar", "Mont\xc3\xa9limar"},       // UTF-8 as it is
      {"Mont\xe9limar", "Mont\xc3\xa9limar"},           // Latin-1 e acute
      {"\xff\xfe", "\xc3\xbf\xc3\xbe"},                 // bytes that start no sequence
      {"\xc3", "\xc3\x83"},                             // a sequence cut short
      {"\xc3(", "\xc3\x83("},                           // ... or broken
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                 // an overlong slash
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\\x80"},        // a surrogate; 0x80 is a C1 control
      {"\xf4\x90\x80\x80", "\xc3\xb4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xf0\x9f\x90\x9f", "\xf0\x9f\x90\x9f"},         // four bytes, valid
      {"a\x1b[31mb", "a\\x1b[31mb"},                    // a terminal escape sequence
      {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},            // what ends lines and fields
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f", "\\x7f"},
      {"\xc2\x85", "\\x85"},                           // a C1 control in UTF-8
      {"\x85", "\\x85"},                               // ... and in Latin-1
      {"back\\slash & <tag>", "back\\slash & <tag>"},  // left to each format's own quoting
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(writtenText(c.bytes), c.written);
    EXPECT_EQ(isWrittenAsIs(c.bytes), c.bytes == c.written);
    EXPECT_TRUE(isWrittenAsIs(c.written));  // written once is written for good
  }
}

}  // namespace
}  // namespace migrastat::text
