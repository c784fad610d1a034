/*
 * Tests the file streams, opened through the stream manager, through the free open functions or
 * directly. Openings take a share mode, where 0 is exclusive and locks the file, and a creation
 * mode, which decides whether a file must exist, is created or is emptied. Tests work in a
 * temporary folder of their own and compare the bytes on disk, positions and raised errors. Where
 * a lock or a limit concerns a whole process, a forked child does the work and reports through its
 * exit code.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/object/services.h"
#include "framework/platform/disk_stream.h"

namespace {

using peru::P;
namespace fs = std::filesystem;

// Tells a refusal because of the lock from other errors, which arrive as the same CError type.
const std::string kSharingText = "The file is being used by another process.";

class DiskStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "disk-stream-XXXXXX").string();
        // mkdtemp() writes the name it chose over the X's, so it needs the string's own buffer. If
        // it fails, the test body is not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path(const char* name) const { return (m_folder / name).string(); }
    // An empty name gives the folder itself, which a test below uses to try opening a folder as a
    // file.
    P<peru::IURI> uri(const char* name) const
    {
        P<peru::IURI> out;
        peru::pathToURI(out, peru::String(path(name)));
        return out;
    }
    // Replaces the file's content; the temporary stream closes at once, so the bytes are there
    // when the call returns.
    void put(const char* name, const std::string& bytes) const { std::ofstream(path(name)) << bytes; }
    std::string get(const char* name) const
    {
        std::ifstream in(path(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const char* name) const { return fs::exists(path(name)); }

    fs::path m_folder;
};

// The log, lock files and the pages the program shows are written through these streams: a new file is its
// user's alone whatever the umask lets through; an existing one keeps its mode.
TEST_F(DiskStreamTest, NewFilesAreTheirOwnersAloneWhateverTheUmask)
{
    put("kept.txt", "old");
    fs::permissions(path("kept.txt"), fs::perms(0640));
    {
        // With a umask of 0 the mode asked for at creation shows unchanged, so 0600 must come from
        // the stream itself. The umask belongs to the whole process, so the destructor puts it
        // back even if an open raises.
        struct OpenUmask
        {
            const mode_t before = ::umask(0);
            ~OpenUmask() { ::umask(before); }
        } open;
        // The two creation modes that make a missing file.
        for (const std::int32_t creation : {2, 3}) {
            const std::string name = "new" + std::to_string(creation) + ".log";
            peru::openOutStream(*uri(name.c_str()), 2, creation, false)->write("x", 1);
        }
        // Creation mode 2 empties the existing file but must not touch its mode.
        peru::openOutStream(*uri("kept.txt"), 2, 2, false)->write("y", 1);
    }
    for (const char* name : {"new2.log", "new3.log"})
        EXPECT_EQ(fs::status(path(name)).permissions(), fs::perms(0600)) << name;
    EXPECT_EQ(fs::status(path("kept.txt")).permissions(), fs::perms(0640));
}

TEST_F(DiskStreamTest, ManagerOpensFileURIsAndPlainPaths)
{
    put("f.txt", "hello");
    P<peru::IInStream> in = peru::openInStream(*uri("f.txt"), 1);
    char buffer[8];
    // Asking for 8 bytes of a 5-byte file is no error: read() returns the number it got.
    EXPECT_EQ(in->read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in->getURI()->toString().str(), uri("f.txt")->toString().str());

    // A URI without a scheme is a path.
    peru::CURI plain(peru::String(path("f.txt")));
    ASSERT_FALSE(plain.hasScheme());
    EXPECT_EQ(peru::getStreamManager()->openSeekableInStream(plain, 1)->getSize(), 5);

    // Other schemes are refused without touching the disk.
    peru::CURI other("x://h/p");
    // The try functions answer null for a foreign scheme, while openOutStream() turns the same
    // case into a file-not-found error.
    EXPECT_FALSE(peru::getStreamManager()->tryOpenInStream(other, 1));
    EXPECT_FALSE(peru::getStreamManager()->tryOpenSeekableIOStream(other, 0, 3, false));
    EXPECT_THROW(peru::openOutStream(other, 0, 2, false), peru::CFileNotFoundError);
}

TEST_F(DiskStreamTest, MissingFileAndBadArguments)
{
    try {
        peru::openInStream(*uri("missing.txt"), 1);
        FAIL() << "opened";
    } catch (const peru::CFileNotFoundError& error) {
        ASSERT_TRUE(error.getURI());
        EXPECT_EQ(error.getURI()->toString().str(), uri("missing.txt")->toString().str());
    }
    EXPECT_THROW(peru::openInStream(*uri("no-folder/f.txt"), 1), peru::CFileNotFoundError);
    // A folder is no file.
    EXPECT_THROW(peru::openInStream(*uri(""), 1), peru::CError);
    put("f.txt", "x");
    // One value of each pair is out of range: share runs from 0 to 2 and creation from 1 to 3. The
    // file exists, so only the arguments can be the cause.
    for (auto [share, creation] : {std::pair{3, 1}, {-1, 1}, {0, 0}, {0, 4}})
        EXPECT_THROW(peru::win32::CDiskIOStream(*uri("f.txt"), share, creation, 3, false), peru::CInvalidArgError);
    EXPECT_THROW(peru::win32::CDiskIOStream(peru::CURI("file:"), 0, 1, 1, false), peru::CFileNotFoundError);
}

// Each creation mode against a file that is there ("abcdefgh") or not, writing "xyz".
TEST_F(DiskStreamTest, CreationModes)
{
    // Mode 1 needs the file and keeps its bytes, mode 2 creates or empties it, mode 3 creates it
    // or keeps its bytes. Where bytes are kept, "xyz" overwrites the first three of "abcdefgh" and
    // leaves "defgh".
    const struct
    {
        int creation;
        bool present;
        bool opens;
        const char* after;
    } cases[] = {
        {1, false, false, nullptr}, {1, true, true, "xyzdefgh"}, {2, false, true, "xyz"},
        {2, true, true, "xyz"},     {3, false, true, "xyz"},     {3, true, true, "xyzdefgh"},
    };
    for (const auto& c : cases) {
        fs::remove(path("f.txt"));
        if (c.present)
            put("f.txt", "abcdefgh");
        const std::string label = "mode " + std::to_string(c.creation) + (c.present ? " present" : " absent");
        for (int share : {0, 2}) {
            // The pass before has changed the file, so each share mode starts from a fresh state.
            if (c.present)
                put("f.txt", "abcdefgh");
            else
                fs::remove(path("f.txt"));
            if (!c.opens) {
                EXPECT_THROW(peru::openOutStream(*uri("f.txt"), share, c.creation, false), peru::CFileNotFoundError)
                    << label;
                // A refused opening must not leave an empty file behind.
                EXPECT_FALSE(exists("f.txt")) << label;
                continue;
            }
            P<peru::IOutStream> out = peru::openOutStream(*uri("f.txt"), share, c.creation, false);
            EXPECT_EQ(out->getPosition(), 0) << label;
            out->write("xyz", 3);
            out->close();
            EXPECT_EQ(get("f.txt"), c.after) << label << " share " << share;
        }
    }
}

TEST_F(DiskStreamTest, ExclusiveOpenersRefuseEachOther)
{
    put("f.txt", "keep");
    // Mode 3 keeps the content, so "keep" is still there for the check below.
    P<peru::IOutStream> holder = peru::openOutStream(*uri("f.txt"), 0, 3, false);
    try {
        peru::openInStream(*uri("f.txt"), 0);
        FAIL() << "second exclusive open passed";
    } catch (const peru::CFileNotFoundError&) {
        FAIL() << "a held file is no missing file";
    } catch (const peru::CError& error) {
        EXPECT_EQ(error.getText().str(), kSharingText);
    }
    // Truncation waits for the lock: a refused opener leaves the holder's bytes alone.
    EXPECT_THROW(peru::openOutStream(*uri("f.txt"), 0, 2, false), peru::CError);
    EXPECT_EQ(get("f.txt"), "keep");
    // Shared modes take no lock on this system, so they are not kept out.
    EXPECT_TRUE(peru::openInStream(*uri("f.txt"), 1));

    // Closing gives up the lock, and the next exclusive opening passes.
    holder->close();
    EXPECT_TRUE(peru::openInStream(*uri("f.txt"), 0));
}

// Tries an exclusive open in a child process: 0 opened, 1 refused as shared, 2 anything else.
int exclusiveOpenInChild(const P<peru::IURI>& uri)
{
    // The child opens the file itself, so the lock is tested between two processes. It leaves
    // through _exit(), which skips destructors and exit handlers, so that it neither cleans up the
    // parent's folder nor goes on with the tests.
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 2;
        try {
            peru::openInStream(*uri, 0);
            code = 0;
        } catch (const peru::CError& error) {
            code = error.getText().str() == kSharingText ? 1 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code; -1 matches none of the expected results.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DiskStreamTest, ExclusiveOpenAcrossProcesses)
{
    put("f.txt", "x");
    P<peru::IInStream> holder = peru::openInStream(*uri("f.txt"), 0);
    EXPECT_EQ(exclusiveOpenInChild(uri("f.txt")), 1);
    holder->close();
    EXPECT_EQ(exclusiveOpenInChild(uri("f.txt")), 0);
}

TEST_F(DiskStreamTest, DeleteOnClose)
{
    P<peru::IOutStream> out = peru::openOutStream(*uri("tmp.bin"), 0, 2, true);
    out->write("abc", 3);
    // The name stays visible while the stream is open; the file goes only with close().
    EXPECT_TRUE(exists("tmp.bin"));
    out->close();
    EXPECT_FALSE(exists("tmp.bin"));

    // Through the destructor too.
    peru::openOutStream(*uri("tmp.bin"), 2, 2, true);
    EXPECT_FALSE(exists("tmp.bin"));

    // A file put in its place by someone else stays.
    out = peru::openOutStream(*uri("tmp.bin"), 2, 2, true);
    put("other.bin", "theirs");
    // The rename puts a different file under the same name. close() therefore has to check that
    // the name still leads to the file it opened before it deletes anything.
    fs::rename(path("other.bin"), path("tmp.bin"));
    out->close();
    EXPECT_EQ(get("tmp.bin"), "theirs");
}

TEST_F(DiskStreamTest, SeekSizeSkipAndEnd)
{
    P<peru::ISeekableIOStream> io = peru::getStreamManager()->openSeekableIOStream(*uri("f.bin"), 0, 2, false);
    io->write("0123456789", 10);
    EXPECT_EQ(io->getSize(), 10);
    EXPECT_EQ(io->getPosition(), 10);
    EXPECT_TRUE(io->isAtEnd());

    char buffer[16] = {};
    io->seekFromStart(0);
    EXPECT_FALSE(io->isAtEnd());
    // Skipping stops at the end and returns the distance really moved. skip(-4) then goes back to
    // 6, so the next two bytes are "67" and the position is 8.
    EXPECT_EQ(io->skip(100), 10);
    EXPECT_TRUE(io->isAtEnd());
    EXPECT_EQ(io->skip(-4), -4);
    EXPECT_EQ(io->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "67");

    // A fixed-size read short of data leaves the position at the end.
    EXPECT_THROW(io->readFully(buffer, 10), peru::CEndOfStreamError);
    EXPECT_EQ(io->getPosition(), 10);
    // At the end a plain read returns 0, where readFully() raises.
    EXPECT_EQ(io->read(buffer, 4), 0);

    io->seekFromEnd(-3);
    EXPECT_EQ(io->getPosition(), 7);
    io->seekRelative(-7);
    EXPECT_EQ(io->getPosition(), 0);
    // A position past the end is allowed and counts as being at the end. A negative one raises and
    // leaves the position at 20.
    io->seekFromStart(20);
    EXPECT_TRUE(io->isAtEnd());
    EXPECT_EQ(io->read(buffer, 4), 0);
    EXPECT_THROW(io->seekFromStart(-1), peru::CError);
    EXPECT_EQ(io->getPosition(), 20);

    io->seekFromStart(3);
    // The marker holds position 3. The read takes the remaining seven bytes, and after the reset
    // the next byte is '3' again.
    P<peru::IStreamMarker> marker = io->createMarker();
    io->read(buffer, 16);
    io->resetTo(*marker);
    EXPECT_EQ(io->read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '3');
    // A marker of a memory stream is of another type, so a disk stream refuses it.
    P<peru::IStreamMarker> foreign = peru::CMemoryIOStream().createMarker();
    EXPECT_THROW(io->resetTo(*foreign), peru::CCastError);

    // Faces of one opening: a marker of one disk stream suits another.
    P<peru::ISeekableInStream> in = peru::getStreamManager()->openSeekableInStream(*uri("f.bin"), 2);
    in->resetTo(*marker);
    EXPECT_EQ(in->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "34");
}

TEST_F(DiskStreamTest, ClosedStreamRaises)
{
    put("f.txt", "abc");
    P<peru::ISeekableInStream> in = peru::getStreamManager()->openSeekableInStream(*uri("f.txt"), 1);
    in->close();
    EXPECT_TRUE(in->isClosed());
    // Closing twice does nothing more, and the URI can still be asked for.
    in->close();
    EXPECT_TRUE(in->getURI());
    char buffer[4];
    // Queries such as getPosition() and isAtEnd() have to raise as well, not only the calls that
    // move data.
    const std::function<void()> refused[] = {
        [&] { in->getPosition(); },  [&] { in->getSize(); },      [&] { in->read(buffer, 1); }, [&] { in->skip(1); },
        [&] { in->seekFromEnd(0); }, [&] { in->createMarker(); }, [&] { in->isAtEnd(); },
    };
    for (const auto& operation : refused) {
        try {
            operation();
            ADD_FAILURE() << "passed on a closed stream";
        } catch (const peru::CStreamClosedError& error) {
            EXPECT_EQ(error.getText().str(), "The stream has been closed.");
        }
    }
}

TEST_F(DiskStreamTest, ReadAllCopiesAFile)
{
    // 10000 is no multiple of 4096: two full pieces make 8192 bytes and the last has only 1808, so
    // a short final piece is covered.
    std::string data(10000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13);
    put("in.bin", data);
    P<peru::IInStream> in = peru::openInStream(*uri("in.bin"), 1);
    P<peru::IOutStream> out = peru::openOutStream(*uri("out.bin"), 0, 2, false);
    in->readAll(*out, nullptr, 4096);
    out->flush();
    out->close();
    EXPECT_EQ(get("out.bin"), data);
}

// A write that the system takes only in part goes on with the rest, and a real failure on the
// way raises instead of passing as done. The file-size limit makes the system cut the first
// write short and refuse the second; a child process keeps the limit to itself.
TEST_F(DiskStreamTest, ShortWriteGoesOnAndFailureRaises)
{
    const P<peru::IURI> target = uri("limited.bin");
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // No file may grow past 100 bytes. Of 150 bytes the first write takes 100, and the one for
        // the remaining 50 fails with EFBIG. SIGXFSZ is ignored above because it would otherwise
        // end the process before the error is returned.
        const struct rlimit limit = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Exit codes: 0 for the expected error, 1 if the write passed, 2 for another CError, 3 for
        // anything else.
        int code = 3;
        try {
            P<peru::IOutStream> out = peru::openOutStream(*target, 0, 2, false);
            const std::string bytes(150, 'w');
            out->write(bytes.data(), 150);
            code = 1;
        } catch (const peru::CError& error) {
            code = error.getText().str() == std::strerror(EFBIG) ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The part written before the failure stays in the file.
    EXPECT_EQ(fs::file_size(path("limited.bin")), 100u);
}

} // namespace
