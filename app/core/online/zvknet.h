#pragma once
// The online-services library the program talks to: ours, and it never uses the network. It
// offers no menu entries and no news channels, sends nothing and fetches nothing; its link
// targets are the program's own help book. Texts the program passes are NUL-terminated UTF-16;
// texts it answers are new buffers the caller frees with zvknet_FreeWideString or
// zvknet_FreeString. The calls may come from any thread.
#include <cstdint>
#include <string>

extern "C" {

// The owner window's native handle, as the program passes it through.
typedef std::uintptr_t ZvkWindowHandle;
// A registry root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER).
typedef std::uintptr_t ZvkRegistryRoot;
// An entry of the process's icon handle registry; 0 for none.
typedef std::uint64_t ZvkIconHandle;
typedef void (*ZvkCloseApplicationCallback)(void* context);

std::int32_t zvknet_Init(std::int32_t version);
void zvknet_SetBaseFolder(const char16_t* folder);
void zvknet_SetRegistryKey(ZvkRegistryRoot root, const char16_t* key);
void zvknet_SetUserRegistryKey(ZvkRegistryRoot root, const char16_t* key);
void zvknet_SetProductFile(const char16_t* path);
void zvknet_SetProductID(const char16_t* id);
void zvknet_SetProductName(const char16_t* name);
void zvknet_SetProductEdition(const char16_t* edition);
void zvknet_SetProductVersion(const char16_t* version);
void zvknet_SetProductLang(const char16_t* language);

std::int32_t zvknet_GetMenuItemsCount(std::int32_t kind);
std::int32_t zvknet_GetMenuItemsID(std::int32_t kind, std::int32_t index);
char16_t* zvknet_GetMenuItemsText(std::int32_t kind, std::int32_t index);
ZvkIconHandle zvknet_GetMenuItemsImage(std::int32_t kind, std::int32_t index);
std::int32_t zvknet_ProcessMenuItem(ZvkWindowHandle owner, std::int32_t id);

std::int32_t zvknet_ChannelsGetCount();
char16_t* zvknet_ChannelsGetID(std::int32_t index);
char16_t* zvknet_ChannelsGetName(const char16_t* id);
char16_t* zvknet_ChannelsGetDescription(const char16_t* id);
char16_t* zvknet_ChannelsGetHint(const char16_t* id);
std::int32_t zvknet_ChannelsGetEnabled(const char16_t* id);
std::int32_t zvknet_ChannelsSettingsAllowed(const char16_t* id);
void zvknet_ChannelsEnable(const char16_t* id, std::int32_t on);

// ASCII text (a "file" URI with its escapes); freed with zvknet_FreeString.
char* zvknet_MakeLinkTargetURL(const char16_t* key, const char16_t* productId, const char16_t* version,
                               const char16_t* edition, const char16_t* language, std::int32_t flags);
char16_t* zvknet_GetProductDisplayVersion(const char16_t* version);

void zvknet_ProblemReportClearFiles();
void zvknet_ProblemReportAddFile(const char16_t* path);
std::int32_t zvknet_ProblemReportSend(ZvkWindowHandle owner);
std::int32_t zvknet_CanContactSupport(ZvkWindowHandle owner);

// Kept for the life of the library instance; this library never asks to close the program.
void zvknet_SetOnCloseApplicationCallback(ZvkCloseApplicationCallback callback, void* context);
void zvknet_Shutdown(std::int32_t flags);
void zvknet_Destroy();

void zvknet_FreeString(char* text);
void zvknet_FreeWideString(char16_t* text);
}

namespace zvknet {

// The library's entry points as the program calls them. The online-services manager goes
// through such a table, so another one (a test's) can stand in for the library.
struct Library
{
    decltype(&zvknet_Init) init;
    decltype(&zvknet_SetBaseFolder) setBaseFolder;
    decltype(&zvknet_SetRegistryKey) setRegistryKey;
    decltype(&zvknet_SetUserRegistryKey) setUserRegistryKey;
    decltype(&zvknet_SetProductFile) setProductFile;
    decltype(&zvknet_SetProductID) setProductID;
    decltype(&zvknet_SetProductName) setProductName;
    decltype(&zvknet_SetProductEdition) setProductEdition;
    decltype(&zvknet_SetProductVersion) setProductVersion;
    decltype(&zvknet_SetProductLang) setProductLang;
    decltype(&zvknet_GetMenuItemsCount) getMenuItemsCount;
    decltype(&zvknet_GetMenuItemsID) getMenuItemsID;
    decltype(&zvknet_GetMenuItemsText) getMenuItemsText;
    decltype(&zvknet_GetMenuItemsImage) getMenuItemsImage;
    decltype(&zvknet_ProcessMenuItem) processMenuItem;
    decltype(&zvknet_ChannelsGetCount) channelsGetCount;
    decltype(&zvknet_ChannelsGetID) channelsGetID;
    decltype(&zvknet_ChannelsGetName) channelsGetName;
    decltype(&zvknet_ChannelsGetDescription) channelsGetDescription;
    decltype(&zvknet_ChannelsGetHint) channelsGetHint;
    decltype(&zvknet_ChannelsGetEnabled) channelsGetEnabled;
    decltype(&zvknet_ChannelsSettingsAllowed) channelsSettingsAllowed;
    decltype(&zvknet_ChannelsEnable) channelsEnable;
    decltype(&zvknet_MakeLinkTargetURL) makeLinkTargetURL;
    decltype(&zvknet_GetProductDisplayVersion) getProductDisplayVersion;
    decltype(&zvknet_ProblemReportClearFiles) problemReportClearFiles;
    decltype(&zvknet_ProblemReportAddFile) problemReportAddFile;
    decltype(&zvknet_ProblemReportSend) problemReportSend;
    decltype(&zvknet_CanContactSupport) canContactSupport;
    decltype(&zvknet_SetOnCloseApplicationCallback) setOnCloseApplicationCallback;
    decltype(&zvknet_Shutdown) shutdown;
    decltype(&zvknet_Destroy) destroy;
    decltype(&zvknet_FreeString) freeString;
    decltype(&zvknet_FreeWideString) freeWideString;
};

// The table of this library's own functions.
const Library& ownLibrary();

// What the set-up calls stored, as UTF-8.
struct Settings
{
    std::int32_t version = 0;
    std::string baseFolder;
    ZvkRegistryRoot registryRoot = 0;
    std::string registryKey;
    ZvkRegistryRoot userRegistryRoot = 0;
    std::string userRegistryKey;
    std::string productFile;
    std::string productId;
    std::string productName;
    std::string productEdition;
    std::string productVersion;
    std::string productLanguage;
    std::int32_t problemReportFileCount = 0;
    bool hasCloseCallback = false;
    bool shutDown = false;
};
Settings currentSettings();

// The help book a link shows: "MovieEditor-<tag>.htb" in the base folder's "lang", the tag as
// given, then in lower case, then "en-us" when neither book exists.
std::string helpBookPath(const std::string& baseFolder, const std::string& languageTag);

} // namespace zvknet
