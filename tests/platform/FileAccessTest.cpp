// Reading only regular files, writing through a temporary file renamed into place, and the
// private working folder. Every file here is made by the test; permissions are worked out from
// the umask by hand.
#include "platform/FileAccess.h"
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Shorter than the old contents "old and long" used below, so a write over the old bytes without
// cutting the file would leave a tail that the comparison catches.
const Bytes kNew = {'n', 'e', 'w'};

// Uses lstat, so a symbolic link gives its own mode and not that of its target. The mask drops the
// file type bits: 0100640 becomes 0640. If lstat fails, the zeroed struct makes the result 0 after
// the failure is recorded.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for the scope.
class ScopedUmask {
public:
    // The umask belongs to the whole process and can only be read by setting it, so the old value
    // is taken from the same call that installs the new one.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    // Restoring here also covers a fatal assertion that leaves the test early.
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// Names in the folder other than those given: what a write left behind.
std::vector<std::string> Leftovers(const fs::path& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> left;
    // The iterator skips "." and ".." but gives other names that start with a point, so a hidden
    // temporary file counts as left behind. Subfolders are listed by name and not entered.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
    }
    return left;
}

TEST(OpenRegularFile, OpensOnlyRegularFilesAndSaysWhyNot)
{
    TempDir dir;
    WriteFileBytes(dir.File("plain"), {1, 2});
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.File("plain"), dir.File("link"));
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    // The code is an errno value when the system has one for the refusal. A file of the wrong kind
    // has code 0 and is told apart only by its reason text.
    struct Case {
        std::string path;
        bool opens;
        int code;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("plain"), true, 0, ""},
        {dir.File("link"), true, 0, ""},
        {dir.File("missing"), false, ENOENT, "No such file or directory"},
        {dir.File("dangling"), false, ENOENT, "No such file or directory"},
        {dir.File("folder"), false, EISDIR, "Is a directory"},
        {dir.File("fifo"), false, 0, "not a regular file"},  // would wait for a writer if opened
        {"/dev/null", false, 0, "not a regular file"},
    };
    for (const Case& c : cases) {
        // The last error outlives a call, so it is cleared to keep one case's error from
        // satisfying or spoiling the next.
        ClearLastFileError();
        std::FILE* file = OpenRegularFile(c.path);
        EXPECT_EQ(file != nullptr, c.opens) << c.path;
        if (file) {
            // Byte 1 is the first byte of "plain", which shows that the link was followed to it
            // and that reading starts at the beginning.
            EXPECT_EQ(std::fgetc(file), 1);
            std::fclose(file);
        }
        EXPECT_EQ(LastFileError().code, c.code) << c.path;
        EXPECT_EQ(LastFileError().reason, c.reason) << c.path;
    }
}

TEST(AtomicFile, ANewFileGetsTheUmaskPermissionsAndNothingElseIsLeft)
{
    TempDir dir;
    ScopedUmask mask(027);
    ASSERT_TRUE(WriteFileAtomically(dir.File("out"), kNew.data(), kNew.size()));
    EXPECT_EQ(ReadFileBytes(dir.File("out")), kNew);
    // A new file starts from 0666, and the umask 027 takes away group write and all access for
    // others: 0640.
    EXPECT_EQ(ModeOf(dir.File("out")), 0640u);
    EXPECT_TRUE(Leftovers(dir.Path(), {"out"}).empty());
}

// More pieces than one writev takes (IOV_MAX is 1024 here), empty ones among them and at the
// start and end, after bytes written through the stream: the file holds them all in order.
TEST(AtomicFile, GatheredPiecesAreWrittenInOrderWhateverTheirNumberAndSize)
{
    TempDir dir;
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<struct iovec> pieces;
    pieces.push_back({bytes.data(), 0});
    for (size_t i = 0; i < bytes.size(); i += 2) {
        pieces.push_back({bytes.data() + i, 2});
        pieces.push_back({bytes.data() + i + 2, 0});
    }
    AtomicFile file(dir.File("out"));
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
    ASSERT_TRUE(file.WriteGathered(pieces.data(), pieces.size()));
    const struct iovec empty[2] = {{bytes.data(), 0}, {bytes.data(), 0}};
    ASSERT_TRUE(file.WriteGathered(empty, 2));
    ASSERT_TRUE(file.Commit());
    Bytes expected = kNew;
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(ReadFileBytes(dir.File("out")), expected);
}

