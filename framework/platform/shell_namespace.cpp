/*
 * Models the shell's tree of folders on top of the file system. A place is a list of items, each a
 * kind byte followed by its data, and it converts to and from raw bytes, "shellid:" URIs and
 * native paths. Resolving a list to a path is the central step: folder binding, attributes,
 * parsing names and type names go through it. A folder lists its children as one-item lists, and a
 * cursor fills itself from one child after another, so next() must succeed before its item is
 * read. An empty list stands for the desktop, which a null list does not.
 */
#include "framework/platform/shell_namespace.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "framework/core/data/memory_block.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "framework/core/text/native_path.h"
#include "framework/core/util/text_utilities.h"
#include "framework/platform/file_object.h"
#include "framework/platform/file_system_volume.h"
#include "framework/platform/file_types.h"
#include "framework/platform/icon.h"
#include "framework/platform/information.h"
#include "framework/platform/native_file_system.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/system.h"

namespace peru::win32 {

namespace {

// The kind is the first byte of an item. After it comes one id byte for 'K', an absolute mount
// point for 'V', and a single name without slashes for 'D' and 'F'. These bytes also end up in
// "shellid:" URIs, so changing one changes what existing URIs mean.
constexpr char kKnownFolderItem = 'K';
constexpr char kVolumeItem = 'V';
constexpr char kFolderItem = 'D';
constexpr char kFileItem = 'F';

// Stock icon kinds of the icon factory.
constexpr std::int32_t kShellClosedFolderIcon = 3;
constexpr std::int32_t kShellDesktopIcon = 5;
constexpr std::int32_t kDriveIcon = 6;
constexpr std::int32_t kShellHomeIcon = 7;

[[noreturn]] void throwNoPath()
{
    throw CError("The ITEMIDLIST does not refer to a path.", String::null());
}

[[noreturn]] void throwItemInformation()
{
    throw CError("Error obtaining shell folder item information.", String::null());
}

std::string pathOfURI(const P<IURI>& uri)
{
    return uri ? nativePath(*uri) : std::string();
}

// A user folder by shell folder id; empty when the system has none.
std::string knownFolderPath(std::uint8_t id)
{
    // An id outside the desktop's own set gives an empty path even if the system knows it, and
    // resolveItemIDList then raises.
    if (std::find(std::begin(kDesktopFolderIds), std::end(kDesktopFolderIds), id) == std::end(kDesktopFolderIds))
        return std::string();
    P<ISystem>& system = getSystem();
    IWin32System* win32 = system ? interfaceCast<IWin32System>(system.get()) : nullptr;
    return win32 ? withoutTrailingSlash(pathOfURI(win32->getSpecialFolder(id))) : std::string();
}

std::string desktopPath()
{
    P<ISystem>& system = getSystem();
    return system ? withoutTrailingSlash(pathOfURI(system->getDesktopFolder())) : std::string();
}

const char* knownFolderName(std::uint8_t id)
{
    switch (id) {
    case 40:
        return "Home";
    case 16:
        return "Desktop";
    case 5:
        return "Documents";
    case 39:
        return "Pictures";
    case 13:
        return "Music";
    case 14:
        return "Videos";
    default:
        return "";
    }
}

// A name must stay one step below its parent. A "/" or ".." would lead the joined path elsewhere,
// and a zero byte would cut it short in calls that take C strings.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The item's data without its kind byte; empty when there is nothing after that byte.
std::string itemText(const std::string& item)
{
    return item.size() > 1 ? item.substr(1) : std::string();
}

// Removes empty and "." segments and lets ".." climb; the result starts with "/".
std::string normalizedPath(const std::string& path)
{
    // Works on the text alone, without asking the disk. "/a/./b//../c/" collects a and b, drops b
    // at "..", adds c and gives "/a/c". The trailing slash is lost, and ".." at the root has no
    // effect.
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments)
        out += "/" + segment;
    return out.empty() ? std::string("/") : out;
}

} // namespace

