// Writing traces: the spelling of reals viewers rely on, and that the reader
// gives back exactly what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "diagnose/trace_file.h"
#include "diagnose/trace_writer.h"

namespace migrastat::diagnose {
namespace {

TEST(TraceWriter, RealsAlwaysHaveAPointOrExponentAndNoLeadingPlus) {
  // Reals are written with just enough digits to read back as the same double: 0.1 stays "0.1",
  // while 2/3 needs sixteen digits. ".0" is added only where neither point nor exponent is
  // present, so 2 becomes "2.0" but 1e22 stays "1e+22". The sign of negative zero is kept.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.0, "2.0"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {1e-7, "1e-07"},
      {1e22, "1e+22"},
      {123456.0, "123456.0"},
      {2.0 / 3.0, "0.6666666666666666"},
      {-1500.4508688268027, "-1500.4508688268027"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(formatReal(x), text);
}

TEST(TraceWriter, WritesCommentsHeaderAndRowsThatReadBackExactly) {
  std::ostringstream out;
  // Comments are handed over without '#', which the writer puts in front. The leading blank
  // belongs to the text and gives "# seed 10".
  TraceWriter writer(out, {" migrastat-cli 1.2", " seed 10"}, "state", {"logL", "m[A][A]", "F[A]"});
  // The values are ones that rounding or too few digits would change: the smallest denormal, the
  // double just below 1, and a NaN and an infinity that need their own spelling.
  const std::vector<std::vector<double>> rows = {{-1234.5678901234567, 2.0 / 3.0, 0.0},
                                                 {NAN, 1.0, std::numeric_limits<double>::denorm_min()},
                                                 {-INFINITY, 0.9999999999999999, 1e-300}};
  // States run 0, 2000, 4000, since the reader refuses states that do not increase.
  for (std::size_t k = 0; k < rows.size(); ++k) writer.writeRow(static_cast<std::int64_t>(k * 2000), rows[k]);
  // The inner search starts at the header's "state" and finds the end of that line; the + 1 keeps
  // its line break in the compared part.
  EXPECT_EQ(out.str().substr(0, out.str().find('\n', out.str().find("state")) + 1),
            "# migrastat-cli 1.2\n# seed 10\nstate\tlogL\tm[A][A]\tF[A]\n");
  EXPECT_NE(out.str().find("\n2000\tNaN\t1.0\t5e-324\n"), std::string::npos) << out.str();

  std::istringstream in(out.str());
  const TraceOrError r = readTrace(in, "written");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.trace.states, (std::vector<std::int64_t>{0, 2000, 4000}));
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (std::size_t c = 0; c < 3; ++c) {
      // Rows were written sample by sample, but the reader stores by column, so the indices swap.
      const double x = rows[k][c], y = r.trace.values[c][k];
      EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << k << ' ' << c;
      // 0.0 == -0.0 holds, so the comparison above would miss a lost sign.
      EXPECT_EQ(std::signbit(x), std::signbit(y));
    }
}

// A tab inside a name would add a field and a line break would start a new line, while an empty
// column name is one the reader refuses. The constructor throws for these, before any row is
// written.
TEST(TraceWriter, RefusesTextsThatWouldBreakTheFormatAndRowsOfTheWrongWidth) {
  std::ostringstream out;
  EXPECT_THROW(TraceWriter(out, {"a\tb"}, "state", {"x"}), std::invalid_argument);
  EXPECT_THROW(TraceWriter(out, {"a\nb"}, "state", {"x"}), std::invalid_argument);
  EXPECT_THROW(TraceWriter(out, {}, "state", {"x\ty"}), std::invalid_argument);
  EXPECT_THROW(TraceWriter(out, {}, "state", {""}), std::invalid_argument);
  EXPECT_THROW(TraceWriter(out, {}, "", {"x"}), std::invalid_argument);
  TraceWriter writer(out, {}, "state", {"x", "y"});
  // With columns x and y, one value would make a line of two fields under a header of three, which
  // the reader rejects.
  const double one[] = {1.0};
  EXPECT_THROW(writer.writeRow(0, one), std::invalid_argument);
}

}  // namespace
}  // namespace migrastat::diagnose