TEST(AtomicFile, AnExistingFileIsReplacedWithItsOwnPermissions)
{
    TempDir dir;
    WriteFileBytes(dir.File("out"), {'o', 'l', 'd', ' ', 'a', 'n', 'd', ' ', 'l', 'o', 'n', 'g'});
    ::chmod(dir.File("out").c_str(), 0604);
    // Under this umask a new file would get 0600, so finding 0604 afterwards proves that the mode
    // was carried over from the replaced file.
    ScopedUmask mask(077);
    ASSERT_TRUE(WriteFileAtomically(dir.File("out"), kNew.data(), kNew.size()));
    EXPECT_EQ(ReadFileBytes(dir.File("out")), kNew);
    EXPECT_EQ(ModeOf(dir.File("out")), 0604u);
}

TEST(AtomicFile, ALinkToAFileIsWrittenThroughAndStays)
{
    TempDir dir;
    fs::create_directory(dir.File("elsewhere"));
    WriteFileBytes(dir.File("elsewhere/target"), {'o', 'l', 'd'});
    // A relative link target is resolved from the folder that holds the link, not from the working
    // folder of the process.
    fs::create_symlink("elsewhere/target", dir.File("link"));
    // A link to a link to the file as well.
    fs::create_symlink("link", dir.File("link2"));
    ASSERT_TRUE(WriteFileAtomically(dir.File("link2"), kNew.data(), kNew.size()));
    EXPECT_TRUE(fs::is_symlink(dir.File("link")));
    EXPECT_TRUE(fs::is_symlink(dir.File("link2")));
    EXPECT_EQ(ReadFileBytes(dir.File("elsewhere/target")), kNew);
    // The real target sits in another folder than the link, so that folder is searched for remains
    // of the write.
    EXPECT_TRUE(Leftovers(dir.Path() / "elsewhere", {"target"}).empty());
}

TEST(AtomicFile, OutputsThatAreNotRegularFilesAreRefusedAndKept)
{
    TempDir dir;
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.File("missing"), dir.File("dangling"));
    fs::create_symlink(dir.File("folder"), dir.File("folder-link"));
    // Each of these outputs is refused before anything changes. The dangling link is the least
    // obvious one: its target is not created and the link is not replaced by a file.
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("folder"), "Is a directory"},
        {dir.File("folder-link"), "Is a directory"},
        {dir.File("fifo"), "not a regular file"},
        {dir.File("dangling"), "a symbolic link to a missing file"},
        {dir.File("no-such-folder/out"), "No such file or directory"},
        {"/dev/null", "not a regular file"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        ClearLastFileError();
        EXPECT_FALSE(WriteFileAtomically(c.path, kNew.data(), kNew.size())) << c.path;
        EXPECT_EQ(LastFileError().reason, c.reason) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
    // Checked with is_symlink because exists follows the link and would say false for a dangling
    // one.
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
    EXPECT_FALSE(fs::exists(dir.File("missing")));
    EXPECT_TRUE(Leftovers(dir.Path(), {"folder", "fifo", "dangling", "folder-link"}).empty());
}

TEST(AtomicFile, AFileTheUserMayNotWriteIsRefused)
{
    // Permission bits do not stop root, so the refusal expected below would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    WriteFileBytes(dir.File("mine"), {'m'});
    ::chmod(dir.File("mine").c_str(), 0444);
    // A rename needs write permission on the folder only, so it could replace this 0444 file. The
    // refusal therefore has to come from looking at the permission of the file itself.
    EXPECT_FALSE(WriteFileAtomically(dir.File("mine"), kNew.data(), kNew.size()));
    EXPECT_EQ(LastFileError().code, EACCES);
    EXPECT_EQ(ReadFileBytes(dir.File("mine")), Bytes{'m'});
}

