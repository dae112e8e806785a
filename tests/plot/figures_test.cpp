// The figures looked at as a reader would: where each number stands in the
// heat map, and how much of each colour the ancestry bars show.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <regex>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

#include "plot/figures.h"
#include "plot/palette.h"
#include "plot/plot_files.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

class Figures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application_ = std::make_unique<plot::PlotApplication>(); }
  static void TearDownTestSuite() { application_.reset(); }

 private:
  static std::unique_ptr<plot::PlotApplication> application_;
};
std::unique_ptr<plot::PlotApplication> Figures::application_;

// Two populations A and B; mean[from][into].
RunResults twoPopulations() {
  RunResults r;
  r.populations = {"A", "B"};
  // The first number of an entry is drawn as the mean and the last two as the ends of the
  // interval. The means into one population add to 1 (0.9 + 0.1 into A, 0.25 + 0.75 into B), and
  // 0.25 differs from 0.1, so a matrix drawn transposed is noticed.
  r.migration = {{{0.9, 0.01, 0.8, 0.95}, {0.25, 0.02, 0.2, 0.3}}, {{0.1, 0.01, 0.05, 0.2}, {0.75, 0.02, 0.7, 0.8}}};
  r.sampleCount = 100;
  return r;
}

// Positions are those of the x and y attributes: a transform on the element or on a group around
// it is not applied, so two texts compare well only within one coordinate system.
struct SvgText {
  double x, y;
  std::string text;
};

std::vector<SvgText> svgTexts(const std::string& svg) {
  std::vector<SvgText> texts;
  // Matches a text element only if y follows directly after x, the numbers are plain decimals and
  // no element is nested in its content. Other texts are passed over without a failure.
  const std::regex element(R"re(<text[^>]* x="([-\d.]+)" y="([-\d.]+)"[^>]*>([^<]*)</text>)re");
  // Matches come in document order, which the heat map test relies on to tell column labels from
  // row labels.
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
    texts.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  return texts;
}

const SvgText& find(const std::vector<SvgText>& texts, const std::string& text) {
  // Compares whole strings and takes the first match, so "0.9" is not found inside an interval
  // ending in 0.95. The reference returned points into the caller's vector and lasts no longer
  // than it.
  for (const SvgText& t : texts)
    if (t.text == text) return t;
  static const SvgText none{-1e9, -1e9, ""};
  // Records the failure without ending the test. The far-off position returned is not enough by
  // itself: -1e9 would satisfy checks such as EXPECT_LT on "into" and "from".
  ADD_FAILURE() << "no text " << text;
  return none;
}

TEST_F(Figures, HeatMapPutsEachRateInTheRowOfItsSourceAndTheColumnOfItsReceiver) {
  test::ScratchDir dir;
  const plot::PlotFilesOutcome out = plot::writeFigureFiles(plot::migrationHeatMap(twoPopulations()), dir.root());
  ASSERT_EQ(out.error, "");
  const std::vector<SvgText> texts = svgTexts(dir.read("migration-matrix.svg"));
  // The first A and B are the column labels (drawn first), the second the row labels.
  std::vector<SvgText> a, b;
  for (const SvgText& t : texts) {
    if (t.text == "A") a.push_back(t);
    if (t.text == "B") b.push_back(t);
  }
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  const SvgText columns[] = {a[0], b[0]}, rows[] = {a[1], b[1]};
  // Indexed [from][into] like the results. The four means and the four intervals are all different
  // texts, so a text alone identifies its cell.
  const char* means[2][2] = {{"0.9", "0.25"}, {"0.1", "0.75"}};
  const char* intervals[2][2] = {{"(0.8\u20130.95)", "(0.2\u20130.3)"}, {"(0.05\u20130.2)", "(0.7\u20130.8)"}};
  for (int from = 0; from < 2; ++from)
    for (int into = 0; into < 2; ++into) {
      const SvgText& mean = find(texts, means[from][into]);
      const SvgText& interval = find(texts, intervals[from][into]);
      // The tolerances tell cells apart only while neighbouring labels stand farther apart than
      // that. For from = 0 and into = 1, "0.25" must be within 40 of column B and within 20 of row
      // A.
      EXPECT_NEAR(mean.x, columns[into].x, 40) << means[from][into];
      EXPECT_NEAR(mean.y, rows[from].y, 20) << means[from][into];
      EXPECT_NEAR(interval.x, columns[into].x, 60) << intervals[from][into];
      // y grows downwards in SVG, so the interval has to stand below its mean, by less than 20
      // units.
      EXPECT_GT(interval.y, mean.y);
      EXPECT_LT(interval.y, mean.y + 20);
    }
  EXPECT_LT(find(texts, "into").y, columns[0].y);
  EXPECT_LT(find(texts, "from").x, rows[0].x);
  const QImage png(QString::fromStdString(dir.path("migration-matrix.png")));
  EXPECT_FALSE(png.isNull());
}

