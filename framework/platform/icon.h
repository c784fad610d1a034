#pragma once
// Icons travel through the program as URIs; the icon factory (getIconFactory()) turns a URI into
// an icon object. The factory itself loads pictures and so lives in the toolkit library, which
// registers its creator here; a program without the toolkit has no icon factory.
//
// Icon URI forms: "winsysicon:<index>" (a system image list, which this platform does not have),
// "winresicon:<module>,<id>" (the program's stock icons, mapped to icon-theme names),
// "iconfile" (an icon file, the picture index in the fragment), "winHandle:/<n>" (entry n of the
// process's icon handle registry), "winModRes" (never made by the program; loads nothing) and
// any file URI of a picture.
#include <cstdint>
#include <string>

#include "framework/core/object/object.h"

namespace peru {

struct IURI;

struct IIcon : virtual IBase
{
    virtual void getSize(std::int32_t& width, std::int32_t& height) = 0;
};

struct IIconFactory : virtual IBase
{
    // Raises CError when the icon cannot be loaded, CParseError for a "winsysicon" index that is
    // no number.
    virtual P<IIcon> loadIcon(const IURI& uri) = 0;
    // Never fails.
    virtual P<IURI> getStockIconURI(std::int32_t kind) = 0;
};

// Null when no toolkit registered the factory.
P<IIconFactory>& getIconFactory();
void createIconFactory(P<IIconFactory>& out);

namespace win32 {

// An entry of the process's icon handle registry (0: none). Handles are numbers of our own
// registry, never addresses.
using IconHandle = std::uint64_t;

struct IWin32Icon : virtual IIcon
{
    virtual IconHandle getHandle() = 0;
};

// The toolkit's pieces for icons: the factory's creator and the icon theme's file lookup.
struct IconToolkit
{
    void (*createIconFactory)(P<IIconFactory>& out) = nullptr;
    // The file of the named theme icon (the first of the names the theme has) at the given size,
    // empty when there is none. GUI thread only.
    std::string (*lookupThemeIcon)(const char* const* names, std::int32_t size) = nullptr;
};

IconToolkit& iconToolkit();

// "winsysicon:<index>".
P<IURI> makeSystemIconURI(std::int32_t index);
// "winHandle:/<handle>".
P<IURI> makeHandleURI(IconHandle handle);
// Scheme "iconfile", the host and path of the file's URI, the index as fragment.
P<IURI> makeIconFileURI(const String& path, std::int32_t index);
// The registry number of a "winHandle" URI; 0 for an empty path. Raises CParseError for a path
// that is no number.
IconHandle getHandleFromURI(const IURI& uri);

// The stock icons' URI texts ("winresicon:shell32,-1" for an unknown kind).
const char* stockIconURIText(std::int32_t kind) noexcept;
// The icon-theme name for a stock icon's module and resource id (module compared ignoring case),
// null when the pair is not a stock icon.
const char* stockIconThemeName(const String& module, std::int32_t id) noexcept;
// The file of a stock icon at 16 pixels, or empty.
std::string stockIconFile(std::int32_t kind);

// The small icons' size.
inline constexpr std::int32_t kSmallIconSize = 16;

} // namespace win32
} // namespace peru
