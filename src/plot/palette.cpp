/*
 * Turns counts, rates and chain numbers into plot colours. Fixed tables of hex strings hold the
 * schemes, and the functions pick or blend their entries without keeping state, so the order of
 * calls doesn't matter. Input outside the expected range is clamped or wrapped, not refused.
 */
#include "plot/palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace migrastat::plot {
namespace {

// The rows of kRainbowCuts index this table from 0, so inserting or reordering a colour shifts
// every set chosen below.
constexpr std::array<const char*, 29> kDiscreteRainbow = {
    "#E8ECFB", "#D9CCE3", "#D1BBD7", "#CAACCB", "#BA8DB4", "#AE76A3", "#AA6F9E", "#994F88", "#882E72", "#1965B0",
    "#437DBF", "#5289C7", "#6195CF", "#7BAFDE", "#4EB265", "#90C987", "#CAE0AB", "#F7F056", "#F7CB45", "#F6C141",
    "#F4A736", "#F1932D", "#EE8026", "#E8601C", "#E65518", "#DC050C", "#A5170E", "#72190E", "#42150A"};

// Tol's choice of rainbow colours for each count, one row per count from 1.
const std::vector<std::vector<int>> kRainbowCuts = {
    {9},
    {9, 25},
    {9, 17, 25},
    {9, 14, 17, 25},
    {9, 13, 14, 17, 25},
    {9, 13, 14, 16, 17, 25},
    {8, 9, 13, 14, 16, 17, 25},
    {8, 9, 13, 14, 16, 17, 22, 25},
    {8, 9, 13, 14, 16, 17, 22, 25, 27},
    {8, 9, 13, 14, 16, 17, 20, 23, 25, 27},
    {8, 9, 11, 13, 14, 16, 17, 20, 23, 25, 27},
    {2, 5, 8, 9, 11, 13, 14, 16, 17, 20, 23, 25},
    {2, 5, 8, 9, 11, 13, 14, 15, 16, 17, 20, 23, 25},
    {2, 5, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25},
    {2, 5, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25, 27},
    {2, 4, 6, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25, 27},
    {2, 4, 6, 7, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25, 27},
    {2, 4, 6, 7, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25, 26, 27},
    {1, 3, 4, 6, 7, 8, 9, 11, 13, 14, 15, 16, 17, 19, 21, 23, 25, 26, 27},
};

constexpr std::array<const char*, 9> kYlOrBr = {"#FFFFE5", "#FFF7BC", "#FEE391", "#FEC44F", "#FB9A29",
                                                "#EC7014", "#CC4C02", "#993404", "#662506"};

constexpr std::array<const char*, 7> kBright = {"#4477AA", "#EE6677", "#228833", "#CCBB44",
                                                "#66CCEE", "#AA3377", "#BBBBBB"};

}  // namespace

std::vector<QColor> populationColours(int count) {
  // The clamp keeps the row index inside kRainbowCuts: 0 gives one colour and 25 gives 19, so the
  // result can be shorter than the count asked for.
  count = std::clamp(count, 1, kMaxPaletteColours);
  std::vector<QColor> colours;
  for (int index : kRainbowCuts[static_cast<std::size_t>(count - 1)])
    colours.emplace_back(kDiscreteRainbow[static_cast<std::size_t>(index)]);
  return colours;
}

QColor rateColour(double rate) {
  // The root spreads out the small rates: 0.01 lands at x = 0.8 and 0.25 at x = 4, already the
  // middle of the nine colours. A rate that is not finite is drawn as 0.
  const double x = std::sqrt(std::clamp(std::isfinite(rate) ? rate : 0.0, 0.0, 1.0)) * (kYlOrBr.size() - 1);
  // Rate 1 gives x = 8, but k stops at 7 so that entry k + 1 exists; f is then 1 and the blend
  // ends on the last colour.
  const std::size_t k = std::min(static_cast<std::size_t>(x), kYlOrBr.size() - 2);
  const double f = x - static_cast<double>(k);
  const QColor a(kYlOrBr[k]), b(kYlOrBr[k + 1]);
  return QColor::fromRgbF(static_cast<float>(a.redF() + f * (b.redF() - a.redF())),
                          static_cast<float>(a.greenF() + f * (b.greenF() - a.greenF())),
                          static_cast<float>(a.blueF() + f * (b.blueF() - a.blueF())));
}

QColor textColourOn(const QColor& background) {
  // Relative luminance of sRGB (WCAG): dark text above the middle.
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double y =
      0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) + 0.0722 * linear(background.blueF());
  // Black and white contrast equally with a background of luminance about 0.179, hence a threshold
  // far below 0.5.
  return y > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

// Chain 7 takes the colour of chain 0 again.
QColor chainColour(int chain) { return QColor(kBright[static_cast<std::size_t>(chain) % kBright.size()]); }

}  // namespace migrastat::plot