// Pooled chains: the title says so, and when they disagree a caveat under
// the matrix, in a taller figure, names the first problem of the verdict.
TEST_F(Figures, PooledChainsThatDisagreeGetACaveatUnderTheMatrix) {
  test::ScratchDir dir;
  RunResults agreeing = twoPopulations();
  agreeing.pooled.emplace();
  agreeing.pooled->seeds = {10, 11, 12, 13};
  agreeing.pooled->verdict = {"converged: no flags (R-hat below 1.01, ESS at least 100 per chain)"};
  RunResults apart = agreeing;
  apart.pooled->agree = false;
  // The caveat is expected to drop the words before the first colon, begin the rest with a capital
  // and end it with a full stop.
  apart.pooled->verdict = {"NOT CONVERGED: chains apart from the others: r.seed12.trace.log",
                           "Run longer (more iterations and a longer burn-in) before using these numbers."};
  const plot::Figure plain = plot::migrationHeatMap(twoPopulations()), together = plot::migrationHeatMap(agreeing),
                     disagreeing = plot::migrationHeatMap(apart);
  EXPECT_EQ(together.size, plain.size);
  EXPECT_GT(disagreeing.size.height(), plain.size.height());
  for (const auto& [figure, title, caveat] : {std::tuple{plain, "Migration rates", false},
                                              std::tuple{together, "Migration rates, pooled over 4 chains", false},
                                              std::tuple{disagreeing, "Migration rates, pooled over 4 chains", true}}) {
    // The three figures write to the same file name, so each is read back before the next replaces
    // it.
    ASSERT_EQ(plot::writeFigureFiles(figure, dir.root()).error, "");
    const std::string svg = dir.read("migration-matrix.svg");
    // The title has to be a whole text, so the pooled title does not pass for "Migration rates".
    // The temporary vector lives until the end of the full expression, long enough for the
    // reference into it.
    EXPECT_EQ(find(svgTexts(svg), title).text, title);
    EXPECT_EQ(
        svg.find("Caveat: the chains disagree. Chains apart from the others: r.seed12.trace.log.") != std::string::npos,
        caveat)
        << title;
  }
}

long countPixels(const QImage& image, const QColor& colour) {
  // Counts exact matches of red, green and blue, so pixels blended at an antialiased edge are left
  // out. rgb() gives an opaque value on both sides, so alpha plays no part.
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
  return n;
}

