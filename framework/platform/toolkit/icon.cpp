/*
 * Turns icon URIs into icon objects whose pictures live in one process-wide table under plain
 * numbers. The factory picks a loader by the URI's scheme; the loader reads and scales the picture
 * and enters it in the table, and the number comes back as an icon object that owns its entry.
 * Along the whole path 0 means no icon, and the factory raises an error rather than hand it out.
 * The table has its own lock, while the theme lookup answers on the GUI thread alone.
 */
#include "framework/platform/toolkit/icon.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <mutex>
#include <unordered_map>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/trusted_picture.h"
#include "framework/platform/information.h"

namespace peru::win32 {

namespace {

struct IconRegistry
{
    // Guards both the table and the counter. It is not recursive, so the functions that take it
    // must not call one another while they hold it.
    std::mutex mutex;
    std::unordered_map<IconHandle, wxIcon> icons;
    // Counting starts at 1 because callers read 0 as "no icon".
    IconHandle next = 1;
};

IconRegistry& registry()
{
    // Never deleted, so an icon released while the process ends still finds the table and its
    // lock.
    static IconRegistry* const instance = new IconRegistry;
    return *instance;
}

// The formats icons come in, added once where the application has not added them.
void ensureImageHandlers()
{
    static const bool ready = [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
            wxImage::AddHandler(new wxICOHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_XPM))
            wxImage::AddHandler(new wxXPMHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF))
            wxImage::AddHandler(new wxGIFHandler);
        return true;
    }();
    (void)ready;
}

// A picture file at the wanted size; index picks a picture of a file that holds several.
IconHandle loadIconFile(const std::string& path, std::int32_t width, std::int32_t height, int index = -1)
{
    // An empty path is an ordinary case: lookupThemeIcon gives one when the theme has no file.
    if (path.empty())
        return 0;
    ensureImageHandlers();
    // Icons of the program and of the system's icon theme.
    wxImage image;
    if (!wxutil::LoadTrustedPicture(wxString::FromUTF8(path.c_str()), image, wxBITMAP_TYPE_ANY, index))
        return 0;
    // Rescaled only when both sides are above 0; otherwise the picture keeps its own size. The
    // proportions are not kept: a 48 x 32 picture asked for at 16 x 16 is squeezed to a square.
    if (width > 0 && height > 0 && (image.GetWidth() != width || image.GetHeight() != height))
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon.IsOk() ? registerIconHandle(icon) : 0;
}

std::string textOf(const String& text)
{
    return text.isNull() ? std::string() : text.str();
}

[[noreturn]] void throwLoadError(const IURI& uri)
{
    std::string text = localize("peru.gui.win32.CIconFactory.loadIcon", "Error loading icon '%URI%'.").str();
    const std::string uriText = uri.toString().str();
    // The search goes on behind the inserted text. A URI that itself holds "%URI%" would otherwise
    // be found and replaced again without end.
    for (auto at = text.find("%URI%"); at != std::string::npos; at = text.find("%URI%", at + uriText.size()))
        text.replace(at, 5, uriText);
    throw CError(String(text), String::null());
}

} // namespace

IconHandle registerIconHandle(const wxIcon& icon)
{
    IconRegistry& icons = registry();
    std::lock_guard lock(icons.mutex);
    // An erased number is not handed out again by the counter, so a stale handle finds nothing
    // instead of another icon's picture.
    const IconHandle handle = icons.next++;
    icons.icons.emplace(handle, icon);
    return handle;
}

bool findIconHandle(IconHandle handle, wxIcon& out)
{
    IconRegistry& icons = registry();
    std::lock_guard lock(icons.mutex);
    const auto found = icons.icons.find(handle);
    if (found == icons.icons.end())
        return false;
    // The caller gets a wxIcon of its own, which stays valid when the entry is erased afterwards.
    out = found->second;
    return true;
}

bool destroyIconHandle(IconHandle handle)
{
    IconRegistry& icons = registry();
    std::lock_guard lock(icons.mutex);
    return icons.icons.erase(handle) != 0;
}

CIcon::CIcon(IconHandle handle, bool owned) : m_handle(handle), m_owned(owned)
{
    // The size is read once, here. It stays as it was even when the entry is destroyed later,
    // whereas getIcon looks the entry up at each call.
    wxIcon icon;
    if (findIconHandle(handle, icon) && icon.IsOk()) {
        m_width = icon.GetWidth();
        m_height = icon.GetHeight();
    }
}

CIcon::~CIcon()
{
    // Without ownership the entry stays in the table until someone calls destroyIconHandle.
    if (m_owned)
        destroyIconHandle(m_handle);
}

void CIcon::getSize(std::int32_t& width, std::int32_t& height)
{
    width = m_width;
    height = m_height;
}

wxIcon CIcon::getIcon() const
{
    wxIcon icon;
    // The result is ignored on purpose: when nothing is found, the icon stays as constructed,
    // which is invalid.
    findIconHandle(m_handle, icon);
    return icon;
}

P<IIcon> createIcon(IconHandle handle, bool owned)
{
    P<IIcon> icon;
    createInto<CIcon>(icon, handle, owned);
    return icon;
}

