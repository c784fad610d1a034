// The drawn controls with real pictures: slider values from clicks, the thumb's place, and which of two
// overlapping controls takes a click.
#include <gtest/gtest.h>

#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "render/preview/controls.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;

// One flat colour per picture, so a pixel read back tells which picture was drawn there.
wxBitmap solidPicture(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return wxBitmap(image);
}

// Collects the control events posted to it.
class ControlEventSink : public wxEvtHandler
{
public:
    // The controls post their events instead of calling the sink, so the list stays as it was
    // until flush runs.
    ControlEventSink() { Bind(EVT_PREVIEW_CONTROL, &ControlEventSink::onControl, this); }
    std::vector<std::pair<int, double>> events;
    // The toolkit handles one pending event per call.
    void flush()
    {
        while (wxTheApp->HasPendingEvents())
            wxTheApp->ProcessPendingEvents();
    }

private:
    void onControl(CwxControlEvent& event) { events.emplace_back(event.getCommand(), event.getValue()); }
};

// The colours tell the parts apart: grey 80 is the middle of the track, blue the fill, red the
// thumb, and a green of 128 would show the highlighted thumb. The thumb's 15 pixels and the track
// ends of 10 enter into the positions checked below.
CSliderControl::Images sliderPictures()
{
    CSliderControl::Images images;
    images.trackLeft = solidPicture(10, 12, 50, 50, 50);
    images.trackRight = solidPicture(10, 12, 50, 50, 50);
    images.trackMiddle = solidPicture(4, 12, 80, 80, 80);
    images.thumb = solidPicture(15, 12, 255, 0, 0);
    images.thumbHighlight = solidPicture(15, 12, 255, 128, 0);
    images.fillLeft = solidPicture(2, 12, 0, 0, 255);
    images.fillMiddle = solidPicture(2, 12, 0, 0, 255);
    return images;
}

TEST(PreviewControls, SliderClicksPostValuesAndTheThumbFollowsTheValue)
{
    ControlEventSink sink;
    CSliderControl slider(0, 0, &sink, 3, false, sliderPictures());
    slider.setSliderWidth(200);
    slider.setSliderMaximum(100);
    const wxRect area(0, 0, 400, 100);
    // The value runs over the 180 pixels between the two track ends: (100 - 10) / 180 of 100 is
    // 50. 5 and 195 lie on the ends and are held at 0 and 100.
    for (const int x : {100, 5, 195})
        EXPECT_TRUE(slider.leftDown(area, wxPoint(x, 6)));
    // The slider covers columns 0 to 199, so 200 is the first one outside.
    EXPECT_FALSE(slider.leftDown(area, wxPoint(200, 6))) << "right of the slider";
    sink.flush();
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_DOUBLE_EQ(sink.events[0].second, 50);
    EXPECT_DOUBLE_EQ(sink.events[1].second, 0);
    EXPECT_DOUBLE_EQ(sink.events[2].second, 100);
    EXPECT_EQ(sink.events[0].first, 3);

    // A timeline slider posts nothing while the pointer moves with the button held.
    slider.mouseMove(area, wxPoint(120, 6));
    sink.flush();
    EXPECT_EQ(sink.events.size(), 3u);

    // Drawn without hover, so the highlight stays away.
    CSliderControl still(0, 0, &sink, 3, false, sliderPictures());
    still.setSliderWidth(200);
    still.setSliderMaximum(100);
    still.setSliderValue(50);
    // Value 50 has its centre at column 100, and half the thumb's 15 pixels, cut to 7, puts the
    // left edge at 93. The thumb then covers 93 to 107.
    EXPECT_EQ(still.thumbX(area), 93);
    wxBitmap canvas = solidPicture(400, 100, 0, 0, 0);
    {
        // The inner scope ends the memory DC, which must let go of the bitmap before it is read
        // back.
        wxMemoryDC dc(canvas);
        still.paint(area, dc, 255);
    }
    const wxImage drawn = canvas.ConvertToImage();
    EXPECT_EQ(drawn.GetRed(93, 6), 255) << "thumb's left edge";
    EXPECT_EQ(drawn.GetGreen(93, 6), 0);
    EXPECT_EQ(drawn.GetGreen(92, 6), 80) << "track between the fill and the thumb";
    EXPECT_EQ(drawn.GetBlue(50, 6), 255) << "fill";
    EXPECT_EQ(drawn.GetRed(50, 6), 0);
    EXPECT_EQ(drawn.GetRed(107, 6), 255) << "thumb's right edge";
    EXPECT_EQ(drawn.GetRed(108, 6), 80) << "track right of the thumb";
}

