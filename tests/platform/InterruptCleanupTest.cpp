// A temporary output file does not outlive a program stopped by SIGINT or SIGTERM, and a
// file size limit fails the write instead of killing the program. Each case runs in a child
// process of its own, which the test stops with the signal.
#include "platform/FileAccess.h"
#include "platform/InterruptCleanup.h"
#include "platform/PrivateFolder.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Runs `child` in a child process, which says "ready" on a pipe when it wants the signal,
// then sends it `signal` (0: none). The child's wait status.
template <typename Child>
int RunChild(Child child, int signal)
{
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        child(ready[1]);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool told = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (told && signal != 0) ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void Ready(int fd)
{
    const char byte = 1;
    (void)::write(fd, &byte, 1);
}

TEST(InterruptCleanup, ASignalWhileAnOutputIsWrittenRemovesItsTemporaryFileAndEndsTheProgram)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string out = dir.File("out.swf");
        const int status = RunChild(
            [&](int ready) {
                ::signal(SIGINT, SIG_DFL);
                InstallInterruptCleanup();
                AtomicFile file(out);
                if (!file.Open() || !file.Write("FWS", 3)) ::_exit(3);
                Ready(ready);
                for (;;) ::pause();
            },
            signal);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(Names(dir.Path()).empty()) << Names(dir.Path()).front();
    }
}

TEST(InterruptCleanup, AFileThatTookItsPlaceStaysAndOnlyRecordedFilesGo)
{
    TempDir dir;
    testsupport::WriteFileBytes(dir.File("mine.txt"), {'k'});
    const int status = RunChild(
        [&](int ready) {
            InstallInterruptCleanup();
            AtomicFile done(dir.File("done.swf"));
            if (!done.Open() || !done.Write("FWS", 3) || !done.Commit()) ::_exit(3);
            // A signal that comes while they are held waits, and then finds the file recorded:
            // the program ends when the signal is let through, the file not yet renamed.
            AtomicFile pending(dir.File("pending.swf"));
            {
                HeldInterrupts held;
                if (!pending.Open()) ::_exit(3);
                ::raise(SIGTERM);
                Ready(ready);
            }
            ::_exit(9);
        },
        0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    std::vector<std::string> names = Names(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"done.swf", "mine.txt"}));
}

TEST(InterruptCleanup, ASignalTheProgramWasStartedIgnoringStaysIgnored)
{
    TempDir dir;
    const int status = RunChild(
        [&](int ready) {
            ::signal(SIGINT, SIG_IGN);
            InstallInterruptCleanup();
            ::raise(SIGINT);
            Ready(ready);
            ::_exit(7);
        },
        0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(InterruptCleanup, AWritePastTheFileSizeLimitFailsWithoutASignalAndLeavesNothing)
{
    TempDir dir;
    const std::string out = dir.File("out.swf");
    const int status = RunChild(
        [&](int ready) {
            InstallInterruptCleanup();
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::vector<uint8_t> bytes(100000, 0x46);
            const bool written = WriteFileAtomically(out, bytes.data(), bytes.size());
            Ready(ready);
            ::_exit(!written && LastFileError().code == EFBIG ? 0 : 5);
        },
        0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
    EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(InterruptCleanup, AStagingFolderTakesItsPlaceAsAnOrdinaryFolder)
{
    TempDir dir;
    PrivateFolder staging;
    ASSERT_TRUE(staging.CreateIn(dir.Path().string(), ".stage-"));
    const std::string made = staging.Path();
    EXPECT_EQ(fs::path(made).parent_path(), dir.Path());
    testsupport::WriteFileBytes(staging.File("manifest.json"), {'{', '}'});
    // Held, it is not taken for abandoned.
    EXPECT_EQ(RemoveAbandonedFolders(dir.Path().string(), ".stage-"), 0);
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(staging.MoveTo(dir.File("export")));
    ::umask(mask);
    EXPECT_TRUE(staging.Path().empty());
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(Names(dir.File("export")), std::vector<std::string>{"manifest.json"});
    EXPECT_EQ(fs::status(dir.File("export")).permissions(), fs::perms(0755));
    // Onto a folder that is there, the rename fails and the staging folder stays (to go with the object).
    PrivateFolder second;
    ASSERT_TRUE(second.CreateIn(dir.Path().string(), ".stage-"));
    testsupport::WriteFileBytes(second.File("x"), {'x'});
    EXPECT_FALSE(second.MoveTo(dir.File("export")));
    EXPECT_TRUE(fs::exists(second.Path()));
    second.Remove();
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"export"});
}

}  // namespace
