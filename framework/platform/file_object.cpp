/*
 * Presents native files and folders as objects with a status, flags, a URI and icons, and lists a
 * folder through a sorted, filtered cursor. Both classes turn a URI into a native path, read a
 * status with readFileStatus and derive flags from name and mode with fileFlagsOf. The file object
 * reads its status once, in its constructor, and raises if that fails. The cursor collects only
 * names when built and reads the status as next() reaches an entry, so next() must return true
 * before an entry is queried. Flag changes reach the disk first and then the cached values.
 */
#include "framework/platform/file_object.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/core/text/unicode_case.h"
#include "framework/platform/file_types.h"
#include "framework/platform/icon.h"
#include "framework/platform/information.h"
#include "framework/platform/native_file_system.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/system.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

// Seconds from 1900-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochOffset = 2208988800;

std::u32string codePoints(const String& text)
{
    std::u32string out;
    if (text.isEmpty())
        return out;
    StringPosition pos{0, 0};
    const std::int32_t n = text.length();
    out.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        out.push_back(text->nextChar(pos));
    return out;
}

// Maps one code point to one code point, so the length stays that of codePoints and "?" still
// stands for a single character.
std::u32string folded(const String& text)
{
    std::u32string out = codePoints(text);
    for (char32_t& c : out)
        c = unicodeToLower(c);
    return out;
}

// Name "abcbd" against "a*bd": after "a" the star is noted with starName 1, then "b" matches but
// "c" fails against "d". The match restarts behind the star at name index 2, fails, restarts at 3,
// and there "bd" matches to the end of both strings.
bool matchFrom(const std::u32string& name, std::size_t n, const std::u32string& pattern, std::size_t p)
{
    // Backtracks to the last "*" only, which keeps the match linear in practice.
    std::size_t starPattern = std::u32string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u32string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up here, so only stars, matching empty runs, may remain: "ab" fits "ab**"
    // but not "ab*c".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// Trailing slashes go first, so "/a/b/" gives "b"; the root has no last segment and gives an empty
// name.
std::string lastSegmentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return std::string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Icons come from the desktop's theme; nothing here may fail because of them.
P<IIcon> cachedIcon(bool (&fetched)[2], P<IIcon> (&icons)[2], const IURI& uri, bool open)
{
    const int form = open ? 1 : 0;
    // The flag is kept apart from the icon so that a null result is remembered too and the lookup
    // is not repeated.
    if (!fetched[form]) {
        icons[form] = getShellIcon(uri, open);
        fetched[form] = true;
    }
    return icons[form];
}

} // namespace

std::int64_t unixTimeToFileTime(std::int64_t seconds, std::int64_t nanoseconds) noexcept
{
    // For 1 second and 500000000 nanoseconds this gives 2208988801 * 1000000 + 500000 =
    // 2208988801500000; what is below a microsecond is cut off.
    return (seconds + kUnixEpochOffset) * 1000000 + nanoseconds / 1000;
}

int readFileStatus(const std::string& path, FileStatus& out)
{
    struct statx info
    {
    };
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, mask, &info) != 0) {
        // Kept in a local because the second statx may overwrite errno; a path that names nothing
        // at all still reports ENOENT.
        const int error = errno;
        // A link whose target is gone still names something that can be listed and deleted.
        if (error != ENOENT ||
            ::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &info) != 0)
            return error;
    }
    // The output is written only from here on, so a failed read leaves the caller's previous
    // status untouched.
    out.folder = S_ISDIR(info.stx_mode);
    out.size = out.folder ? 0 : static_cast<std::int64_t>(info.stx_size);
    out.mode = info.stx_mode;
    out.lastAccessTime = unixTimeToFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    out.lastWriteTime = unixTimeToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // Without a birth time the last write is the best answer there is.
    out.creationTime = (info.stx_mask & STATX_BTIME) ? unixTimeToFileTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                                                     : out.lastWriteTime;
    return 0;
}

std::int32_t fileFlagsOf(const std::string& name, mode_t mode) noexcept
{
    std::int32_t flags = 0;
    if (!name.empty() && name[0] == '.')
        flags |= kFileFlagHidden;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        flags |= kFileFlagReadOnly;
    return flags;
}

std::int32_t setFileFlags(const IURI& uri, std::int32_t flags)
{
    const std::string path = nativePath(uri);
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        throwErrno(errno, String::null(), nullptr);
    const std::string name = lastSegmentOf(path);
    mode_t mode = info.st_mode & 07777;
    // The round trip can lose bits: 0664 made read-only becomes 0444, and made writable again
    // becomes 0644, without the group's write bit. A file that already has some write bit keeps
    // its mode when writable is asked for.
    if (flags & kFileFlagReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0)
        throwErrno(errno, String::null(), nullptr);
    // Mode 0 will do here, since only the hidden bit is looked at and that comes from the name
    // alone.
    const bool hidden = (fileFlagsOf(name, 0) & kFileFlagHidden) != 0;
    if (((flags & kFileFlagHidden) != 0) != hidden)
        logSystemLine("Left " + path + (hidden ? " hidden" : " visible") + ": a file is hidden by its name here.");
    // Computed from the name and the new mode rather than from the request, so a caller that
    // caches the result holds what the file really has.
    return fileFlagsOf(name, mode);
}

void setFileCreationTime(const IURI& uri, std::int64_t)
{
    const std::string path = nativePath(uri);
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        throwErrno(errno, String::null(), nullptr);
    logSystemLine("Left the creation time of " + path + " as it is: the file system keeps it itself.");
}

bool matchesPattern(const String& name, const String& pattern)
{
    if (pattern.isEmpty())
        return true;
    const std::u32string p = folded(pattern);
    // "*.*" needs this shortcut: matchFrom would demand a dot and so reject a name such as
    // "Makefile".
    if (p == U"*" || p == U"*.*")
        return true;
    return matchFrom(folded(name), 0, p, 0);
}

