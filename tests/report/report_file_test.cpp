// The report file: whole at its path or as it was, never a fragment, and
// every failure to write it seen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "report/output_file.h"
#include "report/report.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

// The directory iterator gives names in no set order, so they are sorted for comparison. It also
// lists names that begin with a dot, so a temporary file left behind shows up.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Until close, the new text exists only in a temporary file beside the report. Closing renames
// that file over the old report, so a reader finds one or the other, and the folder ends with a
// single name.
TEST(ReportFile, ThePreviousReportStaysWholeUntilTheNewOneIsClosed) {
  test::ScratchDir dir;
  dir.write("report.txt", "an earlier report\n");
  Report report;
  ASSERT_TRUE(report.open(dir.path("report.txt")));
  report.line("new");
  // The flush brings the text to the temporary file, so that finding the old report unchanged does
  // not merely mean that nothing was written yet.
  report.flush();
  EXPECT_EQ(dir.read("report.txt"), "an earlier report\n");
  // The bytes go to a file of the same folder, so that the rename is atomic.
  EXPECT_EQ(std::filesystem::path(report.writingPath()).parent_path(), dir.root());
  EXPECT_EQ(test::ScratchDir::readFile(report.writingPath()), "new\n");
  report.close();
  EXPECT_EQ(dir.read("report.txt"), "new\n");
  EXPECT_EQ(namesIn(dir.root()), std::vector<std::string>{"report.txt"});
}

TEST(ReportFile, AnAbandonedReportLeavesThePreviousOneOrNone) {
  test::ScratchDir dir;
  dir.write("kept.txt", "an earlier report\n");
  for (const char* name : {"kept.txt", "none.txt"}) {
    SCOPED_TRACE(name);
    {
      Report report;
      ASSERT_TRUE(report.open(dir.path(name)));
      // Part of this text reaches the disk before the report is given up, so there is a real
      // temporary file to remove.
      report << std::string(200000, 'x');  // more than the buffer holds
      if (std::string(name) == "kept.txt") report.abandon();
      // none.txt: the destructor abandons, as when a failure unwinds the run.
    }
    // kept.txt is there in both rounds, so the same listing shows that neither the temporary file
    // nor none.txt was left.
    EXPECT_EQ(namesIn(dir.root()), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(dir.read("kept.txt"), "an earlier report\n");
  }
}

TEST(ReportFile, NamedByACheckpointItStaysWhenTheRunEndsWithoutClosingIt) {
  test::ScratchDir dir;
  std::string kept;
  {
    Report report;
    ASSERT_TRUE(report.open(dir.path("report.txt")));
    report.line("written so far");
    report.flush();
    // From here on the temporary file outlives the report, since a checkpoint that names it needs
    // it to go on from. The report's own name is still not created.
    report.namedByCheckpoint();
    // The path has to be copied while the report is still alive.
    kept = report.writingPath();
    // The destructor abandons it, as when a failure unwinds the run.
  }
  EXPECT_EQ(test::ScratchDir::readFile(kept), "written so far\n");
  EXPECT_FALSE(dir.exists("report.txt"));
}

// A rename that fails (a folder made at the report's name meanwhile) says
// so; the file written so far stays only when a checkpoint names it.
TEST(ReportFile, AFailedRenameIsSaidAndLeavesTheFileOnlyForACheckpoint) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named by a checkpoint" : "not named");
    test::ScratchDir dir;
    Report report;
    ASSERT_TRUE(report.open(dir.path("report.txt")));
    report.line("written");
    if (named) report.namedByCheckpoint();
    // Read before close, since the check below needs the temporary name after the report is done
    // with it.
    const std::string writing = report.writingPath();
    // The folder is made only now because open refuses a path that is already a folder. A file
    // can't be renamed over a folder, so the failure comes at close.
    std::filesystem::create_directory(dir.path("report.txt"));
    dir.write("report.txt/inside", "");
    try {
      report.close();
      ADD_FAILURE() << "no failure";
    } catch (const ReportWriteFailure& failure) {
      // rfind with position 0 tests for a prefix: the text after the colon is the system's own
      // wording of the cause.
      EXPECT_EQ(std::string(failure.what()).rfind("Can't replace output file " + dir.path("report.txt") + ": ", 0), 0u)
          << failure.what();
    }
    EXPECT_EQ(std::filesystem::exists(writing), named);
    if (named) {
      EXPECT_EQ(test::ScratchDir::readFile(writing), "written\n");
    }
  }
}

