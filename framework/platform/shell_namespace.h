#pragma once
// The shell namespace: a thin virtual tree over the file system. Its root is the desktop; the
// desktop's children are the user's Home, Desktop, Documents, Pictures, Music and Videos folders
// and the mounted volumes, and below those lie the folders and files. An item is named by an
// item-id list: items of a 16-bit little-endian byte count (the count included) and data, ended
// by a 16-bit zero; the empty list is the desktop. "shellid:" URIs carry such lists: "shellid:"
// and, per item, "/" and its data bytes as lower-case hexadecimal; folders end with "/".
//
// The data of an item is a kind byte and UTF-8 text: 'K' and one byte naming a user folder by its
// shell folder id, 'V' and a volume's mount point, 'D' or 'F' and the name of a folder or file
// inside the item before it.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform/file_system.h"

namespace peru::win32 {

// The raw form that the system object's item-list operations pass around; allocated and freed
// with the system's allocShellMemory and freeShellMemory.
struct ItemIDList
{
    std::uint8_t bytes[2];
};

// The bytes of a raw list, its terminator included; 0 for null.
std::size_t itemIDListSize(const ItemIDList* list) noexcept;

// An owned item-id list. Null (no list) differs from empty (the desktop).
class CItemIDList : public CObject
{
public:
    CItemIDList() : m_null(true) {}
    // A private copy of the raw list (null stays null).
    explicit CItemIDList(const ItemIDList* raw);
    CItemIDList(const CItemIDList& other);
    // The items' data, in order.
    explicit CItemIDList(const std::vector<std::string>& items);

    bool isNull() const noexcept { return m_null; }
    bool isEmpty() const noexcept { return !m_null && m_items.empty(); }
    std::size_t getItemCount() const noexcept { return m_items.size(); }
    // The data of item i, without its count.
    const std::string& getItem(std::size_t i) const { return m_items[i]; }
    const std::vector<std::string>& getItems() const noexcept { return m_items; }

    void assign(const CItemIDList& other);
    void append(const CItemIDList& other);
    void appendItem(const std::string& data);
    // False for a null or empty list.
    bool removeLast();
    // The first count items.
    P<CItemIDList> prefix(std::size_t count) const;
    // parent: this list without its last item; child: that item alone. A null or empty list
    // gives a null parent and a copy of itself as the child.
    void split(P<CItemIDList>& parent, P<CItemIDList>& child) const;
    // The raw bytes, terminator included; empty for a null list.
    std::vector<std::uint8_t> toBytes() const;

private:
    std::vector<std::string> m_items;
    bool m_null = false;
};

// The "shellid:" URI of a list; a folder's ends with "/".
P<IURI> itemIDListToURI(const CItemIDList& list, bool isFolder);
// The list of a "shellid:" URI. CURITypeNotSupportedError for another scheme, CURIFormatError
// for a path without its leading "/" or an odd number of digits, CParseError for a bad digit.
P<CItemIDList> uriToItemIDList(const IURI& uri);

// The user folders the desktop shows, by shell folder id.
inline constexpr std::uint8_t kDesktopFolderIds[] = {40, 16, 5, 39, 13, 14};

// Where an item of the namespace lives. Raises CError "The ITEMIDLIST does not refer to a path."
// for a list that names nothing of the file system.
struct ShellPath
{
    std::string path;
    bool folder = false;
};
ShellPath resolveItemIDList(const CItemIDList& list);
// Whether the list names a folder by its own items (the desktop, a user folder, a volume or a
// folder entry), whatever the disk says.
bool itemIDListIsFolder(const CItemIDList& list);
// The path of a list; with addSeparator, a folder's ends in "/".
std::string itemIDListToPath(const CItemIDList& list, bool addSeparator);
P<IURI> itemIDListToFileURI(const CItemIDList& list, bool addSeparator);
// The list of an absolute path, through the volume that holds it. Raises CError "Error obtaining
// ITEMIDLIST from path or name:" for a path that is not absolute.
P<CItemIDList> pathToItemIDList(const String& path);
// The desktop's "shellid:" URI.
P<IURI> desktopShellURI();

// What the namespace tells of one item.
struct ShellAttributes
{
    bool folder = false;
    bool fileSystem = false;
    bool fileSystemAncestor = false;
    bool hidden = false;
    bool readOnly = false;
};

// A folder of the namespace; children are lists relative to it.
class CShellFolder : public CObject
{
public:
    // Raises CError "Error binding to shell folder." when the list names no folder.
    explicit CShellFolder(const CItemIDList& absolute);