TEST_F(Figures, AncestryBarsShowEachSourceInProportionToItsProbability) {
  RunResults r = twoPopulations();
  // Individuals sampled in A, all of A ancestry; one in B of ancestry 3/4 A (as migrants) and 1/4 B.
  for (int k = 0; k < 6; ++k) r.individuals.push_back({"a" + std::to_string(k), 0, {{100, 0, 0}, {0, 0, 0}}, 0, 0});
  // The inner lists are per source population: 75 of the 100 samples fall on A and 25 on B, which
  // gives the shares 0.75 and 0.25.
  r.individuals.push_back({"b", 1, {{0, 75, 0}, {25, 0, 0}}, 0, 1});
  const plot::Figure figure = plot::ancestryPlot(r);
  // One pixel per unit of the figure. A new QImage has undefined contents, hence the fill before
  // painting.
  QImage image(figure.size.toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  figure.paint(painter);
  painter.end();
  const std::vector<QColor> colours = plot::populationColours(2);
  const double a = static_cast<double>(countPixels(image, colours[0]));
  const double b = static_cast<double>(countPixels(image, colours[1]));
  // 6.75 bars of A to 0.25 of B, the two legend swatches aside.
  ASSERT_GT(b, 0);
  // 6.75 / 0.25 = 27, and as the swatches add to both counts, a ratio from 18 to 36 passes.
  // Splitting the last bar evenly would give 6.5 / 0.5 = 13 and fail.
  EXPECT_NEAR(a / b, 27, 9);
}

TEST(Palette, GivesDistinctColoursForEveryNumberOfPopulationsUpTo19) {
  for (int n = 1; n <= plot::kMaxPaletteColours; ++n) {
    const std::vector<QColor> colours = plot::populationColours(n);
    ASSERT_EQ(colours.size(), static_cast<std::size_t>(n));
    // Equal colours collapse in the set, so its size matches only if all n differ.
    std::set<QRgb> distinct;
    for (const QColor& c : colours) distinct.insert(c.rgb());
    EXPECT_EQ(distinct.size(), colours.size()) << n;
  }
  EXPECT_EQ(plot::rateColour(0).name(), "#ffffe5");
  EXPECT_EQ(plot::rateColour(1).name(), "#662506");
  EXPECT_EQ(plot::textColourOn(plot::rateColour(1)), QColor(Qt::white));
  EXPECT_EQ(plot::textColourOn(plot::rateColour(0.01)), QColor(Qt::black));
}

}  // namespace
}  // namespace migrastat

