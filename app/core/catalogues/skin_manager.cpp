/*
 * Loads skin pictures from disk, caches them and builds scaled, stacked and tinted bitmaps from
 * them. Named pictures go through loadCached, whose results belong to the manager; a wrapper
 * around one only points into the cache. Derived pictures are drawn on new wxImage objects, so the
 * cached bitmaps stay unchanged, and their wrapper owns the result. Animations have a cache of
 * their own, keyed by name. The colour table is filled in the constructor and only read
 * afterwards.
 */
#include "app/core/catalogues/skin_manager.h"

#include <algorithm>
#include <cstring>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>

#include "framework/core/error/app_error.h"
#include "framework/core/object/singleton.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/trusted_picture.h"
#include "graphics/document/animation/animation.h"
#include "render/model/host.h"

namespace med {

namespace {

void createSkinManager(peru::P<CSkinManager>& out)
{
    peru::createInto<CSkinManager>(out);
}

// The piece copied onto the transparent canvas at (0, y); what lies outside the canvas is cut.
// Drawn with masks, a masked pixel stays transparent; an alpha channel always counts.
void drawPiece(wxImage& canvas, const wxImage& piece, int y, bool applyMask)
{
    // An invalid piece adds nothing; stack has already counted its height as 0.
    if (!piece.IsOk())
        return;
    const bool masked = applyMask && piece.HasMask();
    const unsigned char maskRed = masked ? piece.GetMaskRed() : 0;
    const unsigned char maskGreen = masked ? piece.GetMaskGreen() : 0;
    const unsigned char maskBlue = masked ? piece.GetMaskBlue() : 0;
    const int width = std::min(piece.GetWidth(), canvas.GetWidth());
    // A piece 5 high at y = 8 on a canvas 10 high gives min(5, 2) = 2 rows. When the piece begins
    // below the canvas the result is negative and the loop does not run.
    const int height = std::min(piece.GetHeight(), canvas.GetHeight() - y);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const unsigned char r = piece.GetRed(px, py), g = piece.GetGreen(px, py), b = piece.GetBlue(px, py);
            if (masked && r == maskRed && g == maskGreen && b == maskBlue)
                continue;
            canvas.SetRGB(px, y + py, r, g, b);
            // Pixels are copied, not blended, so a piece's alpha replaces the canvas value. A
            // piece without an alpha channel is drawn opaque.
            canvas.SetAlpha(px, y + py, piece.HasAlpha() ? piece.GetAlpha(px, py) : 255);
        }
}

wxImage transparentImage(int width, int height)
{
    // Sizes below 1 are raised to 1, so there is a real image even when every stacked piece is
    // invalid and the sizes add up to 0.
    wxImage image(std::max(width, 1), std::max(height, 1), true);
    image.SetAlpha();
    // SetAlpha without data only allocates the channel. Without this fill, pixels that no piece
    // covers would have arbitrary opacity.
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
    return image;
}

peru::P<CSkinManagerBitmap> owned(wxBitmap* bitmap)
{
    return peru::adoptPtr(new CSkinManagerBitmap(bitmap, true));
}

} // namespace

CSkinManager::CSkinManager()
{
    // A missing ICO handler is taken as the sign that the image handlers are not registered yet;
    // wxWidgets cannot decode a picture format without its handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxInitAllImageHandlers();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The position in this table is the index that getColour takes, so moving an entry changes the
    // colour its callers get. The system's face colour is read once here and does not follow a
    // later change of the system colours.
    const wxColour table[kColourCount] = {
        wxColour(153, 162, 171),
        wxColour(238, 239, 241),
        wxColour(60, 60, 60),
        wxColour(190, 190, 190),
        wxColour(9, 9, 9),
        wxColour(156, 156, 156),
        wxColour(114, 190, 84),
        wxColour(0, 140, 0),
        wxColour(255, 0, 0),
        wxColour(80, 80, 80),
        wxColour(60, 60, 60),
        wxColour(0, 0, 0),
        face,
        face,
        wxColour(255, 255, 255),
        wxColour(255, 0, 0),
        wxColour(255, 0, 0),
        face,
        *wxBLACK,
        *wxWHITE,
        *wxGREEN,
        wxColour(0, 140, 0),
        *wxBLUE,
        *wxWHITE,
        *wxBLACK,
        *wxWHITE,
        face,
        face,
        face,
        *wxBLACK,
        *wxWHITE,
        wxColour(100, 100, 100),
    };
    std::copy(std::begin(table), std::end(table), m_colours);
}

