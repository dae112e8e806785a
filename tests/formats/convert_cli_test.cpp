// migrastat-cli convert and run --format as a user meets them: the real
// program, its exit status, its messages and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;

std::string formatFile(const std::string& name) { return std::string(MIGRASTAT_FORMAT_FILES) + "/" + name; }

struct Imported {
  const char* file;
  Lines options;
};

const std::vector<Imported> kImported = {
    {"dataset.gen", {}},
    {"dataset.gen", {"--format", "genepop"}},
    {"dataset.str", {"--pop-names", "Pop1,Pop2"}},
    {"dataset-onerow.str",
     {"--one-row", "--popflag", "--locdata", "--phenotype", "--extra-columns", "1", "--missing", "0", "--pop-names",
      "Pop1,Pop2"}},
    {"dataset.csv", {}},
    {"dataset.tsv", {"--format", "genalex"}},
};

// "--format" for run is "--from" for convert.
Lines forConvert(Lines options) {
  for (std::string& o : options)
    if (o == "--format") o = "--from";
  return options;
}

TEST(ConvertCli, EveryFormatConvertsToTheSameFileAndGivesTheSameRun) {
  test::ScratchDir dir;
  const Lines shortRun = {"--iterations",         "400", "--burn-in",  "100",
                          "--sampling-frequency", "20",  "--switches", "111111111111"};
  auto run = [&](const std::string& input, const std::string& report, Lines options) {
    Lines args = {"run", input, "--output", report};
    args.insert(args.end(), shortRun.begin(), shortRun.end());
    args.insert(args.end(), options.begin(), options.end());
    return test::runCli(dir.root(), args);
  };
  // A run needs two populations with alleles at every locus, which the data set has.
  const test::CliOutcome native = run(formatFile("dataset.txt"), "native-report", {});
  ASSERT_EQ(native.status, 0) << native.err;
  const std::string expectedText = test::ScratchDir::readFile(formatFile("dataset.txt"));
  const std::string expectedReport = dir.read("native-report");
  ASSERT_FALSE(expectedReport.empty());

  for (const Imported& c : kImported) {
    SCOPED_TRACE(c.file);
    Lines args = {"convert", formatFile(c.file), "converted.txt"};
    const Lines options = forConvert(c.options);
    args.insert(args.end(), options.begin(), options.end());
    const test::CliOutcome converted = test::runCli(dir.root(), args);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(dir.read("converted.txt"), expectedText);

    std::filesystem::remove(dir.path("imported-report"));
    const test::CliOutcome imported = run(formatFile(c.file), "imported-report", c.options);
    EXPECT_EQ(imported.status, 0) << imported.err;
    // The log names the report file; the rest is the native run's (and the
    // answer's matrix too).
    const std::string log = test::logLines(imported.out), nativeLog = test::logLines(native.out);
    EXPECT_EQ(log.substr(log.find("Locus 1")), nativeLog.substr(nativeLog.find("Locus 1")));
    const std::string answer = test::answerBlock(imported.out), nativeAnswer = test::answerBlock(native.out);
    ASSERT_NE(answer.find("Migration rates"), std::string::npos) << imported.out;
    EXPECT_EQ(answer.substr(answer.find("Migration rates")), nativeAnswer.substr(nativeAnswer.find("Migration rates")));
    EXPECT_EQ(dir.read("imported-report"), expectedReport);
  }
}

