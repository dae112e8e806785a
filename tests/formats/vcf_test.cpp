// The VCF and BCF reader on files bcftools wrote (tests/formats/make-vcf-files)
// and on small VCF texts, which htslib parses as it parses any: every kind of
// call, the population map, and the faults each must name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace migrastat::formats {
namespace {

using Lines = std::vector<std::string>;
using test::ScratchDir;

std::string formatFile(const std::string& name) { return std::string(MIGRASTAT_FORMAT_FILES) + "/" + name; }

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
  std::string text = header + records;
  for (char& c : text)
    if (c == ' ') c = '\t';
  return text;
}

TEST(Vcf, EveryEncodingBcftoolsWritesConvertsToTheSameGenotypeFile) {
  const std::string expected = readFileBytes(formatFile("snps.txt"));
  for (const char* file : {"snps.vcf", "snps.vcf.gz", "snps.bcf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = readFileBytes(formatFile(file));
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
  renamed.populationNames = {"N", "S"};
  const std::string text = convertGenotypeText(readFileBytes(formatFile("snps.bcf")), "snps.bcf", renamed).text;
  EXPECT_EQ(text.substr(0, 20), "n1 N rs1 1 1\nn1 N ch");
}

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
  const std::string map = dir.write("map", "a p\nb q\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Sample b holds the call, a is a plain diploid call; "0:35" is the haploid
    // form that htslib reads as missing.
    std::string call = c.call;
    std::string records = "chr1 7 . A C,G,T . . . GT 0/0 " + call + "\n";
    if (call == "0:35") records = "chr1 7 . A C,G,T . . . GT:DP 0/0 .:35\n";
    const Conversion out = convertGenotypeText(vcf(records), "calls.vcf", withMap(map));
    EXPECT_EQ(out.text, "a p chr1:7 1 1\nb q chr1:7 " + std::string(c.genotype) + "\n");
  }
}

TEST(Vcf, FaultsNameTheLineOrRecordTheSiteAndTheSample) {
  ScratchDir dir;
  const std::string map = dir.write("map", "a p\nb q\n");
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::string bcf = readFileBytes(formatFile("snps.bcf"));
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
      {vcf("chr1 5 x A C . . . . . .\n"), "in.vcf, line 5: site chr1:5: the record has no GT field; only genotype calls are read"},
      {vcf("chr1 5 x A C . . . GT 0/1 0/0\nchr1 five x A C . . . GT 0/1 0/0\n"),
       "in.vcf, line 6: POS is not a position (a whole number from 1)"},
      {vcf("chr1 5 x A C . . . GT 0/x 0/0\n"),
       "in.vcf, line 5: the record cannot be read (not a well-formed VCF record)"},
      {vcf("chr1 5 x A C . . . GT 0/1\n"),
       "in.vcf, line 5: the record cannot be read (not a well-formed VCF record)"},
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
      {plainBcf.substr(0, plainBcf.size() - 10), "in.vcf: record 4: the record cannot be read (not a well-formed VCF record)"},
      {readFileBytes(formatFile("snps-haploid.bcf")),
       "in.vcf: record 3: site chr2:5, sample n2: haploid call \"1\"; only diploid calls are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string mapFile = c.bytes.substr(0, 3) == "BCF" || c.bytes[0] == '\x1f' ? formatFile("snps.popmap") : map;
    try {
      convertGenotypeText(c.bytes, "in.vcf", withMap(mapFile));
      ADD_FAILURE() << "converted";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Vcf, ThePopulationMap) {
  ScratchDir dir;
  const std::string records = vcf("chr1 5 x A C . . . GT 0/1 1/1\n");
  auto fails = [&](const std::string& mapText, UnmappedSamples unmapped = UnmappedSamples::Refuse) {
    const std::string map = dir.write("map", mapText);
    try {
      convertGenotypeText(records, "in.vcf", withMap(map, unmapped));
    } catch (const FormatError& e) {
      return std::string(e.what()).substr(map.size());
    }
    return std::string("converted");
  };
  EXPECT_EQ(fails("# comment\na p q\n"),
            ", line 2: expected a sample and its population, separated by blanks or a tab (found 3 fields)");
  EXPECT_EQ(fails("a p\n\nb q\na r\n"), ", line 4: sample a was given a population already on line 1");
  EXPECT_EQ(fails("# nothing\n\n"), ": the population map places no sample");
  EXPECT_EQ(fails("a p\n", UnmappedSamples::Drop), "converted");
  const std::string map = dir.write("map", "b q\nc r\n");
  try {
    convertGenotypeText(records, "in.vcf", withMap(map));
    ADD_FAILURE() << "converted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()), "in.vcf: 1 sample of the file has no population in " + map +
                                         " (a); give every sample one, or leave them out with --unmapped-samples drop");
  }
  const Conversion dropped = convertGenotypeText(records, "in.vcf", withMap(map, UnmappedSamples::Drop));
  EXPECT_EQ(dropped.text, "b q x 2 2\n");
  EXPECT_EQ(dropped.notices, Lines{"left out 1 sample without a population in " + map + " (a)"});
  const std::string none = dir.write("none", "z q\n");
  EXPECT_THROW(convertGenotypeText(records, "in.vcf", withMap(none, UnmappedSamples::Drop)), FormatError);
  // The map belongs to VCF files only, and a VCF needs one.
  EXPECT_THROW(convertGenotypeText("i p l 1 1\n", "in.txt", withMap(map)), FormatError);
  EXPECT_THROW(convertGenotypeText(readFileBytes(formatFile("dataset.gen")), "in.gen", withMap(map)), FormatError);
  try {
    convertGenotypeText(records, "in.vcf", {});
    ADD_FAILURE() << "converted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "in.vcf: a VCF or BCF file needs a population map: --pop-map FILE, one sample and its population per "
              "line");
  }
  EXPECT_THROW(convertGenotypeText(records, "in.vcf", withMap(dir.path("absent"))), FormatError);
}

TEST(VcfCli, RunOnAVcfIsTheRunOnItsConvertedCopy) {
  ScratchDir dir;
  const Lines shortRun = {"--iterations", "400", "--burn-in", "100", "--sampling-frequency", "20",
                          "--switches", "111111111111"};
  auto run = [&](Lines args) {
    args.insert(args.end(), shortRun.begin(), shortRun.end());
    return test::runCli(dir.root(), args);
  };
  const test::CliOutcome native = run({"run", formatFile("snps.txt"), "--output", "native"});
  ASSERT_EQ(native.status, 0) << native.err;
  for (const char* file : {"snps.vcf", "snps.vcf.gz", "snps.bcf"}) {
    SCOPED_TRACE(file);
    const test::CliOutcome c =
        test::runCli(dir.root(), {"convert", formatFile(file), "out.txt", "--pop-map", formatFile("snps.popmap")});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(dir.read("out.txt"), readFileBytes(formatFile("snps.txt")));
    const test::CliOutcome r =
        run({"run", formatFile(file), "--format", "vcf", "--pop-map", formatFile("snps.popmap"), "--output", "vcf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("vcf"), dir.read("native"));
  }
  // Samples left out are named on standard error; a fault ends with status 1 and no report.
  const std::string map = dir.write("part.popmap", "n1 north\nn2 north\ns1 south\ns2 south\n");
  const test::CliOutcome dropped = test::runCli(
      dir.root(), {"convert", formatFile("snps.bcf"), "part.txt", "--pop-map", map, "--unmapped-samples", "drop"});
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.err, formatFile("snps.bcf") + ": left out 2 samples without a population in " + map +
                             " (n3, s3)\n");
  const test::CliOutcome refused = run({"run", formatFile("snps-triploid.bcf"), "--pop-map", formatFile("snps.popmap"),
                                        "--output", "refused"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, formatFile("snps-triploid.bcf") +
                             ": record 2: site chr1:250, sample s3: polyploid call \"2|1|1\"; only diploid calls "
                             "are read\n");
  EXPECT_FALSE(dir.exists("refused"));
  const test::CliOutcome noMap = run({"run", formatFile("snps.vcf"), "--output", "nomap"});
  EXPECT_EQ(noMap.status, 1);
  const test::CliOutcome badPolicy =
      test::runCli(dir.root(), {"convert", formatFile("snps.vcf"), "x.txt", "--pop-map", map, "--unmapped-samples", "keep"});
  EXPECT_EQ(badPolicy.status, 2);
}

}  // namespace
}  // namespace migrastat::formats