    const CItemIDList& getItemIDList() const noexcept { return m_list; }
    // The children in listing order; hidden entries only when asked for.
    std::vector<P<CItemIDList>> enumObjects(bool includeHidden) const;
    // Raise CError "Error obtaining shell folder item information." for a child that is gone.
    ShellAttributes getAttributes(const CItemIDList& child) const;
    // The name shown in the folder, or with forParsing the path.
    String getDisplayName(const CItemIDList& child, bool forParsing) const;
    // The list of a path; only the desktop parses.
    P<CItemIDList> parseDisplayName(const String& name) const;
    // Empty when the file types know no such type.
    String getTypeName(const CItemIDList& child) const;
    // Null when there is none.
    P<IIcon> getIcon(const CItemIDList& child, bool open) const;

private:
    P<CItemIDList> absoluteOf(const CItemIDList& child) const;

    CItemIDList m_list;
    std::string m_path;
};

class CShellFileObject : public CObject, public virtual IFileObject
{
public:
    // Without a folder the object stays unfilled.
    CShellFileObject(CShellFolder* folder, const CItemIDList* child);

    std::int32_t getType() override { return m_type; }
    bool isFile() override { return m_type == 0; }
    bool isFolder() override { return m_type == 1; }
    bool hasChildren() override { return m_container; }
    bool hasFileSystemChildren() override { return m_fileSystemContainer; }
    String getName() override { return m_name; }
    std::int64_t getSize() override;
    std::int64_t getLastAccessTime() override;
    std::int64_t getLastWriteTime() override;
    std::int64_t getCreationTime() override;
    // CReadOnlyError for an item without a path.
    void setCreationTime(std::int64_t time) override;
    std::int32_t getFlags() override { return m_flags; }
    void setFlags(std::int32_t flags) override;
    P<IURI> getURI() override { return m_uri; }
    P<IIcon> getIcon(bool open) override;
    String getTypeDescription() override;

protected:
    // Raises CError when the item cannot be described.
    void fill(CShellFolder* folder, const CItemIDList& child);

private:
    void readDetails();

    P<CShellFolder> m_folder;
    std::int32_t m_type = -1;
    P<CItemIDList> m_absolute;
    P<CItemIDList> m_relative;
    P<IURI> m_shellURI;
    P<IURI> m_fileURI;
    P<IURI> m_uri;
    String m_name;
    std::int32_t m_flags = 0;
    bool m_container = false;
    bool m_fileSystemContainer = false;
    std::int64_t m_size = -1;
    std::int64_t m_lastAccessTime = -1;
    std::int64_t m_lastWriteTime = -1;
    std::int64_t m_creationTime = -1;
    bool m_detailsRead = false;
    bool m_iconFetched[2] = {false, false};
    P<IIcon> m_icons[2];
};

class CShellFolderCursor : public CShellFileObject, public virtual IFileObjectCursor
{
public:
    // A "file" or "shellid" URI; CURITypeNotSupportedError for another scheme.
    explicit CShellFolderCursor(const IURI& folder);

    bool next() override;
    P<IFileObjectCursor> openChildCursor() override;

private:
    P<CShellFolder> m_enumerated;
    std::vector<P<CItemIDList>> m_children;
    std::size_t m_next = 0;
};

class CDesktopFileObject : public CObject, public virtual IFileObject
{
public:
    CDesktopFileObject();

    std::int32_t getType() override { return 1; }
    bool isFile() override { return false; }
    bool isFolder() override { return true; }
    bool hasChildren() override { return true; }
    bool hasFileSystemChildren() override { return true; }
    String getName() override { return m_name; }
    std::int64_t getSize() override { return -1; }
    std::int64_t getLastAccessTime() override { return -1; }
    std::int64_t getLastWriteTime() override { return -1; }
    std::int64_t getCreationTime() override { return -1; }
    void setCreationTime(std::int64_t time) override;
    std::int32_t getFlags() override { return 0; }
    void setFlags(std::int32_t flags) override;
    P<IURI> getURI() override { return m_uri; }
    P<IIcon> getIcon(bool open) override;
    String getTypeDescription() override { return String(); }

private:
    String m_name;
    P<IURI> m_uri;
};

} // namespace peru::win32
