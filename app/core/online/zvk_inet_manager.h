#pragma once
// The program's one gateway to the online-services library: it hands the library the product's
// data, turns the library's answers into framework strings, icons and truth values, frees what
// the library gives out, keeps the addresses of the program's links and passes the library's
// request to close the program on to a listener.
#include <cstdint>

#include "app/core/online/zvknet.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"
#include "framework/platform/icon.h"

namespace zvk_manager2 {

class CZvkInetManager : public peru::CObject
{
public:
    struct IListener : virtual peru::IBase
    {
        virtual void onCloseApplication() = 0;
    };

    // The keys of the link table, in table order.
    static constexpr std::int32_t kLinkKeyCount = 10;
    static const char* const kLinkKeys[kLinkKeyCount];

    // Menu entry kinds: the Settings menu, the online menu, the help menu.
    enum MenuKind : std::int32_t {
        kSettingsMenu = 0,
        kInternetMenu = 1,
        kHelpMenu = 2,
    };

    // Initialises the library (init); the library defaults to our own.
    CZvkInetManager(ZvkWindowHandle owner, const peru::String& name, const peru::String& id,
                    const peru::String& version, const peru::String& edition, const peru::String& registryKey,
                    const peru::String& language, const peru::String& baseFolder, bool useRegistry,
                    const zvknet::Library& library = zvknet::ownLibrary());
    ~CZvkInetManager() override;

    void init(ZvkWindowHandle owner, const peru::String& name, const peru::String& id, const peru::String& version,
              const peru::String& edition, const peru::String& registryKey, const peru::String& language,
              const peru::String& baseFolder, bool useRegistry);

    virtual bool processMenuItem(std::int32_t id);
    virtual peru::String getProductDisplayVersion(const peru::String& version);
    // Only the first call reaches the library.
    virtual void shutdown();

    std::int32_t getSettingsMenuItemCount() { return getMenuItemCount(kSettingsMenu); }
    std::int32_t getInternetMenuItemCount() { return getMenuItemCount(kInternetMenu); }
    std::int32_t getHelpMenuItemCount() { return getMenuItemCount(kHelpMenu); }
    std::int32_t getSettingsMenuItemID(std::int32_t index) { return getMenuItemID(kSettingsMenu, index); }
    std::int32_t getInternetMenuItemID(std::int32_t index) { return getMenuItemID(kInternetMenu, index); }
    std::int32_t getHelpMenuItemID(std::int32_t index) { return getMenuItemID(kHelpMenu, index); }
    peru::String getSettingsMenuItemText(std::int32_t index) { return getMenuItemText(kSettingsMenu, index); }
    peru::String getInternetMenuItemText(std::int32_t index) { return getMenuItemText(kInternetMenu, index); }
    peru::String getHelpMenuItemText(std::int32_t index) { return getMenuItemText(kHelpMenu, index); }
    // Null when the library has no picture for the entry.
    peru::P<peru::IIcon> getSettingsMenuItemImage(std::int32_t index) { return getMenuItemImage(kSettingsMenu, index); }
    peru::P<peru::IIcon> getInternetMenuItemImage(std::int32_t index) { return getMenuItemImage(kInternetMenu, index); }
    peru::P<peru::IIcon> getHelpMenuItemImage(std::int32_t index) { return getMenuItemImage(kHelpMenu, index); }

    std::int32_t channelsGetCount();
    peru::String channelsGetID(std::int32_t index);
    peru::String channelsGetName(const peru::String& id);
    peru::String channelsGetDescription(const peru::String& id);
    peru::String channelsGetHint(const peru::String& id);
    bool channelsGetEnabled(const peru::String& id);
    bool channelsSettingsAllowed(const peru::String& id);
    void channelsEnable(const peru::String& id, bool on);

    // The library's address for the key, its text read as Latin-1.
    peru::String makeLinkTargetURL(const peru::String& key);
    // The address stored for the key at initialisation; null for an unknown key.
    peru::P<peru::IURI> getLinkTarget(const peru::String& key) const;
    // Opens the key's stored address (openLinkAddress); false for an unknown key, a refused
    // address or a failed start.
    bool openLink(const peru::String& key);

    void problemReportClearFiles();
    void problemReportAddFile(const peru::IURI& file);
    bool problemReportSend();
    // True when support can be contacted; close is set when the library asks to close the program.
    bool canContactSupport(bool& close);

    // Replaces the listener (null removes it); the library calls back through the manager.
    void setOnCloseApplicationCallback(const peru::P<IListener>& listener);
    peru::P<IListener> getListener() const { return m_listener; }

private:
    std::int32_t getMenuItemCount(std::int32_t kind);
    std::int32_t getMenuItemID(std::int32_t kind, std::int32_t index);
    peru::String getMenuItemText(std::int32_t kind, std::int32_t index);
    peru::P<peru::IIcon> getMenuItemImage(std::int32_t kind, std::int32_t index);
    // The library's text as a framework string; the library's buffer is freed.
    peru::String takeWide(char16_t* text);
    static void onCloseApplication(void* context);

    const zvknet::Library& m_library;
    ZvkWindowHandle m_owner = 0;
    peru::String m_productId;
    peru::String m_productVersion;
    peru::String m_productEdition;
    peru::String m_productLanguage;
    peru::String m_productName;
    peru::String m_registryKey;
    peru::String m_baseFolder;
    bool m_shutDown = false;
    peru::P<peru::IURI> m_linkTargets[kLinkKeyCount];
    peru::P<IListener> m_listener;
};

} // namespace zvk_manager2
