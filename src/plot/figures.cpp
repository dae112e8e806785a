/*
 * Turns run results and traces into Figure values, each holding a file stem, a title, a size and a
 * closure that paints it later with QPainter. The layout is measured with font metrics before the
 * closure is made, and the painter gets or recomputes the same numbers, so size and drawing must
 * change together. The matrix and ancestry closures hold a copy of the results; the trace closures
 * share a reduced copy of the traces. For traces, columns are chosen first, then divided into
 * pages, and each page becomes one figure of panels.
 */
#include "plot/figures.h"

#include <QFont>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "diagnose/trace_columns.h"
#include "plot/palette.h"
#include "text/written_text.h"

namespace migrastat::plot {
namespace {

// Lengths are in the painter's units, with y growing downwards.
constexpr double kMargin = 16;
const QColor kInk(34, 34, 34);
const QColor kGrid(221, 221, 221);

// The size is set in pixels, not points, so that text keeps its proportion to the fixed boxes at
// any device resolution; fractions are cut off. Qt needs a QGuiApplication before fonts can be
// measured, hence before a figure is even laid out.
QFont font(double pixels, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(static_cast<int>(pixels));
  f.setBold(bold);
  return f;
}

double textWidth(const QFont& f, const QString& text) { return QFontMetricsF(f).horizontalAdvance(text); }

// Every text of a figure holds names, written as everywhere outside the report.
QString qs(const std::string& bytes) {
  const std::string written = text::writtenText(bytes);
  return QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size()));
}

// Three significant digits, as a reader compares rates.
QString number(double x) { return QString::number(x, 'g', 3); }

// The font and pen stay set on the painter afterwards. The tick loops of the colour scale and the
// probability axis rely on this: from the second tick on, their lines are drawn with the pen left
// by the label before.
void drawText(QPainter& p, const QRectF& box, int flags, const QFont& f, const QString& text,
              const QColor& colour = kInk) {
  p.setFont(f);
  p.setPen(colour);
  p.drawText(box, flags, text);
}

// Text turned a quarter left, centred on centre.
void drawVerticalText(QPainter& p, QPointF centre, const QFont& f, const QString& text) {
  // After the translation the centre is the origin, so a box placed symmetrically about (0, 0)
  // stays centred when turned. The restore undoes both steps, and later drawing uses page
  // coordinates again.
  p.save();
  p.translate(centre);
  p.rotate(-90);
  const double w = textWidth(f, text) + 4;
  drawText(p, QRectF(-w / 2, -10, w, 20), Qt::AlignCenter, f, text);
  p.restore();
}

void drawTitle(QPainter& p, double width, const QString& title, const QString& subtitle) {
  drawText(p, QRectF(kMargin, kMargin, width - 2 * kMargin, 22), Qt::AlignLeft | Qt::AlignVCenter, font(16, true),
           title);
  drawText(p, QRectF(kMargin, kMargin + 24, width - 2 * kMargin, 18), Qt::AlignLeft | Qt::AlignVCenter, font(12),
           subtitle, QColor(85, 85, 85));
}
// The title ends at 38 and the subtitle at 58, so content starting at 66 stays 8 clear of them.
constexpr double kTitleHeight = kMargin + 50;

// Round values inside [low, high]: the widest step of 1, 2, 2.5 or 5 times
// a power of ten that still gives at least count of them.
std::vector<double> niceTicks(double low, double high, int count) {
  // The negated test also catches NaN limits, for which the logarithm below would give no usable
  // step.
  if (!(high > low)) return {low};
  const double magnitude = std::pow(10.0, std::floor(std::log10(high - low)));
  double step = magnitude / 100;
  // Candidates run from wide to narrow and the first with enough multiples in the range wins. For
  // 0 to 7 and a count of 3 the magnitude is 1: step 5 gives only 0 and 5, step 2.5 gives 0, 2.5
  // and 5 and is taken. If none qualifies, the step stays a hundredth of the magnitude.
  for (double m : {5.0, 2.5, 2.0, 1.0, 0.5, 0.25, 0.2, 0.1, 0.05, 0.025, 0.02}) {
    const double candidate = m * magnitude;
    if (std::floor(high / candidate) - std::ceil(low / candidate) + 1 >= count) {
      step = candidate;
      break;
    }
  }
  std::vector<double> ticks;
  // Each tick is computed from k, so rounding errors do not add up, and the small tolerance keeps
  // a last tick that rounding puts just above high. std::ceil can return minus zero, which would
  // be labelled "-0"; the test on k replaces it by plain zero.
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) ticks.push_back(k == 0 ? 0 : k * step);
  return ticks;
}

QString tickLabel(double x) { return QString::number(x, 'g', 6); }

// ---- migration matrix ----

// Under the matrix of pooled chains that disagree: the caveat, in up to three lines.
constexpr double kCaveatHeight = 62;

