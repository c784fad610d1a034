/*
 * Checks which element the relative locator names as the nearest one to the left, right, above or
 * below a given element. Each test builds a Page from a list of centres, and the Page turns them
 * into same-sized spots, adds them to a document in list order and then creates the locator on it.
 * The index in spots therefore matches the order of adding, which the tie test relies on.
 */
#include <gtest/gtest.h>

#include "graphics/document/animation/relative_locator.h"
#include "graphics/document/element_types.h"

using namespace graphics;

namespace {

class CSpot : public CGraphicElement
{
public:
    static peru::P<CGraphicElement> At(double x, double y)
    {
        peru::P<CGraphicElement> spot = peru::adoptPtr<CGraphicElement>(new CSpot());
        spot->SetSize(20, 10);
        spot->SetCenter(CDoublePoint(x, y));
        return spot;
    }
    // The copy takes over the centre alone, since At gives each spot the same 20 x 10 size.
    peru::P<CGraphicElement> Clone() const override { return At(GetCenter().x, GetCenter().y); }
    int GetType() const override { return kTypeRectangle; }
};

struct Page
{
    explicit Page(std::initializer_list<CDoublePoint> centres)
    {
        for (const CDoublePoint& c : centres) {
            spots.push_back(CSpot::At(c.x, c.y));
            document->AddElement(spots.back());
        }
        // Created after the loop, so the tests cover elements that were present from the start and
        // not ones added later.
        locator = CGraphicElementRelativeLocator::Create(document);
    }
    // The default initialiser runs before the constructor body, so the document exists when the
    // loop adds to it.
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    std::vector<peru::P<CGraphicElement>> spots;
    peru::P<CGraphicElementRelativeLocator> locator;
};

} // namespace

TEST(RelativeLocator, SingleElementHasNoNeighbours)
{
    Page page({{50, 50}});
    const CGraphicElement* only = page.spots[0].get();
    EXPECT_FALSE(page.locator->GetLeftNeighbour(only));
    EXPECT_FALSE(page.locator->GetRightNeighbour(only));
    EXPECT_FALSE(page.locator->GetUpperNeighbour(only));
    EXPECT_FALSE(page.locator->GetLowerNeighbour(only));
}

TEST(RelativeLocator, RowOfThree)
{
    Page page({{0, 0}, {100, 0}, {200, 0}});
    const auto& s = page.spots;
    EXPECT_EQ(page.locator->GetLeftNeighbour(s[1].get()), s[0]);
    EXPECT_EQ(page.locator->GetRightNeighbour(s[1].get()), s[2]);
    EXPECT_EQ(page.locator->GetRightNeighbour(s[0].get()), s[1]);
    EXPECT_FALSE(page.locator->GetLeftNeighbour(s[0].get()));
    EXPECT_FALSE(page.locator->GetRightNeighbour(s[2].get()));
    EXPECT_FALSE(page.locator->GetUpperNeighbour(s[1].get()));
    EXPECT_FALSE(page.locator->GetLowerNeighbour(s[1].get()));
}

TEST(RelativeLocator, DirectionIsWithinFortyFiveDegrees)
{
    // (100, 120) lies 50 degrees off the right direction and 40 degrees off the down direction.
    Page page({{0, 0}, {100, 120}});
    const auto& s = page.spots;
    EXPECT_FALSE(page.locator->GetRightNeighbour(s[0].get()));
    EXPECT_EQ(page.locator->GetLowerNeighbour(s[0].get()), s[1]);
    // y grows downwards, so the spot at y = 120 is the lower one and finds the first above it.
    EXPECT_EQ(page.locator->GetUpperNeighbour(s[1].get()), s[0]);
    EXPECT_FALSE(page.locator->GetLeftNeighbour(s[1].get()));

    // Straight to the right beats nearer but off the axis.
    Page far({{0, 0}, {60, 70}, {300, 0}});
    // (60, 70) is only about 92 away but some 49 degrees off the right direction, so it falls
    // outside the sector and the spot 300 away wins.
    EXPECT_EQ(far.locator->GetRightNeighbour(far.spots[0].get()), far.spots[2]);

    // A coinciding centre has no direction and is never a neighbour.
    Page coinciding({{0, 0}, {0.00001, 0}});
    EXPECT_FALSE(coinciding.locator->GetRightNeighbour(coinciding.spots[0].get()));
    EXPECT_FALSE(coinciding.locator->GetLeftNeighbour(coinciding.spots[1].get()));
}

TEST(RelativeLocator, EqualDistancesGoToTheEarlierInZOrder)
{
    // Both candidates are about 100.5 away and 6 degrees off the axis. The swapped page shows that
    // the order of adding decides, not the sign of y.
    Page page({{0, 0}, {100, 10}, {100, -10}});
    EXPECT_EQ(page.locator->GetRightNeighbour(page.spots[0].get()), page.spots[1]);
    Page swapped({{0, 0}, {100, -10}, {100, 10}});
    EXPECT_EQ(swapped.locator->GetRightNeighbour(swapped.spots[0].get()), swapped.spots[1]);
}
