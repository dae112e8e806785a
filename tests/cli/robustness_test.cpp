// The command line in a world that fails around it: a pipe for the genotype
// file, an endless file, a full disk, a signal in the middle of a run, two
// runs writing the same report. The real program runs as a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/cli_child.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::Child;
const std::string kExample = MIGRASTAT_SOURCE_DIR "/examples/three-populations.txt";

class CliRobustness : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  Lines shortRun(const std::string& genotypes, const std::string& report, Lines more = {},
                 const std::string& iterations = "200") {
    Lines args = {"run", genotypes,  "--iterations", iterations, "--burn-in", "10", "--sampling-frequency",
                  "10",  "--output", report};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  Lines folder() const {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CliRobustness, AFifoReadsLikeTheFileItCarries) {
  Child plain(dir.root(), shortRun(kExample, "from-file.txt"));
  ASSERT_EQ(plain.wait(), 0) << plain.err();
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
  Child fromFifo(dir.root(), shortRun("fifo", "from-fifo.txt"));
  // The writer is a process of its own: if the program stops reading, the
  // writer is ended rather than left blocked.
  const std::string bytes = test::ScratchDir::readFile(kExample);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(dir.path("fifo").c_str(), O_WRONLY);  // waits for the program to open it
    for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  const int status = fromFifo.wait(30);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ASSERT_EQ(status, 0) << fromFifo.err();
  EXPECT_EQ(dir.read("from-fifo.txt"), dir.read("from-file.txt"));
}

TEST_F(CliRobustness, AnEndlessGenotypeFileIsRefusedAtTheLimit) {
  dir.write("report.txt", "earlier\n");
  Child c(dir.root(), shortRun("/dev/zero", "report.txt"));
  EXPECT_EQ(c.wait(60), 1);
  // Refused where it is first read, on the way in (a file in another format
  // is converted there).
  EXPECT_EQ(c.err(), "/dev/zero: is larger than 256 MiB, the most a run reads\n");
  EXPECT_TRUE(dir.read("report.txt") == "earlier\n") << "the earlier report was changed";
}

TEST_F(CliRobustness, AReportThatCannotBeWrittenFailsTheRunAndKeepsThePreviousOne) {
  // A full device, written in place.
  Child full(dir.root(), shortRun(kExample, "/dev/full"));
  EXPECT_EQ(full.wait(), 1);
  EXPECT_EQ(full.err(), "Can't write output file /dev/full: No space left on device\n");
  EXPECT_EQ(full.out().find("Run is completed"), std::string::npos);

  // A file system that fills up while the report is written: the program may
  // write no file beyond 4 KB.
  dir.write("report.txt", "earlier\n");
  Child limited(dir.root(), shortRun(kExample, "report.txt"), [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(limited.wait(), 1);
  EXPECT_EQ(limited.err(), "Can't write output file report.txt: File too large\n");
  EXPECT_EQ(limited.out().find("Run is completed"), std::string::npos);
  EXPECT_TRUE(dir.read("report.txt") == "earlier\n") << "the earlier report was changed";
  EXPECT_EQ(folder(), Lines{"report.txt"});
}

TEST_F(CliRobustness, ASignalStopsTheRunKeepsThePreviousReportAndExitsThree) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    dir.write("report.txt", "earlier\n");
    // Three million iterations; the log lines come often enough to fill the
    // output buffer soon after the run begins.
    Child c(dir.root(), {"run", kExample, "--output", "report.txt", "--sampling-frequency", "10"});
    ASSERT_TRUE(c.awaitOutput("Program is running...\n"));
    c.signal(number);
    EXPECT_EQ(c.wait(), 3);
    EXPECT_EQ(c.err(), "Run is stopped: the report report.txt was not changed.\n");
    EXPECT_TRUE(dir.read("report.txt") == "earlier\n") << "the earlier report was changed";
    EXPECT_EQ(folder(), Lines{"report.txt"});
  }
}

TEST_F(CliRobustness, ASignalStopsEveryChainAndNoSummaryIsWritten) {
  Child c(dir.root(),
          {"run", kExample, "--output", "report.txt", "--chains", "3", "--threads", "2", "--sampling-frequency", "10"});
  ASSERT_TRUE(c.awaitOutput("Program is running...\n"));
  c.signal(SIGTERM);
  EXPECT_EQ(c.wait(), 3);
  EXPECT_NE(c.err().find("Stopped by a signal: no summary."), std::string::npos) << c.err();
  // No report, no trace, no temporary file and no summary: stopped chains
  // leave the folder as it was.
  EXPECT_EQ(folder(), Lines{});
}

TEST_F(CliRobustness, TwoRunsOnOneReportEachLeaveAWholeReportTheLaterWinning) {
  // Alone, each seed gives its own report.
  // Every section, so that the reports are long and written over a while.
  auto run = [&](const char* seed) {
    return shortRun(kExample, "report.txt", {"--seed", seed, "--switches", "111111111111"}, "20000");
  };
  std::string alone[2];
  for (int k = 0; k < 2; ++k) {
    Child c(dir.root(), run(k == 0 ? "1" : "2"));
    ASSERT_EQ(c.wait(), 0) << c.err();
    alone[k] = dir.read("report.txt");
  }
  ASSERT_NE(alone[0], alone[1]);
  Child first(dir.root(), run("1"));
  Child second(dir.root(), run("2"));
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  const std::string together = dir.read("report.txt");
  EXPECT_TRUE(together == alone[0] || together == alone[1]) << "a report mixed from both runs";
  EXPECT_EQ(folder(), (Lines{"report.assignments.tsv", "report.migration.tsv", "report.txt"}));
}

TEST_F(CliRobustness, SimulateRefusesANegativeSeedAndAnEndlessMatrixFile) {
  Child negative(dir.root(), {"simulate", "--seed", "-1", "--output", "sim.txt"});
  EXPECT_NE(negative.wait(), 0);
  EXPECT_NE(negative.err().find("--seed: must not be negative"), std::string::npos) << negative.err();

  dir.write("wide.txt", "0 0.01 " + std::string(5000, '0') + "\n0.01 0 0\n");
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", "simulate: the migration matrix file /dev/zero is larger than 1048576 bytes\n"},
      {"wide.txt", "simulate: line 1 of wide.txt is longer than 4096 characters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Child child(dir.root(), {"simulate", "--populations", "2", "--migration-file", c.file, "--output", "sim.txt"}, [] {
#if !MIGRASTAT_UNDER_ASAN
      // Reading without a limit would fill the memory: end it early instead.
      const rlimit limit{1u << 30, 1u << 30};
      setrlimit(RLIMIT_AS, &limit);
#endif
    });
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.err(), c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path("sim.txt")));
}

}  // namespace
}  // namespace migrastat