// Row i is the source and column j the receiving population, as in migration[i][j]. The sizes come
// from migrationHeatMap. The order of painting matters: the fills cover whole cells, the white
// lines go over the fills, and the diagonal's frames go over the white lines.
void paintHeatMap(QPainter& p, const RunResults& r, double width, double cellW, double cellH, double labelW,
                  double headerH) {
  const int P = static_cast<int>(r.populations.size());
  drawTitle(p, width,
            r.pooled ? QStringLiteral("Migration rates, pooled over %1 chains").arg(r.pooled->seeds.size())
                     : QStringLiteral("Migration rates"),
            QStringLiteral("row: from (source population) \u2192 column: into (receiving population); "
                           "mean and 95% interval"));
  const double left = kMargin + 24 + labelW, top = kTitleHeight + 24 + headerH;
  const QFont labelFont = font(12), axisFont = font(13, true), meanFont = font(12, true), rangeFont = font(11);

  drawText(p, QRectF(left, kTitleHeight, P * cellW, 22), Qt::AlignCenter, axisFont, QStringLiteral("into"));
  drawVerticalText(p, {kMargin + 10, top + P * cellH / 2}, axisFont, QStringLiteral("from"));
  for (int j = 0; j < P; ++j) {
    const QString label = qs(r.populations[j]);
    // This is the test migrationHeatMap uses for headerH. When one label fails it, the header is
    // as high as the longest label plus 8, so a turned label has room; changing the 6 here means
    // changing it there.
    if (textWidth(labelFont, label) <= cellW - 6) {
      drawText(p, QRectF(left + j * cellW, top - headerH, cellW, headerH), Qt::AlignHCenter | Qt::AlignBottom,
               labelFont, label);
    } else {
      p.save();
      // The origin moves to the middle of the column, 4 above the matrix. After the quarter turn
      // the local x axis points up the page, so left-aligned text starts next to the matrix and
      // climbs.
      p.translate(left + (j + 0.5) * cellW, top - 4);
      p.rotate(-90);
      drawText(p, QRectF(0, -9, headerH - 4, 18), Qt::AlignLeft | Qt::AlignVCenter, labelFont, label);
      p.restore();
    }
  }
  for (int i = 0; i < P; ++i)
    drawText(p, QRectF(kMargin + 24, top + i * cellH, labelW - 6, cellH), Qt::AlignRight | Qt::AlignVCenter, labelFont,
             qs(r.populations[i]));

  for (int i = 0; i < P; ++i)
    for (int j = 0; j < P; ++j) {
      const RateEstimate& e = r.migration[i][j];
      const QRectF cell(left + j * cellW, top + i * cellH, cellW, cellH);
      const QColor fill = rateColour(e.mean);
      p.fillRect(cell, fill);
      const QColor ink = textColourOn(fill);
      // The mean sits at the bottom of the upper half and the interval at the top of the lower
      // half, so the two lines meet in the middle of the cell whatever its height.
      drawText(p, cell.adjusted(2, 3, -2, -cellH / 2), Qt::AlignHCenter | Qt::AlignBottom, meanFont, number(e.mean),
               ink);
      drawText(p, cell.adjusted(2, cellH / 2, -2, -3), Qt::AlignHCenter | Qt::AlignTop, rangeFont,
               "(" + number(e.lower) + "\u2013" + number(e.upper) + ")", ink);
    }
  p.setPen(QPen(Qt::white, 1));
  for (int k = 0; k <= P; ++k) {
    p.drawLine(QPointF(left + k * cellW, top), QPointF(left + k * cellW, top + P * cellH));
    p.drawLine(QPointF(left, top + k * cellH), QPointF(left + P * cellW, top + k * cellH));
  }
  // Pooled chains that disagree: the numbers may mix modes, said under the matrix.
  if (r.pooled && !r.pooled->agree) {
    // Only the first line of the verdict is used. Its prefix goes, since the caveat already says
    // it, and the first letter is raised because it starts a sentence: "NOT CONVERGED: a b"
    // becomes "A b". The cast to unsigned char is required, as std::toupper is undefined for
    // negative values such as the bytes of a non-ASCII letter.
    std::string verdict = r.pooled->verdict.empty() ? std::string() : r.pooled->verdict.front();
    const std::string notConverged = "NOT CONVERGED: ";
    if (verdict.rfind(notConverged, 0) == 0) verdict.erase(0, notConverged.size());
    if (!verdict.empty()) verdict[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(verdict[0])));
    // A small matrix is shorter than the colour scale beside it, which is at least 160 high with 9
    // more for half of its lowest label; the 170 keeps the caveat below both. migrationHeatMap
    // reserves the same height.
    drawText(p, QRectF(kMargin, top + std::max(P * cellH, 170.0) + 8, width - 2 * kMargin, kCaveatHeight - 8),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, font(12, true),
             QStringLiteral("Caveat: the chains disagree. %1. These pooled numbers may mix the modes the chains "
                            "sit in: run longer, or keep the chain with the lowest deviance (see the summary).")
                 .arg(qs(verdict)),
             QColor(178, 24, 43));
  }

  // The non-migration rates on the diagonal, framed.
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(Qt::NoBrush);
  // Each frame is drawn one unit inside its cell, so that the thicker pen does not spill over the
  // neighbours.
  for (int k = 0; k < P; ++k)
    p.drawRect(QRectF(left + k * cellW, top + k * cellH, cellW, cellH).adjusted(1, 1, -1, -1));

  // Colour scale.
  const double barX = left + P * cellW + 24, barH = std::max(160.0, std::min(P * cellH, 260.0)), barW = 16;
  drawText(p, QRectF(barX - 8, top - 22, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, font(12, true),
           QStringLiteral("mean rate"));
  const int steps = 64;
  for (int k = 0; k < steps; ++k) {
    // Top is 1; the scale is square-root, as the colours.
    const double y0 = top + barH * k / steps, y1 = top + barH * (k + 1) / steps;
    // The colour of a strip is taken at its middle and squared to undo the square-root scale: the
    // top strip has s = 1 - 0.5 / 64 = 0.992 and shows the colour of rate 0.984. The extra 0.5 of
    // height hides seams between strips.
    const double s = 1 - (k + 0.5) / steps;
    p.fillRect(QRectF(barX, y0, barW, y1 - y0 + 0.5), rateColour(s * s));
  }
  p.setPen(QPen(kInk, 1));
  p.drawRect(QRectF(barX, top, barW, barH));
  for (double v : {0.0, 0.01, 0.05, 0.1, 0.25, 0.5, 1.0}) {
    // The inverse of the strips' mapping: rate 0.25 has the root 0.5 and its tick lies halfway
    // down the bar.
    const double y = top + barH * (1 - std::sqrt(v));
    p.drawLine(QPointF(barX + barW, y), QPointF(barX + barW + 4, y));
    drawText(p, QRectF(barX + barW + 7, y - 9, 60, 18), Qt::AlignLeft | Qt::AlignVCenter, labelFont, tickLabel(v));
  }
}

// ---- ancestry ----

const QString kLegendCaption = QStringLiteral("source population");

// One set of measurements serves both the size of the figure and its painting; a change to a row
// or gap in paintAncestry has to be matched in ancestryLayout, or the drawing no longer fits its
// page.
struct AncestryLayout {
  double barW, groupGap, plotLeft, plotTop, plotH, plotW, width, legendLeft, legendTop, legendRowH, height;
  int legendPerRow;
};

// Individuals in plotting order: by sampled population, file order within.
std::vector<std::vector<int>> groups(const RunResults& r) {
  std::vector<std::vector<int>> byPop(r.populations.size());
  // Indices are collected instead of copies, and each sampledPopulation must be a valid index into
  // populations.
  for (std::size_t k = 0; k < r.individuals.size(); ++k)
    byPop[static_cast<std::size_t>(r.individuals[k].sampledPopulation)].push_back(static_cast<int>(k));
  return byPop;
}