namespace migrastat {
namespace {

// A trace of the given migration-rate columns (P1..Pn, or the names given)
// and samples, after logL or the three log-likelihoods of a run's trace.
diagnose::Trace rateTrace(int populations, std::size_t samples, bool runColumns = false,
                          std::vector<std::string> names = {}) {
  diagnose::Trace t;
  t.source = "t.log";
  // These two come ahead of logL. Without them, 19 populations make 1 + 361 = 362 columns; with
  // them and the F columns, 3 + 361 + 19 = 383.
  if (runColumns) t.columns = {"logL(M,t|m)", "logL(X|S;M,t,F,p)"};
  t.columns.push_back("logL");
  for (int k = static_cast<int>(names.size()) + 1; k <= populations; ++k) names.push_back("P" + std::to_string(k));
  // The receiving population is the outer loop, so the rates into one population stand next to
  // each other: m[P1][P1], m[P2][P1], and so on. The paging tests depend on this order.
  for (const std::string& into : names)
    for (const std::string& from : names) t.columns.push_back("m[" + from + "][" + into + "]");
  if (runColumns)
    for (const std::string& population : names) t.columns.push_back("F[" + population + "]");
  for (std::size_t s = 0; s < samples; ++s) t.states.push_back(static_cast<std::int64_t>(1000 + 10 * s));
  t.values.assign(t.columns.size(), std::vector<double>(samples, 0.5));
  // Some movement, so that every panel draws a line of its own.
  for (std::size_t c = 0; c < t.columns.size(); ++c)
    for (std::size_t s = 0; s < samples; ++s) t.values[c][s] = 0.5 + 0.4 * std::sin(0.37 * static_cast<double>(s + c));
  return t;
}

TEST(PlotBounds, WhatAFigureDrawsIsBoundedByWhatARunWrites) {
  RunResults small;
  small.populations = {"A", "B"};
  small.individuals.resize(3);
  RunResults many = small;
  many.individuals.resize(6000);
  RunResults wide = small;
  wide.populations.assign(20, "P");
  const std::vector<diagnose::Trace> largest(2, rateTrace(19, 10));
  // The counts in the messages follow from rateTrace: 1 + 20 x 20 = 401 columns, and 4 traces x
  // 362 columns x 13900 samples = 20127200 values.
  const struct {
    const char* what;
    RunResults results;
    std::vector<diagnose::Trace> traces;
    std::string problem;  // its start; empty: drawn
  } cases[] = {
      {"small", small, {rateTrace(2, 10)}, ""},
      {"the largest a run writes", small, largest, ""},
      {"5999 individuals",
       [&] {
         RunResults r = small;
         r.individuals.resize(5999);
         return r;
       }(),
       {},
       ""},
      {"6000 individuals", many, {}, "The results hold 6000 individuals; the ancestry figure draws at most 5999"},
      {"20 populations", wide, {}, "The results hold 20 populations; the figures draw at most 19"},
      {"400 rates", small, {rateTrace(20, 10)}, "The traces hold 401 columns to draw"},
      {"65 chains", small, std::vector<diagnose::Trace>(65, rateTrace(2, 1)), "plot was given 65 traces"},
      {"too many values", small, std::vector<diagnose::Trace>(4, rateTrace(19, 13900)),
       "The traces hold 20127200 values to draw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string problem =
        plot::plotBoundsProblem(c.results, c.traces, plot::plottedTraceColumns(c.traces).columns);
    // Only the start of the message is compared. An empty expectation is a prefix of any message,
    // so it takes the next check to fail a case that should be drawn but reports a problem.
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
  }
}

struct PageView {
  std::string stem, heading;
  std::size_t panels;
  int gridColumns;
  std::string firstColumn;
};

std::vector<PageView> viewOf(const std::vector<plot::TracePage>& pages) {
  std::vector<PageView> out;
  for (const plot::TracePage& p : pages)
    out.push_back({p.stem, p.heading, p.columns.size(), p.gridColumns, p.columns[0]});
  return out;
}

// EXPECT_EQ on vectors of PageView needs this operator, in the namespace of the type so that
// argument-dependent lookup finds it. The stream operator lets a failure print the pages.
bool operator==(const PageView& a, const PageView& b) {
  return a.stem == b.stem && a.heading == b.heading && a.panels == b.panels && a.gridColumns == b.gridColumns &&
         a.firstColumn == b.firstColumn;
}

std::ostream& operator<<(std::ostream& out, const PageView& p) {
  return out << "{" << p.stem << ", " << p.heading << ", " << p.panels << " panels, " << p.gridColumns << " columns, "
             << p.firstColumn << "}";
}

TEST(TracePages, OnePageUpToThreePopulationsThenOnePerReceivingPopulation) {
  const auto columns = [](const diagnose::Trace& t, const std::vector<std::string>& patterns = {}) {
    return plot::plottedTraceColumns({t}, patterns).columns;
  };
  const diagnose::Trace three = rateTrace(3, 5, true), four = rateTrace(4, 5, true), most = rateTrace(19, 5, true);
  // The three log-likelihoods and 3 x 3 rates, F left out: one page.
  EXPECT_EQ(viewOf(plot::tracePages(columns(three), false)), (std::vector<PageView>{{"", "", 12, 3, "logL(M,t|m)"}}));
  // The 19 columns would fit on a page of 20, yet a fourth population is enough to split them by
  // receiving population when nothing is selected.
  EXPECT_EQ(viewOf(plot::tracePages(columns(four), false)),
            (std::vector<PageView>{{"-logL", "log-likelihoods", 3, 3, "logL(M,t|m)"},
                                   {"-into-01-P1", "rates into P1", 4, 3, "m[P1][P1]"},
                                   {"-into-02-P2", "rates into P2", 4, 3, "m[P1][P2]"},
                                   {"-into-03-P3", "rates into P3", 4, 3, "m[P1][P3]"},
                                   {"-into-04-P4", "rates into P4", 4, 3, "m[P1][P4]"}}));
  const std::vector<plot::TracePage> pages = plot::tracePages(columns(most), false);
  ASSERT_EQ(pages.size(), 20u);
  // Page 0 holds the log-likelihoods, so page k is the one of rates into Pk.
  for (std::size_t k = 1; k < pages.size(); ++k) {
    SCOPED_TRACE(pages[k].stem);
    ASSERT_EQ(pages[k].columns.size(), 19u);
    EXPECT_EQ(pages[k].gridColumns, 4);
    const std::string into = "P" + std::to_string(k);
    // The rate from every population, in their order, the non-migrants' among them.
    for (std::size_t from = 0; from < 19; ++from)
      EXPECT_EQ(pages[k].columns[from], "m[P" + std::to_string(from + 1) + "][" + into + "]");
  }
  EXPECT_EQ(pages[19].stem, "-into-19-P19");

  // Names that a file name cannot hold whole keep their page's number.
  const diagnose::Trace odd = rateTrace(4, 5, true, {"A/B c", "x]y", "..", "Montb\xc3\xa9liarde"});
  std::vector<std::string> stems;
  for (const plot::TracePage& p : plot::tracePages(columns(odd), false)) stems.push_back(p.stem);
  EXPECT_EQ(stems, (std::vector<std::string>{"-logL", "-into-01-A_B_c", "-into-02-x_y", "-into-03-..",
                                             "-into-04-Montb\xc3\xa9liarde"}));

  // A selection keeps its order, on one page up to 20 panels, then on pages of 20.
  EXPECT_EQ(viewOf(plot::tracePages(columns(most, {"m[*][P2]"}), true)),
            (std::vector<PageView>{{"", "", 19, 4, "m[P1][P2]"}}));
  // Panels follow the order of the patterns, not of the trace: four F columns, then logL. The
  // pattern logL does not take in logL(M,t|m), or there would be more than five panels.
  EXPECT_EQ(viewOf(plot::tracePages(columns(four, {"F[*]", "logL"}), true)),
            (std::vector<PageView>{{"", "", 5, 3, "F[P1]"}}));
  // 1 + 19 + 19 = 39 panels: the first page takes logL and the 19 rates from P3, the second the F
  // columns.
  EXPECT_EQ(viewOf(plot::tracePages(columns(most, {"logL", "m[P3][*]", "F[*]"}), true)),
            (std::vector<PageView>{{"-1", "page 1 of 2", 20, 4, "logL"}, {"-2", "page 2 of 2", 19, 4, "F[P1]"}}));
  // Rates not laid out as a run writes them (a cut of the columns) go on pages of 20.
  std::vector<std::string> cut = columns(four);
  // Index 5 is m[P3][P1], after three log-likelihoods and two rates; removing it leaves 18
  // columns.
  cut.erase(cut.begin() + 5);
  EXPECT_EQ(viewOf(plot::tracePages(cut, false)), (std::vector<PageView>{{"", "", 18, 4, "logL(M,t|m)"}}));
  EXPECT_EQ(plot::tracePages(columns(most), true).size(), 19u);  // 364 in pages of 20
}

TEST(TracePages, ALineKeepsTheFirstLowestHighestAndLastSampleOfEveryPixel) {
  std::mt19937 generator(7);
  std::normal_distribution<double> step(0, 1);
  std::vector<std::int64_t> states;
  std::vector<double> values;
  double walk = 0;
  for (int s = 0; s < 100000; ++s) {
    states.push_back(1000 + 10 * s);
    walk += step(generator);
    // One value is missing, but the walk itself goes on, so its neighbours stay finite.
    values.push_back(s == 4321 ? NAN : walk);
  }
  const double pixels = 300;
  const std::vector<std::size_t> drawn = plot::samplesDrawn(states, values, 1000, states.back(), pixels);
  // Four samples for each of 300 pixels make 1200 at most, out of 100000.
  EXPECT_LE(drawn.size(), 4 * pixels);
  EXPECT_GT(drawn.size(), 2 * pixels);
  EXPECT_EQ(drawn.front(), 0u);
  EXPECT_EQ(drawn.back(), values.size() - 1);
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  // Each pixel's extremes are among the samples drawn; the missing value is not.
  const auto column = [&](std::size_t s) {
    // Finds a sample's pixel from its share of the state range. The last state gives exactly 300,
    // one past the end, and is held at 299.
    return std::min<int>(
        static_cast<int>(pixels) - 1,
        static_cast<int>((static_cast<double>(states[s]) - 1000) / static_cast<double>(states.back() - 1000) * pixels));
  };
  // A pixel with no sample drawn would keep its infinities and so differ from the full data.
  std::vector<double> low(300, INFINITY), high(300, -INFINITY), drawnLow(300, INFINITY), drawnHigh(300, -INFINITY);
  for (std::size_t s = 0; s < values.size(); ++s)
    if (std::isfinite(values[s])) {
      low[column(s)] = std::min(low[column(s)], values[s]);
      high[column(s)] = std::max(high[column(s)], values[s]);
    }
  for (std::size_t s : drawn) {
    ASSERT_TRUE(std::isfinite(values[s]));
    drawnLow[column(s)] = std::min(drawnLow[column(s)], values[s]);
    drawnHigh[column(s)] = std::max(drawnHigh[column(s)], values[s]);
  }
  EXPECT_EQ(drawnLow, low);
  EXPECT_EQ(drawnHigh, high);
  // Fewer samples than pixels: every one.
  const std::vector<double> few = {1, 2, 3, 4, 5};
  // With one sample to a pixel, first, lowest, highest and last are the same sample, and it must
  // be returned once.
  EXPECT_EQ(plot::samplesDrawn({1, 2, 3, 4, 5}, few, 1, 5, 300).size(), 5u);
}

class TraceFiles : public Figures {};

// The largest run, 19 populations, with the traces of two chains: every page
// a file a screen shows at 100%, its text as drawn, and no PNG beyond 4000
// pixels (samplesDrawn bounds the SVG).
TEST_F(TraceFiles, ManyPopulationsGiveFiguresOfBoundedSize) {
  test::ScratchDir dir;
  std::vector<diagnose::Trace> traces(2, rateTrace(19, 40, true));
  traces[1].source = "u.log";
  RunResults results = twoPopulations();
  const std::vector<std::string> columns = plot::plottedTraceColumns(traces).columns;
  const plot::PlotFilesOutcome out = plot::writePlotFiles(results, traces, {columns, false}, dir.root());
  ASSERT_EQ(out.error, "");
  // Matrix and ancestry, then 20 pages of traces and 20 of densities, SVG and PNG each.
  ASSERT_EQ(out.written.size(), 2 * (2 + 20 + 20));
  // Entries 0 to 3 are the matrix and the ancestry, each as SVG then PNG. The 20 pages of traces
  // take 4 to 43, so the densities begin at 44.
  EXPECT_EQ(out.written[4], dir.path("traces-logL.svg"));
  EXPECT_EQ(out.written[6], dir.path("traces-into-01-P1.svg"));
  EXPECT_EQ(out.written[44], dir.path("densities-logL.svg"));
  for (std::size_t k = 4; k < out.written.size(); ++k) {
    const std::string& file = out.written[k];
    SCOPED_TRACE(file);
    if (file.ends_with(".png")) {
      const QImage image(QString::fromStdString(file));
      // Drawn at its size or larger: the text is never shrunk.
      EXPECT_GE(image.width(), 760);
      EXPECT_LE(std::max(image.width(), image.height()), 4000);
    } else {
      const std::string svg = test::ScratchDir::readFile(file);
      const std::regex size(R"re(viewBox="0 0 ([\d.]+) ([\d.]+)")re");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(svg, m, size));
      // At most 1500 by 1100 pixels: a screen shows the page at 100%.
      EXPECT_LE(std::stod(m[1]), 1500);
      EXPECT_LE(std::stod(m[2]), 1100);
    }
  }
  // A page per receiving population, its rates from every population, the non-migrants' framed.
  const std::string page = dir.read("traces-into-05-P5.svg");
  // The angle brackets pin a whole text, not a part of one. The axis label 1,200 lies within the
  // states, which run from 1000 to 1390.
  for (const char* text : {">Traces: rates into P5<", ">m[P1][P5]<", ">m[P19][P5]<", ">chain 2: u.log<", ">1,200<"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  EXPECT_EQ(page.find("][P4]<"), std::string::npos);
}

TEST_F(TraceFiles, APngIsNeverLongerThan4000Pixels) {
  test::ScratchDir dir;
  const plot::Figure tall{"tall", "Tall", QSizeF(300, 9000), [](QPainter& p) { p.fillRect(0, 0, 300, 9000, Qt::red); }};
  const plot::Figure small{"small", "Small", QSizeF(400, 300), [](QPainter&) {}};
  ASSERT_EQ(plot::writeFigureFiles(tall, dir.root()).error, "");
  ASSERT_EQ(plot::writeFigureFiles(small, dir.root()).error, "");
  // The small figure is doubled, from 400 by 300 to 800 by 600. Doubling 9000 would pass 4000, so
  // the scale drops to 4000 / 9000 and the width to 300 x 4000 / 9000 = 133.3, kept as 133.
  EXPECT_EQ(QImage(QString::fromStdString(dir.path("tall.png"))).size(), QSize(133, 4000));
  EXPECT_EQ(QImage(QString::fromStdString(dir.path("small.png"))).size(), QSize(800, 600));
}

}  // namespace
}  // namespace migrastat
