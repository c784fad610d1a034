/*
 * Answers what the desktop knows about an extension, a file or a folder by asking GIO for a
 * content type and, from it, a description, an icon and a perceived group. A full walk reads the
 * extensions from the MIME database, builds a type for each, then builds group types from the
 * members noted on the way. Single lookups build a type on demand and keep it in a cache that the
 * walk neither reads nor fills. Nothing here locks, so calls on one manager must not overlap.
 */
#include "framework/platform/file_types.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <memory>
#include <set>
#include <sstream>

#include "framework/core/data/enum.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/core/util/text_utilities.h"
#include "framework/platform/icon.h"
#include "framework/platform/information.h"

namespace peru {

void createFileTypesManager(P<IFileTypesManager>& out)
{
    createInto<win32::CFileTypesManager>(out);
}

P<IFileTypesManager>& getFileTypesManager()
{
    return singletonInstance<IFileTypesManager, &createFileTypesManager>();
}

namespace win32 {

namespace {

// GIO hands out these texts for the caller to free, and they come from GLib's allocator, so g_free
// has to release them.
struct GFreeDeleter
{
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

struct GObjectDeleter
{
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
using GIconRef = std::unique_ptr<GIcon, GObjectDeleter>;

std::string textOf(const String& text)
{
    return text.isNull() ? std::string() : text.str();
}

// The content type GIO guesses from a name alone; empty when it does not know the name.
std::string guessContentType(const std::string& name)
{
    gboolean uncertain = FALSE;
    // With no file data passed, the name alone decides, and the uncertain flag is left unread.
    GText type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!type || g_content_type_is_unknown(type.get()))
        return std::string();
    return type.get();
}

std::string descriptionOf(const std::string& contentType)
{
    GText description(g_content_type_get_description(contentType.c_str()));
    return description ? std::string(description.get()) : std::string();
}

// The 16 px file the icon theme gives for the content type, empty when it gives none.
std::string iconFileOf(const std::string& contentType)
{
    if (!iconToolkit().lookupThemeIcon)
        return std::string();
    GIconRef icon(g_content_type_get_icon(contentType.c_str()));
    if (!icon || !G_IS_THEMED_ICON(icon.get()))
        return std::string();
    std::vector<const char*> names;
    // Full-colour icons only: the symbolic ones are drawn for dark-on-light text.
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon.get())); name && *name; ++name)
        if (!g_str_has_suffix(*name, "-symbolic"))
            names.push_back(*name);
    // The lookup gets no count, so a null has to end the list; if every name was symbolic, the
    // list holds just this null.
    names.push_back(nullptr);
    return iconToolkit().lookupThemeIcon(names.data(), kSmallIconSize);
}

P<IURI> fileTypesFileURIOf(const std::string& path)
{
    P<IURI> uri;
    if (!path.empty())
        pathToURI(uri, fromNativePath(path));
    return uri;
}

// One perceived group; its key and default text go to localize() for the description of the
// group's type.
struct Group
{
    std::int32_t perceivedType;
    const char* key;
    const char* defaultText;
};

// In the order the walk hands out the groups.
constexpr Group kGroups[] = {
    {2, "peru.CFileTypesManager.ImageFiles", "Image Files"},
    {3, "peru.CFileTypesManager.AudioFiles", "Audio Files"},
    {4, "peru.CFileTypesManager.VideoFiles", "Video Files"},
    {1, "peru.CFileTypesManager.TextFiles", "Text Files"},
    {5, "peru.CFileTypesManager.CompressedFiles", "Compressed Files"},
    {7, "peru.CFileTypesManager.SystemFiles", "System Files"},
};

// MIME types of programs and libraries beyond those whose generic icon says so.
constexpr const char* kSystemMimeTypes[] = {
    "application/x-sharedlib",  "application/x-object",
    "application/x-msdownload", "application/vnd.microsoft.portable-executable",
    "application/x-executable", "application/x-pie-executable",
};

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

CFileType::CFileType()
{
    createInto<CArray>(m_extensions);
}

// Keeps a clone, so the caller's URI need not outlive the call; null removes the icon.
void CFileType::setIconURI(const IURI* uri)
{
    m_iconURI = uri ? uri->clone() : P<IURI>();
}

void CFileType::addExtension(const String& extension)
{
    m_extensions->add(extension.get());
}

P<IURI> CFileType::getIconURI()
{
    if (m_systemIconIndex >= 0)
        return makeSystemIconURI(m_systemIconIndex);
    return m_iconURI;
}

P<IEnum> CFileType::getExtensions()
{
    return m_extensions->createEnum();
}

// The main part of the MIME type is tried first, so "text/x-python" gives 1 without GIO being
// asked. The rest is told by the generic icon name and, last, by the list of program types, where
// a type derived from a listed one also gives 7. What matches nothing, or has no content type,
// gives 0.
std::int32_t perceivedTypeOfMimeType(const std::string& mimeType)
{
    if (startsWith(mimeType, "image/"))
        return 2;
    if (startsWith(mimeType, "audio/"))
        return 3;
    if (startsWith(mimeType, "video/"))
        return 4;
    if (startsWith(mimeType, "text/"))
        return 1;
    GText type(g_content_type_from_mime_type(mimeType.c_str()));
    if (!type)
        return 0;
    GText generic(g_content_type_get_generic_icon_name(type.get()));
    const std::string genericName = generic ? generic.get() : "";
    if (genericName == "package-x-generic")
        return 5;
    if (genericName == "application-x-executable")
        return 7;
    for (const char* system : kSystemMimeTypes)
        if (mimeType == system || g_content_type_is_a(type.get(), system))
            return 7;
    return 0;
}

CFileTypesManager::CFileTypesManager() = default;

// Gathers the patterns of the user's data folder and of the system's data folders. The set merges
// an extension named by several folders or types and sorts the result, so the order of the folders
// does not matter.
std::vector<std::string> CFileTypesManager::registeredExtensions()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty())
            folders.push_back(folder);
    std::set<std::string> extensions;
    for (const std::string& folder : folders) {
        // A folder without this file gives a stream that fails at once and so adds nothing.
        std::ifstream globs(folder + "/mime/globs2");
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            // weight:mime-type:pattern[:flags]
            const auto first = line.find(':');
            const auto second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos)
                continue;
            // For "50:text/plain:*.TXT:cs" the rest is "*.TXT:cs", cutting the flags leaves
            // "*.TXT", and ".txt" is stored.
            std::string pattern = line.substr(second + 1);
            pattern = pattern.substr(0, pattern.find(':'));
            // Takes plain suffix patterns with at least one character after the dot; the wildcard
            // search starts at 1 to pass over the leading star. "*.tar.gz" is kept, "*.[ch]" and
            // "README*" are not.
            if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
                pattern.find_first_of("*?[", 1) != std::string::npos)
                continue;
            extensions.insert(lowerAscii(pattern.substr(1)));
        }
    }
    return {extensions.begin(), extensions.end()};
}

