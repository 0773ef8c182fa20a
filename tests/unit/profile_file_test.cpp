// SPDX-License-Identifier: MIT
// The writer's file handling: links, permissions, odd paths, failing writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/profile/profile.h"
#include "wasm_skip.h"

namespace brandolis::testing {
namespace {

class ProfileFile : public TempDirTest {
protected:
    void setRed(const std::string& file) { profileWriteString("Brandolis", "Red(0-255)", "0", file.c_str()); }

    static constexpr const char* before = "[Brandolis]\nRed(0-255)=300\n";
    static constexpr const char* after = "[Brandolis]\nRed(0-255)=0\n";
};

mode_t modeOf(const std::string& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_F(ProfileFile, KeepsThePermissionBits) {
    for (const mode_t mode : {0600, 0640, 0604, 0660, 0755}) {
        SCOPED_TRACE(mode);
        writeFile(path("a.ini"), before);
        ASSERT_EQ(::chmod(path("a.ini").c_str(), mode), 0);
        setRed(path("a.ini"));
        EXPECT_EQ(readBytes(path("a.ini")), after);
        EXPECT_EQ(modeOf(path("a.ini")) & 07777, mode);
    }
}

TEST_F(ProfileFile, ReplacesTheFileWholeOrLeavesItAlone) {
    BRANDOLIS_SKIP_IN_WASM("hard links");
    writeFile(path("a.ini"), before);
    ASSERT_EQ(::link(path("a.ini").c_str(), path("old").c_str()), 0);
    setRed(path("a.ini"));
    // The new text arrived in a new file: the old one, still reachable by its
    // other name, never held a half-written state.
    EXPECT_EQ(readBytes(path("a.ini")), after);
    EXPECT_EQ(readBytes(path("old")), before);

    // Writing what is already there changes nothing at all.
    const ino_t inode = inodeOf(path("a.ini"));
    setRed(path("a.ini"));
    EXPECT_EQ(inodeOf(path("a.ini")), inode);
    EXPECT_EQ(entries(), (std::set<std::string>{"a.ini", "old"}));
}

TEST_F(ProfileFile, WritesThroughSymbolicLinks) {
    ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(path("links").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string linkTarget;  // as stored in the first link
        std::string file;        // what finally gets written
        bool fileExists;
    };
    const Case cases[] = {
        {"relative", "../real/a.ini", path("real/a.ini"), true},
        {"absolute", path("real/b.ini"), path("real/b.ini"), true},
        {"chain", "chain2", path("real/c.ini"), true},
        {"dangling", "../real/new.ini", path("real/new.ini"), false},
    };
    ASSERT_EQ(::symlink("../real/c.ini", path("links/chain2").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileExists) writeFile(c.file, before);
        const std::string link = path("links/") + c.name;
        ASSERT_EQ(::symlink(c.linkTarget.c_str(), link.c_str()), 0);
        setRed(link);
        EXPECT_TRUE(S_ISLNK(modeOf(link)));
        EXPECT_EQ(readBytes(c.file), c.fileExists ? after : "[Brandolis]\nRed(0-255)=0\n");
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"real", "links"}));
    std::set<std::string> realFiles;
    for (const auto& entry : std::filesystem::directory_iterator(path("real"))) {
        realFiles.insert(entry.path().filename().string());
    }
    EXPECT_EQ(realFiles, (std::set<std::string>{"a.ini", "b.ini", "c.ini", "new.ini"}));
}

TEST_F(ProfileFile, LeavesWhatIsNotARegularFileAlone) {
    BRANDOLIS_SKIP_IN_WASM("FIFOs");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("directory").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", path("to-fifo").c_str()), 0);
    writeFile(path("plain"), before);
    const std::set<std::string> all = entries();
    const std::string cases[] = {path("fifo"),          path("directory"),   path("loop"),      path("to-fifo"),
                                 path("missing/a.ini"), path("plain/a.ini"), path("directory/")};
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        // A FIFO must neither block the writer nor be replaced.
        setRed(file);
        EXPECT_EQ(entries(), all);
    }
    EXPECT_TRUE(S_ISFIFO(modeOf(path("fifo"))));
    EXPECT_TRUE(std::filesystem::is_empty(path("directory")));
    EXPECT_EQ(readBytes(path("plain")), before);
}