// Each item starts with a two-byte count, low byte first, that includes those two bytes; a zero
// count ends the list. Items of 5 and 3 bytes give 5 + 3 + 2 = 10. No length is passed in, so the
// list must carry its terminator.
std::size_t itemIDListSize(const ItemIDList* list) noexcept
{
    if (!list)
        return 0;
    const std::uint8_t* bytes = list->bytes;
    std::size_t size = 0;
    for (;;) {
        const std::size_t count = bytes[size] | (static_cast<std::size_t>(bytes[size + 1]) << 8);
        if (count == 0)
            return size + 2;
        // A count below 2 cannot step on: such a list ends there.
        if (count < 2)
            return size + 2;
        size += count;
    }
}

CItemIDList::CItemIDList(const ItemIDList* raw) : m_null(raw == nullptr)
{
    if (!raw)
        return;
    const std::uint8_t* bytes = raw->bytes;
    std::size_t offset = 0;
    for (;;) {
        const std::size_t count = bytes[offset] | (static_cast<std::size_t>(bytes[offset + 1]) << 8);
        // Ends where itemIDListSize ends, so both agree on the extent of a list. The null mark set
        // above keeps a null pointer apart from a list with no items.
        if (count < 2)
            break;
        // The bytes are copied, so the raw list may be freed afterwards. A count of exactly 2
        // gives an empty item, which resolveItemIDList refuses.
        m_items.emplace_back(reinterpret_cast<const char*>(bytes + offset + 2), count - 2);
        offset += count;
    }
}

CItemIDList::CItemIDList(const CItemIDList& other) : CObject(), m_items(other.m_items), m_null(other.m_null) {}

CItemIDList::CItemIDList(const std::vector<std::string>& items) : m_items(items) {}

void CItemIDList::assign(const CItemIDList& other)
{
    m_items = other.m_items;
    m_null = other.m_null;
}

void CItemIDList::append(const CItemIDList& other)
{
    // Appending makes a null list a real one, even when nothing is added.
    m_null = false;
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
}

void CItemIDList::appendItem(const std::string& data)
{
    m_null = false;
    m_items.push_back(data);
}

// Taking the only item leaves an empty list, not a null one. False means there was nothing to
// take.
bool CItemIDList::removeLast()
{
    if (m_null || m_items.empty())
        return false;
    m_items.pop_back();
    return true;
}

P<CItemIDList> CItemIDList::prefix(std::size_t count) const
{
    // The count is cut to the list's size, so too large a value gives a copy of the whole list.
    return adoptPtr(
        new CItemIDList(std::vector<std::string>(m_items.begin(), m_items.begin() + std::min(count, m_items.size()))));
}

// A one-item list gives an empty list as parent. With no items at all the parent is a null pointer
// and the child a copy of this list, unlike CSystem::splitItemIDList, whose parent is then an
// empty list.
void CItemIDList::split(P<CItemIDList>& parent, P<CItemIDList>& child) const
{
    if (m_null || m_items.empty()) {
        parent = nullptr;
        child = adoptPtr(new CItemIDList(*this));
        return;
    }
    parent = prefix(m_items.size() - 1);
    child = adoptPtr(new CItemIDList(std::vector<std::string>{m_items.back()}));
}

