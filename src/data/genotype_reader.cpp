#include "data/genotype_reader.h"

#include <algorithm>
#include <string_view>

namespace migrastat {
namespace {

constexpr std::size_t kPieceLength = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isMissingField(std::string_view field) { return field == "0" || field == "00" || field == "000"; }

std::int32_t missingCodeOf(std::string_view field) {
  return field == "0" ? kMissing0 : field == "00" ? kMissing00 : kMissing000;
}

std::size_t fieldCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos)
    if (!isBlank(text[pos]) && (pos == 0 || isBlank(text[pos - 1]))) ++n;
  return n;
}

// Walks the data lines of the bytes of a genotype file. A line feed (or CR LF) ends a
// line; a line is taken in pieces of at most 255 characters, each piece
// classified on its own: shorter than 2 characters counting its line end,
// a '%' first, or only blanks and tabs, and it is skipped. onDataLine gets
// the physical line number, the piece's fields and the whole line.
template <typename OnDataLine>
void forEachDataLine(std::string_view bytes, OnDataLine&& onDataLine) {
  std::vector<std::string_view> fields;
  int lineNumber = 0;
  std::size_t next = 0;
  while (next < bytes.size()) {
    ++lineNumber;
    const std::size_t feed = bytes.find('\n', next);
    const bool hasLineFeed = feed != std::string_view::npos;
    std::string_view line = bytes.substr(next, hasLineFeed ? feed - next : std::string_view::npos);
    next = hasLineFeed ? feed + 1 : bytes.size();
    if (hasLineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t start = 0;
    do {
      const std::size_t length = std::min(kPieceLength, line.size() - start);
      const bool lastPiece = start + length == line.size();
      std::string_view piece = line.substr(start, length);
      // Advancing here, before the skips below, lets every continue reach the loop condition with
      // the next piece's start.
      start += length;
      // The line feed counts as one character of the last piece. A lone "a" with a line feed
      // counts 2 and is read, but without one at the end of the bytes it counts 1 and is skipped.
      // A CR before the feed adds nothing.
      const std::size_t counted = piece.size() + (lastPiece && hasLineFeed ? 1 : 0);
      // An empty piece counts at most 1, so front() is never called on it.
      if (counted < 2 || piece.front() == '%') continue;
      fields.clear();
      std::size_t pos = 0;
      while (pos < piece.size()) {
        while (pos < piece.size() && isBlank(piece[pos])) ++pos;
        if (pos == piece.size()) break;
        std::size_t end = pos;
        while (end < piece.size() && !isBlank(piece[end])) ++end;
        // The views point into bytes, and the vector is reused for the next piece, so a callback
        // must not keep a reference to it.
        fields.push_back(piece.substr(pos, end - pos));
        pos = end;
      }
      if (fields.empty()) continue;
      if (!onDataLine(lineNumber, fields, line)) return;
    } while (start < line.size());
  }
}

}  // namespace

const char* missingCodeText(std::int32_t code) {
  switch (code) {
    case kMissing0: return "0";
    case kMissing00: return "00";
    default: return "000";
  }
}

int GenotypeFileContents::missingCount() const {
  int n = 0;
  for (int i = 1; i <= nIndividuals; ++i)
    for (int l = 1; l <= nLoci; ++l) n += missing[cell(i, l)];
  return n;
}

ShortDataLine findShortDataLine(std::string_view bytes) {
  ShortDataLine found;
  forEachDataLine(bytes, [&](int lineNumber, const std::vector<std::string_view>& fields, std::string_view line) {
    if (fields.size() < 5) {
      // A long line of five fields or more is short only in its pieces.
      found = {lineNumber, line.size() > kPieceLength && fieldCount(line) >= 5};
      return false;
    }
    return true;
  });
  return found;
}

int findShortDataLineOfText(std::string_view bytes) { return findShortDataLine(bytes).line; }

