// SPDX-License-Identifier: MIT
// Settings paths a careless or hostile world hands to loadSettings: things that
// are not files, files we may not write, huge and binary files, a file another
// process keeps replacing. Whatever a load finds, it returns 1 promptly, never
// damages what is there and leaves nothing behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/colour_settings.h"
#include "wasm_skip.h"

namespace brandolis::testing {
namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// What a load in a child process came to.
struct ChildLoad {
    enum Outcome { loaded, hung, crashed, cannotDropPrivileges } outcome;
    ColourSettings settings;
};

// Loads the settings in a child process, as the user nobody if asked, and
// kills the child if the load takes more than a few seconds: a load must
// never block, whatever sits at the path.
ChildLoad loadInChild(const std::string& path, bool asNobody = false) {
    int channel[2];
    if (::pipe(channel) != 0) return {ChildLoad::crashed, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(3);
        }
        ::alarm(5);
        loadSettings(path.c_str());
        const ColourSettings& got = colourSettings();
        const bool sent = ::write(channel[1], &got, sizeof got) == ssize_t(sizeof got);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    ChildLoad result{ChildLoad::crashed, {}};
    const bool received =
        child > 0 && ::read(channel[0], &result.settings, sizeof result.settings) == ssize_t(sizeof result.settings);
    ::close(channel[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        result.outcome = ChildLoad::hung;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        result.outcome = ChildLoad::cannotDropPrivileges;
    else if (received && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.outcome = ChildLoad::loaded;
    return result;
}

struct Expected {
    uint32_t red, green, blue;
};

// The three settings, and what follows from them.
void expectSettings(const ColourSettings& got, Expected want, const std::string& what) {
    EXPECT_EQ(got.red, want.red) << what;
    EXPECT_EQ(got.green, want.green) << what;
    EXPECT_EQ(got.blue, want.blue) << what;
    const bool any = want.red || want.green || want.blue;
    EXPECT_EQ(got.customColour, any ? 1u : 0u) << what;
    if (!any) {
        EXPECT_EQ(got.channelPeak, 255u) << what;
    }
}

std::string settingsText(const std::string& red, const std::string& green, const std::string& blue) {
    return "[Brandolis]\nRed(0-255)=" + red + "\nGreen(0-255)=" + green + "\nBlue(0-255)=" + blue + "\n";
}

mode_t typeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Every load runs in a child process.
class HostileSettings : public TempDirTest {
protected:
    void SetUp() override {
        BRANDOLIS_SKIP_IN_WASM("fork");
        TempDirTest::SetUp();
    }
};

// Nothing that is not a regular file is ever read, written or replaced, and
// nothing blocks: every setting reads as missing, so all three become 0.
TEST_F(HostileSettings, PathsThatAreNoSettingsFile) {
    ASSERT_EQ(::mkdir(path("directory").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    writeFile(path("plain"), settingsText("300", "300", "300"));
    ASSERT_EQ(::symlink("fifo", path("to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("directory", path("to-directory").c_str()), 0);
    ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
    // A device that never runs dry, where we may make one.
    const bool haveDevice = ::mknod(path("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;

    struct Case {
        const char* name;
        std::string file;
    };
    std::vector<Case> cases = {
        {"a directory", path("directory")},
        {"a directory, with a slash", path("directory/")},
        {"in a missing directory", path("missing/a.ini")},
        {"below a plain file", path("plain/a.ini")},
        {"a FIFO with no writer", path("fifo")},
        {"a link to a FIFO", path("to-fifo")},
        {"a link to a directory", path("to-directory")},
        {"a link to itself", path("loop")},
        {"the empty path", ""},
    };
    if (haveDevice) cases.push_back({"a character device", path("zero")});
    const auto before = entries();
    for (const Case& c : cases) {
        const ChildLoad load = loadInChild(c.file);
        ASSERT_EQ(load.outcome, ChildLoad::loaded) << c.name;
        expectSettings(load.settings, {0, 0, 0}, c.name);
        EXPECT_EQ(entries(), before) << c.name << ": something was created or removed";
    }
    EXPECT_EQ(typeOf(path("fifo")), mode_t(S_IFIFO));
    EXPECT_TRUE(std::filesystem::is_empty(path("directory")));
    EXPECT_EQ(readBytes(path("plain")), settingsText("300", "300", "300"));
    if (!haveDevice) std::printf("note: no character device could be made here; that case was not run\n");
}

// A link is followed: the file it names is corrected (or created, for a
// dangling link), and the link stays a link.
TEST_F(HostileSettings, SymbolicLinks) {
    ASSERT_EQ(::mkdir(path("real").c_str(), 0755), 0);
    writeFile(path("real/a.ini"), settingsText("40", "999", "7"));
    ASSERT_EQ(::symlink("real/a.ini", path("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.ini", path("dangling").c_str()), 0);

    expectSettings(loadInChild(path("to-file")).settings, {40, 0, 7}, "link to a file");
    EXPECT_EQ(readBytes(path("real/a.ini")), settingsText("40", "0", "7"));
    expectSettings(loadInChild(path("dangling")).settings, {0, 0, 0}, "dangling link");
    EXPECT_EQ(readBytes(path("real/new.ini")), settingsText("0", "0", "0"));
    for (const char* link : {"to-file", "dangling"}) EXPECT_EQ(typeOf(path(link)), mode_t(S_IFLNK)) << link;
    EXPECT_EQ(entries(), (std::set<std::string>{"real", "to-file", "dangling"}));
}

// A file we may not write, and a directory we may not write in: the bad value
// still reads as 0, and the file and the directory stay exactly as they were.
// Permission bits do not bind root, so as root the loads run as nobody.
TEST_F(HostileSettings, ReadOnlyFileAndDirectory) {
    const bool root = ::geteuid() == 0;
    const std::string original = settingsText("300", "20", "x");
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // A directory we may write in, holding a file we may not write.
    ASSERT_EQ(::mkdir(path("open").c_str(), 0755), 0);
    writeFile(path("open/read-only.ini"), original);
    ASSERT_EQ(::chmod(path("open/read-only.ini").c_str(), 0444), 0);
    // A directory we may not write in, holding a file we may write.
    ASSERT_EQ(::mkdir(path("locked").c_str(), 0755), 0);
    writeFile(path("locked/writable.ini"), original);
    if (root) {
        ASSERT_EQ(::chown(path("open").c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chown(path("open/read-only.ini").c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chown(path("locked/writable.ini").c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod(path("locked/writable.ini").c_str(), 0644), 0);
    } else {
        ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
    }

    const std::pair<const char*, const char*> cases[] = {
        {"read-only file", "open/read-only.ini"},
        {"read-only directory", "locked/writable.ini"},
        {"new file in a read-only directory", "locked/new.ini"},
    };
    for (auto [name, file] : cases) {
        const ChildLoad load = loadInChild(path(file), root);
        if (load.outcome == ChildLoad::cannotDropPrivileges) GTEST_SKIP() << "cannot switch to user nobody here";
        ASSERT_EQ(load.outcome, ChildLoad::loaded) << name;
        const bool exists = std::string(file) != "locked/new.ini";
        expectSettings(load.settings, exists ? Expected{0, 20, 0} : Expected{0, 0, 0}, name);
    }
    ASSERT_EQ(::chmod(path("locked").c_str(), 0755), 0);
    EXPECT_EQ(readBytes(path("open/read-only.ini")), original);
    EXPECT_EQ(readBytes(path("locked/writable.ini")), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("open")), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("locked")), {}), 1);
}

// 50 MB is no settings file: it is neither read nor rewritten. A large file
// below that size is corrected, every other byte of it kept.
TEST_F(HostileSettings, LargeFiles) {
    const std::string filler = std::string(99, ';') + "\n";
    std::string huge = settingsText("300", "20", "30");
    while (huge.size() < 50u << 20) huge += filler;
    writeFile(path("huge.ini"), huge);
    expectSettings(loadInChild(path("huge.ini")).settings, {0, 0, 0}, "50 MB file");
    EXPECT_TRUE(readBytes(path("huge.ini")) == huge) << "the 50 MB file changed";

    std::string large;
    while (large.size() < 12u << 20) large += filler;
    writeFile(path("large.ini"), large + settingsText("300", "20", "30"));
    expectSettings(loadInChild(path("large.ini")).settings, {0, 20, 30}, "12 MB file");
    EXPECT_TRUE(readBytes(path("large.ini")) == large + settingsText("0", "20", "30")) << "the 12 MB file";
    EXPECT_EQ(entries(), (std::set<std::string>{"huge.ini", "large.ini"}));
}

// NUL and other binary bytes are just bytes: they end a number, they make a
// name that is none of ours, and they survive the write-back.
TEST_F(HostileSettings, BinaryBytes) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string before;
        Expected settings;
        std::string after;
    };
    const Case cases[] = {
        {"NUL after a number, binary names and lines",
         "[Brandolis]\nRed(0-255)=12\0\xfe\n\0\x01=\xff\nGreen(0-255)=7\n\0\n"s,
         {12, 7, 0},
         "[Brandolis]\nRed(0-255)=12\0\xfe\n\0\x01=\xff\nGreen(0-255)=7\nBlue(0-255)=0\n\0\n"s},
        {"NUL inside a key's name",
         "[Brandolis]\nRed\0(0-255)=5\nRed(0-255)=6\nGreen(0-255)=0\nBlue(0-255)=1\n"s,
         {6, 0, 1},
         "[Brandolis]\nRed\0(0-255)=5\nRed(0-255)=6\nGreen(0-255)=0\nBlue(0-255)=1\n"s},
        {"binary before the header",
         "\0\xff\x80[Brandolis]\nRed(0-255)=9\n"s,
         {0, 0, 0},
         "\0\xff\x80[Brandolis]\nRed(0-255)=9\n[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n"s},
    };
    for (const Case& c : cases) {
        writeFile(path("a.ini"), c.before);
        const ChildLoad load = loadInChild(path("a.ini"));
        ASSERT_EQ(load.outcome, ChildLoad::loaded) << c.name;
        expectSettings(load.settings, c.settings, c.name);
        EXPECT_EQ(printableBytes(readBytes(path("a.ini")).value_or("(gone)")), printableBytes(c.after)) << c.name;
    }
}

// A file whose last line has a carriage return but no line feed: the write-back
// completes that line end, and what was on the line must read the same before
// and after, or a header that did not count starts to count, the key written
// under the other section is never found, and every load writes again.
TEST_F(HostileSettings, LoneCarriageReturnAtTheEnd) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "\x01Red(0-255)=1\n[Brandolis\r"s,
        "[Brandolis]\r"s,
        "[Brandolis]\nGreen(0-255)=5\r"s,
        "[Brandolis]\nRed(0-255)=\r"s,
        "x=1\r\n[Brandolis\r"s,
        "[Brandolis]\r\nGreen(0-255)=5 \r"s,
        "\r"s,
    };
    for (const std::string& text : cases) {
        writeFile(path("a.ini"), text);
        const ChildLoad first = loadInChild(path("a.ini"));
        ASSERT_EQ(first.outcome, ChildLoad::loaded) << printableBytes(text);
        const std::string corrected = readBytes(path("a.ini")).value_or("(gone)");
        // The final carriage return is completed to a line end, not doubled.
        EXPECT_EQ(corrected.find("\r\r"), std::string::npos) << printableBytes(corrected);
        const ChildLoad second = loadInChild(path("a.ini"));
        EXPECT_EQ(readBytes(path("a.ini")).value_or("(gone)"), corrected)
            << printableBytes(text) << ": the second load wrote again; after the first: " << printableBytes(corrected);
        EXPECT_EQ(second.settings.red, first.settings.red) << printableBytes(text);
        EXPECT_EQ(second.settings.green, first.settings.green) << printableBytes(text);
        EXPECT_EQ(second.settings.blue, first.settings.blue) << printableBytes(text);
    }
}

// Another process replaces the file again and again, each time whole (a new
// file renamed over it), while we load. Every value a load reads comes from
// one of the versions, and the file is always one whole version: one the
// other process wrote, or one of those with our correction.
TEST_F(HostileSettings, FileReplacedWhileRead) {
    struct Phase {
        const char* name;
        std::string versions[2];
        Expected settings[2];
        std::string corrected[2];  // the versions with our write-back, where there is one
    };
    const Phase phases[] = {
        {"valid versions",
         {settingsText("10", "20", "30"), settingsText("200", "100", "50")},
         {{10, 20, 30}, {200, 100, 50}},
         {"", ""}},
        {"versions needing a write-back",
         {settingsText("300", "20", "30"), settingsText("999", "100", "50")},
         {{0, 20, 30}, {0, 100, 50}},
         {settingsText("0", "20", "30"), settingsText("0", "100", "50")}},
    };
    for (const Phase& phase : phases) {
        writeFile(path("a.ini"), phase.versions[0]);
        const pid_t replacer = ::fork();
        if (replacer == 0) {
            for (int i = 0; i < 4000; ++i) {
                writeFile(path("replacement.tmp"), phase.versions[i % 2]);
                if (::rename(path("replacement.tmp").c_str(), path("a.ini").c_str()) != 0) ::_exit(1);
            }
            ::_exit(0);
        }
        ASSERT_GT(replacer, 0);
        int loads = 0;
        for (int status = 0; ::waitpid(replacer, &status, WNOHANG) == 0; ++loads) {
            setColourSettingsForTesting({});
            EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
            const ColourSettings& got = colourSettings();
            const uint32_t values[3] = {got.red, got.green, got.blue};
            for (int k = 0; k < 3; ++k) {
                const uint32_t a[3] = {phase.settings[0].red, phase.settings[0].green, phase.settings[0].blue};
                const uint32_t b[3] = {phase.settings[1].red, phase.settings[1].green, phase.settings[1].blue};
                EXPECT_TRUE(values[k] == a[k] || values[k] == b[k])
                    << phase.name << ": key " << k << " read " << values[k];
            }
            const std::string now = readBytes(path("a.ini")).value_or("(gone)");
            const bool whole = now == phase.versions[0] || now == phase.versions[1] || now == phase.corrected[0] ||
                               now == phase.corrected[1];
            ASSERT_TRUE(whole) << phase.name << ": the file read " << printableBytes(now);
        }
        EXPECT_GT(loads, 0) << phase.name;
        std::set<std::string> left = entries();
        left.erase("replacement.tmp");
        EXPECT_EQ(left, std::set<std::string>{"a.ini"}) << phase.name << ": a temporary file was left";
    }
}

}  // namespace
}  // namespace brandolis::testing
