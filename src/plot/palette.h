#pragma once
// Colours of the plots. Populations take Paul Tol's discrete rainbow (SRON
// technical note EPS/TN/09-002, "Colour schemes"), which chooses for every
// count up to 23 a set of colours that stay apart for colour-blind readers;
// rates take his sequential YlOrBr scheme.
#include <QColor>
#include <vector>

namespace migrastat::plot {

// The most colours populationColours gives: the capacity of a run.
inline constexpr int kMaxPaletteColours = 19;

// count colours for count populations (1..19), population 1 first.
std::vector<QColor> populationColours(int count);

// A rate in [0, 1] on a square-root scale from pale yellow to dark brown;
// values outside are clamped.
QColor rateColour(double rate);

// Black or white, whichever reads better on background.
QColor textColourOn(const QColor& background);

// Lines of one chain each: Tol's bright scheme, repeated after seven.
QColor chainColour(int chain);

}  // namespace migrastat::plot