TEST(AtomicFile, AFileThatIsNotCommittedLeavesTheOldOneWhole)
{
    TempDir dir;
    WriteFileBytes(dir.File("out"), {'o', 'l', 'd'});
    {
        // The object leaves its scope without being committed, and its destructor has to discard
        // what was written.
        AtomicFile file(dir.File("out"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
        // Until a commit, readers of the path still see the old contents, even after a successful
        // Write.
        EXPECT_EQ(ReadFileBytes(dir.File("out")), (Bytes{'o', 'l', 'd'}));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(Leftovers(dir.Path(), {"out"}).empty());
}

TEST(AtomicFile, APrivateFileNeverFollowsALinkAndIsAtMostUserReadWrite)
{
    TempDir dir;
    WriteFileBytes(dir.File("victim"), {'v'});
    fs::create_symlink(dir.File("victim"), dir.File("__temporary.swf"));
    {
        ScopedUmask mask(0);
        // With PrivateFile the link is replaced by a new file and its target stays untouched. The
        // default kind writes through a link instead, as the link test above shows.
        ASSERT_TRUE(WriteFileAtomically(dir.File("__temporary.swf"), kNew.data(), kNew.size(), OutputKind::PrivateFile));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("victim")), Bytes{'v'});
    EXPECT_FALSE(fs::is_symlink(dir.File("__temporary.swf")));
    EXPECT_EQ(ReadFileBytes(dir.File("__temporary.swf")), kNew);
    // A umask of 0 removes nothing, so the limit to 0600 comes from the writer and not from the
    // environment.
    EXPECT_EQ(ModeOf(dir.File("__temporary.swf")), 0600u);
    // The umask still takes away what it takes away.
    {
        // 0600 without the bits of 0277 leaves 0400. The file being replaced has 0600, so this
        // also shows that a private file does not take over the old permissions.
        ScopedUmask mask(0277);
        ASSERT_TRUE(WriteFileAtomically(dir.File("__temporary.swf"), kNew.data(), kNew.size(), OutputKind::PrivateFile));
    }
    EXPECT_EQ(ModeOf(dir.File("__temporary.swf")), 0400u);
}

TEST(AtomicFile, CopiesOnlyFromARegularFile)
{
    TempDir dir;
    WriteFileBytes(dir.File("from"), kNew);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    WriteFileBytes(dir.File("to"), {'o'});
    ASSERT_TRUE(CopyFileAtomically(dir.File("from"), dir.File("to")));
    EXPECT_EQ(ReadFileBytes(dir.File("to")), kNew);
    // Opening a FIFO for reading would wait for a writer, so the copy has to refuse it first. The
    // destination keeps the contents of the successful copy before it.
    EXPECT_FALSE(CopyFileAtomically(dir.File("fifo"), dir.File("to")));
    EXPECT_EQ(LastFileError().reason, "not a regular file");
    EXPECT_EQ(ReadFileBytes(dir.File("to")), kNew);
}

// ---- the private folder ----

class PrivateFolderTest : public ::testing::Test {
protected:
    // The members are initialised before this body, so the folders have names by now. The old
    // values are saved before being overwritten, since the environment is shared by all tests of
    // the process.
    PrivateFolderTest()
    {
        fs::create_directories(runtime_);
        fs::create_directories(temporary_);
        Save("XDG_RUNTIME_DIR", runtimeBefore_);
        Save("TMPDIR", temporaryBefore_);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    ~PrivateFolderTest() override
    {
        Restore("XDG_RUNTIME_DIR", runtimeBefore_);
        Restore("TMPDIR", temporaryBefore_);
    }

    static void Save(const char* name, std::optional<std::string>& value)
    {
        // An unset variable leaves the optional empty, which lets Restore tell "not set" from "set
        // to an empty text".
        if (const char* v = std::getenv(name)) value = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // Setting an empty text instead would leave the variable defined for later tests.
            unsetenv(name);
        }
    }

    // Has to stay the first member: the initialisers of the two paths below call it, and members
    // are initialised in the order of declaration.
    TempDir root_;
    std::string runtime_ = root_.File("run");
    std::string temporary_ = root_.File("tmp");
    std::optional<std::string> runtimeBefore_;
    std::optional<std::string> temporaryBefore_;
};

TEST_F(PrivateFolderTest, EachFolderIsNewUserOnlyAndGoesWithEverythingInIt)
{
    PrivateFolder first;
    PrivateFolder second;
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(second.Create());
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(fs::path(first.Path()).parent_path(), fs::path(runtime_));
    EXPECT_EQ(ModeOf(first.Path()), 0700u);
    WriteFileBytes(first.File("__temporary.swf"), kNew);
    fs::create_directory(first.File("inside"));
    WriteFileBytes(first.File("inside/copy.jpg"), kNew);
    // A link inside is removed, never followed.
    WriteFileBytes(root_.File("outside"), kNew);
    fs::create_symlink(root_.File("outside"), first.File("link"));
    // Copied first, because Remove empties the path the object holds.
    const std::string path = first.Path();
    first.Remove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(first.Path().empty());
    EXPECT_TRUE(fs::exists(root_.File("outside")));
    // A folder that is still held is never taken for an abandoned one.
    EXPECT_EQ(RemoveAbandonedFolders(runtime_), 0);
    // The second folder lies in the same parent and its object is still alive, so the clean-up has
    // to pass over it.
    EXPECT_TRUE(fs::exists(second.Path()));
}

TEST_F(PrivateFolderTest, WithoutAUsableRuntimeFolderTheTemporaryFolderIsUsed)
{
    unsetenv("XDG_RUNTIME_DIR");
    PrivateFolder folder;
    ASSERT_TRUE(folder.Create());
    EXPECT_EQ(fs::path(folder.Path()).parent_path(), fs::path(temporary_));
    // The variable now names a folder that does not exist, which has to lead to the same fallback
    // as no variable at all.
    setenv("XDG_RUNTIME_DIR", root_.File("missing").c_str(), 1);
    PrivateFolder other;
    ASSERT_TRUE(other.Create());
    EXPECT_EQ(fs::path(other.Path()).parent_path(), fs::path(temporary_));
}

}  // namespace
