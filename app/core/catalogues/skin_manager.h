#pragma once
// The main program's skin: the pictures of buttons, icons, film strips and busy animations in
// the skin folder ("skins/default" beside the program) and the fixed colour table. A picture is
// read once per mirror combination and kept for the run; resized, stacked and tinted variants
// are made anew on each request. GUI thread only.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace graphics::animation {
class CAnimation;
}

namespace med {

// A picture handed out by the skin: a cached one stays the manager's, a derived one is owned
// and goes with this object.
class CSkinManagerBitmap : public peru::CObject
{
public:
    CSkinManagerBitmap(wxBitmap* bitmap, bool owned) : m_bitmap(bitmap), m_owned(owned) {}
    ~CSkinManagerBitmap() override
    {
        if (m_owned)
            delete m_bitmap;
    }

    wxBitmap* getBitmap() const { return m_bitmap; }
    bool isOwned() const { return m_owned; }

private:
    wxBitmap* m_bitmap;
    bool m_owned;
};

class CSkinManager : public peru::CObject
{
public:
    static constexpr std::int32_t kColourCount = 32;

    CSkinManager();
    ~CSkinManager() override;

    // An invalid colour outside 0..31.
    wxColour getColour(std::int32_t index) const;
    wxFileName getSkinFilePath(const wxString& name) const;

    // med::CError code 4 when the file is missing. A size of (-1, -1) asks for the natural size;
    // (w, -1) or (-1, h) stretches, (w, h) fits keeping the aspect ratio.
    peru::P<CSkinManagerBitmap> getBitmap(const wxString& name, bool flipTopBottom = false, bool flipLeftRight = false,
                                          const wxSize& size = wxSize(-1, -1));
    // The three pictures one below the other, as wide as the top one.
    peru::P<CSkinManagerBitmap> getStackedBitmap(const wxString& top, const wxString& middle, const wxString& bottom);

    // The ends of the track list's film strip; small takes the short middle piece.
    peru::P<CSkinManagerBitmap> getRightEndMark(bool small);
    peru::P<CSkinManagerBitmap> getLeftEndMark(bool small);
    peru::P<CSkinManagerBitmap> getLeftEnd(bool small);
    peru::P<CSkinManagerBitmap> getRightEnd(bool small);
    // The strip itself: the middle piece stretched to the top piece's width.
    peru::P<CSkinManagerBitmap> getFilmStrip(bool small);

    // The busy animation of the zip archive, loaded once and kept; frames at 120 x 120 except for
    // the file open and upload animations, which keep their size. "insert_disc.anm" loops.
    peru::P<graphics::animation::CAnimation> getAnimation(const wxString& name, std::int32_t delay);

    // The red channel of a grey template sets the brightness of the colour.
    peru::P<CSkinManagerBitmap> getTintedBitmap(const wxString& name, const wxColour& colour);
    peru::P<CSkinManagerBitmap> getTintedBitmapWithAlpha(const wxString& name, const wxColour& colour);

    // A new picture, every pixel fully transparent; the caller owns it.
    static wxBitmap* createTransparentBitmap(std::int32_t width, std::int32_t height);
    // The 16 x 16 icon of "lumetta2013.ico", or null when the file is missing; the caller owns it.
    wxIcon* getAppIcon() const;

    std::size_t getCachedBitmapCount() const { return m_bitmaps.size(); }
    std::size_t getCachedAnimationCount() const { return m_animations.size(); }

private:
    enum class Masks { ignore, apply };
    wxBitmap* loadCached(const wxString& name, bool flipTopBottom, bool flipLeftRight);
    peru::P<CSkinManagerBitmap> stack(const wxBitmap& top, const wxBitmap& middle, const wxBitmap& bottom,
                                      Masks masks) const;
    peru::P<CSkinManagerBitmap> tint(const wxString& name, const wxColour& colour, bool withAlpha);

    std::map<wxString, wxBitmap*> m_bitmaps;
    wxColour m_colours[kColourCount];
    // The map holds no reference; the list keeps every cached animation alive.
    std::map<wxString, graphics::animation::CAnimation*> m_animations;
    std::vector<peru::P<graphics::animation::CAnimation>> m_animationReferences;
};

// The process-wide skin, made on first use and released at exit.
peru::P<CSkinManager>& getSkinManager();

} // namespace med
