// A run with a checkpoint stopped by a signal, wherever the signal falls:
// it writes its checkpoint, keeps the previous report and exits with status
// 4; resumed, it gives the report of the run without a stop.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;

// migrastat-cli started in the background, its output into files.
class Child {
 public:
  // Members are initialised in declaration order, so capture_ must stay declared before out_,
  // whose path it supplies.
  Child(const std::filesystem::path& folder, const Lines& args) : out_(capture_.path("out")) {
    std::vector<std::string> argv = {MIGRASTAT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> raw;
      // raw points into argv's strings, so argv must not change from here on; execv also needs the
      // closing null pointer.
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      const int outFd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = open(capture_.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // _exit, not exit: the forked copy must not run the test process's exit handlers or flush
      // its buffers. 126 and 127 both differ from the 4 the test waits for.
      if (outFd < 0 || errFd < 0 || chdir(folder.c_str()) != 0) _exit(126);
      dup2(outFd, STDOUT_FILENO);
      dup2(errFd, STDERR_FILENO);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  // pid_ is positive only while the child has not been waited for. An ASSERT that returns early
  // therefore leaves neither a running process nor a zombie.
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool awaitOutput(const std::string& text) const {
    // Polls 3000 times with 10 ms between, so it gives up after about 30 seconds.
    for (int k = 0; k < 3000; ++k) {
      if (capture_.read("out").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void signal(int number) const { kill(pid_, number); }
  // Sets pid_ to -1 so that the destructor does not kill a reaped process id. Call signal() before
  // this, since kill() with -1 addresses far more than one process.
  int wait() {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child killed by the signal itself gives -1, which tells an unhandled signal from an
    // orderly exit with 4.
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err() const { return capture_.read("err"); }

 private:
  test::ScratchDir capture_;
  std::string out_;
  pid_t pid_ = -1;
};

TEST(CheckpointSignal, StopsWritingTheCheckpointKeepsThePreviousReportAndResumesToTheSameReport) {
  test::ScratchDir dir;
  dir.write("genotypes.txt", test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) +
                                                        "/tests/end_to_end/reference/three-pops-missing.txt"));
  const Lines settings = {"--seed",     "7",           "--iterations",         "100000",
                          "--burn-in",  "20000",       "--sampling-frequency", "40",
                          "--switches", "111111111111"};
  Lines whole = {"run", "genotypes.txt", "--output", "whole.txt"};
  whole.insert(whole.end(), settings.begin(), settings.end());
  ASSERT_EQ(test::runCli(dir.root(), whole).status, 0);

  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    // Written afresh for each signal, because the previous pass ended with a completed report
    // under this name.
    dir.write("report.txt", "earlier\n");
    Lines args = {"run", "genotypes.txt", "--output", "report.txt", "--checkpoint", "run.ckpt"};
    args.insert(args.end(), settings.begin(), settings.end());
    Child c(dir.root(), args);
    // Waiting for this line puts the signal after the run has begun its iterations, not during
    // start-up.
    ASSERT_TRUE(c.awaitOutput("Number of iterations is: 400\n"));
    c.signal(number);
    ASSERT_EQ(c.wait(), 4) << c.err();
    EXPECT_NE(c.err().find("Run is stopped after "), std::string::npos) << c.err();
    EXPECT_EQ(dir.read("report.txt"), "earlier\n") << "the previous report is kept until the run completes";
    const test::CliOutcome resumed = test::runCli(dir.root(), {"resume", "run.ckpt"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // Compared inside EXPECT_TRUE so that a failure does not print two whole reports.
    EXPECT_TRUE(dir.read("report.txt") == dir.read("whole.txt")) << "the reports differ";
    EXPECT_FALSE(dir.exists("run.ckpt"));
  }
  // Nothing left beside the reports and the data.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no specified order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"genotypes.txt", "report.assignments.tsv", "report.migration.tsv", "report.txt",
                          "whole.assignments.tsv", "whole.migration.tsv", "whole.txt"}));
}

}  // namespace
}  // namespace migrastat
