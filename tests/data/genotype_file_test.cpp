// The genotype file read once, whole, and never past the limit.
#include "data/genotype_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace migrastat {
namespace {

TEST(GenotypeFile, ReadsUpToTheLimitExactlyAndRefusesOneByteMore) {
  test::ScratchDir dir;
  const std::string text(200000, 'x');  // several read chunks
  struct Case {
    std::size_t limit;
    GenotypeFile::ReadStatus status;
  };
  // The file has 200000 bytes: limits 200000 and 200001 read it whole, 199999 and 0 refuse it, and
  // a refusal hands back no bytes at all, not a part of the text.
  for (const Case& c :
       {Case{text.size(), GenotypeFile::ReadStatus::Read}, Case{text.size() + 1, GenotypeFile::ReadStatus::Read},
        Case{text.size() - 1, GenotypeFile::ReadStatus::TooLarge}, Case{0, GenotypeFile::ReadStatus::TooLarge}}) {
    SCOPED_TRACE(c.limit);
    std::optional<GenotypeFile> file = GenotypeFile::open(dir.write("g.txt", text));
    ASSERT_TRUE(file);
    const GenotypeFile::ReadResult read = file->readAll(c.limit);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.bytes, c.status == GenotypeFile::ReadStatus::Read ? text : std::string());
  }
  std::optional<GenotypeFile> empty = GenotypeFile::open(dir.write("empty.txt", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->readAll(0).status, GenotypeFile::ReadStatus::Read);
  // The device never ends, so only counting the bytes while reading can stop this at 1 MiB.
  EXPECT_EQ(GenotypeFile::open("/dev/zero")->readAll(1 << 20).status, GenotypeFile::ReadStatus::TooLarge);
}

TEST(GenotypeFile, WhatWasOpenedIsWhatIsReadWhateverTheNameNamesLater) {
  test::ScratchDir dir;
  std::optional<GenotypeFile> file = GenotypeFile::open(dir.write("g.txt", "as opened\n"));
  ASSERT_TRUE(file);
  // Written under another name first: writing to g.txt itself would change the very file that is
  // open, whereas the rename puts a new file under that name and leaves the open one as it was.
  dir.write("new.txt", "saved over it\n");
  std::filesystem::rename(dir.path("new.txt"), dir.path("g.txt"));
  EXPECT_EQ(file->readAll().bytes, "as opened\n");
}

TEST(GenotypeFile, NoFileForAnEmptyNameAFolderOrAMissingFile) {
  test::ScratchDir dir;
  EXPECT_FALSE(GenotypeFile::open(""));
  // On Linux a folder can be opened for reading, so a successful system call alone doesn't prove
  // there is a file.
  EXPECT_FALSE(GenotypeFile::open(dir.root().string()));
  EXPECT_FALSE(GenotypeFile::open(dir.path("absent.txt")));
}

}  // namespace
}  // namespace migrastat
