// The reader against a plain model of the file format on many random files:
// the model reads the bytes the way a line-at-a-time C reader with a buffer of
// 256 does, after turning CR LF into LF, and follows the rules one by one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "data/reader_fixture.h"

namespace migrastat {
namespace {

// A stretch of at most 255 characters that holds at least one field. A line longer than the buffer
// gives several pieces with the same line number, each judged as a record of its own.
struct ModelPiece {
  int lineNumber;
  std::vector<std::string> fields;
};

std::vector<ModelPiece> modelDataPieces(const std::string& bytes) {
  std::string text;
  // Only a CR directly before LF goes. A lone CR stays and, not being a separator, becomes part of
  // a field: "A1\r" before a blank is a different individual from "A1".
  for (std::size_t k = 0; k < bytes.size(); ++k)
    if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) text += bytes[k];
  std::vector<ModelPiece> pieces;
  std::size_t pos = 0;
  int line = 1;
  while (pos < text.size()) {
    // At most 255 characters, through the line feed if it comes first.
    std::string piece;
    while (pos < text.size() && piece.size() < 255) {
      piece += text[pos++];
      if (piece.back() == '\n') break;
    }
    // Taken before the count moves on, and the count moves only at a line feed. A 300-character
    // first line thus gives two pieces, both numbered 1.
    const int pieceLine = line;
    if (piece.back() == '\n') ++line;
    // Drops empty lines, and also a single character left at the end of a file without a line
    // feed, so a final "x" is not a short line. The '%' test looks at the start of a piece: the
    // tail of a long comment line is read as data unless it begins with '%' itself.
    if (piece.size() < 2 || piece[0] == '%') continue;
    ModelPiece p{pieceLine, {}};
    std::string field;
    for (char c : piece) {
      if (c == ' ' || c == '\t' || c == '\n') {
        if (!field.empty()) p.fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    if (!field.empty()) p.fields.push_back(field);
    if (!p.fields.empty()) pieces.push_back(p);
  }
  return pieces;
}

// Exact spellings only: "0000" is an ordinary allele label.
bool isCode(const std::string& f) { return f == "0" || f == "00" || f == "000"; }

// Ordered label numbering, kept apart from the reader's own table.
struct Numbering {
  std::vector<std::string> order;
  std::map<std::string, int> index;
  int add(const std::string& s) {
    // emplace leaves a known label's entry alone, so the number returned is the one from its first
    // addition; the size + 1 offered is used only for a new label.
    auto [it, inserted] = index.emplace(s, static_cast<int>(order.size()) + 1);
    if (inserted) order.push_back(s);
    return it->second;
  }
};

std::string randomFile(std::mt19937& gen) {
  auto pick = [&](std::initializer_list<const char*> pool) {
    std::uniform_int_distribution<std::size_t> d(0, pool.size() - 1);
    return std::string(pool.begin()[d(gen)]);
  };
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(1, 100)(gen) <= percent; };
  auto blanks = [&]() { return pick({" ", " ", "\t", "  ", " \t "}); };
  std::string file;
  const int lines = std::uniform_int_distribution<int>(0, 40)(gen);
  for (int n = 0; n < lines; ++n) {
    std::string line;
    // Of the 20 equally likely kinds, three give comments, blank lines or stray characters, kind 3
    // a line of 1 to 4 fields, kind 4 one field too many, and the other 15 a plain record of five.
    const int kind = std::uniform_int_distribution<int>(0, 19)(gen);
    if (kind == 0) {
      line = "%" + pick({"", " comment", "A1 P1 L1 1 2"});
    } else if (kind == 1) {
      line = pick({"", " ", "\t", " \t  "});
    } else if (kind == 2) {
      line = pick({"x", "%", "\r"});
    } else {
      const int nFields = kind == 3 ? std::uniform_int_distribution<int>(1, 4)(gen) : kind == 4 ? 6 : 5;
      if (chance(20)) line += blanks();
      for (int f = 0; f < nFields; ++f) {
        if (f) line += blanks();
        switch (f) {
          case 0: line += pick({"A1", "A2", "a1", "B7", "%", "I*", "A1\r"}); break;
          case 1: line += pick({"P1", "P2", "p1", "Zeta", "P*"}); break;
          case 2: line += pick({"L1", "L2", "L*1", "L", "l1"}); break;
          default: line += pick({"0", "00", "000", "0000", "1", "01", "104", "1*2", "2", "*", "-9"}); break;
        }
      }
      // Aims a second record at the 255-character cut. After a 12-character record, 200 spaces
      // keep it in the same piece, where its fields are surplus and ignored; from 243 spaces on it
      // starts in the next piece and counts as a record; in between it can be split into short
      // pieces.
      if (chance(10)) line += std::string(std::uniform_int_distribution<int>(200, 300)(gen), ' ') + "A2 P2 L2 1 2";
    }
    const bool last = n + 1 == lines;
    if (!last || chance(70)) line += chance(30) ? "\r\n" : "\n";
    file += line;
  }
  return file;
}

class ReaderModel : public ::testing::Test, protected test::ReaderFixture {};

TEST_F(ReaderModel, AgreesWithThePlainModelOnRandomFiles) {
  // The fixed seed repeats the same files from run to run, though the standard distributions may
  // draw differently under another standard library.
  std::mt19937 gen(20240611);
  int compared = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::string file = randomFile(gen);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", file:\n" << file);
    const std::vector<ModelPiece> pieces = modelDataPieces(file);
    // 0 stands for no short line, which cannot clash with a real one since lines count from 1.
    int expectedShort = 0;
    for (const ModelPiece& p : pieces)
      if (p.fields.size() < 5) {
        expectedShort = p.lineNumber;
        break;
      }
    ASSERT_EQ(shortLine(file), expectedShort);
    if (expectedShort) continue;