// Several chains read the converted copy too; the traces name the file as
// given, not the copy.
TEST(ConvertCli, ChainsAndTracesOfAnImportedFile) {
  test::ScratchDir dir;
  const std::string gen = dir.write("data.gen", test::ScratchDir::readFile(formatFile("dataset.gen")));
  dir.write("data.txt", test::ScratchDir::readFile(formatFile("dataset.txt")));
  for (const char* input : {"data.txt", "data.gen"}) {
    const std::string stem = std::string(input).substr(5);  // txt or gen
    const test::CliOutcome o =
        test::runCli(dir.root(), {"run", input, "--chains", "2", "--threads", "1", "--output", stem + ".out",
                                  "--iterations", "300", "--burn-in", "100", "--sampling-frequency", "20"});
    ASSERT_EQ(o.status, 0) << o.err;
    const test::CliOutcome single =
        test::runCli(dir.root(), {"run", input, "--trace", stem + ".trace", "--output", stem + ".single",
                                  "--iterations", "300", "--burn-in", "100", "--sampling-frequency", "20"});
    ASSERT_EQ(single.status, 0) << single.err;
    for (const std::string& trace : {stem + ".seed10.trace.log", stem + ".trace"})
      EXPECT_NE(dir.read(trace).find("# input: " + std::string(input) + "\n"), std::string::npos) << trace;
  }
  ASSERT_NE(dir.read("txt.seed10.out").find("MIGRATION RATES"), std::string::npos);
  EXPECT_EQ(dir.read("gen.seed10.out"), dir.read("txt.seed10.out"));
  EXPECT_EQ(dir.read("gen.seed11.out"), dir.read("txt.seed11.out"));
  EXPECT_EQ(dir.read("gen.single"), dir.read("txt.single"));
}

