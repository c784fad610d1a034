/*
 * Stores the product data the program passes in one process-wide record behind a mutex, and
 * answers from that record, from the call's own arguments or with fixed empty results. Incoming
 * UTF-16 is turned into UTF-8 before it is stored. A link request reads the base folder and
 * language back, picks a help book on disk and returns it as a file URI. Text answers are new[]
 * buffers that go back through the two free functions, and ownLibrary gathers the entry points
 * into the table callers use.
 */
#include "app/core/online/zvknet.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "framework/core/text/string.h"

namespace {

struct State
{
    // Guards the other members. std::mutex is not recursive, so code holding it must not call
    // store or currentSettings, which lock it again.
    std::mutex guard;
    zvknet::Settings settings;
    ZvkCloseApplicationCallback closeCallback = nullptr;
    void* closeContext = nullptr;
};

State& state()
{
    // Built on the first call, which C++ makes thread-safe, so no initialisation order between
    // source files matters.
    static State instance;
    return instance;
}

std::string utf8(const char16_t* text)
{
    // Null becomes an empty string, so the record cannot tell a null text from an empty one.
    return text ? peru::String(text).str() : std::string();
}

// The member pointer chooses the field, letting the setters of a single text share one locked
// assignment.
void store(std::string zvknet::Settings::*field, const char16_t* text)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.settings.*field = utf8(text);
}

char16_t* wideCopy(const char16_t* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // One extra unit for the terminator, which the copy below includes: "1.2" has length 3 and
    // takes 4 units.
    char16_t* copy = new char16_t[length + 1];
    std::copy(text, text + length + 1, copy);
    return copy;
}

bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file counts, while a folder with a
    // book's name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only what can stand in a tag: letters, digits, "-" and "_". Anything else (a "/" or "..")
// would lead out of the language folder.
bool isTag(const std::string& tag)
{
    // The empty test is needed because all_of is true for an empty range, which would let
    // "MovieEditor-.htb" through as a name.
    return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// "file://" and the path with every byte outside the unreserved characters and "/" escaped, so
// the text is ASCII whatever the path holds.
std::string fileURIText(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text = "file://";
    // The bytes must be unsigned: as a negative char, a byte from 0x80 up would index before the
    // start of hex. A space (0x20) becomes "%20", and the byte 0xC3 gives digits 12 and 3, so
    // "%C3".
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    return text;
}

} // namespace

extern "C" {

std::int32_t zvknet_Init(std::int32_t version)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Only the version and the shut-down flag change here; texts and a callback set earlier
    // survive another initialisation.
    s.settings.version = version;
    s.settings.shutDown = false;
    return 0;
}

void zvknet_SetBaseFolder(const char16_t* folder)
{
    store(&zvknet::Settings::baseFolder, folder);
}

void zvknet_SetRegistryKey(ZvkRegistryRoot root, const char16_t* key)
{
    // Root and key are set under one lock, so a snapshot never pairs a new root with an old key.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.settings.registryRoot = root;
    s.settings.registryKey = utf8(key);
}

void zvknet_SetUserRegistryKey(ZvkRegistryRoot root, const char16_t* key)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.settings.userRegistryRoot = root;
    s.settings.userRegistryKey = utf8(key);
}

void zvknet_SetProductFile(const char16_t* path)
{
    store(&zvknet::Settings::productFile, path);
}

void zvknet_SetProductID(const char16_t* id)
{
    store(&zvknet::Settings::productId, id);
}

void zvknet_SetProductName(const char16_t* name)
{
    store(&zvknet::Settings::productName, name);
}

void zvknet_SetProductEdition(const char16_t* edition)
{
    store(&zvknet::Settings::productEdition, edition);
}

void zvknet_SetProductVersion(const char16_t* version)
{
    store(&zvknet::Settings::productVersion, version);
}

void zvknet_SetProductLang(const char16_t* language)
{
    store(&zvknet::Settings::productLanguage, language);
}

std::int32_t zvknet_GetMenuItemsCount(std::int32_t)
{
    return 0;
}

std::int32_t zvknet_GetMenuItemsID(std::int32_t, std::int32_t)
{
    return 0;
}

char16_t* zvknet_GetMenuItemsText(std::int32_t, std::int32_t)
{
    return nullptr;
}

ZvkIconHandle zvknet_GetMenuItemsImage(std::int32_t, std::int32_t)
{
    return 0;
}

// 7: the entry is not one of ours.
std::int32_t zvknet_ProcessMenuItem(ZvkWindowHandle, std::int32_t)
{
    return 7;
}

std::int32_t zvknet_ChannelsGetCount()
{
    return 0;
}

char16_t* zvknet_ChannelsGetID(std::int32_t)
{
    return nullptr;
}

char16_t* zvknet_ChannelsGetName(const char16_t*)
{
    return nullptr;
}

char16_t* zvknet_ChannelsGetDescription(const char16_t*)
{
    return nullptr;
}

char16_t* zvknet_ChannelsGetHint(const char16_t*)
{
    return nullptr;
}

std::int32_t zvknet_ChannelsGetEnabled(const char16_t*)
{
    return 0;
}

std::int32_t zvknet_ChannelsSettingsAllowed(const char16_t*)
{
    return 0;
}

void zvknet_ChannelsEnable(const char16_t*, std::int32_t) {}