IconHandle loadIconFromURI(const IURI& uri, std::int32_t width, std::int32_t height)
{
    // Nothing in the program makes these, and a module named by a URI is never loaded.
    if (uri.isScheme(String("winModRes")))
        return 0;
    if (uri.isScheme(String("winHandle"))) {
        wxIcon icon;
        // The new entry shares the picture, so the icon made for it may own it.
        return findIconHandle(getHandleFromURI(uri), icon) ? registerIconHandle(icon) : 0;
    }
    return loadIconFile(nativePath(uri), width, height);
}

std::string lookupThemeIcon(const char* const* names, std::int32_t size)
{
    // GTK is reached through the toolkit's own copy in the process, so no GTK headers are needed.
    using ScreenGetDefault = void* (*)();
    using ThemeGetDefault = void* (*)();
    using ChooseIcon = void* (*)(void*, const char**, int, int);
    using InfoGetFilename = const char* (*)(void*);
    // Values of GTK's icon lookup flags, written out because its headers are not included.
    constexpr int kNoSvg = 1 << 0;
    constexpr int kForceRegular = 1 << 5;
    // The list of names ends with a null pointer, so a null first entry means an empty list.
    if (!names || !*names || !wxTheApp || !wxThread::IsMain())
        return std::string();
    auto screenGetDefault = reinterpret_cast<ScreenGetDefault>(::dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    auto themeGetDefault = reinterpret_cast<ThemeGetDefault>(::dlsym(RTLD_DEFAULT, "gtk_icon_theme_get_default"));
    auto chooseIcon = reinterpret_cast<ChooseIcon>(::dlsym(RTLD_DEFAULT, "gtk_icon_theme_choose_icon"));
    auto infoGetFilename = reinterpret_cast<InfoGetFilename>(::dlsym(RTLD_DEFAULT, "gtk_icon_info_get_filename"));
    // All four functions must be present, and there must be a default screen: without a display
    // GTK has no theme to ask.
    if (!screenGetDefault || !themeGetDefault || !chooseIcon || !infoGetFilename || !screenGetDefault())
        return std::string();
    void* theme = themeGetDefault();
    if (!theme)
        return std::string();
    // Pictures only: the loader reads no vector icons.
    void* info = chooseIcon(theme, const_cast<const char**>(names), size, kNoSvg | kForceRegular);
    if (!info)
        return std::string();
    const char* file = infoGetFilename(info);
    // The file name belongs to the lookup result, so it is copied before that is released. The
    // theme belongs to GTK and is not released here.
    std::string result = file ? file : "";
    g_object_unref(info);
    return result;
}

P<IIcon> CIconFactory::loadIcon(const IURI& uri)
{
    IconHandle handle = 0;
    if (uri.isScheme(String("winsysicon"))) {
        // This platform has no system image list: the index is read, and nothing is found.
        parseInt(uri.getSchemeSpecificPart());
    } else if (uri.isScheme(String("iconfile"))) {
        // The fragment is left out of the file's URI because it numbers a picture inside the file:
        // "#2" asks for index 2 of the file the path names.
        P<IURI> file = createURI(String("file"), uri.getPath(), uri.getHost(), String::null(), String::null(),
                                 String::null(), String::null());
        const std::string fragment = textOf(uri.getFragment());
        int index = -1;
        bool readable = true;
        // No fragment and "-1" both leave the index at -1, the loader's default picture.
        if (!fragment.empty() && fragment != "-1") {
            try {
                index = parseInt(uri.getFragment());
            } catch (const CParseError&) {
                // A fragment that is no number leaves the handle at 0, so the caller gets the
                // general load error and not a parse error.
                readable = false;
            }
        }
        if (readable)
            handle = loadIconFile(nativePath(*file), kSmallIconSize, kSmallIconSize, index);
    } else if (uri.isScheme(String("winresicon"))) {
        // The form is a name, a comma and a number: "name,5" gives "name" and 5. Without a comma
        // the whole text is the name and the number is 0.
        const std::string resource = textOf(uri.hasPath() ? uri.getPath() : uri.getSchemeSpecificPart());
        const auto comma = resource.find(',');
        std::int32_t id = 0;
        if (comma != std::string::npos) {
            try {
                std::int32_t count = 0;
                id = scanInt(String(resource.substr(comma + 1)), &count);
            } catch (const CParseError&) {
                // A number that does not parse counts as 0, and the lookup still goes on with the
                // name.
                id = 0;
            }
        }
        const char* name = stockIconThemeName(String(resource.substr(0, comma)), id);
        const char* names[] = {name, nullptr};
        if (name)
            handle = loadIconFile(lookupThemeIcon(names, kSmallIconSize), kSmallIconSize, kSmallIconSize);
        // Raised here and not below, so that the message can give the number.
        if (!handle)
            throw CError(String("CIconFactory::loadIcon: ResourceIcon with ID: ") + intToString(id) +
                             " could not be loaded",
                         String::null());
    } else {
        handle = loadIconFromURI(uri, kSmallIconSize, kSmallIconSize);
    }
    if (!handle)
        throwLoadError(uri);
    // Each successful branch made a new entry, so the icon object can own it and remove it when it
    // goes.
    return createIcon(handle, true);
}

P<IURI> CIconFactory::getStockIconURI(std::int32_t kind)
{
    return parseURI(String(stockIconURIText(kind)));
}

} // namespace peru::win32
