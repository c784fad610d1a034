// The system object's file and folder operations on "file" URIs.
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/error/system_error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/core/util/random.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/system.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

// The localized text with its placeholders filled in.
String errorText(const char* key, const char* defaultText, std::initializer_list<std::pair<const char*, String>> values)
{
    // A null value is filled in as an empty string, so a missing path or URI text does not stop
    // the message from being built.
    String text = localize(String(key), String(defaultText));
    for (const auto& [name, value] : values) {
        String replaced;
        text.replaceTo(replaced, String(name), value.isNull() ? String() : value);
        text = replaced;
    }
    return text;
}

String codeText(std::uint32_t code)
{
    return systemErrorText(code);
}

String errnoMessage(int error)
{
    return codeText(errorCodeFromErrno(error));
}

bool isLocalURI(const IURI& uri)
{
    // A URI without a scheme counts as local. The delete methods taking a URI return false for
    // other schemes before touching the disk.
    return !uri.isEmpty() && (!uri.hasScheme() || uri.isScheme(String("file")));
}

bool isGone(int error)
{
    // ENOTDIR means that some part of the path is not a folder, so nothing can exist below it.
    // rmdir also reports it when the path itself names a file or a link.
    return error == ENOENT || error == ENOTDIR;
}

// Copies the bytes, mode and modification time of an open file into an open one; 0 or errno.
int copyContents(int in, int out, const struct stat& info)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        // write may take fewer bytes than asked for: if 40000 of 65536 go out, the next round
        // starts at offset 40000 with the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
    // The destination was created with 0600 and gets the source's mode only once its contents are
    // complete. fchmod is not subject to the umask, so the bits arrive unchanged.
    if (::fchmod(out, info.st_mode & 07777) != 0)
        return errno;
    // Set after the last write, which would otherwise move the modification time again. Both times
    // were read before the copying began, so the access time is the one from before this read.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(out, times) != 0)
        return errno;
    // Forces the data out before the caller renames the file into place, so that the new name does
    // not stand for contents that have not been stored, and late write errors are still seen.
    if (::fsync(out) != 0)
        return errno;
    return 0;
}

// Copies a regular file. Without replace the destination must not exist; with replace it is
// replaced atomically through a unique file beside it, so a failed copy leaves it whole. 0 or errno.
int copyRegularFile(const std::string& source, const std::string& destination, bool replace)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat info
    {
    };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(in);
        return error;
    }
    std::string target = destination;
    if (replace) {
        struct stat existing
        {
        };
        // Device and inode together identify a file, so this also catches a second spelling of the
        // path, a symbolic link or a hard link to the source.
        if (::stat(destination.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
            existing.st_ino == info.st_ino) {
            // A file copied onto itself would be truncated before it is read.
            ::close(in);
            return EINVAL;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08X.part", nextUniqueNameNumber());
        // The temporary file lies in the destination's own folder, hence normally on the same file
        // system, which the final rename requires.
        target = withoutTrailingSlash(destination) + suffix;
    }
    // O_EXCL carries the rule against replacing: an existing destination gives EEXIST with no gap
    // between check and creation. With replace it protects a file that happens to have the
    // temporary name; such a clash fails the copy and is not retried.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = copyContents(in, out, info);
    ::close(in);
    // close can report a write error that was held back until now. An error from the copy itself
    // came first and is kept.
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && replace && ::rename(target.c_str(), destination.c_str()) != 0)
        error = errno;
    // The file was created by this call, so it may be removed on failure: the temporary one with
    // replace, the incomplete destination without.
    if (error != 0)
        ::unlink(target.c_str());
    return error;
}

// A file moved without replacing: 0 or errno.
int moveFileNoReplace(const std::string& source, const std::string& destination)
{
    // The kernel checks and renames in one step; a separate test for the destination would leave
    // room for a file to appear in between.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // File systems without the flag: a hard link cannot replace either.
        if (::link(source.c_str(), destination.c_str()) == 0) {
            ::unlink(source.c_str());
            return 0;
        }
        // The error of link takes over from that of the rename, so an EXDEV found only here still
        // leads to the copy below.
        error = errno;
    }
    if (error == EXDEV) {
        // Passing false keeps the promise not to replace across file systems too. The source is
        // removed only after the copy has succeeded.
        error = copyRegularFile(source, destination, false);
        if (error == 0)
            ::unlink(source.c_str());
    }
    return error;
}

// Within one file system rename swaps the destination in a single step. Only EXDEV leads to a
// copy, which ends in a rename beside the destination, so there too the old file stays until the
// new one is complete.
int moveFileReplacing(const std::string& source, const std::string& destination)
{
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return 0;
    int error = errno;
    if (error == EXDEV) {
        error = copyRegularFile(source, destination, true);
        if (error == 0)
            ::unlink(source.c_str());
    }
    return error;
}

