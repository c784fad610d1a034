#include "app/production/kenburns_dialog_geometry.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using graphics::CDoublePoint;
using graphics::CDoubleRect;
using med::CKenBurnsValues;
using med::KenBurnsHit;

TEST(KenBurnsDialogGeometry, ValuesSurviveTheTripThroughTheRectangle)
{
    const std::vector<std::tuple<double, double, double>> motions = {
        {0, 0, 0}, {0.1, 0.1, 0.15}, {-0.2, -0.05, 0.2}, {0, 0, 0.44}, {0.15, -0.08, 0.1}};
    for (const auto& frame : {CDoublePoint(600, 337), CDoublePoint(600, 450)}) {
        for (const auto& [x, y, z] : motions) {
            const CDoubleRect rect = med::kenBurnsClampedRect(frame.x, frame.y, x, y, z);
            EXPECT_NEAR(rect.height, rect.width * frame.y / frame.x, 1e-9) << "the frame's proportions";
            const CKenBurnsValues back = med::kenBurnsValuesOfRect(frame.x, frame.y, rect);
            EXPECT_NEAR(back.x, x, 1e-9) << frame.y << " " << x << " " << y << " " << z;
            EXPECT_NEAR(back.y, y, 1e-9) << frame.y << " " << x << " " << y << " " << z;
            EXPECT_NEAR(back.z, z, 1e-9) << frame.y << " " << x << " " << y << " " << z;
        }
    }
}

TEST(KenBurnsDialogGeometry, RectanglesAreClampedIntoTheFrame)
{
    // The centre on the left edge: pulled in until the left edge is 0.
    const CDoubleRect left = med::kenBurnsClampedRect(600, 337, 1, 0, 0.15);
    EXPECT_DOUBLE_EQ(left.x, 0);
    EXPECT_NEAR(left.width, 600 * (1 - 0.15 / 0.55), 1e-9);
    // The centre below the bottom edge: its bottom sits on the frame's.
    const CDoubleRect low = med::kenBurnsClampedRect(600, 450, 0, 0.5, 0.2);
    EXPECT_NEAR(low.y + low.height, 450, 1e-9);

    // Larger than the frame: left and top end up at W - width and H - height, below 0.
    const CDoubleRect big = med::kenBurnsClampedRect(600, 337, 0, 0, -0.1);
    EXPECT_GT(big.width, 600);
    EXPECT_NEAR(big.x, 600 - big.width, 1e-9);
    EXPECT_NEAR(big.y, 337 - big.height, 1e-9);
    EXPECT_LT(big.x, 0);
    EXPECT_LT(big.y, 0);
}

TEST(KenBurnsDialogGeometry, SameSizeKeepsTheEndsCentreUnlessThatLeavesTheFrame)
{
    const CKenBurnsValues start{0, 0, 0.3};
    const CKenBurnsValues end{0.2, 0.05, 0.1};
    const CDoubleRect kept = med::kenBurnsSameSizeEnd(600, 337, start, end);
    const CDoubleRect startRect = med::kenBurnsClampedRect(600, 337, start.x, start.y, start.z);
    EXPECT_NEAR(kept.width, startRect.width, 1e-9);
    EXPECT_NEAR(kept.getCenter().x, 300 - 0.2 * 300, 1e-9);
    EXPECT_NEAR(kept.getCenter().y, 337 / 2.0 + 0.05 * 337, 1e-9);

    // The whole frame's size cannot keep an off-centre centre.
    const CDoubleRect moved =
        med::kenBurnsSameSizeEnd(600, 337, CKenBurnsValues{0, 0, 0}, CKenBurnsValues{0.3, 0.1, 0.3});
    EXPECT_NEAR(moved.x, 0, 1e-9);
    EXPECT_NEAR(moved.y, 0, 1e-9);
    EXPECT_NEAR(moved.width, 600, 1e-9);
}

TEST(KenBurnsDialogGeometry, ANestedRectangleIsReachedInsideTheOther)
{
    const CDoubleRect outer(0.0, 0.0, 600.0, 337.0);
    const CDoubleRect inner(200.0, 100.0, 150.0, 84.0);
    const CDoubleRect beside(400.0, 200.0, 150.0, 84.0);
    struct Case
    {
        CDoubleRect start, end;
        CDoublePoint point;
        KenBurnsHit hit;
    };
    const Case cases[] = {
        {inner, outer, {250, 150}, KenBurnsHit::start}, // start inside end, point in start
        {inner, outer, {50, 50}, KenBurnsHit::view},    // only in end: the view (end lies on top)
        {outer, inner, {250, 150}, KenBurnsHit::end},   // end inside start, point in end
        {outer, inner, {50, 50}, KenBurnsHit::view},
        {inner, beside, {360, 190}, KenBurnsHit::view}, // neither inside the other
        {inner, beside, {250, 150}, KenBurnsHit::view},
        {outer, outer, {10, 10}, KenBurnsHit::end}, // equal: the end, as it lies on top
    };
    for (const Case& c : cases)
        EXPECT_EQ(med::kenBurnsNestedHit(c.start, c.end, c.point), c.hit) << c.point.x << "," << c.point.y;
}

TEST(KenBurnsDialogGeometry, TheEditingFrameFollowsTheAspectRatioAndThePicture)
{
    const std::vector<std::tuple<double, int, double, double>> cases = {
        {16.0 / 9.0, 0, 600, 337},                                // no picture
        {4.0 / 3.0, 0, 600, 450},    {16.0 / 9.0, 337, 600, 337}, // the picture fits
        {16.0 / 9.0, 338, 600, 338}, // rounding of the decoded height: the frame grows with it
        {4.0 / 3.0, 460, 613, 460},
    };
    for (const auto& [aspect, pictureHeight, width, height] : cases) {
        const graphics::CDoubleSize size = med::kenBurnsEditFrameSize(aspect, pictureHeight);
        EXPECT_EQ(size.width, width) << pictureHeight;
        EXPECT_EQ(size.height, height) << pictureHeight;
    }
}
