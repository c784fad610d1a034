/*
 * Checks the translation of errno values into Windows error codes, and the texts and exceptions
 * made from those codes. The mapping also remembers, for each thread, the errno it saw last, and
 * the text lookup prefers that number's own message. Call order therefore matters here: a test
 * that wants a code's usual text first maps 0 to clear what an earlier call left behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/core/error/uri_error.h"
#include "framework/platform/system_error.h"

namespace {

using namespace peru::win32;
using peru::P;

std::string cText(int errnoValue)
{
    char buffer[256];
    // This is the GNU strerror_r, whose returned pointer need not be the buffer. Turning it into a
    // std::string copies the text before the buffer goes out of scope.
    return ::strerror_r(errnoValue, buffer, sizeof(buffer));
}

TEST(SystemErrorTest, ErrnoToWindowsCodes)
{
    const struct
    {
        int errnoValue;
        // The operation that failed matters: EEXIST is 80 when creating a file and 183 elsewhere,
        // and EWOULDBLOCK is 32 only for a share lock.
        ErrnoUse use;
        std::uint32_t code;
    } table[] = {
        {0, ErrnoUse::general, 0},
        {ENOENT, ErrnoUse::general, 2},
        {ENOTDIR, ErrnoUse::general, 3},
        {EACCES, ErrnoUse::general, 5},
        {EPERM, ErrnoUse::general, 5},
        {EISDIR, ErrnoUse::general, 5},
        {EWOULDBLOCK, ErrnoUse::shareLock, 32},
        {EEXIST, ErrnoUse::createFile, 80},
        {EEXIST, ErrnoUse::general, 183},
        {EINVAL, ErrnoUse::general, 87},
        {ENOSPC, ErrnoUse::general, 112},
        {ENAMETOOLONG, ErrnoUse::general, 206},
        {ENOTEMPTY, ErrnoUse::general, 145},
        {EXDEV, ErrnoUse::general, 17},
        {EFBIG, ErrnoUse::general, 223},
        // A number without a counterpart is never passed on as if it were a Windows code.
        {EWOULDBLOCK, ErrnoUse::general, 31},
        {EPROTO, ErrnoUse::general, 31},
    };
    for (const auto& row : table)
        EXPECT_EQ(errorCodeFromErrno(row.errnoValue, row.use), row.code) << std::strerror(row.errnoValue);
}

TEST(SystemErrorTest, TextsComeFromTheOriginalErrorNumber)
{
    // EPERM and EACCES share code 5; the text follows the number this thread mapped last.
    EXPECT_EQ(peru::systemErrorText(errorCodeFromErrno(EPERM)).str(), cText(EPERM));
    EXPECT_EQ(peru::systemErrorText(errorCodeFromErrno(EACCES)).str(), cText(EACCES));
    // Called for its side effect alone. EPROTO maps to the catch-all 31, yet the lookup of 31 that
    // follows must still give EPROTO's own text.
    errorCodeFromErrno(EPROTO);
    EXPECT_EQ(peru::systemErrorText(31).str(), cText(EPROTO));
    // Without a mapping behind it a known code has its usual text; an unknown code has none.
    errorCodeFromErrno(0);
    EXPECT_EQ(peru::systemErrorText(112).str(), cText(ENOSPC));
    EXPECT_TRUE(peru::systemErrorText(99999).isEmpty());
    EXPECT_EQ(peru::systemErrorText(32).str(), "The file is being used by another process.");
    EXPECT_EQ(getErrorText(5).str(), peru::systemErrorText(5).str());
}

TEST(SystemErrorTest, ThrowSystemErrorKinds)
{
    P<peru::IURI> uri = peru::adoptPtr<peru::IURI>(new peru::CURI("file:///no/such/file"));
    // Both codes must raise the missing-file error, which carries the URI instead of using the
    // text passed in.
    for (std::uint32_t code : {2u, 3u}) {
        try {
            peru::throwSystemError(code, "ignored %ERRORDESC%", uri.get());
        } catch (const peru::CFileNotFoundError& error) {
            ASSERT_TRUE(error.getURI());
            EXPECT_EQ(error.getURI()->toString().str(), "file:///no/such/file");
        }
        try {
            // A null URI is allowed and leaves the error without one.
            throwLastError(code, peru::String(), nullptr);
        } catch (const peru::CFileNotFoundError& error) {
            EXPECT_FALSE(error.getURI());
        }
    }

    // Forgets any earlier mapping. Had EPERM been mapped last, code 5 would take its text and not
    // that of EACCES.
    errorCodeFromErrno(0);
    const std::string denied = cText(EACCES);
    // A null and an empty text both stand for the bare system message. Otherwise only %ERRORDESC%
    // is replaced, and a text without it stays as it is.
    const struct
    {
        peru::String text;
        std::string expected;
    } cases[] = {
        {peru::String::null(), denied},
        {peru::String(), denied},
        {"Error creating thread (%ERRORDESC%).", "Error creating thread (" + denied + ")."},
        {"No placeholder.", "No placeholder."},
    };
    for (const auto& c : cases) {
        try {
            peru::throwSystemError(5, c.text, uri.get());
        } catch (const peru::CFileNotFoundError&) {
            ADD_FAILURE() << "code 5 is not a missing file";
        } catch (const peru::CError& error) {
            EXPECT_EQ(error.getText().str(), c.expected);
            EXPECT_EQ(error.getType().str(), "Error");
        }
    }
}

TEST(SystemErrorTest, ThrowErrnoKeepsTheOriginalText)
{
    try {
        // Mapping and throwing happen in one call, so the placeholder gets the message for EROFS
        // itself and not a general one for the Windows code.
        throwErrno(EROFS, peru::String("Cannot write (%ERRORDESC%)"), nullptr);
    } catch (const peru::CError& error) {
        EXPECT_EQ(error.getText().str(), "Cannot write (" + cText(EROFS) + ")");
    }
    EXPECT_THROW(throwErrno(ENOENT, peru::String(), nullptr), peru::CFileNotFoundError);
}

} // namespace