// The first complete walk builds m_types while it visits; later walks replay the list in the same
// order. A visitor that stops a building walk leaves m_loaded false, so the next call clears the
// partial lists and builds anew. A null visitor just fills the list.
bool CFileTypesManager::forEachFileType(IFileTypeVisitor* visitor, std::intptr_t context)
{
    if (m_loaded) {
        for (const P<IFileType>& type : m_types)
            if (visitor && !visitor->visitFileType(type.get(), context))
                return false;
        return true;
    }
    m_types.clear();
    m_groupMembers.clear();
    // Types of one content type share their icon; ask the theme once for each.
    std::map<std::string, P<IURI>> icons;
    for (const std::string& extension : registeredExtensions()) {
        P<CFileType> type(new CFileType, adopt);
        type->addExtension(String(extension));
        // GIO wants a file name, so ".txt" is asked as "file.txt".
        const std::string contentType = guessContentType("file" + extension);
        if (!contentType.empty()) {
            type->setDescription(String(descriptionOf(contentType)));
            // A null URI is stored too, so a content type without an icon is not looked up again.
            auto icon = icons.find(contentType);
            if (icon == icons.end())
                icon = icons.emplace(contentType, fileTypesFileURIOf(iconFileOf(contentType))).first;
            type->setIconURI(icon->second.get());
            GText mimeType(g_content_type_get_mime_type(contentType.c_str()));
            const std::int32_t perceived = mimeType ? perceivedTypeOfMimeType(mimeType.get()) : 0;
            if (perceived != 0) {
                type->setCategory(perceived);
                // The type is appended below, so the present size is the index it will get.
                m_groupMembers[perceived].push_back(m_types.size());
            }
        }
        m_types.emplace_back(type.get());
        if (visitor && !visitor->visitFileType(type.get(), context))
            return false;
    }
    // Group types go after the extension types, so the noted indexes still point at the members. A
    // group collects its members' extensions and takes the icon of the first member that has one.
    for (const Group& group : kGroups) {
        const auto members = m_groupMembers.find(group.perceivedType);
        if (members == m_groupMembers.end() || members->second.empty())
            continue;
        P<CFileType> type(new CFileType, adopt);
        type->setDescription(localize(String(group.key), String(group.defaultText)));
        type->setCategory(group.perceivedType);
        type->setIsCategory(true);
        bool hasIcon = false;
        for (std::size_t index : members->second) {
            IFileType* member = m_types[index].get();
            if (!hasIcon) {
                if (P<IURI> icon = member->getIconURI()) {
                    type->setIconURI(icon.get());
                    hasIcon = true;
                }
            }
            P<IEnum> extensions = member->getExtensions();
            while (extensions->hasNext()) {
                P<IBase> extension;
                extensions->next(extension);
                type->addExtension(String(interfaceCast<IString>(extension.get())));
            }
        }
        m_types.emplace_back(type.get());
        if (visitor && !visitor->visitFileType(type.get(), context))
            return false;
    }
    m_loaded = true;
    return true;
}

