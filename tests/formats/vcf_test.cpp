// The VCF and BCF reader on files bcftools wrote (tests/formats/make-vcf-files)
// and on small VCF texts, which htslib parses as it parses any: every kind of
// call, the population map, and the faults each must name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "formats/vcf_contents.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace migrastat::formats {
namespace {

using Lines = std::vector<std::string>;
using test::ScratchDir;

// Joins the name to the directory that the build passes in as the macro MIGRASTAT_FORMAT_FILES,
// which has to be a string without a closing slash of its own.
std::string formatFile(const std::string& name) { return std::string(MIGRASTAT_FORMAT_FILES) + "/" + name; }

// Sets the two fields that most conversions here need and leaves the rest of ConvertOptions at its
// defaults. A test that also needs a source format, population names or a byte limit sets them on
// the returned copy.
ConvertOptions withMap(const std::string& map, UnmappedSamples unmapped = UnmappedSamples::Refuse) {
  ConvertOptions options;
  options.populationMap = map;
  options.unmapped = unmapped;
  return options;
}

const char* const kHeader =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n";

// A VCF of the header above and the given records, tabs written as blanks.
std::string vcf(const std::string& records, const std::string& header = kHeader) {
  // The header passes through the replacement too, so no header or record given here may hold a
  // blank that is meant to stay, for example inside a Description.
  std::string text = header + records;
  for (char& c : text)
    if (c == ' ') c = '\t';
  return text;
}

// The expected text is a committed file, compared byte for byte. Each encoding is converted once
// with the format detected and once with it given, since both ways have to lead to the same reader
// and leave no notices.
TEST(Vcf, EveryEncodingBcftoolsWritesConvertsToTheSameGenotypeFile) {
  const std::string expected = readFileBytes(formatFile("snps.txt"));
  for (const char* file : {"snps.vcf", "snps.vcf.gz", "snps.bcf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = readFileBytes(formatFile(file));
    // Detection gets the bytes alone, so the extension of the file cannot help it: compressed text
    // and BCF have to be recognised by their content.
    EXPECT_EQ(detectFormat(bytes), SourceFormat::Vcf);
    for (SourceFormat from : {SourceFormat::Auto, SourceFormat::Vcf}) {
      ConvertOptions options = withMap(formatFile("snps.popmap"));
      options.from = from;
      const Conversion c = convertGenotypeText(bytes, file, options);
      EXPECT_EQ(c.format, SourceFormat::Vcf);
      EXPECT_EQ(c.text, expected);
      EXPECT_TRUE(c.notices.empty());
    }
  }
  // --pop-names renames the populations in the order of their first sample.
  ConvertOptions renamed = withMap(formatFile("snps.popmap"));
  // The first name goes to the population of n1, the first sample. The 20 characters compared
  // below are one whole line of 13, its line end included, and 7 of the next; both begin with n1
  // N, so a sample's loci follow each other in the text.
  renamed.populationNames = {"N", "S"};
  const std::string text = convertGenotypeText(readFileBytes(formatFile("snps.bcf")), "snps.bcf", renamed).text;
  EXPECT_EQ(text.substr(0, 20), "n1 N rs1 1 1\nn1 N ch");
}

// The number in the text is the VCF allele index plus one, because 0 is kept for a missing allele:
// 2/3 becomes 3 4. The order within a call stays, so 1/0 gives 2 1, while the separator is lost. A
// call with one missing allele becomes missing as a whole, so ./1 gives 0 0 and not 0 2.
TEST(Vcf, CallsBecomeAllelesNumberedFromTheReferenceOrMissingGenotypes) {
  struct Case {
    const char* call;
    const char* genotype;
  };
  const std::vector<Case> cases = {
      {"0/0", "1 1"}, {"0/1", "1 2"}, {"1/0", "2 1"}, {"0|1", "1 2"}, {"1|1", "2 2"}, {"2/3", "3 4"},
      {"./.", "0 0"}, {".", "0 0"},   {".|.", "0 0"}, {"./1", "0 0"}, {"2/.", "0 0"}, {"0:35", "0 0"},
  };
  ScratchDir dir;
  // Both samples need a population, as withMap refuses unmapped ones unless told otherwise.
  const std::string map = dir.write("map", "a p\nb q\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Sample b holds the call, a is a plain diploid call; "0:35" is the haploid
    // form that htslib reads as missing.
    std::string call = c.call;
    // The site lists three ALT alleles so that calls up to allele 3 are in range. Its ID is a dot,
    // so the expected locus name is made of CHROM and POS, chr1:7.
    std::string records = "chr1 7 . A C,G,T . . . GT 0/0 " + call + "\n";
    // This row does not put its label into the record. The whole record is replaced by one with a
    // second FORMAT key, and the GT part of sample b is a lone dot.
    if (call == "0:35") records = "chr1 7 . A C,G,T . . . GT:DP 0/0 .:35\n";
    const Conversion out = convertGenotypeText(vcf(records), "calls.vcf", withMap(map));
    EXPECT_EQ(out.text, "a p chr1:7 1 1\nb q chr1:7 " + std::string(c.genotype) + "\n");
  }
}

// Each case pairs the bytes of a file with the whole message expected. Faults in text are placed
// by line, with the header lines counted, and faults in BCF, which has no lines, by record number
// counted from 1.
TEST(Vcf, FaultsNameTheLineOrRecordTheSiteAndTheSample) {
  ScratchDir dir;
  const std::string map = dir.write("map", "a p\nb q\n");
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::string bcf = readFileBytes(formatFile("snps.bcf"));
  // This file is reached by a path relative to the format files. Cutting 10 bytes off its end
  // leaves the three records readable, so the fault falls on the attempt to read a fourth.
  const std::string plainBcf =
      readFileBytes(std::string(MIGRASTAT_FORMAT_FILES) + "/../../../fuzz/seeds/formats_vcf/snps-uncompressed.bcf");
  const std::vector<Case> cases = {
      {vcf("chr1 5 x A C . . . GT 0/1 1\n"),
       "in.vcf, line 5: site chr1:5, sample b: haploid call \"1\"; only diploid calls are read"},
      {vcf("chr1 5 x A C . . . GT 0/1 0/0\nchr1 9 y A C . . . GT 0/1/1 0/0\n"),
       "in.vcf, line 6: site chr1:9, sample a: polyploid call \"0/1/1\"; only diploid calls are read"},
      {vcf("chr1 5 x A C . . . GT 0/2 0/0\n"),
       "in.vcf, line 5: site chr1:5, sample a: the call names allele 2 but the site has 2 alleles (REF 0, ALT "
       "1, ...)"},
      {vcf("chr1 5 x A C . . . . . .\n"),
       "in.vcf, line 5: site chr1:5: the record has no GT field; only genotype calls are read"},
      {vcf("chr1 5 x A C . . . GT 0/1 0/0\nchr1 five x A C . . . GT 0/1 0/0\n"),
       "in.vcf, line 6: POS is not a position (a whole number from 1)"},
      {vcf("chr1 5 x A C . . . GT 0/x 0/0\n"),
       "in.vcf, line 5: the record cannot be read (not a well-formed VCF record)"},
      {vcf("chr1 5 x A C . . . GT 0/1\n"), "in.vcf, line 5: the record cannot be read (not a well-formed VCF record)"},
      {vcf("chr1 5 x A\n"), "in.vcf, line 5: site chr1:5: the record has no GT field; only genotype calls are read"},
      {vcf("chr1 5 x A C . . . GT 0.5 1\n",
           "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=Float,Description=\"G\">\n#CHROM\tPOS\tID\tREF\tALT\t"
           "QUAL\tFILTER\tINFO\tFORMAT\ta\tb\n"),
       "in.vcf, line 4: site chr1:5: the GT field cannot be read"},
      {vcf(""), "in.vcf: the file holds no records"},
      {vcf("chr1 5 x A C . . . GT 0/1 0/0\n", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"),
       "in.vcf: the file holds no samples"},
      {"##fileformat=VCFv4.2\nchr1\t5\tx\tA\tC\n",
       "in.vcf, line 2: the header cannot be read (meta-information lines, then the #CHROM line with the sample "
       "names)"},
      {bcf.substr(0, bcf.size() / 2),
       "in.vcf: the header cannot be read (meta-information lines, then the #CHROM line with the sample names)"},
      // Cut short after its three records, in the end-of-file block.
      {plainBcf.substr(0, plainBcf.size() - 10),
       "in.vcf: record 4: the record cannot be read (not a well-formed VCF record)"},
      {readFileBytes(formatFile("snps-haploid.bcf")),
       "in.vcf: record 3: site chr2:5, sample n2: haploid call \"1\"; only diploid calls are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The committed binary files have samples of their own and need snps.popmap; the texts have a
    // and b. The two are told apart by the first bytes: the letters BCF, or 0x1f, with which gzip
    // data begins. No case may have empty bytes, as the first one is read here.
    const std::string mapFile = c.bytes.substr(0, 3) == "BCF" || c.bytes[0] == '\x1f' ? formatFile("snps.popmap") : map;
    try {
      convertGenotypeText(c.bytes, "in.vcf", withMap(mapFile));
      // Without this line a conversion that succeeds would pass the case unnoticed, since the
      // message is compared in the handler alone.
      ADD_FAILURE() << "converted";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Covers the faults of the map file itself, then the two policies for samples it does not place,
// and last the pairing of map and input format. One record with samples a and b serves the VCF
// conversions.
TEST(Vcf, ThePopulationMap) {
  ScratchDir dir;
  const std::string records = vcf("chr1 5 x A C . . . GT 0/1 1/1\n");
  // Writes the map, converts with it and returns the fault without the leading path of the map, or
  // the word converted. Every call writes to the same name, so each map replaces the one before.
  auto fails = [&](const std::string& mapText, UnmappedSamples unmapped = UnmappedSamples::Refuse) {
    const std::string map = dir.write("map", mapText);
    try {
      convertGenotypeText(records, "in.vcf", withMap(map, unmapped));
    } catch (const FormatError& e) {
      // This holds for messages that begin with the path of the map. For a message that begins
      // with in.vcf it would cut at the wrong place, or throw if the message were shorter than the
      // path; such faults are caught separately below.
      return std::string(e.what()).substr(map.size());
    }
    return std::string("converted");
  };
  EXPECT_EQ(fails("# comment\na p q\n"),
            ", line 2: expected a sample and its population, separated by blanks or a tab (found 3 fields)");
  EXPECT_EQ(fails("a p\n\nb q\na r\n"), ", line 4: sample a was given a population already on line 1");
  EXPECT_EQ(fails("# nothing\n\n"), ": the population map places no sample");
  // Sample b has no population here and is left out, which is enough for the conversion to
  // succeed.
  EXPECT_EQ(fails("a p\n", UnmappedSamples::Drop), "converted");
  // This map leaves out a and places c, which the file does not have. An entry without a sample in
  // the file is no fault: the message and the notice below speak of a alone.
  const std::string map = dir.write("map", "b q\nc r\n");
  try {
    convertGenotypeText(records, "in.vcf", withMap(map));
    ADD_FAILURE() << "converted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()), "in.vcf: 1 sample of the file has no population in " + map +
                                         " (a); give every sample one, or leave them out with --unmapped-samples drop");
  }
  // With a left out, one line remains. The 1/1 call of b is still written 2 2, so allele numbers
  // go by the site and not by the alleles that the remaining samples carry.
  const Conversion dropped = convertGenotypeText(records, "in.vcf", withMap(map, UnmappedSamples::Drop));
  EXPECT_EQ(dropped.text, "b q x 2 2\n");
  EXPECT_EQ(dropped.notices, Lines{"left out 1 sample without a population in " + map + " (a)"});
  // The drop policy does not stretch to an empty result: if the map places none of the file's
  // samples, the conversion fails.
  const std::string none = dir.write("none", "z q\n");
  EXPECT_THROW(convertGenotypeText(records, "in.vcf", withMap(none, UnmappedSamples::Drop)), FormatError);
  // The map belongs to VCF files only, and a VCF needs one.
  EXPECT_THROW(convertGenotypeText("i p l 1 1\n", "in.txt", withMap(map)), FormatError);
  EXPECT_THROW(convertGenotypeText(readFileBytes(formatFile("dataset.gen")), "in.gen", withMap(map)), FormatError);
  try {
    // Default options carry no map, and the message has to tell the user which option is wanted
    // and what the file holds.
    convertGenotypeText(records, "in.vcf", {});
    ADD_FAILURE() << "converted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "in.vcf: a VCF or BCF file needs a population map: --pop-map FILE, one sample and its population per "
              "line");
  }
  // The path is never written to, so this is the fault of a map that cannot be opened. It has to
  // be a FormatError like the others.
  EXPECT_THROW(convertGenotypeText(records, "in.vcf", withMap(dir.path("absent"))), FormatError);
}

// The labels of a table, in index order.
Lines labelsOf(const LabelTable& table) {
  Lines labels;
  // Label indices run from 1 to count() inclusive, and labelAt gives something to dereference, so
  // a loop from 0 would ask for a label outside that range.
  for (int k = 1; k <= table.count(); ++k) labels.push_back(*table.labelAt(k));
  return labels;
}

// Every table of two readings of the data, compared one by one.
void expectSameContents(const GenotypeFileContents& direct, const GenotypeFileContents& detour) {
  EXPECT_EQ(labelsOf(direct.labels.individualLabels), labelsOf(detour.labels.individualLabels));
  EXPECT_EQ(labelsOf(direct.labels.populationLabels), labelsOf(detour.labels.populationLabels));
  EXPECT_EQ(labelsOf(direct.labels.locusLabels), labelsOf(detour.labels.locusLabels));
  // The loop below indexes both vectors by the size of the first, so unequal sizes have to stop
  // here. ASSERT_EQ returns from this helper only; the calling test goes on.
  ASSERT_EQ(direct.labels.alleleLabels.size(), detour.labels.alleleLabels.size());
  for (std::size_t l = 0; l < direct.labels.alleleLabels.size(); ++l)
    EXPECT_EQ(labelsOf(direct.labels.alleleLabels[l]), labelsOf(detour.labels.alleleLabels[l])) << "locus " << l;
  EXPECT_EQ(direct.nIndividuals, detour.nIndividuals);
  EXPECT_EQ(direct.nPops, detour.nPops);
  EXPECT_EQ(direct.nLoci, detour.nLoci);
  EXPECT_EQ(direct.nAlleles, detour.nAlleles);
  EXPECT_EQ(direct.populationOf, detour.populationOf);
  EXPECT_EQ(direct.pairs, detour.pairs);
  EXPECT_EQ(direct.lineRead, detour.lineRead);
  EXPECT_EQ(direct.missing, detour.missing);
  EXPECT_EQ(direct.populationMembers, detour.populationMembers);
}

// Read straight into the tables, and through the converted text: the same
// tables and notices, or the same fault.
void expectSameReading(const std::string& bytes, const ConvertOptions& options) {
  std::string detourFault, directFault;
  GenotypeFileContents detour, direct;
  Lines detourNotices, directNotices;
  try {
    const Conversion conversion = convertGenotypeText(bytes, "in.vcf", options);
    // A fault of the text reader counts as a fault of the detour as well. The direct reader
    // therefore has to refuse, in the same words, what would fail only once the converted text is
    // read back.
    detour = readGenotypeText(conversion.text);
    detourNotices = conversion.notices;
  } catch (const FormatError& e) {
    detourFault = e.what();
  }
  try {
    direct = readVcfContents(bytes, "in.vcf", options, directNotices);
  } catch (const FormatError& e) {
    directFault = e.what();
  }
  EXPECT_EQ(directFault, detourFault);
  // After a fault the detour has no tables worth comparing, and the equality of the two messages
  // was the whole check.
  if (!detourFault.empty()) return;
  EXPECT_EQ(directNotices, detourNotices);
  expectSameContents(direct, detour);
}

TEST(VcfContents, AreTheTablesOfTheConvertedText) {
  // The committed files in every encoding, with and without --pop-names and
  // with samples left out.
  const std::string map = formatFile("snps.popmap");
  ScratchDir dir;
  // The map begins with s1 although n1 leads the converted text, so a path that numbered
  // populations by the map's order while the other went by the samples would be noticed. It leaves
  // out n3 and s3.
  const std::string part = dir.write("part.popmap", "s1 south\nn2 north\nn1 north\ns2 south\n");
  // The last two files hold calls that are not diploid, so here it is mostly the faults that are
  // compared. The polyploid call belongs to s3, which the part map drops, so both paths must also
  // agree on how a left-out sample's call is treated.
  for (const char* file : {"snps.vcf", "snps.vcf.gz", "snps.bcf", "snps-haploid.bcf", "snps-triploid.bcf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = readFileBytes(formatFile(file));
    expectSameReading(bytes, withMap(map));
    ConvertOptions renamed = withMap(map);
    renamed.populationNames = {"N", "S"};
    expectSameReading(bytes, renamed);
    // One name for two populations: whatever the conversion makes of the wrong count, the direct
    // reader has to do the same.
    renamed.populationNames = {"N"};
    expectSameReading(bytes, renamed);
    expectSameReading(bytes, withMap(part, UnmappedSamples::Drop));
    expectSameReading(bytes, withMap(part));
  }

  // Texts that exercise what the text changes: alleles numbered in order of
  // first appearance, missing and half-missing calls, a locus without a
  // call, names the text changes (a sample named like a comment or a Pop
  // line, repeated IDs), a line too long for the reader, and the most the
  // converted text may hold.
  const std::string samples =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t%a\tb\tc\tpop\n";
  const std::string twoPopulations = dir.write("two.popmap", "%a p\nb q\nc p\npop q\n");
  // Sample %a, the first column, is missing from this map, so the case that uses it starts its
  // tables at the second column.
  const std::string threeOfThem = dir.write("three.popmap", "b q\nc p\npop q\n");
  // Lines "_%a p ID 1 1" of 255 characters, the most the reader takes, and 256.
  const std::string longId(245, 'x');
  struct Case {
    std::string records;
    ConvertOptions options;
  };
  // In the first case 3/2 is written 4 3, so the reader meets allele 4 before allele 3. In the
  // second the first locus has no call, and its ID comes again on the next line. In the third r1_2
  // stands between two records named r1, so a repeat renamed with the suffix _2 would collide with
  // it.
  const std::vector<Case> cases = {
      {"chr1 7 . A C,G,T . . . GT 3/2 0|3 ./. 2/0\nchr1 9 r1 A C . . . GT ./1 1/1 1/. 0/1\n", withMap(twoPopulations)},
      {"chr1 7 r1 A C . . . GT ./. ./. ./. .\nchr1 8 r1 A C . . . GT 0/0 0/1 1/1 0/0\n", withMap(twoPopulations)},
      {"chr1 7 r1 A C . . . GT 0/0 0/1 1/1 0/0\nchr1 8 r1_2 A C . . . GT 0/0 0/1 1/1 0/0\n"
       "chr1 9 r1 A C . . . GT 0/0 0/1 1/1 0/0\n",
       withMap(threeOfThem, UnmappedSamples::Drop)},
      {"chr1 7 " + longId + " A C . . . GT 0/0 0/1 1/1 ./.\n", withMap(twoPopulations)},
      {"chr1 7 " + longId.substr(0, 244) + " A C . . . GT 0/0 0/1 1/1 ./.\n", withMap(twoPopulations)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    // The header already has its tabs, so vcf() gets an empty one and converts the records alone.
    expectSameReading(samples + vcf(c.records, ""), c.options);
  }
  ConvertOptions small = withMap(twoPopulations);
  // The records are doubled to four, which for four samples make 16 lines of at least 11
  // characters, well over 100. The direct reader writes no such text, yet it has to stop at the
  // same limit with the same message.
  small.byteLimit = 100;
  expectSameReading(samples + vcf(cases[0].records + cases[0].records, ""), small);
}

// Runs the program itself and compares whole report files. This works because runs with equal data
// and settings draw the same random numbers; a VCF that filled the tables in another order would
// change the report.
TEST(VcfCli, RunOnAVcfIsTheRunOnItsConvertedCopy) {
  ScratchDir dir;
  const Lines shortRun = {"--iterations",         "400", "--burn-in",  "100",
                          "--sampling-frequency", "20",  "--switches", "111111111111"};
  // The arguments are taken by value, so the short settings are appended to a copy. Relative file
  // names resolve in the scratch directory.
  auto run = [&](Lines args) {
    args.insert(args.end(), shortRun.begin(), shortRun.end());
    return test::runCli(dir.root(), args);
  };
  const test::CliOutcome native = run({"run", formatFile("snps.txt"), "--output", "native"});
  // This report is the reference for the loop below, so without it the test stops.
  ASSERT_EQ(native.status, 0) << native.err;
  for (const char* file : {"snps.vcf", "snps.vcf.gz", "snps.bcf"}) {
    SCOPED_TRACE(file);
    const test::CliOutcome c =
        test::runCli(dir.root(), {"convert", formatFile(file), "out.txt", "--pop-map", formatFile("snps.popmap")});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(dir.read("out.txt"), readFileBytes(formatFile("snps.txt")));
    // The one format name vcf covers plain text, compressed text and BCF. The reports must be
    // equal although input and output names differ, so neither name may appear in them.
    const test::CliOutcome r =
        run({"run", formatFile(file), "--format", "vcf", "--pop-map", formatFile("snps.popmap"), "--output", "vcf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("vcf"), dir.read("native"));
  }
  // A simulated panel beyond the capacities, with missing calls, one chain and
  // two side by side: the reports of the VCF read straight into the tables are
  // those of its converted text.
  const test::CliOutcome simulated =
      test::runCli(dir.root(), {"simulate", "--vcf", "--beyond-capacity", "--populations", "3", "--individuals", "15",
                                "--loci", "300", "--alleles", "2", "--missing", "0.05", "--output", "panel.vcf"});
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  const test::CliOutcome panel =
      test::runCli(dir.root(), {"convert", "panel.vcf", "panel.txt", "--pop-map", "panel.popmap"});
  // The simulation writes panel.popmap along with panel.vcf, though the command names only the
  // latter. Both files are needed from here on.
  ASSERT_EQ(panel.status, 0) << panel.err;
  for (const Lines& extra : {Lines{}, Lines{"--chains", "2"}}) {
    Lines viaText = {"run", "panel.txt", "--beyond-capacity", "--output", "text.out"};
    Lines direct = {"run", "panel.vcf", "--pop-map", "panel.popmap", "--beyond-capacity", "--output", "vcf.out"};
    viaText.insert(viaText.end(), extra.begin(), extra.end());
    direct.insert(direct.end(), extra.begin(), extra.end());
    const test::CliOutcome t = run(viaText);
    const test::CliOutcome v = run(direct);
    ASSERT_EQ(t.status, 0) << t.err;
    ASSERT_EQ(v.status, 0) << v.err;
    if (extra.empty()) {
      EXPECT_EQ(dir.read("vcf.out"), dir.read("text.out"));
    } else {
      // With two chains each chain has its own report, with its seed placed before the extension,
      // as in vcf.seed10.out. The check that the file exists comes first, so that a report never
      // written is named as such.
      for (const std::string seed : {"seed10", "seed11"}) {
        ASSERT_TRUE(dir.exists("vcf." + seed + ".out")) << seed;
        EXPECT_EQ(dir.read("vcf." + seed + ".out"), dir.read("text." + seed + ".out")) << seed;
      }
    }
  }

  // Samples left out are named on standard error; a fault ends with status 1 and no report.
  const std::string map = dir.write("part.popmap", "n1 north\nn2 north\ns1 south\ns2 south\n");
  const test::CliOutcome dropped = test::runCli(
      dir.root(), {"convert", formatFile("snps.bcf"), "part.txt", "--pop-map", map, "--unmapped-samples", "drop"});
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.err,
            formatFile("snps.bcf") + ": left out 2 samples without a population in " + map + " (n3, s3)\n");
  // The call at fault is in record 2, after one good record, so this also shows that the run reads
  // its input before it creates the report.
  const test::CliOutcome refused =
      run({"run", formatFile("snps-triploid.bcf"), "--pop-map", formatFile("snps.popmap"), "--output", "refused"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, formatFile("snps-triploid.bcf") +
                             ": record 2: site chr1:250, sample s3: polyploid call \"2|1|1\"; only diploid calls "
                             "are read\n");
  EXPECT_FALSE(dir.exists("refused"));
  // A VCF without a map counts as faulty input and ends with status 1. An unknown word for
  // --unmapped-samples, below, is a fault of the command line and ends with status 2.
  const test::CliOutcome noMap = run({"run", formatFile("snps.vcf"), "--output", "nomap"});
  EXPECT_EQ(noMap.status, 1);
  const test::CliOutcome badPolicy = test::runCli(
      dir.root(), {"convert", formatFile("snps.vcf"), "x.txt", "--pop-map", map, "--unmapped-samples", "keep"});
  EXPECT_EQ(badPolicy.status, 2);
}

}  // namespace
}  // namespace migrastat::formats
