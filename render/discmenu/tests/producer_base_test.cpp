/*
 * Checks that the base class of the menu content producers hands back the six values given to its
 * constructor, through a minimal subclass that supplies produceContent().
 */
#include <gtest/gtest.h>

#include "render/discmenu/menu_content_producer_base.h"

namespace {

class CFixedProducer : public med::CMenuContentProducerBase
{
public:
    using CMenuContentProducerBase::CMenuContentProducerBase;
    peru::P<brm::discmenuxml::CContent> produceContent() override { return brm::discmenuxml::CContent::create(); }
};

TEST(MenuContentProducerBaseTest, KeepsTheSixValues)
{
    // The single false sits third, so mixing it up with a neighbouring flag would show.
    peru::P<med::CMenuContentProducerBase> producer = peru::adoptPtr<med::CMenuContentProducerBase>(
        new CFixedProducer(true, true, false, true, wxString(L"<infile>v"), wxString(L"<infile>ä")));
    EXPECT_TRUE(producer->isPal());
    EXPECT_TRUE(producer->isBluray());
    EXPECT_FALSE(producer->isBluray720());
    EXPECT_TRUE(producer->isWide());
    EXPECT_EQ(producer->getVideoDescription(), wxString(L"<infile>v"));
    EXPECT_EQ(producer->getAudioDescription(), wxString(L"<infile>ä"));
    EXPECT_TRUE(producer->produceContent());
}

} // namespace
