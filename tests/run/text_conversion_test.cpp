/*
 * Holds parseInteger and parseDecimal to tables of texts, some to be read as an exact value and
 * the rest to be refused. A refusal is an empty optional, so the accepting loops assert
 * has_value() before they dereference it and stop at the first failure, while the refusing loops
 * carry on through their tables.
 */
#include "run/text_conversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace migrastat {
namespace {

TEST(ParseInteger, AcceptsTheWholeTextAsASigned32BitNumber) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // The range applies to the value, not the length: the long run of zeros before 42 still reads as
  // 42. The last two rows are the ends of the range, and the next integer beyond each is refused
  // in the test below.
  const Case cases[] = {{"0", 0},
                        {"10", 10},
                        {"+7", 7},
                        {"-5", -5},
                        {"-0", 0},
                        {"007", 7},
                        {"000000000000000000000000000042", 42},
                        {"2147483647", 2147483647},
                        {"-2147483648", INT32_MIN}};
  for (const Case& c : cases) {
    const auto v = parseInteger(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

TEST(ParseInteger, RefusesEverythingElse) {
  // These are std::string because the last text holds a NUL: as a C string it would end after "1"
  // and be a valid integer. Its literal is split so that the 2 does not join the octal escape.
  const std::string texts[] = {"",
                               "+",
                               "-",
                               " 10",
                               "10 ",
                               "\t1",
                               "1\n",
                               "2.5",
                               "1e3",
                               "0x10",
                               "1,000",
                               "--1",
                               "+-1",
                               "2147483648",
                               "-2147483649",
                               "99999999999999999999",
                               "ten",
                               std::string("1\0"
                                           "2",
                                           3)};
  for (const std::string& t : texts) EXPECT_FALSE(parseInteger(t).has_value()) << '"' << t << '"';
}

TEST(ParseDecimal, AcceptsDecimalTextsWithAnOptionalExponent) {
  struct Case {
    const char* text;
    double value;
  };
  // Range is judged on the whole number, not on the exponent alone: 0.00001e310 is 1e305 and fits,
  // although 1e310 would not.
  const Case cases[] = {{"0.15", 0.15},
                        {"1", 1},
                        {"1.", 1},
                        {".5", 0.5},
                        {"+.5", 0.5},
                        {"-0.25", -0.25},
                        {"00.1000", 0.1},
                        {"1e3", 1000},
                        {"1E-3", 0.001},
                        {"2.5e+2", 250},
                        {"-7.e1", -70},
                        {".5E1", 5},
                        {"1.7976931348623157e308", DBL_MAX},
                        {"0.00001e310", 1e305},
                        {"1000000000000000000000000000000000000000e-50", 1e-11},
                        {"0e999999", 0},
                        // Too small for a double: read as 0.
                        {"1e-400", 0},
                        {"-1e-400", 0},
                        {"0.000000000000000000000000000000000000001e-300", 0},
                        {"1e-99999999999999999999", 0}};
  for (const Case& c : cases) {
    const auto v = parseDecimal(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    // The comparison has no tolerance, but -0.0 equals 0, so the sign of a zero result is left
    // open.
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

TEST(ParseDecimal, RefusesEverythingElse) {
  // Overflow is refused although underflow reads as 0: 1e309 and 1.8e308 both lie above DBL_MAX,
  // about 1.798e308. The hexadecimal, infinity and NaN forms are ones that strtod would take.
  const char* texts[] = {
      "",      ".",    "+",    "-.",    "e5",       ".e5",   "1e",      "1e+",    " 0.15",
      "0.15 ", "0,15", "1..2", "1.2.3", "1e5.5",    "--1",   "+-1",     "0x1p3",  "inf",
      "-inf",  "INF",  "nan",  "NaN",   "infinity", "1e309", "1.8e308", "-1e400", "1e99999999999999999999",
      "15%"};
  for (const char* t : texts) EXPECT_FALSE(parseDecimal(t).has_value()) << '"' << t << '"';
}

}  // namespace
}  // namespace migrastat
