// The system object's item-id-list operations over the shell namespace of shell_namespace.h.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/shell_namespace.h"
#include "framework/platform/system.h"

namespace peru::win32 {

namespace {

// Gives the list as one block from allocShellMemory, which the receiver releases with
// freeShellMemory. A null list gives nullptr, while an empty one still gives a block with its
// two-byte terminator.
ItemIDList* rawCopy(CSystem& system, const CItemIDList& list)
{
    if (list.isNull())
        return nullptr;
    const std::vector<std::uint8_t> bytes = list.toBytes();
    void* memory = system.allocShellMemory(bytes.size());
    std::memcpy(memory, bytes.data(), bytes.size());
    return static_cast<ItemIDList*>(memory);
}

[[noreturn]] void throwNoShellObjects(const char* method)
{
    throw CMethodNotImplementedError(String(method), nullptr, &typeid(CSystem));
}

// Where a symbolic link leads: its real path, or for a link whose target is gone the target
// named relative to the link's folder.
std::string linkTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the text is built from the returned length.
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return std::string();
    std::string text(target, static_cast<std::size_t>(n));
    // A relative target counts from the link's folder: "/home/a/link" leading to "../b" becomes
    // "/home/a/../b", and pathToItemIDList takes out the ".." later.
    if (text[0] != '/')
        text = path.substr(0, path.rfind('/') + 1) + text;
    return text;
}

} // namespace

void* CSystem::allocShellMemory(std::size_t size)
{
    // malloc may answer a request for 0 bytes with null, which would look like a failure here, so
    // at least one byte is asked for.
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void CSystem::freeShellMemory(void* memory)
{
    std::free(memory);
}

ItemIDList* CSystem::copyItemIDList(const ItemIDList* list)
{
    if (!list)
        return nullptr;
    const std::size_t size = itemIDListSize(list);
    void* memory = allocShellMemory(size);
    std::memcpy(memory, list, size);
    return static_cast<ItemIDList*>(memory);
}

// A list of three items gives its first two as the result and the third in lastItem, in two blocks
// the caller frees separately. With no items to split, both come out as empty lists, not null.
ItemIDList* CSystem::splitItemIDList(const ItemIDList* list, ItemIDList** lastItem)
{
    const CItemIDList whole(list);
    CItemIDList parent(whole);
    CItemIDList leaf(std::vector<std::string>{});
    if (whole.getItemCount() > 0) {
        parent.removeLast();
        leaf.appendItem(whole.getItems().back());
    }
    if (lastItem)
        *lastItem = rawCopy(*this, leaf);
    if (parent.isNull())
        parent.assign(CItemIDList(std::vector<std::string>{}));
    return rawCopy(*this, parent);
}

P<IBase> CSystem::getParentFolder(const ItemIDList*, const std::type_info&, ItemIDList** lastItem)
{
    // Cleared before the raise, so a caller that cleans up afterwards does not find a stray
    // pointer.
    if (lastItem)
        *lastItem = nullptr;
    throwNoShellObjects("getParentFolder");
}

P<IBase> CSystem::bindToFolder(const ItemIDList*, const std::type_info&)
{
    throwNoShellObjects("bindToFolder");
}

P<IBase> CSystem::getUIObject(const ItemIDList*, const std::type_info&, std::uintptr_t)
{
    throwNoShellObjects("getUIObject");
}

P<IBase> CSystem::getDesktopShellFolder()
{
    throwNoShellObjects("getDesktopShellFolder");
}

ItemIDList* CSystem::getLinkTarget(const ItemIDList* list, bool fallBackToCopy)
{
    try {
        const std::string path = resolveItemIDList(CItemIDList(list)).path;
        struct stat info
        {
        };
        // lstat looks at the link itself; stat would follow it and S_ISLNK could not be true.
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            const std::string target = linkTarget(path);
            if (!target.empty())
                return rawCopy(*this, *pathToItemIDList(fromNativePath(target)));
        }
    } catch (const CException&) {
    }
    // Reached for a list that does not resolve, an item that is no link, or a link that cannot be
    // read.
    return fallBackToCopy ? copyItemIDList(list) : nullptr;
}

String CSystem::getPathFromItemIDList(const ItemIDList* list, bool resolveLink)
{
    ItemIDList* target = resolveLink ? getLinkTarget(list, true) : nullptr;
    const CItemIDList items(resolveLink ? target : list);
    // The constructor above copied the items, so the block can go before they are used. Without
    // resolveLink the pointer is null, which free accepts.
    freeShellMemory(target);
    try {
        std::string path = resolveItemIDList(items).path;
        struct stat info
        {
        };
        // stat follows links, so a link to a folder gets the slash as well. The check of the last
        // character keeps "/" from becoming "//".
        if (!path.empty() && path.back() != '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            path += '/';
        return fromNativePath(path);
    } catch (const CException&) {
        // The null string marks failure; getURIFromItemIDList turns it into a null pointer.
        return String::null();
    }
}

P<IURI> CSystem::getURIFromItemIDList(const ItemIDList* list, bool resolveLink)
{
    const String path = getPathFromItemIDList(list, resolveLink);
    return path.isNull() ? P<IURI>() : pathToURI(path);
}

} // namespace peru::win32