TEST(PreviewControls, VolumeSliderDragsAndAZeroMaximumStillPostsZero)
{
    ControlEventSink sink;
    CSliderControl volume(0, 0, &sink, 5, true, sliderPictures());
    volume.setSliderWidth(200);
    volume.setSliderMaximum(100);
    const wxRect area(0, 0, 400, 100);
    volume.leftDown(area, wxPoint(100, 6));
    // Dragging posts on motion: (55 - 10) / 180 of 100 is 25. The release posts nothing itself,
    // but it ends the drag, so the motion to 60 is not counted.
    volume.mouseMove(area, wxPoint(55, 6));
    volume.leftUp(area, wxPoint(55, 6));
    volume.mouseMove(area, wxPoint(60, 6));
    sink.flush();
    ASSERT_EQ(sink.events.size(), 2u) << "one per motion while dragging, none after the button is up";
    EXPECT_DOUBLE_EQ(sink.events[1].second, 25);

    sink.events.clear();
    // With a maximum of 0 the range is empty; the click must still post one event, with a value of
    // 0 and not the result of a division by zero.
    volume.setSliderMaximum(0);
    volume.leftDown(area, wxPoint(100, 6));
    sink.flush();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.events[0].second, 0);
}

TEST(PreviewControls, TheLaterOfTwoOverlappingButtonsTakesTheClickOnce)
{
    ControlEventSink sink;
    CControlOverlay overlay;
    peru::P<CButtonControl> under;
    peru::P<CButtonControl> over;
    // Both are centred in the area of 640 x 480, so the lower one covers 300 to 339 by 220 to 259
    // and the upper one 310 to 329 by 230 to 249.
    peru::createInto<CButtonControl>(under, 0.5, 0.5, solidPicture(40, 40, 255, 0, 0), solidPicture(40, 40, 0, 255, 0),
                                     &sink, 1);
    peru::createInto<CButtonControl>(over, 0.5, 0.5, solidPicture(20, 20, 0, 0, 255), solidPicture(20, 20, 0, 255, 0),
                                     &sink, 2);
    overlay.addControl(under);
    overlay.addControl(over);
    const wxRect area(0, 0, 640, 480);
    overlay.routeLeftDown(area, wxPoint(320, 240));
    sink.flush();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].first, 2);

    // Outside the upper one only the lower one is hit; a hidden control is passed over.
    sink.events.clear();
    // Three clicks, two events: the first lies outside the upper button, the second falls through
    // it once hidden, and the third hits neither.
    overlay.routeLeftDown(area, wxPoint(302, 222));
    over->setVisible(false);
    overlay.routeLeftDown(area, wxPoint(320, 240));
    overlay.routeLeftDown(area, wxPoint(10, 10));
    sink.flush();
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].first, 1);
    EXPECT_EQ(sink.events[1].first, 1);

    // Drawn in the order added: the upper one shows in the middle.
    over->setVisible(true);
    wxBitmap canvas = solidPicture(640, 480, 0, 0, 0);
    {
        wxMemoryDC dc(canvas);
        overlay.drawControls(area, dc, 255);
    }
    const wxImage drawn = canvas.ConvertToImage();
    EXPECT_EQ(drawn.GetBlue(320, 240), 255);
    EXPECT_EQ(drawn.GetRed(302, 222), 255);
    // One pixel outside the lower button's corner at (300, 220), so this also checks where it
    // stands.
    EXPECT_EQ(drawn.GetRed(299, 219), 0);
}

TEST(PreviewControls, TimeDisplayAndStaticImage)
{
    CTimeControl time(0, 0);
    time.setTimePosition(3725);
    EXPECT_GT(time.getSize().x, 0);
    CStaticImageControl image(0, 0, solidPicture(30, 20, 1, 2, 3));
    // One negative part is enough to drop the whole explicit size: the 30 given for the height is
    // not used and the picture's 20 stays.
    image.setExplicitSize(wxSize(-1, 30));
    EXPECT_EQ(image.getSize(), wxSize(30, 20)) << "a negative explicit value means the picture's own size";
    image.setExplicitSize(wxSize(60, 10));
    EXPECT_EQ(image.getSize(), wxSize(60, 10));
    wxBitmap canvas = solidPicture(100, 50, 0, 0, 0);
    {
        wxMemoryDC dc(canvas);
        image.paint(wxRect(0, 0, 100, 50), dc, 255);
    }
    const wxImage drawn = canvas.ConvertToImage();
    // Scaled to 60 x 10, the picture ends at (59, 9); the next column still has the canvas's
    // black.
    EXPECT_EQ(drawn.GetBlue(59, 9), 3);
    EXPECT_EQ(drawn.GetBlue(60, 9), 0);
}

} // namespace