GenotypeFileContents readGenotypeText(std::string_view bytes) {
  GenotypeFileContents c;
  GenotypeLabels& labels = c.labels;
  labels.alleleLabels.emplace_back();  // locus 0 is not used

  // First pass: number every label in order of first appearance, so that
  // the counts are known before anything is stored.
  forEachDataLine(bytes, [&](int, const std::vector<std::string_view>& f, std::string_view) {
    labels.individualLabels.add(f[0]);
    labels.populationLabels.add(f[1]);
    const int l = labels.locusLabels.add(f[2]);
    // A new locus gets the next index, which equals the size of alleleLabels because of slot 0.
    // The first locus has l = 1 while the size is 1, so the list grows to 2; a known locus adds
    // nothing.
    if (l >= static_cast<int>(labels.alleleLabels.size())) labels.alleleLabels.emplace_back();
    for (int k = 3; k <= 4; ++k)
      if (!isMissingField(f[k])) labels.alleleLabels[l].add(f[k]);
    return true;
  });
  c.nIndividuals = labels.individualLabels.count();
  c.nPops = labels.populationLabels.count();
  c.nLoci = labels.locusLabels.count();
  c.nAlleles.assign(c.nLoci + 1, 0);
  for (int l = 1; l <= c.nLoci; ++l) c.nAlleles[l] = labels.alleleLabels[l].count();

  // Row and column 0 are allocated too. Two individuals and three loci need 3 * 4 = 12 cells, and
  // cell(2, 3) = 2 * 4 + 3 = 11 is the last.
  const std::size_t cells = static_cast<std::size_t>(c.nIndividuals + 1) * static_cast<std::size_t>(c.nLoci + 1);
  c.populationOf.assign(c.nIndividuals + 1, 0);
  c.pairs.assign(cells * 2, 0);
  c.lineRead.assign(cells, 0);
  c.missing.assign(cells, 0);

  // Second pass: code the genotypes. A later line for the same individual and
  // locus replaces the pair; a missing flag once set stays set.
  forEachDataLine(bytes, [&](int, const std::vector<std::string_view>& f, std::string_view) {
    // Each find succeeds because the first pass added the same labels from the same pieces.
    const int i = labels.individualLabels.find(f[0]);
    const int l = labels.locusLabels.find(f[2]);
    c.populationOf[i] = labels.populationLabels.find(f[1]);
    const std::size_t at = c.cell(i, l);
    for (int slot = 0; slot < 2; ++slot) {
      const std::string_view field = f[3 + slot];
      if (isMissingField(field)) {
        c.pairs[at * 2 + slot] = missingCodeOf(field);
        c.missing[at] = 1;
      } else {
        // Label indices start at 1; taking 1 off makes alleles start at 0 and keeps them apart
        // from the negative missing codes.
        c.pairs[at * 2 + slot] = labels.alleleLabels[l].find(field) - 1;
      }
    }
    c.lineRead[at] = 1;
    return true;
  });
  // An individual without a line for a locus is missing there.
  for (int i = 1; i <= c.nIndividuals; ++i)
    for (int l = 1; l <= c.nLoci; ++l)
      if (!c.lineRead[c.cell(i, l)]) c.missing[c.cell(i, l)] = 1;

  c.populationMembers.assign(c.nPops + 1, {});
  // Going through the individuals in increasing order keeps each list sorted, and each individual
  // lands in the one list of its latest population.
  for (int i = 1; i <= c.nIndividuals; ++i) c.populationMembers[c.populationOf[i]].push_back(i);
  return c;
}

std::vector<std::string> readerLogLines(const GenotypeFileContents& c) {
  std::vector<std::string> lines;
  for (int l = 1; l <= c.nLoci; ++l)
    lines.push_back("Locus " + std::to_string(l) + " (" + *c.labels.locusLabels.labelAt(l) + ") has " +
                    std::to_string(c.nAlleles[l]) + " alleles:");
  lines.emplace_back();
  lines.push_back("Analyses of data for " + std::to_string(c.nIndividuals) + " individuals and " +
                  std::to_string(c.nLoci) + " loci.");
  lines.push_back("There are " + std::to_string(c.nPops) + " populations.");
  return lines;
}

