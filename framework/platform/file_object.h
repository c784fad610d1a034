#pragma once
// File objects and folder cursors over plain paths.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "framework/platform/file_system.h"

namespace peru::win32 {

// What a file object knows of its file, read once.
struct FileStatus
{
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t lastAccessTime = 0;
    std::int64_t lastWriteTime = 0;
    std::int64_t creationTime = 0;
    mode_t mode = 0;
};

// Seconds and nanoseconds since 1970 as microseconds since 1900-01-01 00:00 UTC.
std::int64_t unixTimeToFileTime(std::int64_t seconds, std::int64_t nanoseconds) noexcept;
// The status of a path, links followed (a dangling link describes itself); the error number when
// it cannot be read.
int readFileStatus(const std::string& path, FileStatus& out);
// Hidden: the name starts with "."; read-only: no write bit is set.
std::int32_t fileFlagsOf(const std::string& name, mode_t mode) noexcept;

// Read-only clears every write bit, writable gives the owner one back. Hidden follows the name
// here and cannot be set: a request to change it is logged and left alone. The new flags.
std::int32_t setFileFlags(const IURI& uri, std::int32_t flags);
// The file systems here keep no settable creation time: logged and left alone, once the file is
// known to exist.
void setFileCreationTime(const IURI& uri, std::int64_t time);

// The wildcard match of folder listings: "*" any run, "?" one character, letters compared
// without case; an empty pattern, "*" and "*.*" match every name.
bool matchesPattern(const String& name, const String& pattern);
// The order of folder listings: without case by code point, ties by exact code point.
bool entryNameLess(const String& a, const String& b);

class CFileSystemFileObject : public CObject, public virtual IFileObject
{
public:
    // Raises CFileNotFoundError for the URI when there is no such file or folder.
    explicit CFileSystemFileObject(const IURI& uri);

    std::int32_t getType() override { return m_status.folder ? 1 : 0; }
    bool isFile() override { return !m_status.folder; }
    bool isFolder() override { return m_status.folder; }
    bool hasChildren() override { return m_status.folder; }
    bool hasFileSystemChildren() override { return m_status.folder; }
    String getName() override { return m_name; }
    std::int64_t getSize() override { return m_status.size; }
    std::int64_t getLastAccessTime() override { return m_status.lastAccessTime; }
    std::int64_t getLastWriteTime() override { return m_status.lastWriteTime; }
    std::int64_t getCreationTime() override { return m_status.creationTime; }
    void setCreationTime(std::int64_t time) override;
    std::int32_t getFlags() override { return m_flags; }
    void setFlags(std::int32_t flags) override;
    P<IURI> getURI() override;
    P<IIcon> getIcon(bool open) override;
    String getTypeDescription() override;

private:
    P<IURI> m_uri;
    FileStatus m_status;
    String m_name;
    std::int32_t m_flags = 0;
    bool m_iconFetched[2] = {false, false};
    P<IIcon> m_icons[2];
};

class CFileSystemFolderCursor : public CObject, public virtual IFileObjectCursor
{
public:
    // A folder that cannot be read gives an empty cursor.
    CFileSystemFolderCursor(const IURI& folder, const String& pattern);

    bool next() override;
    P<IFileObjectCursor> openChildCursor() override;

    std::int32_t getType() override { return m_status.folder ? 1 : 0; }
    bool isFile() override { return !m_status.folder; }
    bool isFolder() override { return m_status.folder; }
    bool hasChildren() override { return m_status.folder; }
    bool hasFileSystemChildren() override { return m_status.folder; }
    String getName() override { return m_current < m_names.size() ? m_names[m_current] : String(); }
    std::int64_t getSize() override { return m_status.size; }
    std::int64_t getLastAccessTime() override { return m_status.lastAccessTime; }
    std::int64_t getLastWriteTime() override { return m_status.lastWriteTime; }
    std::int64_t getCreationTime() override { return m_status.creationTime; }
    void setCreationTime(std::int64_t time) override;
    std::int32_t getFlags() override { return m_flags; }
    void setFlags(std::int32_t flags) override;
    P<IURI> getURI() override;
    P<IIcon> getIcon(bool open) override;
    // Listings leave the type text to the caller.
    String getTypeDescription() override { return String(); }

private:
    std::string entryPath() const;

    // The folder's path ending in "/".
    std::string m_folderPath;
    std::vector<String> m_names;
    // Index of the current entry; the count before the first next().
    std::size_t m_current;
    bool m_started = false;
    FileStatus m_status;
    std::int32_t m_flags = 0;
    bool m_iconFetched[2] = {false, false};
    P<IIcon> m_icons[2];
};

} // namespace peru::win32
