/*
 * Checks track list items, buttons and the time ruler by calling them directly, with no list
 * around them. Resolver results are built by hand as events and passed to onResolved, so the item
 * tests need neither a worker nor a file. Buttons and the ruler are drawn into memory bitmaps,
 * which are then turned into images and read pixel by pixel. Clicks are checked after the
 * application's pending events have been handled.
 */
#include <gtest/gtest.h>

#include <memory>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_button.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"

using namespace med;
using peru::P;

namespace {

wxImage filledImage(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return image;
}

wxBitmap filledBitmap(int width, int height, const wxColour& colour)
{
    return wxBitmap(filledImage(width, height, colour.Red(), colour.Green(), colour.Blue()));
}

TEST(PictureResolved, TakesDateColourSizeAndPicture)
{
    // The row is declared before the items that are given its address, so it outlives them.
    CDynamicRowListBoxRowImpl row;
    struct Case
    {
        const char* what;
        wxDateTime date;
        wxString label;
    };
    const wxDateTime date(24, wxDateTime::Dec, 2012, 18, 30);
    // The expected date text is formatted at run time, so the case does not depend on one locale's
    // format. A default wxDateTime is invalid and adds no second line to the label.
    const Case cases[] = {
        {"with a date", date, "beach\n" + date.Format()},
        {"without a date", wxDateTime(), "beach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P<CTrackListBoxPictureItem> picture =
            peru::adoptPtr(new CTrackListBoxPictureItem(nullptr, &row, wxFileName("/p/beach.jpg"), 0, 5));
        // Half red, half blue.
        wxImage image = filledImage(4, 2, 255, 0, 0);
        image.SetRGB(wxRect(2, 0, 2, 2), 0, 0, 255);
        CTrackListBoxItemResolverCommandEvent event(picture.get());
        event.addFrame(0, image);
        event.setDate(c.date);
        // Set beforehand, so that the null checked below shows that onResolved dropped it.
        picture->setThumbnail(std::make_unique<wxBitmap>(8, 8));
        picture->onResolved(event);
        EXPECT_EQ(picture->getLabel(), c.label);
        // Four of the eight pixels are red and four blue, so red and blue each average 4 * 255 / 8
        // = 127.5, cut to 127.
        EXPECT_EQ(picture->getAverageColour(), wxColour(127, 0, 127));
        EXPECT_EQ(picture->getImageSize(), wxSize(4, 2));
        EXPECT_EQ(picture->getThumbnail(), nullptr) << "the cached drawing is dropped";
        ASSERT_TRUE(picture->hasThumbnailPicture());
        EXPECT_EQ(picture->getThumbnailPicture()->picture.GetSize(), wxSize(2, 1)) << "kept at half the size";
        EXPECT_EQ(picture->getFrameCount(), 0) << "a picture keeps no frames";

        // Turned off first, so that the true checked below can come from releaseFrames alone: an
        // item whose picture was released asks for it again.
        picture->setThumbnailWanted(false);
        picture->releaseFrames();
        EXPECT_FALSE(picture->hasThumbnailPicture());
        EXPECT_TRUE(picture->isThumbnailWanted());
    }
}

TEST(PictureResolved, AMissingImageLeavesColourAndSize)
{
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxPictureItem> picture =
        peru::adoptPtr(new CTrackListBoxPictureItem(nullptr, &row, wxFileName("/p/beach.jpg"), 0, 5));
    CTrackListBoxItemResolverCommandEvent event(picture.get());
    // A default wxImage holds no pixels. The item then falls back to black and 512 x 512, keeps no
    // picture, and still has its label from the file name.
    event.addFrame(0, wxImage());
    picture->onResolved(event);
    EXPECT_EQ(picture->getAverageColour(), *wxBLACK);
    EXPECT_EQ(picture->getImageSize(), wxSize(512, 512));
    EXPECT_FALSE(picture->hasThumbnailPicture());
    EXPECT_EQ(picture->getLabel(), "beach");
}

TEST(ClipResolved, KeepsFramesByTimeAndDropsThemWithTheStrip)
{
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/v/a.mp4"), 0, 5));
    for (double time : {2.0, 4.0}) {
        CTrackListBoxItemResolverCommandEvent event(clip.get());
        event.addFrame(time, filledImage(50, 50, 0, 255, 0));
        clip->onResolved(event);
    }
    EXPECT_EQ(clip->getFrameCount(), 2);
    // A lookup need not hit the exact time: 4.08 finds the frame at 4, 0.08 s away, while 3 is a
    // whole second from both frames and finds none.
    EXPECT_NE(clip->getFrame(4.08), nullptr);
    EXPECT_EQ(clip->getFrame(3), nullptr);
    clip->markStripFilled();
    clip->releaseFrames();
    EXPECT_EQ(clip->getFrameCount(), 0);
    EXPECT_TRUE(clip->isStripStale());
}

class CommandRecorder : public wxEvtHandler
{
public:
    CommandRecorder()
    {
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ids.push_back(event.GetId()); });
    }
    std::vector<int> ids;
};