std::string CapacityExcess::reportLine() const {
  const std::string prefix = "The program exited prematurely because the number of ";
  switch (kind) {
    case Kind::Individuals: return prefix + "individuals exceeds capacity";
    case Kind::Populations: return prefix + "populations exceeds capacity";
    case Kind::Loci: return prefix + "loci exceeds capacity";
    case Kind::Alleles: break;
  }
  return prefix + "alleles at locus " + std::to_string(locus) + " exceeds capacity";
}

std::optional<CapacityExcess> firstCapacityExcess(const GenotypeFileContents& c) {
  using Kind = CapacityExcess::Kind;
  // Row 0 is unused, so a table of kIndividualRows rows takes one individual less, and a count
  // equal to the rows is already too many.
  if (c.nIndividuals >= kIndividualRows)
    return CapacityExcess{Kind::Individuals, c.nIndividuals, kIndividualRows - 1, 0, {}};
  if (c.nPops >= kPopulationRows) return CapacityExcess{Kind::Populations, c.nPops, kPopulationRows - 1, 0, {}};
  if (c.nLoci >= kLocusRows) return CapacityExcess{Kind::Loci, c.nLoci, kLocusRows - 1, 0, {}};
  // Alleles start at 0 and use slot 0 as well, so here a count equal to kAlleleSlots still fits.
  for (int l = 1; l <= c.nLoci; ++l)
    if (c.nAlleles[l] >= kAlleleSlots + 1) {
      const std::string* label = c.labels.locusLabels.labelAt(l);
      return CapacityExcess{Kind::Alleles, c.nAlleles[l], kAlleleSlots, l, label ? *label : std::string()};
    }
  return std::nullopt;
}

std::optional<std::string> capacityExcess(const GenotypeFileContents& c) {
  if (auto excess = firstCapacityExcess(c)) return excess->reportLine();
  return std::nullopt;
}

namespace {

void transferTables(const GenotypeFileContents& c, GenotypeData& data) {
  data.nIndividuals = c.nIndividuals;
  data.nPops = c.nPops;
  data.nLoci = c.nLoci;
  for (int l = 1; l <= c.nLoci; ++l) data.nAlleles[l] = c.nAlleles[l];
  data.nMissingGenotypes = 0;
  for (int p = 1; p <= c.nPops; ++p) {
    for (int i : c.populationMembers[p]) {
      Individual& ind = data.individuals[i];
      ind.sampledPop = p;
      data.hasMissing[i] = 0;
      for (int l = 1; l <= c.nLoci; ++l) {
        const std::size_t at = c.cell(i, l);
        data.missingGenotype[i][l] = c.missing[at];
        // One missing field drops the whole genotype: with fields 5 and 0 both slots become 0. A
        // flag left by an earlier line does the same even if a later line gave two alleles.
        if (c.missing[at]) {
          data.hasMissing[i] = 1;
          ++data.nMissingGenotypes;
          ind.genotype[l][0] = ind.genotype[l][1] = 0;  // placeholder until imputed
        } else {
          ind.genotype[l][0] = c.pairs[at * 2];
          ind.genotype[l][1] = c.pairs[at * 2 + 1];
        }
      }
    }
  }
}

}  // namespace

void transferGenotypes(GenotypeFileContents&& c, GenotypeData& data) {
  transferTables(c, data);
  // readerLogLines needs the labels, so it has to run on c before this move; the counts and arrays
  // of c stay as they were.
  data.labels = std::make_unique<GenotypeLabels>(std::move(c.labels));
}

void transferGenotypes(const GenotypeFileContents& c, GenotypeData& data) {
  transferTables(c, data);
  data.labels = std::make_unique<GenotypeLabels>(c.labels);
}

}  // namespace migrastat
