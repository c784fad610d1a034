/*
 * Puts framework strings, icons and addresses in front of a table of library functions.
 * Construction starts the library, hands over the product data, then asks for the address of every
 * link key and keeps the parsed results, which later lookups read without asking again. Texts the
 * library returns are copied and given straight back to its own free functions. Its numeric
 * answers become truth values, with a different test for each group of calls. shutdown() reaches
 * the library at most once for each init(), and the destructor ends with destroy() whether or not
 * shutdown() was called.
 */
#include "app/core/online/zvk_inet_manager.h"

#include <cstring>

#include "app/core/online/link_opener.h"
#include "framework/core/text/istring.h"
#include "framework/platform/information.h"
#include "framework/platform/registry.h"
#include "framework/platform/toolkit/icon.h"

namespace zvk_manager2 {

namespace {

// Keeps the UTF-16 form of a string alive for a library call.
class Wide
{
public:
    // The pointer is good only while this object lives. As a temporary in an argument list it
    // lasts until the library call has returned, so the library has to copy whatever it wants to
    // keep.
    explicit Wide(const peru::String& text) : m_text(peru::toWCharString(text)) {}
    operator const char16_t*() const { return static_cast<const char16_t*>(m_text->data()); }

private:
    peru::String m_text;
};

// Used for menu and problem report answers, where every other value, 0 included, counts as
// success.
bool isNoAnswer(std::int32_t answer)
{
    return answer == 1 || answer == 7;
}

} // namespace

// The position of a key here is also the index of its address in m_linkTargets.
const char* const CZvkInetManager::kLinkKeys[kLinkKeyCount] = {"friend",      "advertising", "newsletter", "homepage",
                                                               "products",    "support",     "update",     "mytarvolen",
                                                               "translation", "product"};

CZvkInetManager::CZvkInetManager(ZvkWindowHandle owner, const peru::String& name, const peru::String& id,
                                 const peru::String& version, const peru::String& edition,
                                 const peru::String& registryKey, const peru::String& language,
                                 const peru::String& baseFolder, bool useRegistry, const zvknet::Library& library)
    : m_library(library)
{
    init(owner, name, id, version, edition, registryKey, language, baseFolder, useRegistry);
}

CZvkInetManager::~CZvkInetManager()
{
    m_library.destroy();
}

void CZvkInetManager::init(ZvkWindowHandle owner, const peru::String& name, const peru::String& id,
                           const peru::String& version, const peru::String& edition, const peru::String& registryKey,
                           const peru::String& language, const peru::String& baseFolder, bool useRegistry)
{
    // The members have to be set before the loop at the end, because makeLinkTargetURL() reads the
    // product id, version, edition and language from them.
    m_owner = owner;
    m_productName = name;
    m_productId = id;
    m_productVersion = version;
    m_productEdition = edition;
    m_registryKey = registryKey;
    m_productLanguage = language;
    m_baseFolder = baseFolder;
    m_shutDown = false;

    m_library.init(2);
    m_library.setBaseFolder(Wide(baseFolder));
    // Without the registry the library gets neither the two keys nor the product file.
    if (useRegistry) {
        const peru::String key = registryKey + u"\\zvk_inet";
        m_library.setRegistryKey(peru::win32::kHKeyLocalMachine, Wide(key));
        m_library.setUserRegistryKey(peru::win32::kHKeyCurrentUser, Wide(key));
        const std::string folder = baseFolder.str();
        // Avoids a doubled slash: "/opt/lumetta" and "/opt/lumetta/" both give
        // "/opt/lumetta/product.xml".
        const char* separator = !folder.empty() && folder.back() == '/' ? "" : "/";
        m_library.setProductFile(Wide(baseFolder + separator + "product.xml"));
    }
    m_library.setProductID(Wide(id));
    m_library.setProductName(Wide(name));
    m_library.setProductEdition(Wide(edition));
    m_library.setProductVersion(Wide(version));
    m_library.setProductLang(Wide(language));
    // Runs last, when the library knows the whole product. A key without an address still gets an
    // entry, parsed from an empty text.
    for (std::int32_t i = 0; i < kLinkKeyCount; ++i)
        m_linkTargets[i] = peru::parseURI(makeLinkTargetURL(peru::String(kLinkKeys[i])));
}

// Takes over a text the library allocated: copied first, then released by the library's own
// function, since the pointer is dead afterwards. Null becomes an empty string and is not freed.
peru::String CZvkInetManager::takeWide(char16_t* text)
{
    if (!text)
        return peru::String();
    const peru::String copy(text, -1);
    m_library.freeWideString(text);
    return copy;
}

std::int32_t CZvkInetManager::getMenuItemCount(std::int32_t kind)
{
    return m_library.getMenuItemsCount(kind);
}

std::int32_t CZvkInetManager::getMenuItemID(std::int32_t kind, std::int32_t index)
{
    return m_library.getMenuItemsID(kind, index);
}

peru::String CZvkInetManager::getMenuItemText(std::int32_t kind, std::int32_t index)
{
    return takeWide(m_library.getMenuItemsText(kind, index));
}

peru::P<peru::IIcon> CZvkInetManager::getMenuItemImage(std::int32_t kind, std::int32_t index)
{
    const ZvkIconHandle handle = m_library.getMenuItemsImage(kind, index);
    // Zero means the entry has no image; the caller gets null and must check for it.
    if (handle == 0)
        return nullptr;
    return peru::win32::createIcon(handle, true);
}

bool CZvkInetManager::processMenuItem(std::int32_t id)
{
    return !isNoAnswer(m_library.processMenuItem(m_owner, id));
}

peru::String CZvkInetManager::getProductDisplayVersion(const peru::String& version)
{
    return takeWide(m_library.getProductDisplayVersion(Wide(version)));
}

void CZvkInetManager::shutdown()
{
    if (m_shutDown)
        return;
    // Set before the call, so a second shutdown() made while the library is still shutting down
    // returns at once.
    m_shutDown = true;
    m_library.shutdown(0);
}

std::int32_t CZvkInetManager::channelsGetCount()
{
    return m_library.channelsGetCount();
}

peru::String CZvkInetManager::channelsGetID(std::int32_t index)
{
    return takeWide(m_library.channelsGetID(index));
}

peru::String CZvkInetManager::channelsGetName(const peru::String& id)
{
    return takeWide(m_library.channelsGetName(Wide(id)));
}

peru::String CZvkInetManager::channelsGetDescription(const peru::String& id)
{
    return takeWide(m_library.channelsGetDescription(Wide(id)));
}

peru::String CZvkInetManager::channelsGetHint(const peru::String& id)
{
    return takeWide(m_library.channelsGetHint(Wide(id)));
}

bool CZvkInetManager::channelsGetEnabled(const peru::String& id)
{
    // Only 1 is yes; any other answer reads as off.
    return m_library.channelsGetEnabled(Wide(id)) == 1;
}

bool CZvkInetManager::channelsSettingsAllowed(const peru::String& id)
{
    return m_library.channelsSettingsAllowed(Wide(id)) == 1;
}

void CZvkInetManager::channelsEnable(const peru::String& id, bool on)
{
    m_library.channelsEnable(Wide(id), on ? 1 : 0);
}

// Asks the library each time with the stored product data. The returned text is narrow, so it goes
// back through freeString() and not the wide version.
peru::String CZvkInetManager::makeLinkTargetURL(const peru::String& key)
{
    char* text = m_library.makeLinkTargetURL(Wide(key), Wide(m_productId), Wide(m_productVersion),
                                             Wide(m_productEdition), Wide(m_productLanguage), 0);
    if (!text)
        return peru::String();
    const peru::String address(text, -1);
    m_library.freeString(text);
    return address;
}

// Null means the key is not in the list; a listed key without an address gives an empty URI
// instead.
peru::P<peru::IURI> CZvkInetManager::getLinkTarget(const peru::String& key) const
{
    for (std::int32_t i = 0; i < kLinkKeyCount; ++i)
        if (key == peru::String(kLinkKeys[i]))
            return m_linkTargets[i];
    return nullptr;
}

bool CZvkInetManager::openLink(const peru::String& key)
{
    const peru::P<peru::IURI> address = getLinkTarget(key);
    // The null check comes first because an unknown key has nothing to dereference. An empty
    // address goes on to the opener, whose answer is returned.
    return address && openLinkAddress(*address);
}

void CZvkInetManager::problemReportClearFiles()
{
    m_library.problemReportClearFiles();
}

void CZvkInetManager::problemReportAddFile(const peru::IURI& file)
{
    m_library.problemReportAddFile(Wide(peru::String(peru::win32::nativePath(file))));
}

bool CZvkInetManager::problemReportSend()
{
    return !isNoAnswer(m_library.problemReportSend(m_owner));
}

// Answer 8 gives true; answer 1 gives false and sets close. The flag is never cleared here, so the
// caller has to start it at false.
bool CZvkInetManager::canContactSupport(bool& close)
{
    const std::int32_t answer = m_library.canContactSupport(m_owner);
    if (answer == 1)
        close = true;
    return answer == 8;
}

void CZvkInetManager::setOnCloseApplicationCallback(const peru::P<IListener>& listener)
{
    // Stored before registering, so a callback that comes at once finds the new listener. The
    // library gets this manager as context, not the listener.
    m_listener = listener;
    m_library.setOnCloseApplicationCallback(&CZvkInetManager::onCloseApplication, this);
}

// Entered from the library with the context given at registration. The listener is looked up now,
// so a later replacement takes effect without the library knowing, and null means nobody is told.
void CZvkInetManager::onCloseApplication(void* context)
{
    auto* manager = static_cast<CZvkInetManager*>(context);
    if (manager && manager->m_listener)
        manager->m_listener->onCloseApplication();
}

} // namespace zvk_manager2
