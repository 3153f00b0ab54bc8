// The writer every file goes through: the old file survives every failure, a symbolic link is never
// replaced (the regular file it points at is), and temporary files of dead processes are swept away.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "audiofile/AtomicFile.h"
#include "audiofile/RecordingPlace.h"
#include "support/FileFaults.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "the good old file";
const std::string kNew = "a new file, longer than the old one";

class AtomicFileTest : public ScratchDirectoryTest {};

// A destination the writer must not harm, how to make it, and what must hold afterwards.
struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> intact;
    const char* words;  // what the problem must say
};

class RefusedDestinationTest : public AtomicFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDestinationTest, IsRefusedWithAReasonAndLeftAsItWas) {
    const RefusedCase& fault = GetParam();
    const fs::path target = scratch.path() / "Output.wav";
    fault.make(target);
    std::string problem;
    EXPECT_FALSE(AtomicFile::writeWhole(target, kNew.data(), kNew.size(), &problem));
    EXPECT_NE(problem.find(fault.words), std::string::npos) << problem;
    EXPECT_NE(problem.find(target.string()), std::string::npos) << problem;
    EXPECT_TRUE(fault.intact(target));
    EXPECT_TRUE(leftoverTemporaries(scratch.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedDestinationTest,
    ::testing::Values(RefusedCase{"Folder", [](const fs::path& p) { fs::create_directory(p); },
                                  [](const fs::path& p) { return fs::is_directory(p); }, "folder"},
                      RefusedCase{"ReadOnlyFile",
                                  [](const fs::path& p) {
                                      std::ofstream(p) << kOld;
                                      fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
                                  },
                                  [](const fs::path& p) { return fileText(p) == kOld; }, "read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, AFolderThatDoesNotExistIsNamed) {
    std::string problem;
    EXPECT_FALSE(AtomicFile::writeWhole(scratch.path() / "none" / "x.wav", "x", 1, &problem));
    EXPECT_NE(problem.find("none/x.wav"), std::string::npos) << problem;
}

TEST_F(AtomicFileTest, ReplacesTheFileWholeAndKeepsItsPermissions) {
    std::ofstream("out.wav") << kOld;
    fs::permissions("out.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    std::string problem;
    ASSERT_TRUE(AtomicFile::writeWhole("out.wav", kNew.data(), kNew.size(), &problem)) << problem;
    EXPECT_EQ(fileText("out.wav"), kNew);
    EXPECT_EQ(fs::status("out.wav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

// Until commit the destination is the old file; a writer abandoned half-way leaves it so.
TEST_F(AtomicFileTest, TheOldFileStaysUntilCommitAndAnAbandonedWriteLeavesNothing) {
    std::ofstream("out.wav") << kOld;
    {
        AtomicFile file("out.wav");
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(kNew.data(), kNew.size()));
        EXPECT_EQ(fileText("out.wav"), kOld);
        EXPECT_EQ(file.temporaryPath().parent_path(), fs::path(".")) << "the temporary file sits beside it";
        EXPECT_NE(file.temporaryPath().string().find(std::to_string(::getpid())), std::string::npos);
    }
    EXPECT_EQ(fileText("out.wav"), kOld);
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

// A full disk: writes fail part-way. The old file is untouched and the reason is given.
TEST_F(AtomicFileTest, AWriteThatFailsPartWayKeepsTheOldFileAndSaysWhy) {
    std::ofstream("out.wav") << kOld;
    const std::string big(64 * 1024, 'x');
    std::string problem;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(AtomicFile::writeWhole("out.wav", big.data(), big.size(), &problem));
    }
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    EXPECT_EQ(fileText("out.wav"), kOld);
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

// A link to a regular file: the file it points at is replaced atomically, in its own folder (the
// temporary file is made there, so the rename never crosses a file system); the link stays.
TEST_F(AtomicFileTest, ASymbolicLinkKeepsPointingAtItsFileWhichIsReplaced) {
    fs::create_directory("elsewhere");
    std::ofstream("elsewhere/precious.wav") << kOld;
    fs::create_symlink("elsewhere/precious.wav", "link.wav");
    fs::create_symlink("link.wav", "link-to-link.wav");
    std::string problem;
    ASSERT_TRUE(AtomicFile::writeWhole("link-to-link.wav", kNew.data(), kNew.size(), &problem)) << problem;
    EXPECT_TRUE(fs::is_symlink("link.wav"));
    EXPECT_TRUE(fs::is_symlink("link-to-link.wav"));
    EXPECT_EQ(fs::read_symlink("link.wav"), "elsewhere/precious.wav");
    EXPECT_EQ(fileText("elsewhere/precious.wav"), kNew);
    EXPECT_TRUE(leftoverTemporaries(".").empty());
    EXPECT_TRUE(leftoverTemporaries("elsewhere").empty());
}

// What can only be written through (an open descriptor, a pipe, a device) or leads nowhere is
// refused by the atomic writer with the reason, and left exactly as it was: never replaced.
TEST_F(AtomicFileTest, LinksToDescriptorsPipesDevicesOrNothingAreRefusedAndLeftAsTheyWere) {
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    const struct {
        const char* link;
        const char* target;
        const char* words;
    } cases[] = {{"stdout.wav", "/proc/self/fd/1", "not a file that can be replaced"},
                 {"devfd.wav", "/dev/fd/1", "not a file that can be replaced"},
                 {"stdin.wav", "/proc/self/fd/0", ""},
                 {"closed.wav", "/proc/self/fd/987", "not open"},
                 {"null.wav", "/dev/null", "a terminal or device"},
                 {"fifo.wav", "pipe", "a pipe"},
                 {"nothing.wav", "nowhere/x.wav", "does not exist"},
                 {"folder.wav", ".", "folder"}};
    for (const auto& c : cases) {
        fs::create_symlink(c.target, c.link);
        std::string problem;
        EXPECT_FALSE(AtomicFile::writeWhole(c.link, kNew.data(), kNew.size(), &problem)) << c.link;
        EXPECT_NE(problem.find(c.link), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.words), std::string::npos) << problem;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
        EXPECT_EQ(fs::read_symlink(c.link), c.target) << c.link;
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

TEST_F(AtomicFileTest, AReadOnlyFolderIsRefusedWithTheReason) {
    fs::create_directory("locked");
    std::ofstream("locked/out.wav") << kOld;
    ReadOnlyDirectory locked(scratch.path() / "locked");
    if (!locked.usable()) GTEST_SKIP() << "cannot make a read-only folder here";
    std::string problem;
    EXPECT_FALSE(AtomicFile::writeWhole("locked/out.wav", kNew.data(), kNew.size(), &problem));
    EXPECT_NE(problem.find("locked/out.wav"), std::string::npos) << problem;
    EXPECT_EQ(fileText("locked/out.wav"), kOld);
}

// Temporary files of a process that is gone are swept at the next write there; those of a live
// process (another recorder at work) are left alone, as are files that only look similar.
TEST_F(AtomicFileTest, StaleTemporariesOfDeadProcessesGoAtTheNextWrite) {
    const std::string dead = std::to_string(deadProcessId());
    const std::string live = std::to_string(::getppid());
    const std::vector<std::string> gone = {".phonarium-" + dead + "-0a0b0c0d-Output.wav",
                                           "WavData_" + dead + "_1f.tmp"};
    const std::vector<std::string> kept = {".phonarium-" + live + "-0a0b0c0d-Output.wav",
                                           "WavData_" + live + "_1f.tmp", "WavData_1f.tmp",
                                           ".phonarium-notes"};
    for (const auto& name : gone) scratch.writeFile(name, "stale");
    for (const auto& name : kept) scratch.writeFile(name, "keep");

    std::string problem;
    ASSERT_TRUE(AtomicFile::writeWhole("x.wav", "x", 1, &problem)) << problem;
    EXPECT_FALSE(fs::exists(gone[0]));
    EXPECT_TRUE(fs::exists(gone[1])) << "the writer sweeps only its own kind";
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(".", "WavData_", '_'), 1u);
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
}

// The panel's recording goes where it can be written, and says so when that is not the
// working folder.
TEST_F(AtomicFileTest, ARecordingPlaceFallsBackToTheUserDataFolderAndSaysWhy) {
    fs::create_directory("home");
    const char* savedHome = std::getenv("HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string oldHome = savedHome ? savedHome : "";
    const std::string oldData = savedData ? savedData : "";
    ::setenv("HOME", (scratch.path() / "home").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    const RecordingPlace here = RecordingPlace::choose("Output.wav");
    EXPECT_EQ(here.path, fs::path("Output.wav"));
    EXPECT_FALSE(here.movedAway());

    fs::create_directory("Output.wav");  // a folder where the file should be
    const RecordingPlace moved = RecordingPlace::choose("Output.wav");
    EXPECT_EQ(moved.path, scratch.path() / "home/.local/share/phonarium/Output.wav");
    EXPECT_NE(moved.note.find("folder"), std::string::npos) << moved.note;
    EXPECT_NE(moved.note.find(moved.path.string()), std::string::npos) << moved.note;

    if (savedHome) ::setenv("HOME", oldHome.c_str(), 1);
    if (savedData) ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

}  // namespace

// A file rewritten with the bytes it already holds is kept as it is when the writer asks for it
// (the same file, never synced again); any difference, or not asking, replaces it as always.
TEST_F(AtomicFileTest, AnIdenticalFileIsKeptOnlyWhenAskedAndOnlyWhenEveryByteIsTheSame) {
    const struct {
        const char* name;
        const char* old;  // null: no file yet
        bool link;        // the destination is a link to the old file
        bool keep;
        std::string written;
        bool kept;
    } cases[] = {
        {"same bytes", kOld.c_str(), false, true, kOld, true},
        {"same bytes through a link", kOld.c_str(), true, true, kOld, true},
        {"same bytes, not asked", kOld.c_str(), false, false, kOld, false},
        {"one byte differs", kOld.c_str(), false, true, "the good old filE", false},
        {"the old one and more", kOld.c_str(), false, true, kOld + "!", false},
        {"shorter", kOld.c_str(), false, true, kOld.substr(0, 5), false},
        {"empty over empty", "", false, true, "", true},
        {"no old file", nullptr, false, true, kOld, false},
        {"larger than is compared", nullptr, false, true, std::string((1u << 20) + 1, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("t");
        fs::create_directory("t");
        const fs::path file = c.link ? "t/real.wav" : "t/out.wav";
        if (c.old) std::ofstream(file) << c.old;
        if (c.link) fs::create_symlink("real.wav", "t/out.wav");
        struct stat before {};
        if (c.old) {
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
        }

        AtomicFile out("t/out.wav");
        out.keepIdenticalFile(c.keep);
        ASSERT_TRUE(out.open()) << out.problem();
        ASSERT_TRUE(out.write(c.written.data(), c.written.size()));
        ASSERT_TRUE(out.commit()) << out.problem();

        EXPECT_EQ(out.keptIdentical(), c.kept);
        EXPECT_EQ(fileText("t/out.wav"), c.written);
        EXPECT_EQ(fs::is_symlink("t/out.wav"), c.link);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // A replaced file is a new file (renamed over the old one); a kept one is the same file.
        if (c.old) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
        }
        EXPECT_TRUE(leftoverTemporaries("t").empty());
    }
}

// The same with a header patched after the samples, as a WAV file is written: the file compared
// is the one that would have been put in place.
TEST_F(AtomicFileTest, AnIdenticalFileIsComparedWithItsPatchedHeader) {
    std::ofstream("out.wav") << "HEADbody";
    for (const char* header : {"HEAD", "HEAP"}) {
        SCOPED_TRACE(header);
        AtomicFile out("out.wav");
        out.keepIdenticalFile(true);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("....body", 8));
        ASSERT_TRUE(out.writeAt(0, header, 4));
        ASSERT_TRUE(out.commit()) << out.problem();
        EXPECT_EQ(out.keptIdentical(), std::string(header) == "HEAD");
        EXPECT_EQ(fileText("out.wav"), std::string(header) + "body");
    }
}