// The name is a dot, the target's name, a dot, twelve random letters or digits, and .tmp.
// temporaryFileTarget takes it apart again to find the target.
TEST(TemporaryFile, HasANameNoOneCanTellInAdvanceThatStandsForItsFile) {
  test::ScratchDir dir;
  const std::string target = dir.path("report.txt");
  std::string first, second;
  const int a = createTemporaryFile(target, 0600, first);
  const int b = createTemporaryFile(target, 0600, second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The descriptors belong to the caller, who has to close them; only the names matter here.
  close(a);
  close(b);
  EXPECT_NE(first, second);
  const std::regex form(R"(\.report\.txt\.[A-Za-z0-9]{12}\.tmp)");
  for (const std::string& name : {first, second}) {
    EXPECT_TRUE(std::regex_match(std::filesystem::path(name).filename().string(), form)) << name;
    EXPECT_EQ(name.find(std::to_string(getpid())), std::string::npos) << name;
    EXPECT_EQ(temporaryFileTarget(name), target);
  }
  // Each comes close to the form but breaks it: a plain name, one without a random part, one whose
  // last part is too short, and one of the right length with a character that is neither letter
  // nor digit. The answer for these is an empty string.
  for (const char* other : {"report.txt", ".report.txt.tmp", ".report.txt.12345.0.tmp", ".x.ABCDEFGHIJK!.tmp"})
    EXPECT_EQ(temporaryFileTarget(dir.path(other)), "") << other;
}

// Each report has its own temporary file, so their texts can't mix. Closing the first leaves the
// second's file untouched, and the second close then replaces the whole report.
TEST(ReportFile, TwoReportsOfTheSamePathOpenAtOnceEachLandWhole) {
  test::ScratchDir dir;
  Report first, second;
  ASSERT_TRUE(first.open(dir.path("report.txt")));
  ASSERT_TRUE(second.open(dir.path("report.txt")));
  EXPECT_NE(first.writingPath(), second.writingPath());
  first << std::string(100000, 'a');
  second << std::string(100000, 'b');
  first.close();
  EXPECT_EQ(dir.read("report.txt"), std::string(100000, 'a'));
  second.close();  // the later one wins
  EXPECT_EQ(dir.read("report.txt"), std::string(100000, 'b'));
}

TEST(ReportFile, ADeviceIsWrittenInPlaceAndAFullOneFailsNamingTheReportAndTheCause) {
  Report sink;
  ASSERT_TRUE(sink.open("/dev/null"));
  // A rename would put an ordinary file where the device was, so the device is opened directly and
  // writingPath is the path itself. The check after close confirms that it is still a device.
  EXPECT_EQ(sink.writingPath(), "/dev/null");
  sink << "text" << '\n';
  EXPECT_NO_THROW(sink.close());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

  Report full;
  ASSERT_TRUE(full.open("/dev/full"));
  full << "a line\n";
  try {
    // /dev/full refuses every write for lack of space. The failure has to come from close: the <<
    // above stands outside the try block, so a throw from there would fail the test.
    full.close();
    ADD_FAILURE() << "no failure";
  } catch (const ReportWriteFailure& failure) {
    EXPECT_STREQ(failure.what(), "Can't write output file /dev/full: No space left on device");
  }
  // A close that fails still leaves the report closed.
  EXPECT_FALSE(full.isOpen());
}

// open answers false for all four paths and throws nothing. The empty folder afterwards shows that
// a refused path leaves no temporary file in it.
TEST(ReportFile, CannotBeCreatedInAFolderThatIsNotThereOrAsAFolder) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path("folder"));
  Report report;
  EXPECT_FALSE(report.open(dir.path("none/report.txt")));
  EXPECT_FALSE(report.open(dir.path("folder")));
  EXPECT_FALSE(report.open(dir.path("folder") + "/"));
  EXPECT_FALSE(report.open(""));
  EXPECT_EQ(namesIn(dir.path("folder")), std::vector<std::string>{});
}

TEST(ReportFile, ALinkToTheReportStaysALinkToTheNewReport) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path("elsewhere"));
  dir.write("elsewhere/report.txt", "earlier\n");
  std::filesystem::create_symlink(dir.path("elsewhere/report.txt"), dir.path("link.txt"));
  Report report;
  // The link is followed before writing, so the rename happens in the target's folder and replaces
  // the file there. Renaming over link.txt itself would turn the link into an ordinary file and
  // leave the old report as it was.
  ASSERT_TRUE(report.open(dir.path("link.txt")));
  report << "new\n";
  report.close();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link.txt")));
  EXPECT_EQ(dir.read("elsewhere/report.txt"), "new\n");
  EXPECT_EQ(namesIn(dir.path("elsewhere")), std::vector<std::string>{"report.txt"});
}

