#pragma once
// Error numbers of the C library as the Windows error codes that the framework's callers test.
#include <cstdint>

#include "framework/core/error/system_error.h"

namespace peru::win32 {

// Windows error codes the platform layer produces.
enum : std::uint32_t {
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorNotSameDevice = 17,
    kErrorWriteProtect = 19,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorDiskFull = 112,
    kErrorDirNotEmpty = 145,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
    kErrorFileTooLarge = 223,
    kErrorIoDevice = 1117,
    kErrorCantResolveFilename = 1921,
};

// What the failed call was doing, where one error number means different things.
enum class ErrnoUse {
    general,
    // Taking a file's share lock: "would block" is a sharing violation.
    shareLock,
    // Creating a file that must not exist yet: "exists" is ERROR_FILE_EXISTS, not
    // ERROR_ALREADY_EXISTS.
    createFile,
};

// The one mapping from error numbers to Windows codes; 0 stays 0, numbers without a
// counterpart become ERROR_GEN_FAILURE. The calling thread remembers the number, so that the
// text of the code it returns is the C library's text for the original number (like
// GetLastError, the memory is per thread and lasts until the next mapping).
std::uint32_t errorCodeFromErrno(int errnoValue, ErrnoUse use = ErrnoUse::general);

// The C library's text for an error number.
String errnoText(int errnoValue);

// throwSystemError for a failed C library call.
[[noreturn]] void throwErrno(int errnoValue, const String& text, IBase* context, ErrnoUse use = ErrnoUse::general);

} // namespace peru::win32