// The lower-case key lets ".TXT" and ".txt" share one type, which keeps the spelling of the first
// request. Extensions without a content type or description give null and are not cached, so they
// are asked afresh next time.
P<IFileType> CFileTypesManager::getFileTypeForExtension(const String& extension)
{
    const std::string key = lowerAscii(textOf(extension));
    if (const auto cached = m_cache.find(key); cached != m_cache.end())
        return cached->second;
    const std::string contentType = key.empty() ? std::string() : guessContentType("file" + key);
    if (contentType.empty())
        return P<IFileType>();
    const std::string description = descriptionOf(contentType);
    if (description.empty())
        return P<IFileType>();
    // Programs get the stock program icon; others fall back to the stock document icon when the
    // theme has none.
    std::string icon = key == ".exe" ? stockIconFile(2) : iconFileOf(contentType);
    if (icon.empty())
        icon = stockIconFile(1);
    P<CFileType> type(new CFileType, adopt);
    type->addExtension(extension);
    type->setDescription(String(description));
    type->setIconURI(fileTypesFileURIOf(icon).get());
    m_cache.emplace(key, type.get());
    return P<IFileType>(type.get());
}

// Ordinary files are answered by extension. Folders, ".exe" and ".lnk" are kept under their whole
// lower-case path instead, in the same cache, and get no stock icon when the theme has none.
P<IFileType> CFileTypesManager::getFileTypeForURI(const IURI& uri)
{
    const String extensionText = uri.getExtension();
    const std::string extension = lowerAscii(textOf(extensionText));
    const bool folder = uri.endsWithSlash();
    if (!folder && extension != ".exe" && extension != ".lnk")
        return getFileTypeForExtension(extensionText.isNull() ? String() : extensionText);
    const std::string path = nativePath(uri);
    const std::string key = lowerAscii(path);
    if (const auto cached = m_cache.find(key); !key.empty() && cached != m_cache.end())
        return cached->second;
    // A folder's type is fixed, since its name may look like a file's, as in "photos.png/".
    const std::string contentType = folder ? std::string("inode/directory") : guessContentType(path);
    const std::string description = contentType.empty() ? std::string() : descriptionOf(contentType);
    if (description.empty())
        return P<IFileType>();
    P<CFileType> type(new CFileType, adopt);
    type->addExtension(String(extension));
    type->setDescription(String(description));
    type->setIconURI(fileTypesFileURIOf(iconFileOf(contentType)).get());
    // Unrelated URIs without a native path would meet under the empty key, so it is neither looked
    // up nor stored.
    if (!key.empty())
        m_cache.emplace(key, type.get());
    return P<IFileType>(type.get());
}

} // namespace win32
} // namespace peru

#if defined(__SANITIZE_ADDRESS__)
// GIO keeps a few blocks of its MIME database for the life of the process and drops the pointers
// to them, which the leak checker would report in every program that asks for a file type.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgio-2.0.so\n";
}
#endif
