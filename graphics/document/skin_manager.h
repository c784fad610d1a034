#pragma once
// The look of the graphic editors and placeholders: skin bitmaps from the art folder, key caps,
// text samples with a halo, the rich-text style sheet, stock cursors and frame colours.
#include <array>
#include <map>
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/filename.h>
#include <wx/font.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"

class wxDC;
class wxRichTextStyleSheet;

namespace graphics {

class CFreeForm;

struct IArtProvider : public virtual peru::IBase
{
    virtual void SetDirectory(const wxFileName& directory) = 0;
    virtual wxFileName GetDirectory() const = 0;
    // A new bitmap owned by the caller, or null when the file is missing.
    virtual wxBitmap* GetBitmap(const wxString& name, bool enabled) = 0;
};

class CArtProvider : public peru::CObject, public IArtProvider
{
public:
    void SetDirectory(const wxFileName& directory) override { m_directory = directory; }
    wxFileName GetDirectory() const override { return m_directory; }
    wxBitmap* GetBitmap(const wxString& name, bool enabled) override;

private:
    wxFileName m_directory;
};

// The shell's language manager answers the current language tag ("ja-JP"); "en-US" until set.
using LanguageTagHook = wxString (*)();
void SetLanguageTagHook(LanguageTagHook hook);
wxString GetLanguageTag();

class CSkinManager : public peru::CObject
{
public:
    static constexpr int kCursorCount = 28;

    static peru::P<CSkinManager>& GetInstance();
    // A manager apart from the instance, with its own caches (tests of first-built state).
    static peru::P<CSkinManager> CreateDetached();
    ~CSkinManager() override;

    // Owned by the manager; null when the file is missing (asked again next time). The key pictures' names give
    // their caps, drawn on first request (this needs the GUI font, so a started toolkit).
    wxBitmap* GetBitmap(const wxString& name, bool enabled);
    wxBitmap* GetArrowBitmap(int direction);
    wxBitmap* GetElementTypeBitmap(int type);
    // A shape of the kind (and free form, may be null) drawn black on white, cached by kind, size
    // and form identifier.
    wxBitmap* GetShapeTypeBitmap(int width, int height, int kind, CFreeForm* freeForm);
    static wxString ShapeTypeKey(int width, int height, int kind, const CFreeForm* freeForm);
    // Style 1 or 2; other styles throw.
    wxBitmap* GetStyledText(const wxString& text, int style, int maxWidth);
    wxBitmap* GetTextSampleBitmap(const wxString& text, const wxFont& font, const wxColour& textColour,
                                  const wxColour& haloColour, int maxWidth);
    wxRichTextStyleSheet* GetStyleSheet();

    void SetArtDirectory(const wxFileName& directory);
    wxFileName GetArtDirectory() const { return m_art->GetDirectory(); }
    // Ids 0 to 27 of the program's stock cursors.
    const wxCursor* GetCursor(int id);
    wxColour GetFrameColour(int index) const;

    // Text sample cache key (exposed for tests of the shrinking path).
    static wxString TextSampleKey(const wxString& text, const wxFont& font, const wxColour& textColour,
                                  const wxColour& haloColour, int maxWidth);
    bool IsCached(const wxString& key) const { return m_bitmaps.count(key) != 0; }

private:
    CSkinManager();
    static void create(peru::P<CSkinManager>& out);
    // The cap of a key picture ("KEY_ALT", ...) drawn and cached; null for other names.
    wxBitmap* MakeKeyBitmap(const wxString& key);

    std::array<std::unique_ptr<wxCursor>, kCursorCount> m_cursors;
    std::unique_ptr<wxRichTextStyleSheet> m_styleSheet;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_bitmaps;
    peru::P<IArtProvider> m_art;
};

// The icon above the caption sample, both centred in the rectangle, each only where it fits.
void DrawPlaceholder(wxDC& dc, const wxString& caption, const CDoubleRect& rect, bool secondStyle,
                     const wxBitmap* icon);

} // namespace graphics