AncestryLayout ancestryLayout(const RunResults& r) {
  AncestryLayout a{};
  // At least 1, so that the division below is defined without individuals. The bar width then
  // follows the number: 50 individuals would get 19.2 and are held at 14, 100 get 9.6, and 10,000
  // would get 0.096 and are raised to 0.15, which makes the plot 1500 wide before the gaps.
  const double n = std::max<double>(1, static_cast<double>(r.individuals.size()));
  // Many individuals share a pixel rather than widen the figure without end.
  a.barW = std::clamp(960.0 / n, 0.15, 14.0);
  a.groupGap = 6;
  a.plotLeft = kMargin + 60;
  a.plotTop = kTitleHeight + 24;
  a.plotH = 240;
  // One gap between neighbouring groups, empty groups included. There must be at least one
  // population, since size() - 1 is unsigned.
  a.plotW = n * a.barW + a.groupGap * static_cast<double>(r.populations.size() - 1);
  a.width = std::max(a.plotLeft + a.plotW + kMargin, 760.0);
  const QFont f = font(12);
  double widest = 0;
  for (const std::string& label : r.populations) widest = std::max(widest, textWidth(f, qs(label)));
  // A name starts 27 after its entry's left edge, behind the swatch of 22 and a gap of 5. Its box
  // is the entry's width less 30, so 34 leaves the widest name 4 to spare.
  const double entryW = widest + 34;
  a.legendLeft = textWidth(font(12, true), kLegendCaption) + 14;
  a.legendPerRow = std::max(1, static_cast<int>((a.width - 2 * kMargin - a.legendLeft) / entryW));
  a.legendTop = a.plotTop + a.plotH + 64;
  a.legendRowH = 20;
  // Division rounded up: 7 populations at 3 per row need (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(r.populations.size()) + a.legendPerRow - 1) / a.legendPerRow;
  a.height = a.legendTop + rows * a.legendRowH + 28 + kMargin;
  return a;
}

// The triangle points down, with its tip exactly at the given point and its body above it, so a
// mark can stand over a bar without covering it.
void drawTriangle(QPainter& p, QPointF tip, double size, bool filled) {
  QPainterPath path;
  path.moveTo(tip);
  path.lineTo(tip.x() - size / 2, tip.y() - size);
  path.lineTo(tip.x() + size / 2, tip.y() - size);
  path.closeSubpath();
  p.setPen(QPen(kInk, 1));
  p.setBrush(filled ? QBrush(kInk) : QBrush(Qt::white));
  p.drawPath(path);
}

void paintAncestry(QPainter& p, const RunResults& r, const AncestryLayout& a) {
  const int P = static_cast<int>(r.populations.size());
  const std::vector<QColor> colours = populationColours(P);
  drawTitle(p, a.width, QStringLiteral("Ancestry of the sampled individuals"),
            QStringLiteral("one bar per individual, grouped by sampled population; colours: posterior probability "
                           "of each source population"));
  const QFont labelFont = font(12), axisFont = font(13, true);

  // Probability axis.
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(a.plotLeft - 4, a.plotTop), QPointF(a.plotLeft - 4, a.plotTop + a.plotH));
  for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double y = a.plotTop + a.plotH * (1 - v);
    p.drawLine(QPointF(a.plotLeft - 8, y), QPointF(a.plotLeft - 4, y));
    drawText(p, QRectF(a.plotLeft - 48, y - 9, 38, 18), Qt::AlignRight | Qt::AlignVCenter, labelFont, tickLabel(v));
  }
  drawVerticalText(p, {kMargin + 8, a.plotTop + a.plotH / 2}, axisFont, QStringLiteral("probability"));

  double x = a.plotLeft;
  const auto byPop = groups(r);
  for (int g = 0; g < P; ++g) {
    const double groupLeft = x;
    for (int k : byPop[static_cast<std::size_t>(g)]) {
      const IndividualResult& ind = r.individuals[static_cast<std::size_t>(k)];
      // The segments are stacked upwards from the axis in the order of the source populations.
      // Each one sums its time classes, so the bar shows where the ancestry comes from regardless
      // of when, and it fills the plot height when the probabilities sum to 1.
      double y = a.plotTop + a.plotH;
      for (int s = 0; s < P; ++s) {
        double probability = 0;
        for (int t = 0; t < nTimeClasses; ++t) probability += assignmentProbability(r, ind, s, t);
        const double h = probability * a.plotH;
        // A hair wider than the bar so that no seam shows between bars.
        if (h > 0) p.fillRect(QRectF(x, y - h, a.barW + 0.35, h), colours[static_cast<std::size_t>(s)]);
        y -= h;
      }
      // Marks are drawn only for results with samples. Time class 0 gets none, class 1 a filled
      // triangle and the remaining class a hollow one. The size follows the bar but stays between
      // 6 and 10, so it remains visible over bars narrower than a pixel.
      if (r.sampleCount > 0 && ind.assignedTime != 0)
        drawTriangle(p, {x + a.barW / 2, a.plotTop - 3}, std::max(6.0, std::min(10.0, a.barW + 2)),
                     ind.assignedTime == 1);
      x += a.barW;
    }
    const double groupRight = x;
    // A population without sampled individuals gets no bracket or name, though the gap after it is
    // still added, as ancestryLayout counted it.
    if (groupRight > groupLeft) {
      p.setPen(QPen(kInk, 1));
      p.drawLine(QPointF(groupLeft, a.plotTop + a.plotH + 5), QPointF(groupRight, a.plotTop + a.plotH + 5));
      const QString label = qs(r.populations[g]);
      const QFontMetricsF m(labelFont);
      // A group of few narrow bars gets at least 30 units for its name, centred on the group, and
      // a longer name is cut at its end.
      const double room = std::max(groupRight - groupLeft + a.groupGap, 30.0);
      drawText(p, QRectF((groupLeft + groupRight - room) / 2, a.plotTop + a.plotH + 8, room, 18),
               Qt::AlignHCenter | Qt::AlignTop, labelFont, m.elidedText(label, Qt::ElideRight, room));
    }
    x += a.groupGap;
  }
  drawText(p, QRectF(a.plotLeft, a.plotTop + a.plotH + 28, a.plotW, 20), Qt::AlignCenter, axisFont,
           QStringLiteral("sampled population"));

  // Legend: the source populations, then the two marks.
  drawText(p, QRectF(kMargin, a.legendTop, a.legendLeft, a.legendRowH), Qt::AlignLeft | Qt::AlignVCenter,
           font(12, true), kLegendCaption);
  // The entries share the full width of the row evenly, so this is never below the width
  // ancestryLayout measured, unless not even one entry fitted.
  const double entryW = (a.width - 2 * kMargin - a.legendLeft) / a.legendPerRow;
  for (int s = 0; s < P; ++s) {
    const double ex = kMargin + a.legendLeft + (s % a.legendPerRow) * entryW;
    const double ey = a.legendTop + (s / a.legendPerRow) * a.legendRowH;
    p.fillRect(QRectF(ex, ey + 3, 22, a.legendRowH - 6), colours[static_cast<std::size_t>(s)]);
    p.setPen(QPen(kInk, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(ex, ey + 3, 22, a.legendRowH - 6));
    drawText(p, QRectF(ex + 27, ey, entryW - 30, a.legendRowH), Qt::AlignLeft | Qt::AlignVCenter, labelFont,
             qs(r.populations[s]));
  }
  // The marks' row is placed from the bottom of the figure. With the 28 that ancestryLayout adds
  // below the last legend row, it starts 6 under that row.
  const double markY = a.height - kMargin - 22, markX = kMargin + a.legendLeft;
  drawTriangle(p, {markX + 5, markY + 15}, 9, true);
  drawText(p, QRectF(markX + 16, markY, 260, 20), Qt::AlignLeft | Qt::AlignVCenter, labelFont,
           QStringLiteral("most probably a migrant (t = 1)"));
  drawTriangle(p, {markX + 285, markY + 15}, 9, false);
  drawText(p, QRectF(markX + 296, markY, 320, 20), Qt::AlignLeft | Qt::AlignVCenter, labelFont,
           QStringLiteral("most probably a migrant's offspring (t = 2)"));
}

