// The genotype file as a run takes it in: read once and within the run's
// limit, so that a pipe or FIFO still reaches the run whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "report/output_file.h"
#include "support/scratch_dir.h"

namespace migrastat::formats {
namespace {

std::string formatFile(const std::string& name) { return std::string(MIGRASTAT_FORMAT_FILES) + "/" + name; }

// Runs prepareRunInput on a FIFO that a child process fills with bytes.
RunInput throughFifo(const test::ScratchDir& dir, const std::string& bytes) {
  const std::string fifo = dir.path("fifo");
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  RunInput input = prepareRunInput(fifo, {}, dir.path("report.txt"), writeImportCopy);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  unlink(fifo.c_str());
  return input;
}

TEST(RunInput, AFifoOfEitherFormatReachesTheRunAsACopyOfWhatWasRead) {
  test::ScratchDir dir;
  const std::string native = test::ScratchDir::readFile(formatFile("dataset.txt"));
  {
    const RunInput input = throughFifo(dir, native);
    ASSERT_TRUE(input.converted());
    EXPECT_EQ(input.format(), SourceFormat::Native);
    EXPECT_EQ(test::ScratchDir::readFile(input.path()), native);
  }
  const RunInput genepop = throughFifo(dir, test::ScratchDir::readFile(formatFile("dataset.gen")));
  ASSERT_TRUE(genepop.converted());
  EXPECT_EQ(genepop.format(), SourceFormat::Genepop);
  const RunInput fromFile = prepareRunInput(formatFile("dataset.gen"), {}, dir.path("report.txt"), writeImportCopy);
  EXPECT_EQ(test::ScratchDir::readFile(genepop.path()), test::ScratchDir::readFile(fromFile.path()));

  // A regular file of the program's own format is read by the run itself.
  const RunInput plain = prepareRunInput(formatFile("dataset.txt"), {}, dir.path("report.txt"), writeImportCopy);
  EXPECT_FALSE(plain.converted());
  EXPECT_EQ(plain.path(), formatFile("dataset.txt"));
}

TEST(RunInput, AnEndlessFileIsRefusedAtTheRunsLimit) {
  test::ScratchDir dir;
  try {
    prepareRunInput("/dev/zero", {}, dir.path("report.txt"), writeImportCopy);
    ADD_FAILURE() << "no failure";
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "/dev/zero: is larger than 256 MiB, the most a run reads");
  }
}

}  // namespace
}  // namespace migrastat::formats