    Numbering individuals, pops, loci;
    std::map<int, Numbering> alleles;
    std::map<int, int> popOf;
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> pairs;
    std::map<std::pair<int, int>, bool> missing;
    for (const ModelPiece& p : pieces) {
      const int i = individuals.add(p.fields[0]);
      // Overwrites: an individual listed under two populations belongs to the one on its last
      // line, while both populations keep their numbers.
      popOf[i] = pops.add(p.fields[1]);
      const int l = loci.add(p.fields[2]);
      alleles[l];
      // Each field is judged alone, so in "0 104" the 104 is numbered as an allele although the
      // pair counts as missing.
      for (int k = 3; k <= 4; ++k)
        if (!isCode(p.fields[static_cast<std::size_t>(k)])) alleles[l].add(p.fields[static_cast<std::size_t>(k)]);
      // The last line for a pair supplies its text, but the missing mark is never taken back.
      // After "A1 P1 L1 0 1" and then "A1 P1 L1 1 2" the pair shows 1/2 and is still missing.
      pairs[{i, l}] = {p.fields[3], p.fields[4]};
      if (isCode(p.fields[3]) || isCode(p.fields[4])) missing[{i, l}] = true;
    }

    const GenotypeFileContents c = read(file);
    // The counts are asserted first because the loops below use them to index the model's vectors.
    ASSERT_EQ(c.nIndividuals, static_cast<int>(individuals.order.size()));
    ASSERT_EQ(c.nPops, static_cast<int>(pops.order.size()));
    ASSERT_EQ(c.nLoci, static_cast<int>(loci.order.size()));
    for (int k = 1; k <= c.nIndividuals; ++k)
      EXPECT_EQ(*c.labels.individualLabels.labelAt(k), individuals.order[k - 1]);
    for (int k = 1; k <= c.nPops; ++k) EXPECT_EQ(*c.labels.populationLabels.labelAt(k), pops.order[k - 1]);
    int missingCount = 0;
    for (int l = 1; l <= c.nLoci; ++l) {
      ASSERT_EQ(*c.labels.locusLabels.labelAt(l), loci.order[l - 1]);
      ASSERT_EQ(c.nAlleles[l], static_cast<int>(alleles[l].order.size()));
      for (int a = 1; a <= c.nAlleles[l]; ++a) EXPECT_EQ(*c.labels.alleleLabels[l].labelAt(a), alleles[l].order[a - 1]);
      for (int i = 1; i <= c.nIndividuals; ++i) {
        const auto found = pairs.find({i, l});
        const bool read = found != pairs.end();
        ASSERT_EQ(c.lineRead[c.cell(i, l)] != 0, read);
        // A pair with no line in the file is missing as well, and enters the total.
        const bool isMissing = !read || missing.count({i, l});
        ASSERT_EQ(c.missing[c.cell(i, l)] != 0, isMissing);
        missingCount += isMissing;
        if (read) {
          const std::string& label = individuals.order[i - 1];
          ASSERT_EQ(test::pairText(c, label, loci.order[l - 1]), found->second.first + "/" + found->second.second);
        }
      }
    }
    EXPECT_EQ(c.missingCount(), missingCount);
    for (int p = 1; p <= c.nPops; ++p) {
      std::vector<int> members;
      for (int i = 1; i <= c.nIndividuals; ++i)
        if (popOf[i] == p) members.push_back(i);
      ASSERT_EQ(c.populationMembers[p], members);
    }
    ++compared;
  }
  // Rounds with a short line stop early, so without this floor the test could pass having compared
  // hardly anything.
  EXPECT_GT(compared, 200);  // enough files free of short lines were read
}

}  // namespace
}  // namespace migrastat
