// The readers of the field's formats, the detector and the writer of the
// program's own text: one small data set written in every format, and the
// faults each reader must name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "formats/input_formats.h"
#include "support/scratch_dir.h"

namespace migrastat::formats {
namespace {

std::string formatFile(const std::string& name) { return std::string(MIGRASTAT_FORMAT_FILES) + "/" + name; }

ConvertOptions from(SourceFormat format) {
  ConvertOptions options;
  options.from = format;
  return options;
}

// The genotypes of dataset.txt, which every other file of the folder writes
// in its own format: seven individuals in two populations (b3, c2), three
// loci, repeated, blank and empty individual names, every kind of missing
// genotype, an allele written 09 and three-digit alleles.
struct SameData {
  const char* file;
  SourceFormat detected;
  ConvertOptions options;
};

ConvertOptions structureOptions(bool oneRow) {
  ConvertOptions options;
  options.populationNames = {"Pop1", "Pop2"};  // STRUCTURE populations are numbers
  if (oneRow) {
    StructureLayout& l = options.structure;
    l.oneRow = l.popFlag = l.locData = l.phenotype = true;
    l.extraColumns = 1;
    l.missing = "0";
  }
  return options;
}

TEST(Formats, TheDataSetInEveryFormatConvertsToTheProgramsOwnFileByteForByte) {
  const std::string expected = readFileBytes(formatFile("dataset.txt"));
  const std::vector<SameData> cases = {
      {"dataset.gen", SourceFormat::Genepop, {}},
      {"dataset.str", SourceFormat::Structure, structureOptions(false)},
      {"dataset-onerow.str", SourceFormat::Structure, structureOptions(true)},
      {"dataset.csv", SourceFormat::Genalex, {}},
      {"dataset.tsv", SourceFormat::Genalex, {}},
      {"dataset.txt", SourceFormat::Native, {}},
  };
  for (const SameData& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readFileBytes(formatFile(c.file));
    EXPECT_EQ(detectFormat(bytes, c.options.structure), c.detected);
    const Conversion automatic = convertGenotypeText(bytes, c.file, c.options);
    EXPECT_EQ(automatic.format, c.detected);
    EXPECT_EQ(automatic.text, expected);
    ConvertOptions named = c.options;
    named.from = c.detected;
    EXPECT_EQ(convertGenotypeText(bytes, c.file, named).text, expected);
  }
}

TEST(Formats, GenepopNamesPopulationsAfterTheirLastIndividualAndCountsTheRenamedOnce) {
  const Conversion c = convertGenotypeText(readFileBytes(formatFile("dataset.gen")), "dataset.gen", {});
  // "1" three times, "a b" and an empty name; the loci " Loc A " and
  // "Popular locus" have blanks.
  EXPECT_EQ(c.notices,
            (std::vector<std::string>{
                "renamed 4 of 7 individuals (blanks become _, an empty name becomes unnamed, a repeated name gets "
                "_2, _3, ... in file order)",
                "renamed 2 of 3 loci (blanks become _, an empty name becomes locus and its number, a repeated name "
                "gets _2, _3, ...)"}));

  // Populations are numbered in file order, never named after an individual
  // (here renamed 7_2, 7_3).
  const std::string text = "t\nL1\npop\n7, 0101\n7, 0102\npop\n7, 0202\n";
  EXPECT_EQ(convertGenotypeText(text, "x.gen", {}).text, "7 Pop1 L1 01 01\n7_2 Pop1 L1 01 02\n7_3 Pop2 L1 02 02\n");
  ConvertOptions named;
  named.populationNames = {"north", "south"};
  EXPECT_EQ(convertGenotypeText(text, "x.gen", named).text,
            "7 north L1 01 01\n7_2 north L1 01 02\n7_3 south L1 02 02\n");
}

TEST(Formats, GenepopLinesThatAreAndAreNotPopLines) {
  // "Population" is a locus name, not a Pop line; "pop 2" and "POP" are Pop
  // lines; a name that the writer would give to a repeat is kept and the
  // repeat gets the next free number.
  const std::string text = "title, with commas\nPopulation\nPOP\na, 0102\na_2, 0101\na, 0303\npop 2\nb, 000000\n";
  const Conversion c = convertGenotypeText(text, "x.gen", {});
  EXPECT_EQ(c.text,
            "a Pop1 Population 01 02\na_2 Pop1 Population 01 01\na_3 Pop1 Population 03 03\n"
            "b Pop2 Population 0 0\n");
}

TEST(Formats, StructureLayoutOptions) {
  // No label column: individuals are numbered. No population column: one
  // population. A marker row as long as the data rows needs --marker-names.
  ConvertOptions options = from(SourceFormat::Structure);
  options.structure.label = false;
  options.structure.popData = false;
  options.structure.markerNames = true;
  EXPECT_EQ(convertGenotypeText("A B\n1 2\n3 -9\n5 6\n7 8\n", "x.str", options).text,
            "1 1 A 1 3\n1 1 B 0 0\n2 1 A 5 7\n2 1 B 6 8\n");
  // Without markers the loci are numbered; --missing changes the missing value.
  options.structure.markerNames = false;
  options.structure.missing = "-1";
  EXPECT_EQ(convertGenotypeText("1 -9\n-1 4\n", "x.str", options).text, "1 1 locus1 0 0\n1 1 locus2 -9 4\n");
}

// A column before the alleles read as a locus: the loci it would give, and
// which of them draw a doubt (warned of, refused by --strict).
TEST(Formats, StructureLayoutDoubtsNameTheLociThatLookLikeOtherColumns) {
  StructureLayout twoRows, oneRow;
  oneRow.oneRow = true;
  struct Case {
    const char* name;
    const char* matrix;
    const StructureLayout* layout;
    const char* doubt;  // the start of the one doubt; empty: none
  };
  const Case cases[] = {
      {"loci that look like loci", "a 1 10 20\na 1 12 20\nb 2 12 22\nb 2 14 20\n", &twoRows, ""},
      {"a flag column of 1 and 0, each on both rows", "a 1 1 10\na 1 1 12\nb 2 0 12\nb 2 0 14\n", &twoRows,
       "locus 1 (locus1) holds nothing but 0 and 1, as a column of population flags (popflag) does; the file "
       "was read with the leading columns label, popdata and two rows per individual, and a STRUCTURE file does "
       "not record its layout: if a column named here is not a locus, describe the columns before the alleles "
       "with --popflag, --locdata, --phenotype, --extra-columns N, --no-label, --no-popdata or --one-row"},
      {"a flag column of 1 alone", "a 1 1 10\na 1 1 12\nb 2 1 12\nb 2 1 14\n", &twoRows,
       "locus 1 (locus1) holds nothing but 0 and 1"},
      {"a single allele (a location column)", "a 1 7 10\na 1 7 12\nb 2 7 12\nb 2 -9 14\n", &twoRows,
       "locus 1 (locus1) holds a single allele in every individual; "},
      {"both kinds, the flag in the second column", "a 1 5 0 10\na 1 5 0 12\nb 2 5 1 12\nb 2 5 1 14\n", &twoRows,
       "locus 2 (locus2) holds nothing but 0 and 1, as a column of population flags (popflag) does, and locus 1 "
       "(locus1) holds a single allele in every individual; "},
      {"0 and 1 of a real biallelic locus differ between rows", "a 1 0 10\na 1 1 12\nb 2 1 12\nb 2 1 14\n", &twoRows,
       ""},
      {"every locus 0 and 1: data written so", "a 1 0 1\na 1 0 1\nb 2 1 0\nb 2 1 0\n", &twoRows, ""},
      {"one row, a flag column before the alleles", "a 1 1 10 12 11\nb 2 0 12 14 12\n", &oneRow,
       "locus 1 (locus1) holds nothing but 0 and 1, as a column of population flags (popflag) does; the file "
       "was read with the leading columns label, popdata and one row per individual"},
      {"missing genotypes do not count", "a 1 10 20\na 1 12 -9\nb 2 -9 22\nb 2 14 20\n", &twoRows, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> doubts =
        structureLayoutDoubts(readStructure(c.matrix, "x.str", *c.layout), *c.layout);
    if (std::string(c.doubt).empty()) {
      EXPECT_TRUE(doubts.empty()) << doubts.front();
      continue;
    }
    ASSERT_EQ(doubts.size(), 1u);
    EXPECT_EQ(doubts[0].rfind(c.doubt, 0), 0u) << doubts[0];
  }
  // Many loci are named four at a time.
  const std::string many = "a 1 1 1 1 1 1 10\na 1 1 1 1 1 1 12\n";
  const std::vector<std::string> doubts = structureLayoutDoubts(readStructure(many, "x.str", twoRows), twoRows);
  ASSERT_EQ(doubts.size(), 1u);
  EXPECT_EQ(doubts[0].rfind("loci 1 (locus1), 2 (locus2), 3 (locus3), 4 (locus4) and 1 more hold nothing but 0 "
                            "and 1, as a column",
                            0),
            0u)
      << doubts[0];
  // Every data set of the folder, read with its own layout, draws none.
  for (const bool one : {false, true}) {
    const ConvertOptions options = structureOptions(one);
    const std::string file = formatFile(one ? "dataset-onerow.str" : "dataset.str");
    EXPECT_TRUE(convertGenotypeText(test::ScratchDir::readFile(file), file, options).warnings.empty()) << file;
  }
}

TEST(Formats, TheWriterKeepsTheGenotypeReaderFromMisreadingNames) {
  // A name starting with % would be a comment line; blanks would split
  // fields.
  const std::string text = "t\nL 1\npop\n%x y, 0102\n";
  EXPECT_EQ(convertGenotypeText(text, "x.gen", {}).text, "_%x_y Pop1 L_1 01 02\n");
  // One starting as a VCF does would make the file detected as a VCF.
  const std::string vcfLike = convertGenotypeText("t\nL\npop\n##fileformat=VCFv4.2, 0102\n", "x.gen", {}).text;
  EXPECT_EQ(vcfLike, "_##fileformat=VCFv4.2 Pop1 L 01 02\n");
  EXPECT_EQ(detectFormat(vcfLike), SourceFormat::Native);
}

struct Malformed {
  const char* name;
  SourceFormat format;
  std::string text;
  std::string message;  // what() of the FormatError
  StructureLayout layout = {};
};

TEST(Formats, MalformedInputNamesTheFileTheLineAndTheFault) {
  StructureLayout oneRow;
  oneRow.oneRow = true;
  StructureLayout markers;
  markers.markerNames = true;
  const std::vector<Malformed> cases = {
      {"genepop: empty", SourceFormat::Genepop, "", "in: the file is empty"},
      {"genepop: no Pop line", SourceFormat::Genepop, "t\nL1\n",
       "in: no Pop line: a GENEPOP file needs one before each population"},
      {"genepop: no loci", SourceFormat::Genepop, "t\n\npop\na, 0101\n",
       "in, line 3: no locus names before the first Pop line"},
      {"genepop: no comma", SourceFormat::Genepop, "t\nL1\npop\na 0101\n",
       "in, line 4: expected an individual (a name and a comma, then the genotypes) or a Pop line"},
      {"genepop: odd digits", SourceFormat::Genepop, "t\nL1\npop\na, 01012\n",
       "in, line 4: genotype \"01012\" of individual a is not 4 or 6 digits"},
      {"genepop: letters", SourceFormat::Genepop, "t\nL1\npop\na, 01a2\n",
       "in, line 4: genotype \"01a2\" of individual a is not 4 or 6 digits"},
      {"genepop: too many", SourceFormat::Genepop, "t\nL1\npop\na, 0101 0202\n",
       "in, line 4: individual a has more genotypes than the 1 loci the file names"},
      {"genepop: too few", SourceFormat::Genepop, "t\nL1,L2\npop\na, 0101\nb, 0101 0101\n",
       "in, line 4: individual a has 1 of its 2 genotypes"},
      {"genepop: too few at the end", SourceFormat::Genepop, "t\nL1,L2\npop\na, 0101\n",
       "in, line 4: individual a has 1 of its 2 genotypes"},
      {"genepop: empty population", SourceFormat::Genepop, "t\nL1\npop\npop\na, 0101\n",
       "in, line 3: the population opened here has no individuals"},
      {"genepop: no individuals", SourceFormat::Genepop, "t\nL1\npop\n",
       "in, line 3: the population opened here has no individuals"},
      {"structure: rows differ", SourceFormat::Structure, "a 1 1 2\na 1 3 4\nb 1 1\n",
       "in, line 3: this row has 3 columns but line 1 has 4; every row must have the same number"},
      {"structure: second row missing", SourceFormat::Structure, "a 1 1 2\na 1 3 4\nb 1 1 2\n",
       "in, line 3: this last row has no second row; the options expect 2 leading columns (label, popdata) and "
       "then two rows per individual, one column per locus (--one-row if one row holds both)"},
      {"structure: labels of a pair differ", SourceFormat::Structure, "a 1 1 2\nb 1 3 4\n",
       "in, line 2: the second row of individual a has b where the first has a (label); the options expect 2 "
       "leading columns (label, popdata) and then two rows per individual, one column per locus"},
      {"structure: unannounced pop flag, one row", SourceFormat::Structure, "a 1 0 10 12 14 16\n",
       "in, line 1: each row has 7 columns, which does not fit: the options expect 2 leading columns (label, "
       "popdata) and then one row per individual, two columns per locus (--one-row)",
       oneRow},
      {"structure: unannounced pop flag, marker names", SourceFormat::Structure, "L1 L2\na 1 0 10 12\na 1 0 11 13\n",
       "in, line 1: the marker-name row has 2 names but each row has 5 columns, which gives 3 loci: the options "
       "expect 2 leading columns (label, popdata) and then two rows per individual, one column per locus"},
      {"structure: only markers", SourceFormat::Structure, "L1 L2\n",
       "in: the file holds marker names but no individuals", markers},
      {"genalex: counts", SourceFormat::Genalex, "1,x,1,1\nt,,,p\ns,p,L1\na,p,1,2\n",
       "in, line 1: cell 2 of the first row should be the number of samples"},
      {"genalex: more loci than columns", SourceFormat::Genalex, "3,1,1,1\nt,,,p\ns,p,L1,,L2\na,p,1,2,3\n",
       "in, line 1: the first row gives 3 loci but no row has columns for more than 2"},
      {"genalex: headers", SourceFormat::Genalex, "1,1,1,1\nt,,,p\n", "in: a GenAlEx file needs its three header rows"},
      {"genalex: wide row", SourceFormat::Genalex, "1,1,1,1\nt,,,p\ns,p,L1\na,p,1,2,3\n",
       "in, line 4: this row has 5 cells; 1 loci make 4 columns"},
      {"genalex: no population", SourceFormat::Genalex, "1,1,1,1\nt,,,p\ns,p,L1\na,,1,2\n",
       "in, line 4: this sample has no population"},
      {"genalex: sample count", SourceFormat::Genalex, "1,2,1,2\nt,,,p\ns,p,L1\na,p,1,2\n",
       "in, line 1: the first row gives 2 samples but the file holds 1"},
      {"genalex: population size", SourceFormat::Genalex, "1,2,2,1,1\nt,,,p,q\ns,p,L1\na,p,1,2\nb,p,1,2\n",
       "in, line 1: the first row gives 2 populations but the samples name 1"},
      {"genalex: unknown population name", SourceFormat::Genalex, "1,2,2,1,1\nt,,,p,r\ns,p,L1\na,p,1,2\nb,q,1,2\n",
       "in, line 2: no sample belongs to population r of the second row"},
      {"writer: an allele that reads as missing", SourceFormat::Genalex, "1,1,1,1\nt,,,p\ns,p,L1\na,p,00,2\n",
       "in, line 4: allele 00 of individual a at locus L1 would read as missing data in the genotype format"},
      {"writer: a line too long", SourceFormat::Genalex,
       "1,1,1,1\nt,,,p\ns,p,L1\n" + std::string(250, 'n') + ",p,1,2\n",
       "in, line 4: the genotype line of individual " + std::string(250, 'n') +
           " at locus L1 would be 259 characters long; the genotype format takes at most 255"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertOptions options = from(c.format);
    options.structure = c.layout;
    try {
      convertGenotypeText(c.text, "in", options);
      ADD_FAILURE() << "converted";
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(Formats, PopulationNamesMustFitTheFile) {
  const std::string text = "t\nL1\npop\na, 0101\npop\nb, 0101\n";
  for (const auto& [names, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"x"}, "in: --pop-names gives 1 name but the file holds 2 populations"},
           {{"x", "x"}, "in: --pop-names repeats the name x"},
           {{"x", " "}, "in: --pop-names holds an empty name"}}) {
    ConvertOptions options;
    options.populationNames = names;
    try {
      convertGenotypeText(text, "in", options);
      ADD_FAILURE() << "converted with " << names.size() << " names";
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(Formats, DetectionGoesByContent) {
  const std::vector<std::pair<std::string, SourceFormat>> cases = {
      // A GENEPOP title may look like anything, even a comment.
      {"% title\nL1\nPop\na, 0101\n", SourceFormat::Genepop},
      // Recognised by its Pop line even when the individual after it lacks
      // its comma, so that the reader can say so.
      {"title\nL1\nPop\na 0101\n", SourceFormat::Genepop},
      {"title\nL1\nPop Lake Erie north shore\na, 0101\n", SourceFormat::Genepop},
      {"pop P L 1 2\npop P M 3 4\n", SourceFormat::Native},  // an individual named pop
      {"A P L 1 2\nA P M 3 4\n", SourceFormat::Native},
      {"% a comment\nA P L 1 2\n\n", SourceFormat::Native},
      {"", SourceFormat::Native},
      // Five columns of numbers in consecutive pairs: a three-locus
      // STRUCTURE matrix when a pair repeats its first allele column (no
      // genotype file holds an individual's locus twice), otherwise the
      // program's own file with numbered loci.
      {"1 1 10 12 14\n1 1 10 13 15\n", SourceFormat::Structure},
      {"1 1 1 12 14\n1 1 2 13 15\n", SourceFormat::Native},
      {"3,2,1,2\n", SourceFormat::Genalex},
      {"3\t2\t2\t1\t1\nt\t\t\tp\tq\n", SourceFormat::Genalex},
      {"3,2,2,1,5\n", SourceFormat::Native},        // the sizes do not add up
      {"3,2,2,1,1,,1,2\n", SourceFormat::Genalex},  // regions after an empty cell
      {"3,2,2,1,1,1\n", SourceFormat::Native},
      {"a 1 10 12 14 16\na 1 10 12 14 16\n", SourceFormat::Structure},
      {"a x 10 12 14 16\na x 10 12 14 16\n", SourceFormat::Native},  // populations are numbers
      // Also a GenAlEx counts row (1 locus, 2 samples, 2 populations of 1):
      // content of five fields a line is never taken for GenAlEx.
      {"1\t2\t2\t1\t1\n1\t2\t2\t1\t1\n", SourceFormat::Structure},
  };
  for (const auto& [text, format] : cases) EXPECT_EQ(detectFormat(text), format) << text;
  // As a spreadsheet saves CSV in UTF-8: a byte order mark first.
  const std::string marked = "\xEF\xBB\xBF" + readFileBytes(formatFile("dataset.csv"));
  EXPECT_EQ(detectFormat(marked), SourceFormat::Genalex);
  EXPECT_EQ(convertGenotypeText(marked, "x.csv", {}).text, readFileBytes(formatFile("dataset.txt")));
  // A first row that goes on with the regions reads the same.
  std::string regions = readFileBytes(formatFile("dataset.csv"));
  regions.replace(0, regions.find('\n'), "3,7,2,4,3,,1,7");
  EXPECT_EQ(convertGenotypeText(regions, "x.csv", {}).text, readFileBytes(formatFile("dataset.txt")));
  // Layout options say where the alleles start.
  StructureLayout extra;
  extra.extraColumns = 1;
  EXPECT_EQ(detectFormat("a 1 x 10 12 14\na 1 x 10 12 14\n"), SourceFormat::Native);
  EXPECT_EQ(detectFormat("a 1 x 10 12 14\na 1 x 10 12 14\n", extra), SourceFormat::Structure);
}

// The table of the input formats: each row found by its name and its format,
// the recognisers tried in ranks 1, 2, ... without a gap or a tie (a row
// whose rank is missing or taken would never be tried, or tried in an
// order nobody chose), and every format but auto and the program's own read.
TEST(InputFormats, EveryRowIsFoundAndEveryRecogniserTried) {
  std::vector<int> ranks;
  std::vector<std::string> fuzzTargets;
  for (const InputFormat& row : inputFormats()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sourceFormatNamed(row.name), row.format);
    EXPECT_EQ(&inputFormat(row.format), &row);
    const bool detects = row.format == SourceFormat::Auto, own = row.format == SourceFormat::Native;
    EXPECT_EQ(row.read == nullptr, detects || own);
    EXPECT_EQ(row.recognises == nullptr, detects);
    if (row.recognises != nullptr) ranks.push_back(row.detectionRank);
    if (row.fuzzTarget != nullptr) fuzzTargets.emplace_back(row.fuzzTarget);
  }
  std::sort(ranks.begin(), ranks.end());
  for (std::size_t k = 0; k < ranks.size(); ++k) EXPECT_EQ(ranks[k], static_cast<int>(k) + 1);
  std::sort(fuzzTargets.begin(), fuzzTargets.end());
  EXPECT_EQ(std::adjacent_find(fuzzTargets.begin(), fuzzTargets.end()), fuzzTargets.end());
  EXPECT_EQ(sourceFormatNamed("GENEPOP"), std::nullopt);
}

// What the fuzz targets check on arbitrary input, here on the data set: the
// converted text, read by the engine's own reader, holds as many
// individuals, populations and loci as the imported data.
TEST(Formats, ConvertedTextReadsBackWithTheSameCounts) {
  const ImportedData data = readGenepop(readFileBytes(formatFile("dataset.gen")), "dataset.gen");
  const Conversion c = writeNative(data, "dataset.gen", {});
  const GenotypeFileContents contents = readGenotypeText(c.text);
  EXPECT_EQ(contents.nIndividuals, 7);
  EXPECT_EQ(contents.nIndividuals, static_cast<int>(data.individuals.size()));
  EXPECT_EQ(contents.nPops, static_cast<int>(data.populations.size()));
  EXPECT_EQ(contents.nLoci, static_cast<int>(data.loci.size()));
  int missing = 0;
  for (const ImportedIndividual& ind : data.individuals)
    for (const ImportedGenotype& g : ind.genotypes) missing += g.missing();
  EXPECT_EQ(contents.missingCount(), missing);
}

}  // namespace
}  // namespace migrastat::formats