CSkinManager::~CSkinManager()
{
    // Wrappers that do not own their bitmap point to these objects, so none of them may be used
    // once the manager is gone.
    for (auto& [key, bitmap] : m_bitmaps)
        delete bitmap;
}

wxColour CSkinManager::getColour(std::int32_t index) const
{
    return index >= 0 && index < kColourCount ? m_colours[index] : wxColour();
}

wxFileName CSkinManager::getSkinFilePath(const wxString& name) const
{
    wxFileName file;
    // Without a host the path is the bare file name, which is looked up in the working directory.
    if (const IHost* host = getHost())
        file = host->getSkinFolder();
    file.SetFullName(name);
    return file;
}

wxBitmap* CSkinManager::loadCached(const wxString& name, bool flipTopBottom, bool flipLeftRight)
{
    // The mirror flags are part of the key, so one file can have up to four entries; "a.png,0,1"
    // is the one mirrored left to right.
    const wxString key = wxString::Format(wxS("%s,%d,%d"), name, flipTopBottom ? 1 : 0, flipLeftRight ? 1 : 0);
    const auto found = m_bitmaps.find(key);
    if (found != m_bitmaps.end())
        return found->second;

    const wxFileName path = getSkinFilePath(name);
    // Thrown before anything is stored, so a later call looks for the file again. A picture that
    // exists but does not decode is stored and not tried again.
    if (!path.FileExists())
        throw CError(4, wxString::Format(wxS("Could not load needed resourcefile \"%s\""), name));
    // A picture that does not decode is kept as an invalid bitmap, without a message box.
    wxImage loaded;
    wxBitmap* bitmap = wxutil::LoadTrustedPicture(path.GetFullPath(), loaded) ? new wxBitmap(loaded) : new wxBitmap();
    if (bitmap->IsOk() && (flipTopBottom || flipLeftRight)) {
        wxImage image = bitmap->ConvertToImage();
        // Mirror(false) turns the picture upside down and Mirror(true) swaps left and right; with
        // both flags it ends up rotated by 180 degrees.
        if (flipTopBottom)
            image = image.Mirror(false);
        if (flipLeftRight)
            image = image.Mirror(true);
        delete bitmap;
        bitmap = new wxBitmap(image);
    }
    // This picture is cached already fitted into 120 x 120, so a request for its natural size gets
    // the fitted one.
    if (bitmap->IsOk() && name == wxS("monitor.png")) {
        wxImage image = bitmap->ConvertToImage();
        fitImageIntoSizeHighQuality(image, wxSize(120, 120));
        delete bitmap;
        bitmap = new wxBitmap(image);
    }
    // Entries stay until the destructor, so a pointer returned here remains valid while other
    // pictures are loaded. getStackedBitmap and getFilmStrip rely on that when they hold three at
    // once.
    m_bitmaps[key] = bitmap;
    return bitmap;
}

peru::P<CSkinManagerBitmap> CSkinManager::getBitmap(const wxString& name, bool flipTopBottom, bool flipLeftRight,
                                                    const wxSize& size)
{
    wxBitmap* cached = loadCached(name, flipTopBottom, flipLeftRight);
    if ((size.x > 0 || size.y > 0) && cached->IsOk()) {
        wxSize target = size;
        // One open side means stretching: a 100 x 80 picture asked for as (50, -1) takes its own
        // height and becomes 50 x 80. With both sides given, as in (50, 50), fitImageIntoSize does
        // the work instead.
        const bool stretch = target.x < 1 || target.y < 1;
        if (target.x < 1)
            target.x = cached->GetWidth();
        if (target.y < 1)
            target.y = cached->GetHeight();
        wxImage image = cached->ConvertToImage();
        if (stretch)
            image.Rescale(target.x, target.y, wxIMAGE_QUALITY_NORMAL);
        else
            fitImageIntoSize(image, target);
        return owned(new wxBitmap(image));
    }
    // Reached for the natural size, and also for an invalid picture whatever size was asked, so
    // callers may get a bitmap that is not IsOk.
    return peru::adoptPtr(new CSkinManagerBitmap(cached, false));
}