// ---- traces and densities ----

bool isPlottedColumn(const std::string& name) { return name.rfind("logL", 0) == 0 || name.rfind("m[", 0) == 0; }

// The values of column in trace, or null when the trace lacks it.
const std::vector<double>* columnOf(const diagnose::Trace& t, const std::string& column) {
  // The first column of that name wins. The pointer reaches into t, so it is valid only while the
  // trace lives and its values are not changed.
  for (std::size_t k = 0; k < t.columns.size(); ++k)
    if (t.columns[k] == column) return &t.values[k];
  return nullptr;
}

// The traces with only the columns a page draws, shared by every copy of its figure.
std::shared_ptr<const std::vector<diagnose::Trace>> pageTraces(const std::vector<diagnose::Trace>& traces,
                                                               const std::vector<std::string>& columns) {
  auto out = std::make_shared<std::vector<diagnose::Trace>>();
  for (const diagnose::Trace& t : traces) {
    diagnose::Trace& kept = out->emplace_back();
    kept.source = t.source;
    kept.stateName = t.stateName;
    kept.states = t.states;
    for (const std::string& column : columns)
      if (const auto* v = columnOf(t, column)) {
        // Names and values are appended together, so that one index means the same column in both.
        // A column this trace lacks is skipped, and columnOf then answers null for it when the
        // page is painted.
        kept.columns.push_back(column);
        kept.values.push_back(*v);
      }
  }
  return out;
}

struct PanelGrid {
  int columns, rows;
  double panelW, panelH, top, width, height;
};

// Called by traceFigure for the size and again by paintTraces for the drawing; both must pass the
// same counts, or the panels miss the page.
PanelGrid panelGrid(std::size_t panels, int gridColumns, std::size_t traces) {
  PanelGrid g{};
  // A grid never has more columns than panels, and has at least one, which keeps the divisions
  // below defined for an empty page.
  g.columns = std::max(1, std::min(gridColumns, static_cast<int>(panels)));
  g.rows = static_cast<int>((panels + static_cast<std::size_t>(g.columns) - 1) / static_cast<std::size_t>(g.columns));
  g.panelW = 360;
  g.panelH = 184;
  // The legend takes a line of 22 for every three chains, as drawChainLegend places them: four
  // traces need (4 + 2) / 3 = 2 lines, so 44.
  g.top = kTitleHeight + 22 * static_cast<double>((traces + 2) / 3) + 8;
  // Room for the subtitle and the chain legend beside a single panel.
  g.width = std::max(2 * kMargin + g.columns * g.panelW, 760.0);
  g.height = g.top + g.rows * g.panelH + kMargin;
  return g;
}

void drawChainLegend(QPainter& p, const std::vector<diagnose::Trace>& traces, double width) {
  const double entryW = (width - 2 * kMargin) / 3;
  for (std::size_t c = 0; c < traces.size(); ++c) {
    const double x = kMargin + static_cast<double>(c % 3) * entryW, y = kTitleHeight + 22 * static_cast<double>(c / 3);
    p.setPen(QPen(chainColour(static_cast<int>(c)), 3));
    p.drawLine(QPointF(x, y + 10), QPointF(x + 24, y + 10));
    // The label is shortened at its left end, since the tail of a file name often tells chains
    // apart.
    const QString label = "chain " + QString::number(c + 1) + ": " + QFileInfo(qs(traces[c].source)).fileName();
    drawText(p, QRectF(x + 30, y, entryW - 34, 20), Qt::AlignLeft | Qt::AlignVCenter, font(12),
             QFontMetricsF(font(12)).elidedText(label, Qt::ElideLeft, entryW - 34));
  }
}

struct Axes {
  QRectF area;
  double xLow, xHigh, yLow, yHigh;
  // Maps a data point into the plot area, measuring y up from the bottom because the painter's y
  // grows downwards. A range without extent puts the point in the middle instead of dividing by
  // zero.
  QPointF at(double x, double y) const {
    const double fx = xHigh > xLow ? (x - xLow) / (xHigh - xLow) : 0.5;
    const double fy = yHigh > yLow ? (y - yLow) / (yHigh - yLow) : 0.5;
    return {area.left() + fx * area.width(), area.bottom() - fy * area.height()};
  }
};

// An iteration is written whole, its digits in groups of three (1,500,000,
// not 1.5e+06).
QString iterationLabel(double x) {
  // Below 1e15 a whole double is exact and fits a long long. Fractions, larger values, infinities
  // and NaN, which fails the comparison, take the ordinary label.
  if (!(std::fabs(x) < 1e15) || x != std::round(x)) return tickLabel(x);
  QString digits = QString::number(static_cast<long long>(std::fabs(x)));
  // Commas go in from the right, so an insertion does not shift the places still to come: 1500000
  // becomes 1500,000 at position 4 and 1,500,000 at position 1.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
  return x < 0 ? "-" + digits : digits;
}