bool entryNameLess(const String& a, const String& b)
{
    const std::u32string fa = folded(a);
    const std::u32string fb = folded(b);
    // "a" sorts before "B" because the folded forms are compared. "README" and "readme" fold
    // alike, so the exact code points decide and "README" comes first, which keeps the order the
    // same for each listing.
    if (fa != fb)
        return fa < fb;
    return codePoints(a) < codePoints(b);
}

CFileSystemFileObject::CFileSystemFileObject(const IURI& uri) : m_uri(uri.clone())
{
    const std::string path = nativePath(uri);
    // A URI without a native path takes the same error route as a file that does not exist.
    const int error = path.empty() ? ENOENT : readFileStatus(path, m_status);
    if (error != 0)
        throwErrno(error, String(), m_uri.get());
    const std::string name = lastSegmentOf(path);
    m_name = fromNativePath(name);
    m_flags = fileFlagsOf(name, m_status.mode);
}

void CFileSystemFileObject::setCreationTime(std::int64_t time)
{
    setFileCreationTime(*m_uri, time);
}

void CFileSystemFileObject::setFlags(std::int32_t flags)
{
    // The disk is changed first; if that raises, the cached flags and mode keep their old values.
    m_flags = setFileFlags(*m_uri, flags);
    m_status.mode = (m_flags & kFileFlagReadOnly) ? (m_status.mode & ~0222) : (m_status.mode | S_IWUSR);
}

P<IURI> CFileSystemFileObject::getURI()
{
    return m_uri;
}

P<IIcon> CFileSystemFileObject::getIcon(bool open)
{
    return cachedIcon(m_iconFetched, m_icons, *m_uri, open);
}

String CFileSystemFileObject::getTypeDescription()
{
    // A failed lookup in the file types gives an empty description instead of an exception.
    try {
        P<IURI> uri = m_uri;
        // The file types tell a folder by its trailing "/".
        if (m_status.folder && !m_uri->endsWithSlash())
            uri = fileUriOf(nativePath(*m_uri) + "/");
        P<IFileType> type = getFileTypesManager()->getFileTypeForURI(*uri);
        return type ? type->getDescription() : String();
    } catch (const CException&) {
        return String();
    }
}

CFileSystemFolderCursor::CFileSystemFolderCursor(const IURI& folder, const String& pattern)
{
    m_folderPath = nativePath(folder);
    // entryPath() appends the entry name directly, so the folder path must end in "/".
    if (m_folderPath.empty() || m_folderPath.back() != '/')
        m_folderPath += '/';
    if (DIR* dir = ::opendir(m_folderPath.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            String text = fromNativePath(name);
            if (matchesPattern(text, pattern))
                m_names.push_back(text);
        }
        ::closedir(dir);
    }
    // readdir promises no order; the names must be sorted before next() starts to walk them by
    // index.
    std::sort(m_names.begin(), m_names.end(), entryNameLess);
    // An index equal to the count means that there is no current entry, both before the first
    // next() and after the last.
    m_current = m_names.size();
}

std::string CFileSystemFolderCursor::entryPath() const
{
    return m_folderPath + toNativePath(m_names[m_current]);
}

bool CFileSystemFolderCursor::next()
{
    // The cached icons belong to the entry being left; without this reset the next entry would
    // show them.
    m_iconFetched[0] = m_iconFetched[1] = false;
    m_icons[0] = m_icons[1] = nullptr;
    // m_started tells the first call, which begins at 0, from later ones. After the end m_current
    // is the count, so the index starts past it, the loop is skipped and next() keeps returning
    // false.
    std::size_t index = m_started ? m_current + 1 : 0;
    m_started = true;
    // An entry that vanished since the listing is passed over.
    for (; index < m_names.size(); ++index) {
        m_current = index;
        if (readFileStatus(entryPath(), m_status) == 0) {
            m_flags = fileFlagsOf(toNativePath(m_names[index]), m_status.mode);
            return true;
        }
    }
    m_current = m_names.size();
    return false;
}

P<IURI> CFileSystemFolderCursor::getURI()
{
    if (m_current >= m_names.size())
        return nullptr;
    return fileUriOf(entryPath() + (m_status.folder ? "/" : ""));
}

P<IFileObjectCursor> CFileSystemFolderCursor::openChildCursor()
{
    // This check also guarantees that getURI() below is not null when it is dereferenced.
    if (m_current >= m_names.size() || !m_status.folder)
        throw CError(localize("peru.win32.CFileSystemFolderCursor.notAFolder", "The file object is not a folder."),
                     String::null());
    P<IFileObjectCursor> child;
    // The child gets a pattern of its own; this cursor's pattern is not passed down.
    createInto<CFileSystemFolderCursor>(child, *getURI(), String());
    return child;
}

void CFileSystemFolderCursor::setCreationTime(std::int64_t time)
{
    if (P<IURI> uri = getURI())
        setFileCreationTime(*uri, time);
}

void CFileSystemFolderCursor::setFlags(std::int32_t flags)
{
    // Without a current entry the URI is null and the call does nothing.
    if (P<IURI> uri = getURI()) {
        m_flags = setFileFlags(*uri, flags);
        m_status.mode = (m_flags & kFileFlagReadOnly) ? (m_status.mode & ~0222) : (m_status.mode | S_IWUSR);
    }
}

P<IIcon> CFileSystemFolderCursor::getIcon(bool open)
{
    P<IURI> uri = getURI();
    return uri ? cachedIcon(m_iconFetched, m_icons, *uri, open) : P<IIcon>();
}

} // namespace peru::win32