// A write that fails part way leaves the original and no temporary file.
TEST_F(ProfileFile, AFailedWriteLeavesTheOriginal) {
    BRANDOLIS_SKIP_IN_WASM("file size limits");
    const std::string original = std::string(before) + std::string(4096, ';') + "\n";
    writeFile(path("a.ini"), original);
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active);
        setRed(path("a.ini"));
    }
    EXPECT_EQ(readBytes(path("a.ini")), original);
    EXPECT_EQ(entries(), std::set<std::string>{"a.ini"});
}

#ifndef __EMSCRIPTEN__
constexpr int kCannotSwitchUser = -1;

// Runs one test of this program again as the user nobody, through setpriv,
// and returns its exit status, or kCannotSwitchUser. The program is copied
// into a directory of /tmp that nobody may enter, wherever the build lies,
// and the run gets a temporary directory of its own there.
int runAsNobody(const std::string& test) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    std::string home = "/tmp/brandolis-as-nobody-XXXXXX";
    if (error || ::mkdtemp(home.data()) == nullptr) return kCannotSwitchUser;
    const std::string program = home + "/tests";
    const std::string temporary = home + "/tmp";
    int status = kCannotSwitchUser;
    if (::chmod(home.c_str(), 0755) == 0 && fs::copy_file(self, program, error) &&
        ::chmod(program.c_str(), 0755) == 0 && ::mkdir(temporary.c_str(), 0700) == 0 &&
        ::chown(temporary.c_str(), 65534, 65534) == 0) {
        const std::string filter = "--gtest_filter=" + test;
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", temporary.c_str(), 1);
            ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program.c_str(),
                     filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int raw = 0;
        if (child > 0 && ::waitpid(child, &raw, 0) == child && WIFEXITED(raw)) status = WEXITSTATUS(raw);
        // 126 and 127: setpriv, or the program under it, could not be started.
        if (status == 126 || status == 127) status = kCannotSwitchUser;
    }
    fs::remove_all(home, error);
    return status;
}
#endif

// Permission bits do not bind root, so as root the test runs again as nobody.
TEST_F(ProfileFile, PermissionsStopTheWriterWhereTheyBindUs) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "wasm has no users: every file is writable";
#else
    if (::geteuid() == 0) {
        const int status = runAsNobody("ProfileFile.PermissionsStopTheWriterWhereTheyBindUs");
        if (status == kCannotSwitchUser) GTEST_SKIP() << "cannot run as the user nobody here (is setpriv installed?)";
        EXPECT_EQ(status, 0) << "the test failed as the user nobody; its output is above";
        return;
    }
#endif
    writeFile(path("read-only.ini"), before);
    ASSERT_EQ(::chmod(path("read-only.ini").c_str(), 0444), 0);
    setRed(path("read-only.ini"));
    EXPECT_EQ(readBytes(path("read-only.ini")), before);

    ASSERT_EQ(::mkdir(path("locked").c_str(), 0700), 0);
    writeFile(path("locked/a.ini"), before);
    ASSERT_EQ(::chmod(path("locked").c_str(), 0500), 0);
    setRed(path("locked/a.ini"));
    setRed(path("locked/new.ini"));
    ASSERT_EQ(::chmod(path("locked").c_str(), 0700), 0);
    EXPECT_EQ(readBytes(path("locked/a.ini")), before);
    EXPECT_FALSE(readBytes(path("locked/new.ini")).has_value());
}

}  // namespace
}  // namespace brandolis::testing