char* zvknet_MakeLinkTargetURL(const char16_t* key, const char16_t*, const char16_t*, const char16_t*,
                               const char16_t* language, std::int32_t)
{
    // Beyond this check the key has no influence: every non-empty key leads to the same help book.
    if (!key || !*key)
        return nullptr;
    std::string baseFolder, tag = utf8(language);
    {
        // The lock covers just the copying. The file checks in helpBookPath then work on local
        // strings and do not hold up other threads.
        State& s = state();
        std::lock_guard<std::mutex> lock(s.guard);
        baseFolder = s.settings.baseFolder;
        // The stored product language steps in when the caller passes a null or empty one.
        if (tag.empty())
            tag = s.settings.productLanguage;
    }
    const std::string text = fileURIText(zvknet::helpBookPath(baseFolder, tag));
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

char16_t* zvknet_GetProductDisplayVersion(const char16_t* version)
{
    return wideCopy(version);
}

void zvknet_ProblemReportClearFiles()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.settings.problemReportFileCount = 0;
}

void zvknet_ProblemReportAddFile(const char16_t* path)
{
    if (!path)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Only the number of files is kept; the path itself is dropped, and a null path is not
    // counted.
    ++s.settings.problemReportFileCount;
}

// 1: nothing was sent. The report goes out as a page the user opens (the problem report).
std::int32_t zvknet_ProblemReportSend(ZvkWindowHandle)
{
    return 1;
}

// 0: support cannot be reached from here; no close request.
std::int32_t zvknet_CanContactSupport(ZvkWindowHandle)
{
    return 0;
}

void zvknet_SetOnCloseApplicationCallback(ZvkCloseApplicationCallback callback, void* context)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.closeCallback = callback;
    s.closeContext = context;
    // Lets a settings snapshot show whether a callback is set without exposing the pointer; a null
    // callback clears it.
    s.settings.hasCloseCallback = callback != nullptr;
}

void zvknet_Shutdown(std::int32_t)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Sets the flag and nothing else; the callback stays until zvknet_Destroy, and zvknet_Init
    // resets the flag.
    s.settings.shutDown = true;
}

void zvknet_Destroy()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Callback and context go together, so no pointer to the caller's object remains here. The
    // product texts are kept.
    s.closeCallback = nullptr;
    s.closeContext = nullptr;
    s.settings.hasCloseCallback = false;
    s.settings.problemReportFileCount = 0;
}

void zvknet_FreeString(char* text)
{
    // Matches the new[] in zvknet_MakeLinkTargetURL; deleting null does nothing, so a null answer
    // may be passed too.
    delete[] text;
}

void zvknet_FreeWideString(char16_t* text)
{
    delete[] text;
}

} // extern "C"

namespace zvknet {

const Library& ownLibrary()
{
    // The entries are matched by position and must follow the member order of Library. Many share
    // a signature, so swapping setProductID and setProductName, for example, would still compile.
    static const Library library{
        &zvknet_Init,
        &zvknet_SetBaseFolder,
        &zvknet_SetRegistryKey,
        &zvknet_SetUserRegistryKey,
        &zvknet_SetProductFile,
        &zvknet_SetProductID,
        &zvknet_SetProductName,
        &zvknet_SetProductEdition,
        &zvknet_SetProductVersion,
        &zvknet_SetProductLang,
        &zvknet_GetMenuItemsCount,
        &zvknet_GetMenuItemsID,
        &zvknet_GetMenuItemsText,
        &zvknet_GetMenuItemsImage,
        &zvknet_ProcessMenuItem,
        &zvknet_ChannelsGetCount,
        &zvknet_ChannelsGetID,
        &zvknet_ChannelsGetName,
        &zvknet_ChannelsGetDescription,
        &zvknet_ChannelsGetHint,
        &zvknet_ChannelsGetEnabled,
        &zvknet_ChannelsSettingsAllowed,
        &zvknet_ChannelsEnable,
        &zvknet_MakeLinkTargetURL,
        &zvknet_GetProductDisplayVersion,
        &zvknet_ProblemReportClearFiles,
        &zvknet_ProblemReportAddFile,
        &zvknet_ProblemReportSend,
        &zvknet_CanContactSupport,
        &zvknet_SetOnCloseApplicationCallback,
        &zvknet_Shutdown,
        &zvknet_Destroy,
        &zvknet_FreeString,
        &zvknet_FreeWideString,
    };
    return library;
}

Settings currentSettings()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // The copy is made before the lock is released, so the caller gets a consistent snapshot that
    // later setters do not alter.
    return s.settings;
}

std::string helpBookPath(const std::string& baseFolder, const std::string& languageTag)
{
    std::string folder = baseFolder;
    // The empty test comes first because back() on an empty string is undefined. "/opt/app" and
    // "/opt/app/" both lead to "/opt/app/lang/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "lang/";
    if (isTag(languageTag)) {
        const std::string book = folder + "MovieEditor-" + languageTag + ".htb";
        if (isFile(book))
            return book;
        std::string lower = languageTag;
        // Changes ASCII letters by hand, independent of the locale; isTag has already ruled out
        // other letters. "pt-BR" is tried as given, then as "pt-br", which matters where file
        // names are case-sensitive.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (isFile(folder + "MovieEditor-" + lower + ".htb"))
            return folder + "MovieEditor-" + lower + ".htb";
    }
    // Returned without a file check, so the caller always gets a path but the book may not exist.
    return folder + "MovieEditor-en-us.htb";
}

} // namespace zvknet