// A run that fails on the converted data names the file as given.
TEST(ConvertCli, TheCauseOfAFailedRunNamesTheImportedFile) {
  test::ScratchDir dir;
  dir.write("one.gen", "title\nL1\nPop\nA, 0101\nB, 0102\n");
  for (const Lines& more : {Lines{}, Lines{"--chains", "2"}}) {
    Lines args = {"run", "one.gen", "--output", "r.txt", "--iterations", "300", "--burn-in", "100"};
    args.insert(args.end(), more.begin(), more.end());
    const test::CliOutcome o = test::runCli(dir.root(), args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("'one.gen' holds a single population"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("migrastat-import"), std::string::npos) << o.err;
  }
}

TEST(ConvertCli, NoticesGoToStandardErrorOncePerKindOfName) {
  test::ScratchDir dir;
  const test::CliOutcome o = test::runCli(dir.root(), {"convert", formatFile("dataset.gen"), "out.txt"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(test::splitLines(o.err).size(), 2u) << o.err;
  EXPECT_EQ(o.err.rfind(formatFile("dataset.gen") + ": renamed 4 of 7 individuals (", 0), 0u) << o.err;
}

TEST(ConvertCli, AMalformedInputWritesNothingAndExitsOne) {
  test::ScratchDir dir;
  const std::string bad = dir.write("bad.gen", "title\nL1\nPop\nA, 0101\nB, 01x1\n");
  dir.write("existing.txt", "kept\n");
  for (const std::string& output : {std::string("new.txt"), std::string("existing.txt")}) {
    const test::CliOutcome o = test::runCli(dir.root(), {"convert", "bad.gen", output});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "bad.gen, line 5: genotype \"01x1\" of individual B is not 4 or 6 digits\n");
  }
  EXPECT_FALSE(dir.exists("new.txt"));
  EXPECT_EQ(dir.read("existing.txt"), "kept\n");
  // Nor is a temporary file left beside the output.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.root())) ++files;
  EXPECT_EQ(files, 2);

  // run refuses it the same way, before any report.
  const test::CliOutcome r = test::runCli(dir.root(), {"run", "bad.gen", "--output", "report.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "bad.gen, line 5: genotype \"01x1\" of individual B is not 4 or 6 digits\n");
  EXPECT_FALSE(dir.exists("report.txt"));

  // A STRUCTURE matrix whose columns do not fit the options says so.
  dir.write("flagged.str", "a 1 0 10 12 14 16\nb 2 1 10 12 14 16\n");
  const test::CliOutcome s = test::runCli(dir.root(), {"convert", "flagged.str", "out.txt", "--one-row"});
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err,
            "flagged.str, line 1: each row has 7 columns, which does not fit: the options expect 2 leading columns "
            "(label, popdata) and then one row per individual, two columns per locus (--one-row)\n");
  dir.write("good.gen", "title\nL1\nPop\nA, 0101\n");
  const test::CliOutcome over = test::runCli(dir.root(), {"convert", "good.gen", "./good.gen"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "./good.gen: is the input file; convert writes a new file\n");
  EXPECT_EQ(dir.read("good.gen"), "title\nL1\nPop\nA, 0101\n");
  // Content of no format is refused, not copied as if it were the program's own.
  dir.write("notes.txt", "Field notes, summer\nsix birds at the lake\n");
  const test::CliOutcome unknown = test::runCli(dir.root(), {"convert", "notes.txt", "out.txt"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "notes.txt: matches none of the formats convert reads (tried GENEPOP, the program's own, GenAlEx and "
            "STRUCTURE with the layout options given); line 1 holds 3 fields, where the program's own format has "
            "five; name its format with --from, or give the STRUCTURE layout options that match it\n");
  EXPECT_FALSE(dir.exists("out.txt"));
  // run refuses it too, before anything runs; an FSTAT file (a first line of
  // counts, locus names, then one line per individual) likewise.
  dir.write("cats.dat",
            "2 6 9 2\nL1\nL2\nL3\nL4\nL5\nL6\n1 0101 0202 0303 0101 0202 0303\n"
            "2 0102 0202 0303 0101 0202 0303\n");
  dir.write("field.txt", "Field notes, summer\nsix birds\n");
  for (const char* file : {"field.txt", "cats.dat"}) {
    const test::CliOutcome run = test::runCli(dir.root(), {"run", file, "--output", "report.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(file) +
                           ": matches none of the formats run reads (tried GENEPOP, the program's "
                           "own, GenAlEx and STRUCTURE with the layout options given); line 1 holds " +
                           (file[0] == 'f' ? "3" : "4") +
                           " fields, where the program's own format has five; name its "
                           "format with --format, or give the STRUCTURE layout options that match it\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(dir.exists("report.txt"));
  }
  // Named as the program's own, it is read so, and its faults said line by line.
  const test::CliOutcome asOwn = test::runCli(dir.root(), {"run", "field.txt", "--format", "native"});
  EXPECT_EQ(asOwn.status, 1);
  EXPECT_NE(asOwn.err.find("Line 1 of the genotype file has fewer than five fields."), std::string::npos) << asOwn.err;
  // Nothing to convert: said, not written as an empty genotype file.
  dir.write("empty.gen", "\n  \n% a comment\n");
  const test::CliOutcome empty = test::runCli(dir.root(), {"convert", "empty.gen", "out.txt"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "empty.gen: holds no data: it is empty or holds only blank and comment lines\n");
  EXPECT_FALSE(dir.exists("out.txt"));
  const test::CliOutcome missingInput = test::runCli(dir.root(), {"convert", "absent.gen", "out.txt"});
  EXPECT_EQ(missingInput.status, 1);
  EXPECT_EQ(missingInput.err, "absent.gen: cannot be opened for reading: No such file or directory\n");
}

// A STRUCTURE file does not record its layout: a column of population flags
// read as a locus is warned of (convert, run) and refused by run --strict; a
// flag of 0, which no allele may be, fails the conversion with the same hint.
TEST(ConvertCli, AStructureLayoutThatReadsFlagsAsALocusIsWarnedOfAndRefusedByStrict) {
  test::ScratchDir dir;
  // dataset.str without its marker row (whose length would betray the extra
  // column), with a flag column after the population: 1, or 0 for the second.
  auto flagged = [](bool someZero) {
    std::string text;
    int row = 0;
    for (const std::string& line : test::splitLines(test::ScratchDir::readFile(formatFile("dataset.str")))) {
      if (row++ == 0 || line.empty()) continue;
      const std::size_t population = line.find(' ', line.find(' ') + 1);
      text += line.substr(0, population) + (someZero && line[population - 1] == '2' ? " 0" : " 1") +
              line.substr(population) + "\n";
    }
    return text;
  };
  dir.write("flags.str", flagged(false));
  dir.write("zero-flags.str", flagged(true));
  const std::string doubt =
      "locus 1 (locus1) holds nothing but 0 and 1, as a column of population flags (popflag) does; the file was "
      "read with the leading columns label, popdata and two rows per individual, and a STRUCTURE file does not "
      "record its layout: if a column named here is not a locus, describe the columns before the alleles with "
      "--popflag, --locdata, --phenotype, --extra-columns N, --no-label, --no-popdata or --one-row";
  const Lines shortRun = {"--iterations", "300", "--burn-in", "100", "--sampling-frequency", "20"};
  auto run = [&](const std::string& file, Lines more) {
    Lines args = {"run", file, "--output", "report.txt"};
    args.insert(args.end(), shortRun.begin(), shortRun.end());
    args.insert(args.end(), more.begin(), more.end());
    return test::runCli(dir.root(), args);
  };

  const test::CliOutcome converted = test::runCli(dir.root(), {"convert", "flags.str", "out.txt"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "warning: flags.str: " + doubt + "\n");
  EXPECT_TRUE(dir.exists("out.txt"));

  const test::CliOutcome warned = run("flags.str", {});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_EQ(warned.err, "warning: flags.str: " + doubt + "\n");
  EXPECT_TRUE(dir.exists("report.txt"));

  std::filesystem::remove(dir.root() / "report.txt");
  const test::CliOutcome refused = run("flags.str", {"--strict"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "refused (--strict): flags.str: " + doubt + "\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(dir.exists("report.txt"));

  // Read with the option that names the column, it is what it is.
  for (const char* file : {"flags.str", "zero-flags.str"}) {
    const test::CliOutcome right = run(file, {"--popflag", "--strict"});
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.err, "") << file;
  }

  const test::CliOutcome zero = test::runCli(dir.root(), {"convert", "zero-flags.str", "out2.txt"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err,
            "zero-flags.str, line 9: allele 0 of individual 1_3 at locus locus1 would read as missing "
            "data in the genotype format; " +
                doubt + "\n");
  EXPECT_FALSE(dir.exists("out2.txt"));
}

// A line break given in --pop-names is a blank like any other: it would
// otherwise split the lines of the converted file.
TEST(ConvertCli, ALineBreakInAPopulationNameBecomesAnUnderscore) {
  test::ScratchDir dir;
  dir.write("two.gen", "title\nL1\nPop\nA, 0101\nPop\nB, 0102\n");
  const test::CliOutcome o =
      test::runCli(dir.root(), {"convert", "two.gen", "out.txt", "--pop-names", "north\nshore,south"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("out.txt"), "A north_shore L1 01 01\nB south L1 01 02\n");
}

TEST(ConvertCli, AnOptionOfTheWrongSyntaxIsAUsageError) {
  test::ScratchDir dir;
  dir.write("good.gen", "title\nL1\nPop\nA, 0101\n");
  for (const Lines& args : {Lines{"convert", "good.gen", "out.txt", "--from", "fstat"},
                            Lines{"convert", "good.gen", "out.txt", "--extra-columns", "-1"},
                            Lines{"run", "good.gen", "--format", "genpop"}}) {
    const test::CliOutcome o = test::runCli(dir.root(), args);
    EXPECT_EQ(o.status, 2) << args[3];
    EXPECT_FALSE(dir.exists("out.txt"));
  }
}

TEST(ConvertCli, HelpDocumentsTheFormatsAndTheirOptions) {
  test::ScratchDir dir;
  for (const char* command : {"convert", "run"}) {
    SCOPED_TRACE(command);
    const test::CliOutcome o = test::runCli(dir.root(), {command, "--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* text : {"genepop", "structure", "genalex", "--no-label", "--no-popdata", "--popflag", "--locdata",
                             "--phenotype", "--extra-columns", "--one-row", "--marker-names", "--missing",
                             "--pop-names", "auto recognises them from the content", "Exit status: 0"})
      EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
  EXPECT_NE(test::runCli(dir.root(), {"convert", "--help"}).out.find("--from"), std::string::npos);
  EXPECT_NE(test::runCli(dir.root(), {"run", "--help"}).out.find("--format"), std::string::npos);
}

}  // namespace
}  // namespace migrastat
