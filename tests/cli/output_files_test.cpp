// The files the command line writes, in a folder others share, on a full
// disk, behind a closed pipe or with standard descriptors closed: each is
// replaced only by a whole new one, and no failure goes unsaid. The real
// program runs as a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/cli_child.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::Child;
const std::string kExample = MIGRASTAT_SOURCE_DIR "/examples/three-populations.txt";

// In the child: no file may grow beyond bytes (SIGXFSZ as the program finds it).
std::function<void()> fileSizeLimit(rlim_t bytes) {
  // Captures bytes by value, since the function runs later, in the child, when this call has long
  // returned.
  return [bytes] {
    // The hard limit goes down with the soft one, so an unprivileged program cannot raise it
    // again; both stay in force across exec.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

// Each test gets a fixture object of its own, and with it its own scratch folder, so no test sees
// the files of another.
class OutputFiles : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  // No seed is given, yet some tests compare a trace or report byte for byte with that of an
  // earlier run: equal arguments have to give equal files. Extra options go last.
  static Lines shortRun(Lines more = {}) {
    Lines args = {"run", kExample,   "--iterations", "200", "--burn-in", "10", "--sampling-frequency",
                  "10",  "--output", "report.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  test::CliOutcome cli(const Lines& args, const std::function<void()>& inChild = {}) {
    return test::runCli(dir.root(), args, inChild);
  }
  // The order of a directory iterator is unspecified, so the names are sorted to compare with a
  // literal list. Names that begin with a dot are included, which is how a forgotten temporary
  // file shows up.
  Lines folder() const {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void clear() {
    // folder() has gathered all the names before the first removal, so nothing is deleted under a
    // running directory iterator.
    for (const std::string& name : folder()) std::filesystem::remove_all(dir.root() / name);
  }
};

TEST_F(OutputFiles, TemporaryFilesAreNotAtNamesAnotherUserCanPlantALinkAt) {
  // Before the run starts, links at the names a process id would give, to
  // a file of the victim's: none of them may be written through.
  dir.write("victim.txt", "precious\n");
  const test::CliOutcome o =
      cli(shortRun({"--trace", "run.trace", "--checkpoint", "run.ckpt", "--checkpoint-every", "0"}), [] {
        // Asked in the child, because exec keeps the process id: this is the number the program
        // itself will have. For 4711 the second link is .report.txt.4711.0.tmp. The links are
        // relative, so they need the scratch folder as working directory.
        const std::string pid = std::to_string(getpid());
        for (const std::string& name : {".run.ckpt." + pid + ".tmp", ".report.txt." + pid + ".0.tmp",
                                        ".report.txt." + pid + ".1.tmp", ".run.trace." + pid + ".0.tmp"})
          if (symlink("victim.txt", name.c_str()) != 0) _exit(125);
      });
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("victim.txt"), "precious\n");
  EXPECT_FALSE(dir.read("report.txt").empty());
  // Every temporary file of the run is gone; the planted links are left alone.
  for (const std::string& name : folder())
    if (name[0] == '.') {
      // is_symlink looks at the entry itself and does not follow it, so a temporary file left
      // behind, being a regular file, fails here.
      EXPECT_TRUE(std::filesystem::is_symlink(dir.root() / name)) << name;
    }
}

TEST_F(OutputFiles, ATraceIsReplacedOnlyByARunThatCompletes) {
  struct Case {
    const char* name;
    Lines args;
    int status;
    const char* message;
    bool signalled;  // stopped by SIGTERM once running
  };
  const Case cases[] = {
      {"FailsBeforeItStarts",
       {"run", "no-such-file.txt", "--output", "report.txt", "--trace", "run.trace"},
       1,
       "You haven't opened a file yet.",
       false},
      {"ReportCannotBeWritten",
       {"run", kExample, "--iterations", "200", "--output", "/dev/full", "--trace", "run.trace"},
       1,
       "Can't write output file /dev/full: No space left on device",
       false},
      {"StoppedByASignal",
       {"run", kExample, "--output", "report.txt", "--trace", "run.trace", "--sampling-frequency", "10"},
       3,
       "Run is stopped: the report report.txt was not changed.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exact listing at the end of each case needs a folder without leftovers from the case
    // before.
    clear();
    dir.write("report.txt", "earlier report\n");
    dir.write("run.trace", "earlier trace\n");
    Child child(dir.root(), c.args);
    if (c.signalled) {
      // The signal must find the run under way, so the test waits for this line first. The case
      // gives no --iterations, which leaves the run long enough to be interrupted.
      ASSERT_TRUE(child.awaitOutput("Program is running...\n"));
      child.signal(SIGTERM);
    }
    EXPECT_EQ(child.wait(), c.status);
    EXPECT_NE(child.err().find(c.message), std::string::npos) << child.err();
    EXPECT_EQ(dir.read("run.trace"), "earlier trace\n");
    EXPECT_EQ(dir.read("report.txt"), "earlier report\n");
    // The exact list also rules out temporary files and the .tsv tables that a completed run
    // leaves beside its report.
    EXPECT_EQ(folder(), (Lines{"report.txt", "run.trace"}));
  }
  // A run that completes replaces both.
  clear();
  dir.write("run.trace", "earlier trace\n");
  ASSERT_EQ(cli(shortRun({"--trace", "run.trace"})).status, 0);
  // rfind with position 0 tries only the start of the text, so this asks whether the trace begins
  // with that header.
  EXPECT_EQ(dir.read("run.trace").rfind("# migrastat-cli", 0), 0u) << dir.read("run.trace");
  EXPECT_EQ(folder(), (Lines{"report.assignments.tsv", "report.migration.tsv", "report.txt", "run.trace"}));
}

TEST_F(OutputFiles, ResultsOnAFullDiskLeaveThePreviousFilesAndSayWhy) {
  // A short report fits below the limit; the results do not.
  dir.write("r.json", "previous\n");
  // Beyond the limit a write raises SIGXFSZ, which by default ends the process; only if the signal
  // is ignored or handled does the write fail with "File too large". Status 1 with that message
  // therefore shows the program outlived the signal.
  const test::CliOutcome o = cli(shortRun({"--switches", "000000000000", "--results", "r.json"}), fileSizeLimit(4096));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Can't write results file r.json: File too large\n");
  EXPECT_EQ(dir.read("r.json"), "previous\n");
  // The report stays although the run fails, as it was complete before the results hit the limit;
  // the .tsv tables are absent.
  EXPECT_EQ(folder(), (Lines{"r.json", "report.txt"}));
}

TEST_F(OutputFiles, EveryCantWriteMessageGivesItsCause) {
  const std::pair<Lines, std::string> cases[] = {
      {shortRun({"--trace", "no/such/folder/run.trace"}),
       "Can't create trace file no/such/folder/run.trace: No such file or directory\n"},
      {shortRun({"--results", "no/such/folder/r.json"}),
       "Can't write results file no/such/folder/r.json: the folder 'no/such/folder' does not exist\n"},
  };
  for (const auto& [args, message] : cases) {
    const test::CliOutcome o = cli(args);
    EXPECT_EQ(o.status, 1);
    // Compared whole, so standard error may hold nothing besides this one line.
    EXPECT_EQ(o.err, message);
  }
}

TEST_F(OutputFiles, StandardDescriptorsClosedAtStartReceiveNoFile) {
  ASSERT_EQ(cli(shortRun({"--trace", "run.trace"})).status, 0);
  const std::string trace = dir.read("run.trace");
  const std::string report = dir.read("report.txt");
  // open returns the lowest free number. With 1 closed, the first file opened could become
  // standard output and take in the progress text; with 0, 1 and 2 closed, this threatens the
  // first three.
  const std::vector<int> closings[] = {{STDOUT_FILENO}, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
  for (const std::vector<int>& closed : closings) {
    SCOPED_TRACE(closed.size());
    clear();
    const test::CliOutcome o = cli(shortRun({"--trace", "run.trace"}), [closed] {
      for (int fd : closed) close(fd);
    });
    // Output closed from the start does not count as a failure, unlike output that is open but
    // cannot be written, which gives 1 in the next test.
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(dir.read("run.trace") == trace) << "the trace got other bytes: " << dir.read("run.trace");
    EXPECT_TRUE(dir.read("report.txt") == report);
  }
}

TEST_F(OutputFiles, StandardOutputThatCannotBeWrittenIsSaidAndTheRunGoesOn) {
  ASSERT_EQ(cli(shortRun({"--trace", "run.trace"})).status, 0);
  const std::string trace = dir.read("run.trace");
  const std::string report = dir.read("report.txt");
  const auto closedPipe = [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(125);
    // With the only read end closed, every write to the pipe fails with "Broken pipe".
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    // At its default SIGPIPE would end the program at the first such write, so the program has to
    // deal with the signal itself to reach its message.
    signal(SIGPIPE, SIG_DFL);
  };
  const auto fullDevice = [] {
    // Opening this device succeeds; it is each write that fails, with "No space left on device".
    const int fd = open("/dev/full", O_WRONLY);
    if (fd < 0) _exit(125);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  };
  struct Case {
    const char* name;
    std::function<void()> inChild;
    Lines args;
    const char* message;
  };
  const Case cases[] = {
      {"ClosedPipe", closedPipe, shortRun({"--trace", "run.trace"}), "Can't write standard output: Broken pipe"},
      {"FullDevice", fullDevice, shortRun({"--trace", "run.trace"}),
       "Can't write standard output: No space left on device"},
      {"DiagnoseOnAFullDevice", fullDevice, {"diagnose", "run.trace"}, "Can't write standard output"},
  };
  // The folder is not cleared between cases: diagnose reads the run.trace that the runs before it
  // left there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CliOutcome o = cli(c.args, c.inChild);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // The run itself is not cut short.
    EXPECT_TRUE(dir.read("run.trace") == trace);
    EXPECT_TRUE(dir.read("report.txt") == report);
    EXPECT_EQ(folder(), (Lines{"report.assignments.tsv", "report.migration.tsv", "report.txt", "run.trace"}));
  }
}

TEST_F(OutputFiles, AFileSizeLimitFailsTheRunWithAMessageAndKeepsThePreviousFiles) {
  dir.write("report.txt", "earlier report\n");
  dir.write("run.trace", "earlier trace\n");
  // SIGXFSZ as the shell leaves it: it would end the program.
  const test::CliOutcome o =
      cli(shortRun({"--trace", "run.trace", "--switches", "111111111111"}), [limit = fileSizeLimit(4096)] {
        // An ignored signal stays ignored across exec, so whatever the test process inherited is
        // set back to the default here.
        signal(SIGXFSZ, SIG_DFL);
        limit();
      });
  EXPECT_EQ(o.status, 1);
  // The message is not tied to a file name, as the trace and the long report are both held to 4096
  // bytes.
  EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
  EXPECT_EQ(dir.read("report.txt"), "earlier report\n");
  EXPECT_EQ(dir.read("run.trace"), "earlier trace\n");
  EXPECT_EQ(folder(), (Lines{"report.txt", "run.trace"}));
}

}  // namespace
}  // namespace migrastat