// Frame, ticks and title of one panel; returns its axes. A framed panel (a
// non-migrants' rate) has a heavier frame, as the diagonal of the heat map.
Axes drawPanel(QPainter& p, QRectF panel, const QString& title, const QString& xTitle, double xLow, double xHigh,
               double yLow, double yHigh, bool yTicks, bool framed) {
  // A chain that never moved has no vertical range. It gets 1% of its value on each side, so 200
  // is drawn between 198 and 202, and a constant 0 gets 1e-9 on each side.
  if (!(yHigh > yLow)) {
    const double pad = std::max(std::fabs(yLow) * 0.01, 1e-9);
    yLow -= pad;
    yHigh += pad;
  }
  if (!(xHigh > xLow)) {
    xLow -= 0.5;
    xHigh += 0.5;
  }
  const QFont tickFont = font(10);
  // The margins leave 62 at the left for the tick labels and 14 at the right, 22 above for the
  // title, and 40 below for the tick labels and the axis title.
  Axes a{QRectF(panel.left() + 62, panel.top() + 22, panel.width() - 76, panel.height() - 62), xLow, xHigh, yLow,
         yHigh};
  if (!xTitle.isEmpty())
    drawText(p, QRectF(a.area.left(), a.area.bottom() + 17, a.area.width(), 14), Qt::AlignCenter, tickFont, xTitle);
  const QFont titleFont = font(12, true);
  // Centred over the plot area, shortened in the middle when longer than the panel has room for.
  drawText(p, QRectF(a.area.left() - 12, panel.top() + 2, a.area.width() + 24, 18), Qt::AlignCenter, titleFont,
           QFontMetricsF(titleFont).elidedText(title, Qt::ElideMiddle, a.area.width() + 24));
  p.setPen(QPen(kGrid, 1));
  p.setBrush(Qt::NoBrush);
  const bool iterations = xTitle == QStringLiteral("iteration");
  const auto xLabel = [iterations](double t) { return iterations ? iterationLabel(t) : tickLabel(t); };
  const std::vector<double> xTicks = niceTicks(xLow, xHigh, 4);
  // Every k-th tick (multiples of k steps), so that the labels keep a gap
  // between them: iterations in millions are wide.
  std::size_t every = 1;
  if (xTicks.size() > 2) {
    const QFontMetricsF metrics(tickFont);
    double widest = 0;
    for (double t : xTicks) widest = std::max(widest, metrics.horizontalAdvance(xLabel(t)));
    // The distance between neighbouring ticks on the page. With ticks 50 apart and a widest label
    // of 70, one tick in two is kept, since 100 is the first multiple to reach 70 + 12.
    const double spacing = a.area.width() * (xTicks[1] - xTicks[0]) / (a.xHigh - a.xLow);
    while (every < xTicks.size() - 1 && spacing * static_cast<double>(every) < widest + 12) ++every;
  }
  const double step = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1;
  for (double t : xTicks) {
    // The quotient is the tick's number as a multiple of step. With step 500,000 and every = 2,
    // the ticks 0 and 1,000,000 stay while 500,000 and 1,500,000 go, together with their grid
    // lines. Counting from zero and not from the first tick keeps the labels on round values.
    if (every > 1 && std::llround(t / step) % static_cast<long long>(every) != 0) continue;
    const QPointF q = a.at(t, yLow);
    p.setPen(QPen(kGrid, 1));
    p.drawLine(QPointF(q.x(), a.area.top()), QPointF(q.x(), a.area.bottom()));
    // The label's box reaches halfway to the next drawn tick, and at least 40 to each side, so
    // that the centred text is not cut.
    const double half = std::max(40.0, a.area.width() * step * static_cast<double>(every) / (a.xHigh - a.xLow) / 2);
    drawText(p, QRectF(q.x() - half, a.area.bottom() + 3, 2 * half, 14), Qt::AlignHCenter | Qt::AlignTop, tickFont,
             xLabel(t));
  }
  if (yTicks)
    for (double t : niceTicks(yLow, yHigh, 3)) {
      const QPointF q = a.at(xLow, t);
      p.setPen(QPen(kGrid, 1));
      p.drawLine(QPointF(a.area.left(), q.y()), QPointF(a.area.right(), q.y()));
      drawText(p, QRectF(panel.left(), q.y() - 7, 58, 14), Qt::AlignRight | Qt::AlignVCenter, tickFont, tickLabel(t));
    }
  // The frame comes after the grid so that it covers the ends of the grid lines.
  p.setPen(QPen(kInk, framed ? 2.5 : 1));
  p.drawRect(a.area);
  return a;
}