TEST(ReportFile, KeepsThePermissionsOfTheReportItReplaces) {
  test::ScratchDir dir;
  const std::string path = dir.write("report.txt", "earlier\n");
  // Owner only, narrower than a new file usually gets, so a report that took default permissions
  // would be noticed.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Report report;
  ASSERT_TRUE(report.open(path));
  report.close();
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file written whole: a link keeps its file, except the program's own
// file (a checkpoint), whose name is replaced; no temporary file is left.
TEST(WholeFile, ALinkKeepsItsFileUnlessTheFileIsTheProgramsOwn) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path("elsewhere"));
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the program's own file" : "an output file");
    dir.write("elsewhere/file", "earlier\n");
    // The round before leaves something at this name, either the link or the ordinary file that
    // replaced it, and a symlink can't be created over it. remove takes away the link and not its
    // target, and does nothing when the name is free.
    std::filesystem::remove(dir.path("link"));
    std::filesystem::create_symlink(dir.path("elsewhere/file"), dir.path("link"));
    // The result is 0 or an errno value. With renameOnly the new file takes the link's own name
    // and the linked file keeps its old text; without it the text goes through to the linked file.
    ASSERT_EQ(replaceFileWhole(dir.path("link"), "new\n", {.sync = own, .renameOnly = own}), 0);
    EXPECT_EQ(std::filesystem::is_symlink(dir.path("link")), !own);
    EXPECT_EQ(dir.read("link"), "new\n");
    EXPECT_EQ(dir.read("elsewhere/file"), own ? "earlier\n" : "new\n");
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"elsewhere", "link"}));
    EXPECT_EQ(namesIn(dir.path("elsewhere")), std::vector<std::string>{"file"});
  }
  // A device is written in place, never the program's own file.
  EXPECT_EQ(replaceFileWhole("/dev/null", "x"), 0);
  EXPECT_EQ(replaceFileWhole("/dev/null", "x", {.renameOnly = true}), EINVAL);
  // A folder as target and a missing parent folder give different errors, and neither leaves a
  // temporary file behind.
  EXPECT_EQ(replaceFileWhole(dir.path("elsewhere"), "x"), EISDIR);
  EXPECT_EQ(replaceFileWhole(dir.path("none/file"), "x"), ENOENT);
  EXPECT_EQ(namesIn(dir.path("elsewhere")), std::vector<std::string>{"file"});
}

TEST(WholeFile, ANewFileTakesTheModeItIsGivenAndAnExistingOneKeepsItsOwn) {
  test::ScratchDir dir;
  // With the mask at 0 a new file gets exactly the mode asked for, so the numbers below don't
  // depend on the user's setting. The mask belongs to the whole process, so it is put back at the
  // end.
  const mode_t umaskBefore = ::umask(0);
  const auto mode = [&dir](const char* name) {
    struct stat info {};
    EXPECT_EQ(::stat(dir.path(name).c_str(), &info), 0);
    // The mask drops the file type bits and keeps only the permissions.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(replaceFileWhole(dir.path("output"), "x"), 0);
  EXPECT_EQ(replaceFileWhole(dir.path("checkpoint"), "x", {.newFileMode = 0644, .renameOnly = true}), 0);
  EXPECT_EQ(mode("output"), 0666u);
  EXPECT_EQ(mode("checkpoint"), 0644u);
  // 0600 differs from both modes used for new files, so the second round shows whether the
  // existing mode is kept, even where newFileMode asks for 0644.
  for (const char* name : {"output", "checkpoint"}) ::chmod(dir.path(name).c_str(), 0600);
  EXPECT_EQ(replaceFileWhole(dir.path("output"), "y"), 0);
  EXPECT_EQ(replaceFileWhole(dir.path("checkpoint"), "y", {.newFileMode = 0644, .renameOnly = true}), 0);
  EXPECT_EQ(mode("output"), 0600u);
  EXPECT_EQ(mode("checkpoint"), 0600u);
  EXPECT_EQ(dir.read("checkpoint"), "y");
  ::umask(umaskBefore);
}

}  // namespace
}  // namespace migrastat