// The inverse of the constructor from raw bytes. The item "Dab" has 3 bytes, so its count is 5 and
// the result is 05 00 44 61 62 00 00. An empty list gives just the two zero bytes, a null list no
// bytes at all.
std::vector<std::uint8_t> CItemIDList::toBytes() const
{
    std::vector<std::uint8_t> bytes;
    if (m_null)
        return bytes;
    for (const std::string& item : m_items) {
        const std::size_t count = item.size() + 2;
        bytes.push_back(static_cast<std::uint8_t>(count & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(count >> 8));
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Each item becomes one path segment of hex digits, so slashes and other special bytes in names
// cannot disturb the URI: "Dab" is written as "/446162". The empty list is "shellid:/", and
// folders end in a slash.
P<IURI> itemIDListToURI(const CItemIDList& list, bool isFolder)
{
    std::string text = "shellid:";
    for (const std::string& item : list.getItems())
        text += "/" + hexEncode(item.data(), static_cast<std::int32_t>(item.size())).str();
    if (list.getItemCount() == 0 || (isFolder && text.back() != '/'))
        text += '/';
    return parseURI(String(text));
}

P<CItemIDList> uriToItemIDList(const IURI& uri)
{
    if (!uri.isScheme("shellid"))
        throw CURITypeNotSupportedError(uri.clone());
    const String pathText = uri.getPath();
    std::string path = pathText.isNull() ? std::string() : pathText.str();
    // The slash that marks a folder is not part of an item. A lone "/" is kept, because it stands
    // for the empty list.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path[0] != '/')
        throw CURIFormatError(uri.clone());
    P<CItemIDList> list = adoptPtr(new CItemIDList(std::vector<std::string>()));
    if (path == "/")
        return list;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string digits = path.substr(start, end - start);
        // A lost digit would silently change the item.
        if (digits.size() % 2 != 0)
            throw CURIFormatError(uri.clone());
        P<IMemoryBlock> block = newMemoryBlock(0);
        hexDecode(String(digits), *block, 0);
        list->appendItem(std::string(static_cast<const char*>(static_cast<const void*>(block->getData())),
                                     static_cast<std::size_t>(block->getSize())));
        start = end + 1;
    }
    return list;
}

// Builds the path from left to right: "V/", "Dhome", "Fa.txt" give "/", "/home" and "/home/a.txt".
// A known folder or volume may stand only first, a name only after something else. The last item
// decides whether the result is a folder; whether the path exists is not checked here.
ShellPath resolveItemIDList(const CItemIDList& list)
{
    if (list.isNull())
        throwNoPath();
    ShellPath out;
    if (list.isEmpty()) {
        // The empty list is the desktop itself, so it resolves to the user's desktop folder and
        // fails when there is none.
        out.path = desktopPath();
        out.folder = true;
        if (out.path.empty())
            throwNoPath();
        return out;
    }
    for (std::size_t i = 0; i < list.getItemCount(); ++i) {
        const std::string& item = list.getItem(i);
        if (item.empty())
            throwNoPath();
        const std::string text = itemText(item);
        switch (item[0]) {
        case kKnownFolderItem:
            if (i != 0 || text.size() != 1)
                throwNoPath();
            out.path = knownFolderPath(static_cast<std::uint8_t>(text[0]));
            out.folder = true;
            break;
        case kVolumeItem:
            if (i != 0 || text.empty() || text[0] != '/')
                throwNoPath();
            out.path = withoutTrailingSlash(text);
            out.folder = true;
            break;
        case kFolderItem:
        case kFileItem:
            if (i == 0 || !isPlainName(text))
                throwNoPath();
            // The root already ends in a slash, so it is dropped before joining; otherwise "/" and
            // "home" would give "//home".
            out.path = (out.path == "/" ? std::string() : out.path) + "/" + text;
            out.folder = item[0] == kFolderItem;
            break;
        default:
            throwNoPath();
        }
        // A known folder without a path stops here. Going on would join the next name to an empty
        // string and make it a child of the root.
        if (out.path.empty())
            throwNoPath();
    }
    return out;
}

// Looks only at the kind byte of the last item, so it needs no lookup and also answers for lists
// that do not resolve.
bool itemIDListIsFolder(const CItemIDList& list)
{
    if (list.isNull())
        return false;
    if (list.isEmpty())
        return true;
    const std::string& last = list.getItems().back();
    return !last.empty() && last[0] != kFileItem;
}

std::string itemIDListToPath(const CItemIDList& list, bool addSeparator)
{
    const ShellPath where = resolveItemIDList(list);
    if (addSeparator && where.folder && where.path.back() != '/')
        return where.path + "/";
    return where.path;
}

P<IURI> itemIDListToFileURI(const CItemIDList& list, bool addSeparator)
{
    return fileUriOf(itemIDListToPath(list, addSeparator));
}

// Turns an absolute path into a volume item followed by one item per name. With a volume at
// "/mnt/usb", "/mnt/usb/a/b.txt" becomes "V/mnt/usb", "Da" and "Fb.txt", provided b.txt is not a
// folder. An empty or relative path raises.
P<CItemIDList> pathToItemIDList(const String& pathText)
{
    const std::string text = toNativePath(pathText);
    if (text.empty() || text[0] != '/')
        throw CError(String("Error obtaining ITEMIDLIST from path or name:" + text + " result:-2147024809"),
                     String::null());
    const std::string path = normalizedPath(text);
    // Read from the original text, since normalizedPath drops the trailing slash.
    const bool namedAsFolder = text.back() == '/';
    // The volume whose mount point is the longest prefix; the root is always one.
    std::string mountPoint = "/";
    for (const MountEntry& volume : CVolumeManager().listVolumes()) {
        const std::string& point = volume.mountPoint;
        // The slash is part of the comparison so that a volume at "/mnt/a" does not claim
        // "/mnt/ab".
        const bool inside = point == "/" || path == point || path.compare(0, point.size() + 1, point + "/") == 0;
        if (inside && point.size() > mountPoint.size())
            mountPoint = point;
    }
    std::vector<std::string> items{std::string(1, kVolumeItem) + mountPoint};
    // Skips the mount point and the slash after it: 8 + 1 = 9 for "/mnt/usb". When the path is the
    // mount point itself, this lies past its end and the volume item stays alone.
    std::size_t start = mountPoint == "/" ? 1 : mountPoint.size() + 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const bool last = end == path.size();
        // Names before the last must be folders, so the disk is asked only about the last one, and
        // only when no trailing slash has settled it.
        const bool folder = !last || namedAsFolder || isFolderPath(path);
        items.push_back(std::string(1, folder ? kFolderItem : kFileItem) + path.substr(start, end - start));
        start = end + 1;
    }
    return adoptPtr(new CItemIDList(items));
}

P<IURI> desktopShellURI()
{
    return itemIDListToURI(CItemIDList(std::vector<std::string>()), true);
}

// An empty m_path means the desktop to the other methods, so it is left empty only for a null or
// empty list. Any other list must lead to an existing folder, or the constructor raises.
CShellFolder::CShellFolder(const CItemIDList& absolute) : m_list(absolute)
{
    if (absolute.isNull() || absolute.isEmpty())
        return;
    try {
        const ShellPath where = resolveItemIDList(absolute);
        if (where.folder && isFolderPath(where.path))
            m_path = where.path;
    } catch (const CException&) {
    }
    if (m_path.empty())
        throw CError("Error binding to shell folder.", String::null());
}

// Joins the child to this folder's list. On the desktop that list has no items, so the child alone
// is the absolute list.
P<CItemIDList> CShellFolder::absoluteOf(const CItemIDList& child) const
{
    P<CItemIDList> list = adoptPtr(new CItemIDList(m_list));
    list->append(child);
    return list;
}

// Returns one-item lists relative to this folder, which the other methods take as their child
// argument. The desktop shows the known folders that have a path, then the volumes, and
// includeHidden makes no difference there.
std::vector<P<CItemIDList>> CShellFolder::enumObjects(bool includeHidden) const
{
    std::vector<P<CItemIDList>> children;
    auto add = [&](char kind, const std::string& text) {
        children.push_back(adoptPtr(new CItemIDList(std::vector<std::string>{std::string(1, kind) + text})));
    };
    if (m_path.empty()) {
        for (std::uint8_t id : kDesktopFolderIds)
            if (!knownFolderPath(id).empty())
                add(kKnownFolderItem, std::string(1, static_cast<char>(id)));
        for (const MountEntry& volume : CVolumeManager().listVolumes())
            add(kVolumeItem, volume.mountPoint);
        return children;
    }
    P<IFileObjectCursor> cursor;
    createInto<CFileSystemFolderCursor>(cursor, *fileUriOf(m_path + "/"), String());
    while (cursor->next()) {
        const std::string name = toNativePath(cursor->getName());
        if (!includeHidden && (cursor->getFlags() & kFileFlagHidden))
            continue;
        add(cursor->isFolder() ? kFolderItem : kFileItem, name);
    }
    return children;
}

// Raises when the child does not resolve or its status cannot be read, for example after it was
// deleted; CShellFolderCursor::next relies on this to pass over such items.
ShellAttributes CShellFolder::getAttributes(const CItemIDList& child) const
{
    ShellPath where;
    try {
        where = resolveItemIDList(*absoluteOf(child));
    } catch (const CException&) {
        throwItemInformation();
    }
    FileStatus status;
    if (readFileStatus(where.path, status) != 0)
        throwItemInformation();
    const std::string name = child.getItemCount() == 1 ? itemText(child.getItem(0)) : std::string();
    const bool entry = !child.getItems().empty() &&
                       (child.getItems().back()[0] == kFolderItem || child.getItems().back()[0] == kFileItem);
    // Only a file or folder item has its name passed on. The data of the other kinds is an id byte
    // or a mount point, not a name to judge, so an empty string goes in its place.
    const std::int32_t flags = fileFlagsOf(entry ? name : std::string(), status.mode);
    ShellAttributes attributes;
    attributes.folder = status.folder;
    attributes.fileSystem = true;
    attributes.fileSystemAncestor = status.folder;
    attributes.hidden = (flags & kFileFlagHidden) != 0;
    attributes.readOnly = (flags & kFileFlagReadOnly) != 0;
    return attributes;
}

// Takes exactly one non-empty item. With forParsing the result is the full native path, otherwise
// a short text for display.
String CShellFolder::getDisplayName(const CItemIDList& child, bool forParsing) const
{
    if (child.getItemCount() != 1 || child.getItem(0).empty())
        throwItemInformation();
    if (forParsing) {
        try {
            return fromNativePath(resolveItemIDList(*absoluteOf(child)).path);
        } catch (const CException&) {
            throwItemInformation();
        }
    }
    const std::string& item = child.getItem(0);
    const std::string text = itemText(item);
    switch (item[0]) {
    case kKnownFolderItem:
        return String(knownFolderName(text.empty() ? 0 : static_cast<std::uint8_t>(text[0])));
    case kVolumeItem: {
        CVolumeManager volumes;
        MountEntry mount;
        // A volume shows its label when it has one, otherwise its mount point.
        if (volumes.findMountPoint(text, mount)) {
            const std::string label = volumes.getLabel(mount);
            if (!label.empty())
                return fromNativePath(label);
        }
        return fromNativePath(text);
    }
    default:
        return fromNativePath(text);
    }
}

P<CItemIDList> CShellFolder::parseDisplayName(const String& name) const
{
    // Only the desktop parses names, as absolute paths. A folder below it raises for every name.
    if (!m_path.empty())
        throw CError("Error obtaining ITEMIDLIST from path or name:" + (name.isNull() ? String() : name) +
                         " result:-2147467263",
                     String::null());
    return pathToItemIDList(name);
}

String CShellFolder::getTypeName(const CItemIDList& child) const
{
    try {
        const ShellPath where = resolveItemIDList(*absoluteOf(child));
        P<IFileType> type =
            getFileTypesManager()->getFileTypeForURI(*fileUriOf(where.path + (where.folder ? "/" : "")));
        return type ? type->getDescription() : String();
    } catch (const CException&) {
        return String();
    }
}

P<IIcon> CShellFolder::getIcon(const CItemIDList& child, bool open) const
{
    try {
        P<CItemIDList> absolute = absoluteOf(child);
        // Known folders and volumes get their icon from the item alone, without touching the disk.
        // Id 16 gives icon 5 and id 40 icon 7; other known folders get 3, or 3 + 1 = 4 when open.
        if (absolute->getItemCount() == 1) {
            const std::string& item = absolute->getItem(0);
            if (item.size() == 2 && item[0] == kKnownFolderItem)
                return getStockIcon(static_cast<std::uint8_t>(item[1]) == 16 ? kShellDesktopIcon
                                    : static_cast<std::uint8_t>(item[1]) == 40
                                        ? kShellHomeIcon
                                        : kShellClosedFolderIcon + (open ? 1 : 0));
            if (!item.empty() && item[0] == kVolumeItem)
                return getStockIcon(kDriveIcon);
        }
        const ShellPath where = resolveItemIDList(*absolute);
        return getShellIcon(*fileUriOf(where.path + (where.folder ? "/" : "")), open);
    } catch (...) {
        // An icon is optional, so any failure gives null and the caller carries on without one.
        return nullptr;
    }
}

CShellFileObject::CShellFileObject(CShellFolder* folder, const CItemIDList* child)
{
    // Without a folder or child the object stays unfilled, which is how a cursor starts out.
    if (folder && child)
        fill(folder, *child);
}

void CShellFileObject::fill(CShellFolder* folder, const CItemIDList& child)
{
    // Comes first because it raises for an item that is gone, before any member has changed.
    const ShellAttributes attributes = folder->getAttributes(child);
    m_folder = folder;
    m_type = attributes.folder ? 1 : 0;
    m_container = attributes.folder;
    m_fileSystemContainer = attributes.folder && attributes.fileSystemAncestor;
    m_flags = (attributes.hidden ? kFileFlagHidden : 0) | (attributes.readOnly ? kFileFlagReadOnly : 0);
    m_name = folder->getDisplayName(child, false);
    std::string path;
    if (attributes.fileSystem) {
        path = toNativePath(folder->getDisplayName(child, true));
        // The slash makes the file URI name a folder, and the check avoids doubling it for the
        // root.
        if (!path.empty() && attributes.folder && path.back() != '/')
            path += '/';
    }
    m_relative = adoptPtr(new CItemIDList(child));
    m_absolute = adoptPtr(new CItemIDList(folder->getItemIDList()));
    m_absolute->append(child);
    m_shellURI = itemIDListToURI(*m_absolute, attributes.folder);
    m_fileURI = path.empty() ? P<IURI>() : fileUriOf(path);
    // The file URI is preferred as the object's address; the shell URI serves when there is no
    // path.
    m_uri = m_fileURI ? m_fileURI : m_shellURI;
    // A cursor refills the same object for each child, so what was cached for the last one must be
    // dropped, or its size, times and icons would show up under the new name.
    m_detailsRead = false;
    m_iconFetched[0] = m_iconFetched[1] = false;
    m_icons[0] = m_icons[1] = nullptr;
}

// Size and times are read together on the first request, so a plain listing does not pay for them.
// The flag is set last, so a read that raises is tried again at the next call.
void CShellFileObject::readDetails()
{
    if (m_detailsRead)
        return;
    if (m_fileURI) {
        CFileSystemFileObject file(*m_fileURI);
        m_size = file.getSize();
        m_lastAccessTime = file.getLastAccessTime();
        m_lastWriteTime = file.getLastWriteTime();
        m_creationTime = file.getCreationTime();
    }
    m_detailsRead = true;
}

std::int64_t CShellFileObject::getSize()
{
    readDetails();
    return m_size;
}

std::int64_t CShellFileObject::getLastAccessTime()
{
    readDetails();
    return m_lastAccessTime;
}

std::int64_t CShellFileObject::getLastWriteTime()
{
    readDetails();
    return m_lastWriteTime;
}

std::int64_t CShellFileObject::getCreationTime()
{
    readDetails();
    return m_creationTime;
}

void CShellFileObject::setCreationTime(std::int64_t time)
{
    if (!m_fileURI)
        throw CReadOnlyError(m_uri ? m_uri->toString() : String());
    setFileCreationTime(*m_fileURI, time);
}

void CShellFileObject::setFlags(std::int32_t flags)
{
    if (!m_fileURI)
        throw CReadOnlyError(m_uri ? m_uri->toString() : String());
    // Keeps the flags that setFileFlags reports back, which need not equal the ones asked for.
    m_flags = setFileFlags(*m_fileURI, flags);
}

P<IIcon> CShellFileObject::getIcon(bool open)
{
    const int form = open ? 1 : 0;
    // The open and closed forms are cached separately. The flag is apart from the pointer so that
    // a null icon is remembered too and not looked up again.
    if (!m_iconFetched[form]) {
        m_icons[form] = m_folder && m_relative ? m_folder->getIcon(*m_relative, open) : P<IIcon>();
        m_iconFetched[form] = true;
    }
    return m_icons[form];
}

String CShellFileObject::getTypeDescription()
{
    return m_folder && m_relative ? m_folder->getTypeName(*m_relative) : String();
}

// Takes a "file" or "shellid" URI and lists the children at once, so later changes to the folder
// do not alter the sequence. A URI that does not lead to a folder raises, but a folder that cannot
// be listed gives a cursor without items.
CShellFolderCursor::CShellFolderCursor(const IURI& folder) : CShellFileObject(nullptr, nullptr)
{
    P<CItemIDList> list;
    if (folder.isScheme("file")) {
        String path;
        uriToPath(path, folder, false);
        list = pathToItemIDList(path);
    } else if (folder.isScheme("shellid")) {
        list = uriToItemIDList(folder);
    } else {
        throw CURITypeNotSupportedError(folder.clone());
    }
    m_enumerated = adoptPtr(new CShellFolder(*list));
    try {
        // Hidden entries are not asked for.
        m_children = m_enumerated->enumObjects(false);
    } catch (const CException&) {
        m_children.clear();
    }
}

bool CShellFolderCursor::next()
{
    while (m_next < m_children.size()) {
        // The index moves on before the fill, so an item that fails is not tried again.
        const P<CItemIDList> child = m_children[m_next++];
        try {
            fill(m_enumerated.get(), *child);
            return true;
        } catch (const CError&) {
            // An item that cannot be described (gone since the listing) is passed over.
        }
    }
    return false;
}

// Opens the current item as a folder of its own. For a plain file the new cursor's constructor
// raises, as CShellFolder accepts only folders.
P<IFileObjectCursor> CShellFolderCursor::openChildCursor()
{
    P<IURI> uri = getURI();
    if (!uri)
        throw CError("Error binding to shell folder.", String::null());
    P<IFileObjectCursor> child;
    createInto<CShellFolderCursor>(child, *uri);
    return child;
}

CDesktopFileObject::CDesktopFileObject() : m_name("Desktop"), m_uri(desktopShellURI()) {}

// The desktop object is a fixed entry with a shell URI and no file behind it, so changes to its
// time or flags are refused.
void CDesktopFileObject::setCreationTime(std::int64_t)
{
    throw CReadOnlyError("desktop");
}

void CDesktopFileObject::setFlags(std::int32_t)
{
    throw CReadOnlyError("desktop");
}

P<IIcon> CDesktopFileObject::getIcon(bool)
{
    return getStockIcon(kShellDesktopIcon);
}

} // namespace peru::win32
