// Expected-output tests: every folder under reference/ and cases/ is one
// complete run of migrastat-cli. The folder holds
//   command.txt  the command line, starting with migrastat-cli, run from
//                inside the folder (inputs sit one level up);
//   stdout.txt   the expected standard output (compared from its third line
//                on: the second line is the free-text authorship credit), up
//                to the answer block of a completed run;
//   report.txt   the expected report, byte for byte (absent: no report);
//   status.txt   the expected exit status;
//   stderr.txt   optional: the expected standard error.
// Each run happens in a fresh temporary copy, so the source tree stays
// untouched; a failing run leaves its copy behind and names it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCasesRoot = fs::path(MIGRASTAT_SOURCE_DIR) / "tests" / "end_to_end";
// A group is a folder of runs; the genotype files sit in it or, for a nested
// group, in the folders above it.
const char* const kGroups[] = {"reference", "reference/uncorrected-moves", "cases"};

struct Case {
  std::string group;
  std::string name;
  fs::path folder() const { return kCasesRoot / group / name; }
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.group << "/" << c.name; }

std::vector<Case> listCases() {
  std::vector<Case> cases;
  for (const char* group : kGroups) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCasesRoot / group, ec))
      if (entry.is_directory() && fs::exists(entry.path() / "command.txt"))
        cases.push_back({group, entry.path().filename().string()});
  }
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.group + "/" + a.name < b.group + "/" + b.name; });
  return cases;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text from its third line on.
