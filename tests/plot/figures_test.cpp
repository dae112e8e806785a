// The figures looked at as a reader would: where each number stands in the
// heat map, and how much of each colour the ancestry bars show.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <regex>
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
  r.migration = {{{0.9, 0.01, 0.8, 0.95}, {0.25, 0.02, 0.2, 0.3}}, {{0.1, 0.01, 0.05, 0.2}, {0.75, 0.02, 0.7, 0.8}}};
  r.sampleCount = 100;
  return r;
}

struct SvgText {
  double x, y;
  std::string text;
};

std::vector<SvgText> svgTexts(const std::string& svg) {
  std::vector<SvgText> texts;
  const std::regex element(R"re(<text[^>]* x="([-\d.]+)" y="([-\d.]+)"[^>]*>([^<]*)</text>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
    texts.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  return texts;
}

const SvgText& find(const std::vector<SvgText>& texts, const std::string& text) {
  for (const SvgText& t : texts)
    if (t.text == text) return t;
  static const SvgText none{-1e9, -1e9, ""};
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
  const char* means[2][2] = {{"0.9", "0.25"}, {"0.1", "0.75"}};
  const char* intervals[2][2] = {{"(0.8\u20130.95)", "(0.2\u20130.3)"}, {"(0.05\u20130.2)", "(0.7\u20130.8)"}};
  for (int from = 0; from < 2; ++from)
    for (int into = 0; into < 2; ++into) {
      const SvgText& mean = find(texts, means[from][into]);
      const SvgText& interval = find(texts, intervals[from][into]);
      EXPECT_NEAR(mean.x, columns[into].x, 40) << means[from][into];
      EXPECT_NEAR(mean.y, rows[from].y, 20) << means[from][into];
      EXPECT_NEAR(interval.x, columns[into].x, 60) << intervals[from][into];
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
  apart.pooled->verdict = {"NOT CONVERGED: chains apart from the others: r.seed12.trace.log",
                           "Run longer (more iterations and a longer burn-in) before using these numbers."};
  const plot::Figure plain = plot::migrationHeatMap(twoPopulations()), together = plot::migrationHeatMap(agreeing),
                     disagreeing = plot::migrationHeatMap(apart);
  EXPECT_EQ(together.size, plain.size);
  EXPECT_GT(disagreeing.size.height(), plain.size.height());
  for (const auto& [figure, title, caveat] :
       {std::tuple{plain, "Migration rates", false}, std::tuple{together, "Migration rates, pooled over 4 chains", false},
        std::tuple{disagreeing, "Migration rates, pooled over 4 chains", true}}) {
    ASSERT_EQ(plot::writeFigureFiles(figure, dir.root()).error, "");
    const std::string svg = dir.read("migration-matrix.svg");
    EXPECT_EQ(find(svgTexts(svg), title).text, title);
    EXPECT_EQ(svg.find("Caveat: the chains disagree. Chains apart from the others: r.seed12.trace.log.") !=
                  std::string::npos,
              caveat)
        << title;
  }
}

long countPixels(const QImage& image, const QColor& colour) {
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
  return n;
}

TEST_F(Figures, AncestryBarsShowEachSourceInProportionToItsProbability) {
  RunResults r = twoPopulations();
  // Individuals sampled in A, all of A ancestry; one in B of ancestry 3/4 A (as migrants) and 1/4 B.
  for (int k = 0; k < 6; ++k) r.individuals.push_back({"a" + std::to_string(k), 0, {{100, 0, 0}, {0, 0, 0}}, 0, 0});
  r.individuals.push_back({"b", 1, {{0, 75, 0}, {25, 0, 0}}, 0, 1});
  const plot::Figure figure = plot::ancestryPlot(r);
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
  EXPECT_NEAR(a / b, 27, 9);
}

TEST(Palette, GivesDistinctColoursForEveryNumberOfPopulationsUpTo19) {
  for (int n = 1; n <= plot::kMaxPaletteColours; ++n) {
    const std::vector<QColor> colours = plot::populationColours(n);
    ASSERT_EQ(colours.size(), static_cast<std::size_t>(n));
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

// A trace of the given migration-rate columns (P1..Pn) and samples.
diagnose::Trace rateTrace(int populations, std::size_t samples) {
  diagnose::Trace t;
  t.source = "t.log";
  t.columns.push_back("logL");
  for (int into = 1; into <= populations; ++into)
    for (int from = 1; from <= populations; ++from)
      t.columns.push_back("m[P" + std::to_string(from) + "][P" + std::to_string(into) + "]");
  for (std::size_t s = 0; s < samples; ++s) t.states.push_back(static_cast<std::int64_t>(s));
  t.values.assign(t.columns.size(), std::vector<double>(samples, 0.5));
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
  const struct {
    const char* what;
    RunResults results;
    std::vector<diagnose::Trace> traces;
    std::string problem;  // its start; empty: drawn
  } cases[] = {
      {"small", small, {rateTrace(2, 10)}, ""},
      {"the largest a run writes", small, largest, ""},
      {"5999 individuals", [&] { RunResults r = small; r.individuals.resize(5999); return r; }(), {}, ""},
      {"6000 individuals", many, {}, "The results hold 6000 individuals; the ancestry figure draws at most 5999"},
      {"20 populations", wide, {}, "The results hold 20 populations; the figures draw at most 19"},
      {"400 rates", small, {rateTrace(20, 10)}, "The traces hold 401 columns to draw"},
      {"65 chains", small, std::vector<diagnose::Trace>(65, rateTrace(2, 1)), "plot was given 65 traces"},
      {"too many values", small, std::vector<diagnose::Trace>(4, rateTrace(19, 13900)),
       "The traces hold 20127200 values to draw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string problem = plot::plotBoundsProblem(c.results, c.traces);
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
  }
}

}  // namespace
}  // namespace migrastat
