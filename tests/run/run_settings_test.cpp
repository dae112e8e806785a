/*
 * Checks how the dialog's texts become run settings, how those settings are printed in a report,
 * and how check boxes become output switches. The settings tests go through one helper that starts
 * from recognisable old values and turns a thrown RunFailure into a message, so a single result
 * shows both the error and what the failed read left half done. Where the printed form matters,
 * the same settings are then written through a real Report in a scratch directory and the file
 * text is compared. The switch tests stand apart and need neither helper.
 */
#include "run/run_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/scratch_dir.h"
#include "report/output_switches.h"
#include "run/run_failure.h"

namespace migrastat {
namespace {

// Values no dialog text gives, to see which settings a failed read left.
RunSettings earlierSettings() {
  // The numbers all differ, so a setting copied into the wrong field shows up as well as one that
  // was overwritten.
  RunSettings s;
  s.idum = 111;
  s.iterations = 222;
  s.samplingFrequency = 333;
  s.burnIn = 444;
  s.deltap = 5.5;
  s.deltam = 6.5;
  s.deltaF = 7.5;
  s.reportPath = "earlier";
  return s;
}

// Starts out with values the tests don't expect from a successful read: after a failure, idum 111
// and generator state 999 mean the seed was not stored.
struct ReadResult {
  RunSettings settings = earlierSettings();
  std::int32_t generatorState = 999;
  std::string message;  // empty when the read succeeded
};

// The settings and the generator state are handed to readSettings by reference, so whatever it
// stored before throwing is still there to inspect. Only RunFailure is caught; another exception
// escapes and fails the test.
ReadResult readTexts(const SettingsTexts& texts) {
  ReadResult r;
  try {
    readSettings(texts, r.settings, r.generatorState);
  } catch (const RunFailure& failure) {
    r.message = failure.what();
  }
  return r;
}

// Returns the section exactly as it lands on disk. The report is closed before the file is read
// back, so the text doesn't depend on what is still buffered. The open is checked with EXPECT
// because gtest's ASSERT macros need a function returning void.
std::string settingsSection(const RunSettings& settings) {
  test::ScratchDir dir;
  Report report;
  EXPECT_TRUE(report.open(dir.path("report")));
  writeSettingsSection(report, settings);
  report.close();
  return dir.read("report");
}

// The seed is held negated, in the settings and in the generator state alike. The deltas are
// compared exactly, so the conversion must give the same double as the literal 0.15.
TEST(ReadSettings, TheTextsOfANewDialog) {
  const ReadResult r = readTexts(SettingsTexts{});
  ASSERT_EQ(r.message, "");
  EXPECT_EQ(r.settings.idum, -10);
  EXPECT_EQ(r.generatorState, -10);
  EXPECT_EQ(r.settings.iterations, 3000000);
  EXPECT_EQ(r.settings.samplingFrequency, 2000);
  EXPECT_EQ(r.settings.burnIn, 999999);
  EXPECT_EQ(r.settings.deltap, 0.15);
  EXPECT_EQ(r.settings.deltam, 0.15);
  EXPECT_EQ(r.settings.deltaF, 0.15);
  EXPECT_EQ(r.settings.reportPath, "output");
}

// Each numeric text has its own value, so two swapped rows would fail here. The two deltas that
// are easiest to swap are marked with their rows.
TEST(ReadSettings, EachTextFeedsTheSettingOfItsRow) {
  SettingsTexts t;
  t.seed = "3";
  t.iterations = "4";
  t.samplingFrequency = "5";
  t.burnIn = "6";
  t.deltap = "0.1";
  t.deltam = "0.2";   // row 6, migration rate
  t.deltaF = "0.3";   // row 7, inbreeding
  t.reportPath = "";  // an empty report name is a text like any other
  const ReadResult r = readTexts(t);
  ASSERT_EQ(r.message, "");
  EXPECT_EQ(r.settings.idum, -3);
  EXPECT_EQ(r.settings.iterations, 4);
  EXPECT_EQ(r.settings.samplingFrequency, 5);
  EXPECT_EQ(r.settings.burnIn, 6);
  EXPECT_EQ(r.settings.deltap, 0.1);
  EXPECT_EQ(r.settings.deltam, 0.2);
  EXPECT_EQ(r.settings.deltaF, 0.3);
  EXPECT_EQ(r.settings.reportPath, "");
}

TEST(ReadSettings, SeedConvention) {
  struct Case {
    const char* text;
    std::int32_t idum;
  };
  // The seed text is stored with its sign flipped. The smallest 32-bit value has no positive
  // counterpart, so it must stay INT_MIN, and flipping it again for printing must still give
  // -2147483648.
  const Case cases[] = {{"10", -10}, {"-5", 5}, {"0", 0}, {"2147483647", -2147483647}, {"-2147483648", INT_MIN}};
  for (const Case& c : cases) {
    SettingsTexts t;
    t.seed = c.text;
    const ReadResult r = readTexts(t);
    ASSERT_EQ(r.message, "") << c.text;
    EXPECT_EQ(r.settings.idum, c.idum) << c.text;
    EXPECT_EQ(r.generatorState, c.idum) << c.text;
    // The section prints the seed as entered.
    EXPECT_NE(settingsSection(r.settings).find(std::string("initial value of idum is ") + c.text + "\n"),
              std::string::npos)
        << c.text;
  }
}

// Fields are converted and stored one after another, and a failure keeps what was stored before
// it. With burn-in '1e6', settingsRead is 3: idum, iterations and sampling frequency are new,
// while burn-in stays 444 and the deltas and path keep their earlier values.
TEST(ReadSettings, AFieldThatDoesNotConvertEndsTheReadAtThatField) {
  struct Case {
    // A pointer to member lets one loop spoil a different field in each case.
    std::string SettingsTexts::*field;
    const char* text;
    const char* message;
    int settingsRead;  // how many settings took their new values
  };
  const Case cases[] = {
      {&SettingsTexts::seed, "x", "Random seed: 'x' is not a whole number", 0},
      {&SettingsTexts::iterations, "2.5", "Iterations: '2.5' is not a whole number", 1},
      {&SettingsTexts::samplingFrequency, "", "Sampling frequency: '' is not a whole number", 2},
      {&SettingsTexts::burnIn, "1e6", "Burn-in: '1e6' is not a whole number", 3},
      {&SettingsTexts::deltap, "0,15", "Delta for allele frequency: '0,15' is not a decimal number", 4},
      {&SettingsTexts::deltam, "abc", "Delta for migration rate: 'abc' is not a decimal number", 5},
      {&SettingsTexts::deltaF, "nan", "Delta for F: 'nan' is not a decimal number", 6},
  };
  for (const Case& c : cases) {
    SettingsTexts t;
    // Set to something other than the earlier path, so the last check proves that a failed
    // conversion in any field keeps the new path from being stored.
    t.reportPath = "new name";
    t.*c.field = c.text;
    const ReadResult r = readTexts(t);
    EXPECT_EQ(r.message, c.message);
    const RunSettings before = earlierSettings();
    const int n = c.settingsRead;
    EXPECT_EQ(r.settings.idum, n > 0 ? -10 : before.idum) << c.text;
    EXPECT_EQ(r.generatorState, n > 0 ? -10 : 999) << c.text;
    EXPECT_EQ(r.settings.iterations, n > 1 ? 3000000 : before.iterations) << c.text;
    EXPECT_EQ(r.settings.samplingFrequency, n > 2 ? 2000 : before.samplingFrequency) << c.text;
    EXPECT_EQ(r.settings.burnIn, n > 3 ? 999999 : before.burnIn) << c.text;
    EXPECT_EQ(r.settings.deltap, n > 4 ? 0.15 : before.deltap) << c.text;
    EXPECT_EQ(r.settings.deltam, n > 5 ? 0.15 : before.deltam) << c.text;
    EXPECT_EQ(r.settings.deltaF, before.deltaF) << c.text;
    EXPECT_EQ(r.settings.reportPath, before.reportPath) << c.text;
  }
}

TEST(ReadSettings, TheFirstFaultyRowIsTheOneReported) {
  SettingsTexts t;
  t.deltaF = "bad7";  // row 7
  t.deltam = "bad8";  // row 6, read first
  EXPECT_EQ(readTexts(t).message, "Delta for migration rate: 'bad8' is not a decimal number");
  // Both faulty deltas are still in place; burn-in is converted before them, so its message wins.
  t.burnIn = "bad4";
  EXPECT_EQ(readTexts(t).message, "Burn-in: 'bad4' is not a whole number");
}

TEST(ReadSettings, TheSamplingFrequencyMustBeAtLeastOne) {
  const char* const kMessage = "The sampling frequency must be at least 1.";
  SettingsTexts t;
  for (const char* text : {"0", "-1", "-2147483648"}) {
    // These texts convert as whole numbers, down to the 32-bit minimum, and are refused by the
    // range check.
    t.samplingFrequency = text;
    EXPECT_EQ(readTexts(t).message, kMessage) << text;
  }
  t.samplingFrequency = "1";
  EXPECT_EQ(readTexts(t).message, "");
  // Checked right after its own conversion: before the burn-in is read...
  t.samplingFrequency = "0";
  t.burnIn = "x";
  ReadResult r = readTexts(t);
  EXPECT_EQ(r.message, kMessage);
  EXPECT_EQ(r.settings.burnIn, 444);
  // ...and after the fields before it.
  t.iterations = "y";
  EXPECT_EQ(readTexts(t).message, "Iterations: 'y' is not a whole number");
  // Iterations must be valid again, or the read would end there before reaching 'z'.
  t.iterations = "1";
  t.samplingFrequency = "z";
  EXPECT_EQ(readTexts(t).message, "Sampling frequency: 'z' is not a whole number");
}

TEST(SettingsSection, WithTheTextsOfANewDialog) {
  const ReadResult r = readTexts(SettingsTexts{});
  EXPECT_EQ(settingsSection(r.settings),
            "************** USER-DEFINED SETTINGS **************\n"
            "\n"
            "\n"
            "number of iterations is 3000000, of which 999999 are burnin, and the sampling frequency is 2000\n"
            "deltap (allele freq) is 0.15\n"
            "deltam (mig rate) is 0.15\n"
            "deltaF (inbreeding) is 0.15\n"
            "initial value of idum is 10\n"
            "\n");
}

// Rounding keeps six digits, so 0.123456789 prints as 0.123457, and 2500000, with seven digits
// before the point, switches to exponent form. The negative iteration count shows that the reader
// sets no lower bound on it and the section prints it with its sign.
TEST(SettingsSection, RealsAreWrittenWithSixSignificantDigits) {
  SettingsTexts t;
  t.iterations = "-4";
  t.deltap = "0.123456789";
  t.deltam = "1e-5";
  t.deltaF = "2500000";
  const ReadResult r = readTexts(t);
  ASSERT_EQ(r.message, "");
  const std::string text = settingsSection(r.settings);
  EXPECT_NE(text.find("number of iterations is -4, of which"), std::string::npos) << text;
  EXPECT_NE(text.find("deltap (allele freq) is 0.123457\n"), std::string::npos) << text;
  EXPECT_NE(text.find("deltam (mig rate) is 1e-05\n"), std::string::npos) << text;
  EXPECT_NE(text.find("deltaF (inbreeding) is 2.5e+06\n"), std::string::npos) << text;
}

TEST(ReadSwitches, BoxKSetsSwitchK) {
  // Listed in box order, as position k here is compared with box k. If kSwitchCount grows, a new
  // member must be added at its place; a missing entry would be a null member pointer.
  int OutputSwitches::*fields[kSwitchCount] = {
      &OutputSwitches::userSettings,          &OutputSwitches::genotypeInfo,
      &OutputSwitches::alleleFrequencies,     &OutputSwitches::inbreedingValues,
      &OutputSwitches::individualAssignments, &OutputSwitches::missingData,
      &OutputSwitches::populationSummaries,   &OutputSwitches::migrationRates,
      &OutputSwitches::acceptedChanges,       &OutputSwitches::frequencyHistograms,
      &OutputSwitches::likelihoodTrace,       &OutputSwitches::likelihoodDistribution};
  for (int k = 0; k < kSwitchCount; ++k) {
    SwitchBoxes boxes{};
    boxes[static_cast<std::size_t>(k)] = true;
    const OutputSwitches on = readSwitches(boxes);
    for (int f = 0; f < kSwitchCount; ++f) EXPECT_EQ(on.*fields[f], f == k ? 1 : 0) << "box " << k + 1;
    // The reverse pattern catches a switch that is right alone but changes when other boxes are
    // ticked too.
    boxes.fill(true);
    boxes[static_cast<std::size_t>(k)] = false;
    const OutputSwitches off = readSwitches(boxes);
    for (int f = 0; f < kSwitchCount; ++f) EXPECT_EQ(off.*fields[f], f == k ? 0 : 1) << "box " << k + 1;
  }
}

TEST(ReadSwitches, CaptionsAndTheMarksOfANewDialog) {
  const char* captions[kSwitchCount] = {"User-defined settings",
                                        "Genotype and sampling information",
                                        "Mean and variance of the posterior probabilities for each allele",
                                        "Mean and variance of the posterior probabilities for each inbreeding value",
                                        "Individual assignments",
                                        "Posterior probabilities for missing data",
                                        "Population summaries of individual assignment states",
                                        "Mean and variance of the posterior probabilities for the migration rates",
                                        "Number of times each proposed change was accepted",
                                        "Number of times each frequency falls within 0.05 intervals",
                                        "Changes in log likelihood values",
                                        "Distribution of log likelihood values when the chain was sampled"};
  // One character per box, box 1 first: boxes 6, 7, 10 and 11 start unticked, the others ticked.
  const char* marks = "111110011001";
  for (int k = 0; k < kSwitchCount; ++k) {
    EXPECT_STREQ(kSwitchCaptions[static_cast<std::size_t>(k)], captions[k]);
    EXPECT_EQ(kInitialSwitchBoxes[static_cast<std::size_t>(k)], marks[k] == '1') << "box " << k + 1;
  }
}

}  // namespace
}  // namespace migrastat
