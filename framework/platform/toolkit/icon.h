#pragma once
// Icon objects, the process's icon handle registry and the icon factory. A handle is the number
// of a registry entry that holds the picture; it is never an address.
#include <wx/icon.h>

#include "framework/platform/icon.h"

namespace peru::win32 {

// A new entry for the picture; its handle is never 0.
IconHandle registerIconHandle(const wxIcon& icon);
// False when there is no such entry.
bool findIconHandle(IconHandle handle, wxIcon& out);
// False when there was no such entry.
bool destroyIconHandle(IconHandle handle);

class CIcon : public CObject, public virtual IWin32Icon
{
public:
    // owned: the entry goes when the icon goes. A handle without entry gives a 0 x 0 icon.
    CIcon(IconHandle handle, bool owned);
    ~CIcon() override;

    void getSize(std::int32_t& width, std::int32_t& height) override;
    IconHandle getHandle() override { return m_handle; }
    // The picture, for drawing; invalid when the entry is gone.
    wxIcon getIcon() const;

private:
    IconHandle m_handle;
    bool m_owned;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// An icon object for a handle, taking the entry over when owned.
P<IIcon> createIcon(IconHandle handle, bool owned);

// A new entry for what the URI names, at width x height, or 0: "winModRes" gives 0, "winHandle"
// a new entry with the picture of the registry entry it names, any other URI the picture file of
// its native path. Raises CParseError for a "winHandle" number that does not parse.
IconHandle loadIconFromURI(const IURI& uri, std::int32_t width, std::int32_t height);

class CIconFactory : public CObject, public virtual IIconFactory
{
public:
    P<IIcon> loadIcon(const IURI& uri) override;
    P<IURI> getStockIconURI(std::int32_t kind) override;
};

// The icon theme's file for the first of the names it has, at the size; empty without a display.
std::string lookupThemeIcon(const char* const* names, std::int32_t size);

} // namespace peru::win32