peru::P<CSkinManagerBitmap> CSkinManager::stack(const wxBitmap& top, const wxBitmap& middle, const wxBitmap& bottom,
                                                Masks masks) const
{
    const auto heightOf = [](const wxBitmap& b) { return b.IsOk() ? b.GetHeight() : 0; };
    const auto imageOf = [](const wxBitmap& b) { return b.IsOk() ? b.ConvertToImage() : wxImage(); };
    // The top piece sets the width and the heights add up. Pieces 10, 30 and 5 high make a canvas
    // 45 high, with the pieces at y = 0, 10 and 40. Wider pieces are cut at the right, and
    // narrower ones leave transparent columns.
    wxImage canvas =
        transparentImage(top.IsOk() ? top.GetWidth() : 0, heightOf(top) + heightOf(middle) + heightOf(bottom));
    const bool applyMask = masks == Masks::apply;
    drawPiece(canvas, imageOf(top), 0, applyMask);
    drawPiece(canvas, imageOf(middle), heightOf(top), applyMask);
    drawPiece(canvas, imageOf(bottom), heightOf(top) + heightOf(middle), applyMask);
    return owned(new wxBitmap(canvas, 32));
}

peru::P<CSkinManagerBitmap> CSkinManager::getStackedBitmap(const wxString& top, const wxString& middle,
                                                           const wxString& bottom)
{
    wxBitmap* pieces[3] = {loadCached(top, false, false), loadCached(middle, false, false),
                           loadCached(bottom, false, false)};
    // Pixels in the mask colour are drawn like the others here; getFilmStrip is the one that
    // applies masks.
    return stack(*pieces[0], *pieces[1], *pieces[2], Masks::ignore);
}

peru::P<CSkinManagerBitmap> CSkinManager::getRightEndMark(bool small)
{
    return getStackedBitmap(wxS("strip_movie_right_end_mark_top.png"),
                            small ? wxS("strip_movie_right_end_mark_middle_small.png")
                                  : wxS("strip_movie_right_end_mark_middle.png"),
                            wxS("strip_movie_right_end_mark_bottom.png"));
}

peru::P<CSkinManagerBitmap> CSkinManager::getLeftEndMark(bool small)
{
    return getStackedBitmap(wxS("strip_movie_left_end_mark_top.png"),
                            small ? wxS("strip_movie_left_end_mark_middle_small.png")
                                  : wxS("strip_movie_left_end_mark_middle.png"),
                            wxS("strip_movie_left_end_mark_bottom.png"));
}

peru::P<CSkinManagerBitmap> CSkinManager::getLeftEnd(bool small)
{
    return getStackedBitmap(wxS("strip_movie_left_end_top.png"),
                            small ? wxS("strip_movie_left_end_middle_small.png")
                                  : wxS("strip_movie_left_end_middle.png"),
                            wxS("strip_movie_left_end_bottom.png"));
}