TEST(TrackListButtons, ContainIncludesTheBorderLines)
{
    CTrackListBoxButton button(nullptr, 1, filledBitmap(10, 8, *wxRED), filledBitmap(10, 8, *wxBLUE));
    EXPECT_EQ(button.getSize(), wxSize(10, 8));
    // The rectangle covers the pixels 5 to 14 across and 5 to 12 down, but contains also accepts x
    // + width = 15 and y + height = 13; 16 and 14 are outside.
    button.setRect(wxRect(5, 5, 10, 8));
    const struct
    {
        wxPoint point;
        bool inside;
    } cases[] = {
        {{5, 5}, true},  {{15, 13}, true},  {{15, 5}, true},   {{5, 13}, true}, {{10, 9}, true},
        {{4, 5}, false}, {{16, 13}, false}, {{15, 14}, false}, {{5, 4}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(button.contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

TEST(TrackListButtons, LayOutFromTheBottomRightAndRouteHoverAndClicks)
{
    CommandRecorder target;
    CTrackListBoxButtonControls controls(nullptr);
    auto* zoomIn = new CTrackListBoxButton(&target, 6481, filledBitmap(10, 8, *wxRED), filledBitmap(10, 8, *wxBLUE));
    auto* zoomOut =
        new CTrackListBoxButton(&target, 6482, filledBitmap(20, 12, *wxGREEN), filledBitmap(20, 12, *wxBLUE));
    controls.addButton(zoomIn);
    controls.addButton(zoomOut);
    // Buttons are placed from the right in the order they were added, on the bottom edge: the
    // first at 100 - 10 = 90 and 50 - 8 = 42, the next at 90 - 20 = 70 and 50 - 12 = 38.
    controls.layout(wxSize(100, 50));
    EXPECT_EQ(zoomIn->getRect(), wxRect(90, 42, 10, 8));
    EXPECT_EQ(zoomOut->getRect(), wxRect(70, 38, 20, 12));

    EXPECT_TRUE(controls.onMouseMove(wxPoint(75, 45)));
    EXPECT_EQ(controls.getHovered(), zoomOut);
    EXPECT_FALSE(controls.onMouseMove(wxPoint(75, 30)));
    EXPECT_EQ(controls.getHovered(), nullptr);

    // Hovering the first button before drawing makes it show its second bitmap, blue, while the
    // other shows its first, green.
    controls.onMouseMove(wxPoint(95, 45));
    wxBitmap canvas(100, 50, 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        controls.draw(dc);
    }
    const wxImage drawn = canvas.ConvertToImage();
    EXPECT_EQ(wxColour(drawn.GetRed(95, 45), drawn.GetGreen(95, 45), drawn.GetBlue(95, 45)), *wxBLUE);
    EXPECT_EQ(wxColour(drawn.GetRed(75, 45), drawn.GetGreen(75, 45), drawn.GetBlue(75, 45)), *wxGREEN);
    EXPECT_EQ(wxColour(drawn.GetRed(50, 45), drawn.GetGreen(50, 45), drawn.GetBlue(50, 45)), *wxBLACK);

    // This point lies on the border lines of both buttons, since 70 + 20 = 90 and both end at y =
    // 50. The button added first takes the click, and one command is sent.
    controls.onClick(wxPoint(90, 50));
    controls.onClick(wxPoint(10, 10));
    controls.onClick(wxPoint(70, 38));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(target.ids, (std::vector<int>{6481, 6482}));
}

TEST(TimelineRowPaint, DrawsBottomLineTicksAndFittingLabels)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "ruler");
    wxWindow* list = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 60));
    CTrackListBoxTimelineRow row(list);
    const int height = row.getHeight();
    // 24 pixels at 96 DPI, scaled with the window: 144 DPI gives 36.
    EXPECT_EQ(height, 24 * list->GetDPI().x / 96);

    wxBitmap canvas(400, height, 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        CDynamicRowListBoxPaintContext context;
        // At 25 pixels a second the 400 pixels show 16 s, and second n lies at x = 25 n.
        context.transform = graphics::CMatrix::Scale(25, 1);
        context.clipRect = wxRect(0, 0, 400, height);
        row.paint(dc, context);
    }
    const wxImage ruler = canvas.ConvertToImage();
    const auto white = [&](int x, int y) {
        return ruler.GetRed(x, y) == 255 && ruler.GetGreen(x, y) == 255 && ruler.GetBlue(x, y) == 255;
    };
    const auto whiteIn = [&](const wxRect& r) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (white(x, y))
                    return true;
        return false;
    };
    const int bottom = height - 1;
    EXPECT_TRUE(white(200, bottom));
    // A tick of n pixels: the line from the bottom line up by n, its far end left out as the toolkit draws lines.
    EXPECT_TRUE(white(125, bottom - 2)) << "a tick of 3 at 5 s";
    EXPECT_FALSE(white(125, bottom - 3));
    EXPECT_TRUE(white(25, bottom - 1)) << "a tick of 2 at 1 s";
    EXPECT_FALSE(white(25, bottom - 2));
    EXPECT_TRUE(white(0, bottom - 9)) << "a tick of 10 at 0 s";
    EXPECT_FALSE(white(137, bottom - 1)) << "nothing between seconds";
    // "00:05" centred on 5 s; no label at 1 s, and "00:00" would start left of the window.
    EXPECT_TRUE(whiteIn(wxRect(105, 4, 40, bottom - 8)));
    // The rows searched run from 4 to bottom - 5, above the ticks at 1 s and 5 s, so white there
    // is text. The last rectangle starts at x = 1 to leave out the long tick at 0.
    EXPECT_FALSE(whiteIn(wxRect(30, 4, 40, bottom - 8)));
    EXPECT_FALSE(whiteIn(wxRect(1, 4, 10, bottom - 8)));
    frame->Destroy();
}

} // namespace