// The entries of an open folder, without following any link; the folder's descriptor is taken.
void deleteEntriesAt(int folder)
{
    // On success the stream owns the descriptor and closedir releases it; on failure it is still
    // ours and has to be closed by hand.
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info
        {
        };
        // Looks at the entry itself, so a link to a folder is not taken for a folder: the link is
        // unlinked and its target stays.
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // Opened relative to the parent's descriptor and with O_NOFOLLOW, so an entry turned
            // into a link since the check above is not entered. One descriptor per level stays
            // open during the recursion.
            const int inner = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Failures in this walk are not reported here. Whatever remains keeps its folder from
            // being empty, and the rmdir of the top folder then raises the error.
            if (inner >= 0)
                deleteEntriesAt(inner);
            ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace

bool CSystem::probePath(const IURI& uri)
{
    return m_pathes->probePath(uri);
}

bool CSystem::isFolder(const IURI& uri)
{
    const String path = uriToPath(uri, false);
    if (path.isNull() || path.isEmpty())
        return false;
    struct stat info
    {
    };
    // stat follows links, so a link to a folder counts as a folder here, while deleteFolderTree
    // does not descend into one.
    return ::stat(toNativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint64_t CSystem::getFileSize(const IURI& uri)
{
    const String path = uriToPath(uri, false);
    struct stat info
    {
    };
    // The trailing slash is removed because stat fails with ENOTDIR for a file written as "name/".
    // Every failure of stat, missing rights included, is raised as file not found.
    if (path.isNull() || ::stat(withoutTrailingSlash(toNativePath(path)).c_str(), &info) != 0)
        throw CFileNotFoundError(cloneURI(uri));
    return static_cast<std::uint64_t>(info.st_size);
}

void CSystem::moveFile(const IURI& source, const IURI& destination, bool replace)
{
    const String from = uriToPath(source, false), to = uriToPath(destination, false);
    if (from.isNull() || to.isNull())
        throw CInvalidArgError(String(), String(), nullptr, nullptr);
    // Both ways return 0 or an errno value, but the exception below names only the two URIs and
    // not the cause.
    const int error = replace ? moveFileReplacing(toNativePath(from), toNativePath(to))
                              : moveFileNoReplace(toNativePath(from), toNativePath(to));
    if (error != 0)
        throw CFileError(errorText("peru.CSystem.MoveFileFailed", "Error moving file '%SRC%' to '%DEST%'.",
                                   {{"%SRC%", source.toString()}, {"%DEST%", destination.toString()}}),
                         cloneURI(source));
}

void CSystem::moveFolder(const IURI& source, const IURI& destination, bool replace)
{
    const String from = uriToPath(source, false), to = uriToPath(destination, false);
    if (from.isNull() || to.isNull())
        throw CInvalidArgError(String(), String(), nullptr, nullptr);
    const std::string src = withoutTrailingSlash(toNativePath(from)), dst = withoutTrailingSlash(toNativePath(to));
    // Always throws, so the code after a call to it is not reached.
    auto fail = [&] {
        throw CFileError(errorText("peru.CSystem.MoveFolderFailed", "Error moving folder '%SRC%' to '%DEST%'.",
                                   {{"%SRC%", source.toString()}, {"%DEST%", destination.toString()}}),
                         cloneURI(source));
    };
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // No flag on this file system: only when nothing is there yet.
        struct stat info
        {
        };
        // rename would silently take the place of an empty folder, so existence is tested first.
        // lstat lets a dangling link count as occupied as well.
        if (::lstat(dst.c_str(), &info) == 0)
            error = EEXIST;
        else if (::rename(src.c_str(), dst.c_str()) == 0)
            return;
        else
            error = errno;
    }
    // Only an occupied destination with replace allowed goes on. Other errors end here, EXDEV
    // among them: folders are not copied between file systems.
    if (error != EEXIST || !replace)
        fail();
    // The old folder is moved aside and only deleted once the new one is in place.
    std::string aside;
    // A name already in use leads to a new number, up to 100 times; another error ends the search
    // at once, with aside still empty.
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08X.old", nextUniqueNameNumber());
        const std::string candidate = dst + suffix;
        if (::renameat2(AT_FDCWD, dst.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            aside = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (aside.empty())
        fail();
    // If the new folder cannot take the place, the old one is renamed back before the error is
    // raised.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
        ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
        fail();
    }
    // The new folder is already in place, so an exception from this delete does not mean that the
    // move was undone.
    deleteFolderTree(String(aside + "/"));
}

void CSystem::copyFile(const IURI& source, const IURI& destination, bool replace)
{
    const String from = uriToPath(source, false), to = uriToPath(destination, false);
    if (from.isNull() || to.isNull())
        throw CInvalidArgError(String(), String(), nullptr, nullptr);
    const int error = copyRegularFile(toNativePath(from), toNativePath(to), replace);
    if (error != 0)
        throw CFileError(
            errorText(
                "peru.CSystem.CopyFileFailed", "Error copying file '%SRC%' to '%DEST%' (%MSG%).",
                {{"%SRC%", source.toString()}, {"%DEST%", destination.toString()}, {"%MSG%", errnoMessage(error)}}),
            cloneURI(source));
}

// True means deleted by this call and false that there was nothing to delete; other failures
// raise. The folder methods below answer in the same way.
bool CSystem::deleteFile(const String& path)
{
    // The folder's rights decide here; a read-only file goes like any other.
    if (::unlink(toNativePath(path).c_str()) == 0)
        return true;
    const int error = errno;
    if (isGone(error))
        return false;
    throw CError(errorText("peru.CSystem.DeleteFileFailed", "Error deleting the file '%FILE%' (%MSG%).",
                           {{"%FILE%", path}, {"%MSG%", errnoMessage(error)}}),
                 String());
}

// rmdir takes only empty folders, so one with contents raises here; deleteFolderTree empties it
// first.
bool CSystem::removeFolder(const String& path)
{
    if (::rmdir(withoutTrailingSlash(toNativePath(path)).c_str()) == 0)
        return true;
    const int error = errno;
    if (isGone(error))
        return false;
    throw CError(errorText("peru.CSystem.DeleteFolderFailed", "Error deleting the folder '%FOLDER%' (%MSG%).",
                           {{"%FOLDER%", path}, {"%MSG%", errnoMessage(error)}}),
                 String());
}

bool CSystem::deleteFolderTree(const String& path)
{
    // A link named as the folder is not descended into: removeFolder then refuses it as no folder.
    const int folder =
        ::open(withoutTrailingSlash(toNativePath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // If the folder cannot be opened, the removal is still tried: an empty one may go, and a
    // missing one gives false.
    if (folder >= 0)
        deleteEntriesAt(folder);
    return removeFolder(path);
}

bool CSystem::deleteFileByURI(const IURI& uri)
{
    if (!isLocalURI(uri))
        return false;
    const String path = uriToPath(uri, false);
    // A URI that gives no path is answered with false, like a file that is already gone; real
    // failures still raise from deleteFile.
    return !path.isNull() && deleteFile(path);
}

bool CSystem::removeFolderByURI(const IURI& uri)
{
    if (!isLocalURI(uri))
        return false;
    const String path = uriToPath(uri, false);
    return !path.isNull() && removeFolder(path);
}

bool CSystem::deleteFolderByURI(const IURI& uri)
{
    if (!isLocalURI(uri))
        return false;
    const String path = uriToPath(uri, false);
    return !path.isNull() && deleteFolderTree(path);
}

// Returns 0 on success and otherwise a nonzero code, which the two callers put into their message.
std::int32_t CSystem::shellDelete(const IURI& uri)
{
    const String path = uriToPath(uri, false);
    if (path.isNull())
        return G_IO_ERROR_INVALID_ARGUMENT;
    GFile* file = g_file_new_for_path(withoutTrailingSlash(toNativePath(path)).c_str());
    GError* error = nullptr;
    // Where the file system has no trash this fails; nothing is ever deleted for good here.
    const gboolean done = g_file_trash(file, nullptr, &error);
    std::int32_t code = 0;
    // GLib's general failure, G_IO_ERROR_FAILED, has the value 0. It is turned into -1, as the
    // callers would otherwise take it for success.
    if (!done)
        code = error ? (error->code == 0 ? -1 : error->code) : -1;
    if (error)
        g_error_free(error);
    g_object_unref(file);
    return code;
}

bool CSystem::deleteFileViaShell(const IURI& uri)
{
    const std::int32_t code = shellDelete(uri);
    if (code == 0)
        return true;
    // The trash reports a missing file as a failure too, so the probe afterwards separates
    // "nothing there", which gives false, from a real error.
    if (!probePath(uri))
        return false;
    throw CError(
        errorText("peru.CSystem.DeleteFileFailed", "Error deleting the file '%FILE%' (%MSG%).",
                  {{"%FILE%", uriToPath(uri, true)}, {"%MSG%", String("shell error " + std::to_string(code))}}),
        String());
}

bool CSystem::deleteFolderViaShell(const IURI& uri)
{
    const std::int32_t code = shellDelete(uri);
    if (code == 0)
        return true;
    // Likewise false when no folder is there, which includes a path that names a file.
    if (!isFolder(uri))
        return false;
    throw CError(
        errorText("peru.CSystem.DeleteFolderFailed", "Error deleting the folder '%FOLDER%' (%MSG%).",
                  {{"%FOLDER%", uriToPath(uri, true)}, {"%MSG%", String("shell error " + std::to_string(code))}}),
        String());
}

void CSystem::createFolder(const IURI& uri, bool failIfExists)
{
    const String text = uriToPath(uri, false);
    // The last level is the path without its trailing separator, so fail-if-exists is decided by
    // what was there before, not by the walk's own creation of it.
    const std::string path = withoutTrailingSlash(toNativePath(text));
    // Stays in force when the path is empty, so that case is reported as not found without calling
    // mkdir.
    int error = ENOENT;
    if (!path.empty()) {
        // For "/a/b/c" this creates "/a" and "/a/b"; the search starts at 1 to skip the root's
        // slash. Results are ignored because existing parents give EEXIST, and a parent that could
        // not be made shows up in the last mkdir.
        for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            ::mkdir(path.substr(0, at).c_str(), 0777);
        error = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    }
    if (error == EEXIST && !failIfExists) {
        struct stat info
        {
        };
        // EEXIST does not say what exists. A folder, or a link to one, satisfies the request;
        // anything else is reported as ENOTDIR.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        error = ENOTDIR;
    }
    if (error != 0)
        throw CError(errorText("peru.CSystem.CreateFolderFailed", "Error creating the folder '%DIR%' (%MSG%).",
                               {{"%DIR%", uri.toString()}, {"%MSG%", errnoMessage(error)}}),
                     String());
}

namespace {

P<IURI> uniqueURI(const IURI& folder, const String& prefix, const String& suffix, bool asFolder)
{
    char digits[16];
    // Always eight digits at least: number 0x1F with prefix "ab" and suffix ".tmp" gives
    // "ab0000001F.tmp". The name is only a candidate; the callers find out whether it is free by
    // creating it.
    std::snprintf(digits, sizeof digits, "%08X", nextUniqueNameNumber());
    String name = (prefix.isNull() ? String() : prefix) + digits + (suffix.isNull() ? String() : suffix);
    if (asFolder)
        name += "/";
    P<IURI> uri = createURI(null, name, null, null, null, null, null);
    uri->resolve(folder);
    return uri;
}

} // namespace

P<IURI> CSystem::createUniqueFile(const IURI& folder, const String& prefix, const String& suffix)
{
    int error = 0;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        P<IURI> uri = uniqueURI(folder, prefix, suffix, false);
        const String path = uriToPath(*uri, false);
        if (path.isNull()) {
            error = EINVAL;
            continue;
        }
        // O_EXCL makes the name truly unique: of two processes trying the same one, only one
        // succeeds and the other goes on to a new number. Mode 0600 limits access to the owner.
        const int fd = ::open(toNativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays on disk to hold the name, and the caller has to delete it.
            return uri;
        }
        // Every failure leads to another attempt, so the error raised after the loop is the one
        // from the last.
        error = errno;
    }
    throwSystemError(
        errorCodeFromErrno(error, ErrnoUse::createFile),
        localize(String("peru.CSystem.CreateUniqueFileFailed"), String("Error creating unique file name.")) +
            " %ERRORDESC%",
        nullptr);
}

P<IURI> CSystem::createUniqueFolder(const IURI& folder, const String& prefix, const String& suffix)
{
    int error = 0;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        P<IURI> uri = uniqueURI(folder, prefix, suffix, true);
        const String path = uriToPath(*uri, false);
        if (path.isNull()) {
            error = EINVAL;
            continue;
        }
        // mkdir fails if anything has the name already, so success alone proves that the folder is
        // new. The URI returned keeps its trailing "/", which is removed only for this call.
        if (::mkdir(withoutTrailingSlash(toNativePath(path)).c_str(), 0700) == 0)
            return uri;
        error = errno;
    }
    throwSystemError(
        errorCodeFromErrno(error),
        localize(String("peru.CSystem.CreateUniqueFolderFailed"), String("Error creating unique folder name.")) +
            " %ERRORDESC%",
        nullptr);
}

P<IURI> CSystem::createTempFile(const String& prefix, const String& suffix)
{
    // Nothing here deletes the file later; it stays in the temporary folder until the caller
    // removes it.
    return createUniqueFile(*getTempFolder(), prefix, suffix);
}

P<IURI> CSystem::createTempFolder(const String& prefix, const String& suffix)
{
    return createUniqueFolder(*getTempFolder(), prefix, suffix);
}

} // namespace peru::win32
