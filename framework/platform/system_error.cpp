/*
 * Translates C library error numbers into Windows error codes, and turns those codes back into
 * text and exceptions. For a failed call, throwErrno maps the number and hands the code to
 * throwSystemError. Several numbers share one code, so the mapping leaves the original number in a
 * per-thread record, which systemErrorText consults before it searches the table.
 */
#include "framework/platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/core/error/uri_error.h"

namespace peru {

namespace win32 {

namespace {
// Neither column is unique, so row order matters: ENOENT yields kErrorFileNotFound because that
// row precedes the kErrorPathNotFound one.
struct Mapping
{
    int errnoValue;
    std::uint32_t code;
};

// Read both ways: the first entry of a code gives the text of that code when no error number
// of this thread stands behind it.
constexpr Mapping kMappings[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOENT, kErrorPathNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    // Windows refuses to open a folder as a file with "access denied".
    {EISDIR, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {EXDEV, kErrorNotSameDevice},
    {EROFS, kErrorWriteProtect},
    {EIO, kErrorGenFailure},
    {ETXTBSY, kErrorSharingViolation},
    {EEXIST, kErrorFileExists},
    {EEXIST, kErrorAlreadyExists},
    {EINVAL, kErrorInvalidParameter},
    {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {ENOTEMPTY, kErrorDirNotEmpty},
    {EBUSY, kErrorBusy},
    {ENAMETOOLONG, kErrorFilenameTooLong},
    {EFBIG, kErrorFileTooLarge},
    {ELOOP, kErrorCantResolveFilename},
};

struct LastMapping
{
    std::uint32_t code = 0;
    int errnoValue = 0;
};
thread_local LastMapping t_last;

// Linux has no error number for a file that another opener holds exclusively; "resource
// temporarily unavailable" would tell the user nothing.
constexpr char kSharingViolationText[] = "The file is being used by another process.";
} // namespace

std::uint32_t errorCodeFromErrno(int errnoValue, ErrnoUse use)
{
    std::uint32_t code = kErrorGenFailure;
    // EWOULDBLOCK has no row in the table, so outside shareLock it stays kErrorGenFailure.
    if (errnoValue == 0)
        code = 0;
    else if (errnoValue == EWOULDBLOCK && use == ErrnoUse::shareLock)
        code = kErrorSharingViolation;
    else if (errnoValue == EEXIST)
        code = use == ErrnoUse::createFile ? kErrorFileExists : kErrorAlreadyExists;
    else
        for (const Mapping& m : kMappings)
            if (m.errnoValue == errnoValue) {
                code = m.code;
                break;
            }
    t_last = LastMapping{code, errnoValue};
    return code;
}

String errnoText(int errnoValue)
{
    char buffer[256];
    // The GNU strerror_r may return a static string and leave buffer untouched, so only the
    // returned pointer counts.
    const char* text = ::strerror_r(errnoValue, buffer, sizeof(buffer));
    return String(std::string(text ? text : ""));
}

void throwErrno(int errnoValue, const String& text, IBase* context, ErrnoUse use)
{
    throwSystemError(errorCodeFromErrno(errnoValue, use), text, context);
}

} // namespace win32

String systemErrorText(std::uint32_t code)
{
    using namespace win32;
    if (code == kErrorSharingViolation)
        return String(kSharingViolationText);
    // After EDQUOT was mapped to 112, this thread gets the quota text for 112; a thread without
    // that record gets the text of ENOSPC, the first row for 112.
    if (code != 0 && t_last.code == code)
        return errnoText(t_last.errnoValue);
    for (const Mapping& m : kMappings)
        if (m.code == code)
            return errnoText(m.errnoValue);
    return String();
}

void throwSystemError(std::uint32_t code, const String& text, IBase* context)
{
    // For these two codes the caller's text is dropped, and context, viewed as an IURI, goes into
    // the error instead.
    if (code == win32::kErrorFileNotFound || code == win32::kErrorPathNotFound)
        throw CFileNotFoundError(P<IURI>(interfaceCast<IURI>(context)));
    const String description = systemErrorText(code);
    if (text.isNull() || text.isEmpty())
        throw CError(description, String::null());
    String replaced;
    text.replaceTo(replaced, String("%ERRORDESC%"), description);
    throw CError(replaced, String::null());
}

} // namespace peru