void drawPolyline(QPainter& p, const Axes& a, const std::vector<QPointF>& points, const QColor& colour) {
  if (points.empty()) return;
  QPainterPath path;
  path.moveTo(a.at(points[0].x(), points[0].y()));
  for (std::size_t k = 1; k < points.size(); ++k) path.lineTo(a.at(points[k].x(), points[k].y()));
  p.save();
  // The clip keeps the curve inside the frame; the extra unit on each side spares the stroke of
  // points lying exactly on the limits.
  p.setClipRect(a.area.adjusted(-1, -1, 1, 1));
  // A little transparent, so that chains drawn first still show through.
  QColor line = colour;
  line.setAlpha(210);
  p.setPen(QPen(line, 1.1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

// Asks for one pixel column per unit of plot width. A panel's area is 360 - 76 = 284 wide and each
// column keeps at most four samples, so even a million samples become at most 1136 points.
std::vector<QPointF> thinnedLine(const Axes& a, const std::vector<std::int64_t>& states,
                                 const std::vector<double>& values) {
  std::vector<QPointF> points;
  for (std::size_t s : samplesDrawn(states, values, a.xLow, a.xHigh, std::floor(a.area.width())))
    points.emplace_back(static_cast<double>(states[s]), values[s]);
  return points;
}

// Widens low and high in place, so that several chains can be folded into one range. The caller
// starts them at plus and minus infinity; if they are still infinite afterwards, no finite value
// was seen.
void finiteRange(const std::vector<double>& v, double& low, double& high) {
  for (double x : v)
    if (std::isfinite(x)) {
      low = std::min(low, x);
      high = std::max(high, x);
    }
}

// The Gaussian kernel density of x with bandwidth h at gridPoints + 1 points
// from low to high. Long samples are first binned linearly onto a fine grid
// (each value shared between its two nearest bins), which changes the curve
// by far less than a pixel and keeps its cost from growing with the samples.
std::vector<QPointF> kernelDensity(const std::vector<double>& x, double h, double low, double high, int gridPoints) {
  constexpr int kBins = 2048;
  const double binWidth = (high - low) / (kBins - 1);
  std::vector<double> at, weight;
  // Binning pays only above 8192 samples, and only while the bandwidth spans more than four bins;
  // with a narrower one the grid itself would show in the curve. Otherwise each sample is its own
  // point with weight 1.
  if (x.size() > 4 * static_cast<std::size_t>(kBins) && binWidth > 0 && h > 4 * binWidth) {
    weight.assign(kBins, 0.0);
    for (double value : x) {
      const double position = std::clamp((value - low) / binWidth, 0.0, static_cast<double>(kBins - 1));
      // The last bin but one is the highest start, so k + 1 stays inside the array for a value at
      // high. A position of 10.25 adds 0.75 to bin 10 and 0.25 to bin 11; a position of 2047 puts
      // its whole weight into bin 2047.
      const int k = std::min(static_cast<int>(position), kBins - 2);
      weight[k] += k + 1 - position;
      weight[k + 1] += position - k;
    }
    for (int k = 0; k < kBins; ++k) at.push_back(low + k * binWidth);
  } else {
    at = x;
    weight.assign(x.size(), 1.0);
  }
  std::vector<QPointF> curve;
  // Divides by the number of samples in both cases, because the weights of the bins also sum to
  // it; the full curve then encloses an area of 1.
  const double norm = static_cast<double>(x.size()) * h * std::sqrt(2 * M_PI);
  for (int q = 0; q <= gridPoints; ++q) {
    const double point = low + (high - low) * q / gridPoints;
    double sum = 0;
    for (std::size_t k = 0; k < at.size(); ++k)
      if (weight[k] != 0) sum += weight[k] * std::exp(-0.5 * ((point - at[k]) / h) * ((point - at[k]) / h));
    curve.emplace_back(point, sum / norm);
  }
  return curve;
}

QString traceSubtitle(const TracePage& page, bool density) {
  QString subtitle = density ? QStringLiteral("Gaussian kernel density of the sampled values, one line per chain")
                             : QStringLiteral("sampled values against the iteration, one line per chain");
  if (std::any_of(page.columns.begin(), page.columns.end(),
                  [](const std::string& c) { return diagnose::isNonMigrantRateColumn(c); }))
    subtitle += QStringLiteral("; framed: the non-migrants, m[X][X]");
  return subtitle;
}

void paintTraces(QPainter& p, const std::vector<diagnose::Trace>& traces, const TracePage& page, bool density) {
  const std::vector<std::string>& columns = page.columns;
  const PanelGrid g = panelGrid(columns.size(), page.gridColumns, traces.size());
  QString title = density ? QStringLiteral("Posterior densities") : QStringLiteral("Traces");
  if (!page.heading.empty()) title += ": " + qs(page.heading);
  drawTitle(p, g.width, title, traceSubtitle(page, density));
  drawChainLegend(p, traces, g.width);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const QRectF panel(kMargin + static_cast<double>(k % static_cast<std::size_t>(g.columns)) * g.panelW,
                       g.top + static_cast<double>(k / static_cast<std::size_t>(g.columns)) * g.panelH, g.panelW,
                       g.panelH);
    const bool framed = diagnose::isNonMigrantRateColumn(columns[k]);
    double vLow = INFINITY, vHigh = -INFINITY, sLow = INFINITY, sHigh = -INFINITY;
    // All chains of a panel share one range of values and iterations, so that their lines can be
    // compared directly.
    for (const auto& t : traces)
      if (const auto* v = columnOf(t, columns[k]); v && !t.states.empty()) {
        finiteRange(*v, vLow, vHigh);
        // Only the first and last state are read, so the states must be in ascending order.
        sLow = std::min(sLow, static_cast<double>(t.states.front()));
        sHigh = std::max(sHigh, static_cast<double>(t.states.back()));
      }
    // Without a finite value the limits would stay infinite and no axis could be computed; the
    // empty range at 0 is widened later.
    if (!std::isfinite(vLow)) vLow = vHigh = 0;
    if (!std::isfinite(sLow)) sLow = sHigh = 0;
    const QString title = qs(columns[k]);
    if (!density) {
      const Axes a = drawPanel(p, panel, title, QStringLiteral("iteration"), sLow, sHigh, vLow, vHigh, true, framed);
      for (std::size_t c = 0; c < traces.size(); ++c)
        if (const auto* v = columnOf(traces[c], columns[k]))
          drawPolyline(p, a, thinnedLine(a, traces[c].states, *v), chainColour(static_cast<int>(c)));
      continue;
    }
    // Densities on a common grid, with Silverman's bandwidth per chain.
    const int gridPoints = 120;
    double span = vHigh - vLow;
    // For values that are all equal the range is 2% of the value, or 1e-6 when that is larger,
    // since the grid of the density needs a width above zero.
    if (!(span > 0)) span = std::max(std::fabs(vLow) * 0.02, 1e-6);
    const double xLow = vLow - 0.05 * span, xHigh = vHigh + 0.05 * span;
    std::vector<std::vector<QPointF>> curves;
    double top = 0;
    for (const auto& t : traces) {
      // The empty curve is added before any of the skips below, so that curves[c] still belongs to
      // traces[c] and gets that chain's colour. drawPolyline ignores an empty one.
      std::vector<QPointF>& curve = curves.emplace_back();
      const auto* v = columnOf(t, columns[k]);
      if (!v) continue;
      std::vector<double> x;
      for (double value : *v)
        if (std::isfinite(value)) x.push_back(value);
      if (x.empty()) continue;
      double mean = 0, var = 0;
      for (double value : x) mean += value;
      mean /= static_cast<double>(x.size());
      for (double value : x) var += (value - mean) * (value - mean);
      const double sd = x.size() > 1 ? std::sqrt(var / static_cast<double>(x.size() - 1)) : 0;
      // For a standard deviation of 0.02 and 1000 samples this gives 1.06 * 0.02 * 0.251 = 0.0053.
      double h = 1.06 * sd * std::pow(static_cast<double>(x.size()), -0.2);
      // A single sample or a constant chain has no spread and would divide by zero in the kernel;
      // a fiftieth of the range draws it as a narrow peak.
      if (!(h > 0)) h = span / 50;
      for (const QPointF& point : kernelDensity(x, h, xLow, xHigh, gridPoints)) {
        curve.push_back(point);
        top = std::max(top, point.y());
      }
    }
    // The panel comes after all the curves are computed because its height follows the highest of
    // them. Without any curve the height is 1.
    const Axes a = drawPanel(p, panel, title, QStringLiteral("value (density on the vertical axis)"), xLow, xHigh, 0,
                             top > 0 ? top * 1.05 : 1, false, framed);
    for (std::size_t c = 0; c < curves.size(); ++c) drawPolyline(p, a, curves[c], chainColour(static_cast<int>(c)));
  }
}

Figure traceFigure(const std::vector<diagnose::Trace>& traces, const TracePage& page, bool density) {
  const PanelGrid g = panelGrid(page.columns.size(), page.gridColumns, traces.size());
  const QString kind = density ? QStringLiteral("densities") : QStringLiteral("traces");
  QString title = density ? QStringLiteral("Densities") : QStringLiteral("Traces");
  if (!page.heading.empty()) title += ": " + qs(page.heading);
  // The closure keeps its own reduced traces alive, so the figure can be painted after the
  // caller's traces are gone.
  auto drawn = pageTraces(traces, page.columns);
  return {kind + QString::fromStdString(page.stem), title, QSizeF(g.width, g.height),
          [drawn, page, density](QPainter& p) { paintTraces(p, *drawn, page, density); }};
}

// Panels side by side on a page of n.
int gridColumnsFor(std::size_t n) {
  // Up to three panels stand in one row; an empty page still counts as one column.
  if (n <= 3) return static_cast<int>(std::max<std::size_t>(n, 1));
  return n <= kMostPanelsOnOnePage ? 3 : 4;
}

// A population's name as part of a file name: letters, digits, '.', '_' and
// '-' kept, any other character '_', at most 40 characters (the page's
// number before it keeps the names apart).
std::string fileNamePart(const std::string& label) {
  QString part = qs(label).left(40);
  // The test works on single UTF-16 units. Accented letters pass, while a character outside the
  // basic plane consists of two surrogates, neither of them a letter, and becomes two underscores.
  for (QChar& c : part)
    if (!c.isLetterOrNumber() && c != '.' && c != '_' && c != '-') c = '_';
  return part.toStdString();
}

std::string zeroPadded(std::size_t n, std::size_t width) {
  std::string text = std::to_string(n);
  // The sizes are compared before subtracting, since an unsigned difference would wrap for a
  // number longer than width. 7 at width 2 gives "07".
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// The pages of a run's own columns, the log-likelihoods and then the rates
// into each population in turn (m[FROM][INTO], FROM in the order of the
// populations, INTO's own among them); none when the rates are not laid out so.
std::vector<TracePage> pagesByReceivingPopulation(const std::vector<std::string>& columns) {
  std::vector<std::string> logs, rates;
  for (const std::string& c : columns) (c.rfind("m[", 0) == 0 ? rates : logs).push_back(c);
  // The rates must form a full square: 16 give P = 4, while 15 also round to 4 but fail because 4
  // * 4 is not 15. An empty result sends tracePages to its numbered pages.
  const auto P = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(rates.size()))));
  if (P == 0 || P * P != rates.size() || P > kMostPanelsPerPage || logs.size() > kMostPanelsPerPage) return {};
  std::vector<TracePage> pages;
  if (!logs.empty()) pages.push_back({"-logL", "log-likelihoods", logs, gridColumnsFor(logs.size())});
  for (std::size_t g = 0; g < P; ++g) {
    // Rates into one population lie next to each other: for P = 3 the second group holds the rates
    // 3, 4 and 5.
    const std::vector<std::string> group(rates.begin() + static_cast<std::ptrdiff_t>(g * P),
                                         rates.begin() + static_cast<std::ptrdiff_t>((g + 1) * P));
    std::string into;
    int nonMigrants = 0;
    for (const std::string& c : group) nonMigrants += diagnose::isNonMigrantRateColumn(c, &into);
    // Exactly one column of a group may be a non-migrants' rate, and the name taken from it
    // becomes the page's population.
    if (nonMigrants != 1) return {};
    const std::string suffix = "][" + into + "]";
    // Every name in the group must end in the page's population. The 3 leaves room for "m[" and at
    // least one character of the source: with "][B]" the shortest name accepted is "m[A][B]".
    for (const std::string& c : group)
      if (c.size() < suffix.size() + 3 || c.compare(c.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    std::string stem = "-into-", heading = "rates into ";
    stem += zeroPadded(g + 1, 2) + "-" + fileNamePart(into);
    heading += into;
    pages.push_back({stem, heading, group, gridColumnsFor(P)});
  }
  return pages;
}

}  // namespace

Figure migrationHeatMap(const RunResults& results) {
  const int P = static_cast<int>(results.populations.size());
  const QFont labelFont = font(12), rangeFont = font(11);
  // A cell is at least 96 wide and grows with the widest interval text of the whole matrix, so all
  // columns stay equal.
  double cellW = 96, labelW = 0, longest = 0;
  for (const auto& row : results.migration)
    for (const RateEstimate& e : row)
      cellW = std::max(cellW, textWidth(rangeFont, "(" + number(e.lower) + "\u2013" + number(e.upper) + ")") + 10);
  for (const std::string& label : results.populations) {
    labelW = std::max(labelW, textWidth(labelFont, qs(label)) + 10);
    longest = std::max(longest, textWidth(labelFont, qs(label)));
  }
  const double cellH = 44;
  const double headerH = longest <= cellW - 6 ? 20 : longest + 8;
  // From left to right: margin, axis title, row labels, matrix, a gap of 24, the scale's bar of
  // 16, 60 for its labels, and margin.
  const double width = std::max(kMargin + 24 + labelW + P * cellW + 24 + 16 + 60 + kMargin, 640.0);
  const double caveat = results.pooled && !results.pooled->agree ? kCaveatHeight : 0;
  const double height = kTitleHeight + 24 + headerH + std::max(P * cellH, 170.0) + caveat + kMargin;
  // The results are captured by value, so the figure does not depend on the caller's object when
  // it is painted.
  return {QStringLiteral("migration-matrix"), QStringLiteral("Migration rates"), QSizeF(width, height),
          [results, width, cellW, cellH, labelW, headerH](QPainter& p) {
            paintHeatMap(p, results, width, cellW, cellH, labelW, headerH);
          }};
}

Figure ancestryPlot(const RunResults& results) {
  const AncestryLayout a = ancestryLayout(results);
  return {QStringLiteral("ancestry"), QStringLiteral("Ancestry"), QSizeF(a.width, a.height),
          [results, a](QPainter& p) { paintAncestry(p, results, a); }};
}

diagnose::SelectedColumns plottedTraceColumns(const std::vector<diagnose::Trace>& traces,
                                              const std::vector<std::string>& patterns) {
  if (traces.empty()) return {};
  if (!patterns.empty()) return diagnose::selectColumns(patterns, traces.front().columns);
  // The first trace decides for all chains; a column missing from another trace leaves only that
  // chain out of its panel.
  diagnose::SelectedColumns plotted;
  for (const std::string& name : traces.front().columns)
    if (isPlottedColumn(name)) plotted.columns.push_back(name);
  return plotted;
}

// Returns the message for the first bound exceeded, or an empty string when the figures can be
// drawn.
std::string plotBoundsProblem(const RunResults& results, const std::vector<diagnose::Trace>& traces,
                              const std::vector<std::string>& plotted) {
  const auto n = [](std::size_t count) { return std::to_string(count); };
  if (results.populations.size() > kMostPlottedPopulations)
    return "The results hold " + n(results.populations.size()) + " populations; the figures draw at most " +
           n(kMostPlottedPopulations) + ", the most a run analyses: plot the results of a run of fewer populations.";
  if (results.individuals.size() > kMostPlottedIndividuals)
    return "The results hold " + n(results.individuals.size()) + " individuals; the ancestry figure draws at most " +
           n(kMostPlottedIndividuals) + ", the most a run analyses: plot the results of a subset of the individuals.";
  if (traces.size() > kMostPlottedChains)
    return "plot was given " + n(traces.size()) + " traces; the trace figures draw at most " + n(kMostPlottedChains) +
           " chains: give it fewer traces.";
  const std::size_t columns = plotted.size();
  if (columns > kMostPlottedColumns)
    return "The traces hold " + n(columns) + " columns to draw; the trace figures draw at most " +
           n(kMostPlottedColumns) +
           ", the log-likelihoods and rates of a run of 19 populations: select the "
           "parameters to draw with --parameters.";
  std::size_t values = 0;
  // Three chains of 10,000 samples with 20 columns count as 600,000 values. A column is counted
  // for every trace, even one that lacks it, so the sum can only be too high.
  for (const diagnose::Trace& t : traces) values += t.samples() * columns;
  if (values > kMostPlottedValues)
    return "The traces hold " + n(values) +
           " values to draw (samples x columns x chains); the trace figures draw "
           "at most " +
           n(kMostPlottedValues) +
           ": select fewer parameters with --parameters, thin the traces (keep "
           "every k-th sample line) or give fewer.";
  return {};
}

// Tries the layouts in order: one page when the panels are few, then a page per receiving
// population unless the columns were selected, then one larger page, and last numbered pages of
// equal size. Only the last page may hold fewer panels.
std::vector<TracePage> tracePages(const std::vector<std::string>& columns, bool selected) {
  if (columns.empty()) return {};
  if (columns.size() <= kMostPanelsOnOnePage) return {{"", "", columns, gridColumnsFor(columns.size())}};
  if (!selected)
    if (std::vector<TracePage> pages = pagesByReceivingPopulation(columns); !pages.empty()) return pages;
  if (columns.size() <= kMostPanelsPerPage) return {{"", "", columns, gridColumnsFor(columns.size())}};
  std::vector<TracePage> pages;
  const std::size_t count = (columns.size() + kMostPanelsPerPage - 1) / kMostPanelsPerPage;
  // Padding to the digits of the page count keeps the file names in page order when sorted: with
  // 12 pages they run from "-01" to "-12".
  const std::size_t width = std::to_string(count).size();
  for (std::size_t k = 0; k < count; ++k) {
    const auto from = columns.begin() + static_cast<std::ptrdiff_t>(k * kMostPanelsPerPage);
    const auto to =
        columns.begin() + static_cast<std::ptrdiff_t>(std::min(columns.size(), (k + 1) * kMostPanelsPerPage));
    std::string stem = "-", heading = "page ";
    stem += zeroPadded(k + 1, width);
    heading += std::to_string(k + 1) + " of " + std::to_string(count);
    pages.push_back(
        {stem, heading, std::vector<std::string>(from, to), gridColumnsFor(static_cast<std::size_t>(to - from))});
  }
  return pages;
}

// Thins a chain to what its line can show. For each pixel column it keeps the first, lowest,
// highest and last sample: the extremes preserve the spikes, the ends preserve the joins to the
// neighbouring columns. The states must ascend, because a column is finished as soon as a sample
// falls into another.
std::vector<std::size_t> samplesDrawn(const std::vector<std::int64_t>& states, const std::vector<double>& values,
                                      double xLow, double xHigh, double pixels) {
  std::vector<std::size_t> drawn;
  pixels = std::max(1.0, pixels);
  const double span = xHigh - xLow;
  std::size_t first = 0, low = 0, high = 0, last = 0;
  double column = -1;
  const auto close = [&] {
    // The four picks are put back in time order and repeats dropped: first 5, low 7, high 5 and
    // last 9 give 5, 7, 9. A column with one sample yields it once.
    std::size_t picked[] = {first, low, high, last};
    std::sort(std::begin(picked), std::end(picked));
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || picked[k] != picked[k - 1]) drawn.push_back(picked[k]);
  };
  for (std::size_t s = 0; s < values.size() && s < states.size(); ++s) {
    // NaN and infinite values are passed over, so the line runs straight from the finite sample
    // before to the one after.
    if (!std::isfinite(values[s])) continue;
    const double x = static_cast<double>(states[s]);
    // The clamp puts a sample at xHigh into the last column: over 0 to 1000 at 100 pixels, state
    // 1000 computes as column 100 and becomes 99. A range without extent has the single column 0.
    const double c = span > 0 ? std::clamp(std::floor((x - xLow) / span * pixels), 0.0, pixels - 1) : 0;
    if (c != column) {
      if (column >= 0) close();
      column = c;
      first = low = high = last = s;
      continue;
    }
    if (values[s] < values[low]) low = s;
    if (values[s] > values[high]) high = s;
    last = s;
  }
  // The last column has no successor to close it. If no value was finite, column is still -1 and
  // nothing is added.
  if (column >= 0) close();
  return drawn;
}

Figure tracePlot(const std::vector<diagnose::Trace>& traces, const TracePage& page) {
  return traceFigure(traces, page, false);
}

Figure densityPlot(const std::vector<diagnose::Trace>& traces, const TracePage& page) {
  return traceFigure(traces, page, true);
}

}  // namespace migrastat::plot