peru::P<CSkinManagerBitmap> CSkinManager::getRightEnd(bool small)
{
    return getStackedBitmap(wxS("strip_movie_right_end_top.png"),
                            small ? wxS("strip_movie_right_end_middle_small.png")
                                  : wxS("strip_movie_right_end_middle.png"),
                            wxS("strip_movie_right_end_bottom.png"));
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStrip(bool small)
{
    wxBitmap* top = loadCached(wxS("strip_movie_top.png"), false, false);
    wxBitmap* bottom = loadCached(wxS("strip_movie_bottom.png"), false, false);
    wxBitmap* middle =
        loadCached(small ? wxS("strip_movie_middle_small.png") : wxS("strip_movie_middle.png"), false, false);
    // A wxBitmap copy shares its data with the cached bitmap. The assignment below only points the
    // copy at new data, so the cached middle piece keeps its own width.
    wxBitmap scaled = *middle;
    if (middle->IsOk() && top->IsOk()) {
        wxImage image = middle->ConvertToImage();
        // Just the width changes. A narrower middle piece would otherwise leave a transparent gap
        // at the right of the strip.
        image.Rescale(top->GetWidth(), middle->GetHeight(), wxIMAGE_QUALITY_NORMAL);
        scaled = wxBitmap(image);
    }
    return stack(*top, scaled, *bottom, Masks::apply);
}

peru::P<graphics::animation::CAnimation> CSkinManager::getAnimation(const wxString& name, std::int32_t delay)
{
    // The name alone is the key, so the delay counts on the first request; later requests get the
    // animation as it was created then.
    const auto found = m_animations.find(name);
    if (found != m_animations.end())
        return peru::P<graphics::animation::CAnimation>(found->second);
    const peru::P<graphics::animation::CAnimation> animation = graphics::animation::CAnimation::Create(delay);
    const bool naturalSize = name == wxS("fileopenanimation.anm") || name == wxS("fileuploadanimation.anm");
    // Whatever the archive gives is kept: an empty animation draws nothing.
    animation->LoadFromZip(getSkinFilePath(name), naturalSize ? wxDefaultSize : wxSize(120, 120));
    if (name == wxS("insert_disc.anm"))
        animation->SetLoop(true);
    // The raw pointer in the map is valid only because the next line stores a counted reference;
    // the two containers must be filled together.
    m_animations[name] = animation.get();
    m_animationReferences.push_back(animation);
    return animation;
}

peru::P<CSkinManagerBitmap> CSkinManager::tint(const wxString& name, const wxColour& colour, bool withAlpha)
{
    const wxBitmap* source = loadCached(name, false, false);
    // A template that does not decode gives an invalid bitmap, while a missing file still throws
    // in loadCached.
    if (!source->IsOk())
        return owned(new wxBitmap());
    const wxImage image = source->ConvertToImage();
    const int width = image.GetWidth(), height = image.GetHeight();
    wxImage tinted(width, height, false);
    if (withAlpha)
        tinted.SetAlpha();
    const unsigned red = colour.Red(), green = colour.Green(), blue = colour.Blue();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned r = image.GetRed(x, y);
            // The shift divides by 256: a colour value of 200 with a template value of 128 gives
            // 25600 >> 8 = 100. Full white gives (255 * 255) >> 8 = 254, so 255 is never reached.
            tinted.SetRGB(x, y, static_cast<unsigned char>((red * r) >> 8),
                          static_cast<unsigned char>((green * r) >> 8), static_cast<unsigned char>((blue * r) >> 8));
            // A template without an alpha channel becomes fully opaque.
            if (withAlpha)
                tinted.SetAlpha(x, y, image.HasAlpha() ? image.GetAlpha(x, y) : 255);
        }
    return owned(new wxBitmap(tinted, withAlpha ? 32 : 24));
}

peru::P<CSkinManagerBitmap> CSkinManager::getTintedBitmap(const wxString& name, const wxColour& colour)
{
    return tint(name, colour, false);
}

peru::P<CSkinManagerBitmap> CSkinManager::getTintedBitmapWithAlpha(const wxString& name, const wxColour& colour)
{
    return tint(name, colour, true);
}

wxBitmap* CSkinManager::createTransparentBitmap(std::int32_t width, std::int32_t height)
{
    return new wxBitmap(transparentImage(width, height), 32);
}

wxIcon* CSkinManager::getAppIcon() const
{
    const wxFileName path = getSkinFilePath(wxS("lumetta2013.ico"));
    if (!path.FileExists())
        return nullptr;
    wxImage image;
    // A file that exists but does not decode gives null as well, so callers have to check the
    // result even when the icon is installed.
    if (!wxutil::LoadTrustedPicture(path.GetFullPath(), image, wxBITMAP_TYPE_ICO))
        return nullptr;
    if (image.GetWidth() != 16 || image.GetHeight() != 16)
        image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    auto* icon = new wxIcon();
    icon->CopyFromBitmap(wxBitmap(image));
    return icon;
}

// Every caller shares this one object and therefore its caches.
peru::P<CSkinManager>& getSkinManager()
{
    return peru::singletonInstance<CSkinManager, &createSkinManager>();
}

} // namespace med