std::string fromThirdLine(const std::string& text) {
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

// A diff of the lines, in the unified style: the common first and last lines
// are trimmed to three lines of context and the region between is aligned
// on its longest common subsequence (when it is small enough to align).
std::string showDiff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = splitLines(expected), a = splitLines(actual);
  std::size_t head = 0;
  while (head < e.size() && head < a.size() && e[head] == a[head]) ++head;
  std::size_t tail = 0;
  while (tail < e.size() - head && tail < a.size() - head && e[e.size() - 1 - tail] == a[a.size() - 1 - tail]) ++tail;
  const std::size_t n = e.size() - tail - head, m = a.size() - tail - head;

  std::vector<std::string> body;  // the middle region as ' ', '-' and '+' lines
  if (n * m <= 4000000) {
    // lcs[i][j]: longest common subsequence of e[head + i..] and a[head + j..].
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        lcs[i][j] = e[head + i] == a[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && e[head + i] == a[head + j]) {
        body.push_back(" " + e[head + i++]);
        ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        body.push_back("-" + e[head + i++]);
      } else {
        body.push_back("+" + a[head + j++]);
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) body.push_back("-" + e[head + i]);
    for (std::size_t j = 0; j < m; ++j) body.push_back("+" + a[head + j]);
  }

  const std::size_t from = head >= 3 ? head - 3 : 0, after = std::min<std::size_t>(tail, 3);
  std::ostringstream out;
  out << "--- expected\n+++ actual\n@@ -" << from + 1 << "," << head - from + n + after << " +" << from + 1 << ","
      << head - from + m + after << " @@\n";
  for (std::size_t k = from; k < head; ++k) out << " " << e[k] << "\n";
  const std::size_t limit = 120;
  for (std::size_t k = 0; k < body.size() && k < limit; ++k) out << body[k] << "\n";
  if (body.size() > limit)
    out << "(diff cut after " << limit << " lines)\n";
  else
    for (std::size_t k = e.size() - tail; k < e.size() - tail + after; ++k) out << " " << e[k] << "\n";
  if (!expected.empty() && expected.back() != '\n') out << "(expected has no final line end)\n";
  if (!actual.empty() && actual.back() != '\n') out << "(actual has no final line end)\n";
  return out.str();
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

class ExpectedOutput : public ::testing::TestWithParam<Case> {};

TEST_P(ExpectedOutput, MatchesReportStandardOutputAndExitStatus) {
  const Case& c = GetParam();
  const fs::path source = c.folder();

  std::vector<std::string> arguments = splitWords(readFile(source / "command.txt"));
  ASSERT_FALSE(arguments.empty());
  ASSERT_EQ(arguments[0], "migrastat-cli") << "command.txt must start with migrastat-cli";
  arguments[0] = MIGRASTAT_CLI_PATH;
  std::string reportName = "output";  // the program's default
  for (std::size_t k = 1; k + 1 < arguments.size(); ++k)
    if (arguments[k] == "--output") reportName = arguments[k + 1];

  // A fresh copy of the group's input files, with an empty folder for the run.
  std::string pattern = (fs::temp_directory_path() / "migrastat-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  const fs::path work = scratch / c.group / c.name;
  fs::create_directories(work);
  for (fs::path level = c.group; !level.empty(); level = level.parent_path())
    for (const auto& entry : fs::directory_iterator(kCasesRoot / level))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), scratch / level / entry.path().filename());

  const fs::path out = scratch / "stdout.actual", err = scratch / "stderr.actual";
  const int status = migrastat::test::runProgram(work, arguments, out, err);

  bool same = true;
  const std::string expectedStatus = trimmed(readFile(source / "status.txt"));
  EXPECT_EQ(std::to_string(status), expectedStatus) << "exit status; standard error:\n" << readFile(err);
  same = same && std::to_string(status) == expectedStatus;

  // Every byte of the log lines, up to and including "Run is completed"; the
  // answer block after them is checked by the run command's tests, and here
  // only for being there after a completed run.
  const std::string expectedOut = fromThirdLine(readFile(source / "stdout.txt"));
  std::string actualOut = fromThirdLine(readFile(out));
  const std::string answer = "\n== Answer ==\n";
  const std::size_t answerAt = actualOut.find(answer);
  const bool completed =
      expectedOut.size() >= 17 && expectedOut.compare(expectedOut.size() - 17, 17, "Run is completed\n") == 0;
  EXPECT_EQ(answerAt != std::string::npos, completed) << "an answer block after the log lines of a completed run";
  same = same && (answerAt != std::string::npos) == completed;
  if (answerAt != std::string::npos) actualOut.resize(answerAt);
  EXPECT_TRUE(expectedOut == actualOut) << "standard output from its third line differs:\n"
                                        << showDiff(expectedOut, actualOut);
  same = same && expectedOut == actualOut;

  if (fs::exists(source / "stderr.txt")) {
    const std::string expectedErr = readFile(source / "stderr.txt"), actualErr = readFile(err);
    EXPECT_TRUE(expectedErr == actualErr) << "standard error differs:\n" << showDiff(expectedErr, actualErr);
    same = same && expectedErr == actualErr;
  }

  const fs::path report = work / reportName;
  if (fs::exists(source / "report.txt")) {
    ASSERT_TRUE(fs::exists(report)) << "no report " << reportName << " was written";
    const std::string expectedReport = readFile(source / "report.txt"), actualReport = readFile(report);
    EXPECT_TRUE(expectedReport == actualReport) << "report differs:\n" << showDiff(expectedReport, actualReport);
    same = same && expectedReport == actualReport;
  } else {
    EXPECT_FALSE(fs::exists(report)) << "a report was written where none is expected";
  }

  if (same) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  } else {
    std::cout << "The outputs of this run are kept in " << work.string() << " (standard output and error in "
              << scratch.string() << ")\n";
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.group + "_" + info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, ExpectedOutput, ::testing::ValuesIn(listCases()), caseName);

TEST(ExpectedOutputCases, BothSetsOfFiveReferenceRunsArePresent) {
  int corrected = 0, uncorrected = 0;
  for (const Case& c : listCases()) {
    corrected += c.group == "reference";
    uncorrected += c.group == "reference/uncorrected-moves";
  }
  EXPECT_EQ(corrected, 5);
  EXPECT_EQ(uncorrected, 5);
}

}  // namespace
