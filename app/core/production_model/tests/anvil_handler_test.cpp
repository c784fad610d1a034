/*
 * Pins down the null disc writer's answers through the IAnvilHandler interface, as callers use it:
 * first the calls without a drive, then those that take a drive index.
 */
#include <gtest/gtest.h>

#include "app/core/production_model/anvil_handler.h"

namespace {

using med::IAnvilHandler;

TEST(AnvilDummyHandler, ReportsNoDriveNoTextsAndNoComponent)
{
    const peru::P<IAnvilHandler> handler = med::CAnvilDummyHandler::create();
    // ASSERT ends the test here on a null handler, before the lines below would dereference it.
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->getDriveNames().IsEmpty());
    EXPECT_TRUE(handler->getComponentText().IsEmpty());
    EXPECT_TRUE(handler->getComponentStatusText().IsEmpty());
    EXPECT_TRUE(peru::interfaceCast<IAnvilHandler>(handler.get()));
}

// Every drive operation, for drives inside and outside any drive list: no disc, no speeds, every check
// and every write fails, and nothing throws.
TEST(AnvilDummyHandler, AnswersEveryDriveOperationAsNoDriveAndNoDisc)
{
    const peru::P<IAnvilHandler> handler = med::CAnvilDummyHandler::create();
    for (const std::int32_t drive : {-1, 0, 1, 99}) {
        // Adds the drive index to failure messages, since the same lines run for four drives.
        SCOPED_TRACE(drive);
        EXPECT_NO_THROW(handler->openDrive(drive));
        EXPECT_NO_THROW(handler->closeDrive(drive));
        EXPECT_EQ(handler->getDvdDiscState(drive), 0);
        EXPECT_EQ(handler->getBluRayDiscState(drive), 0);
        // Ties the answer to the constant as well: should kAnvilDiscUsable ever become 0, the
        // dummy would seem to hold a usable disc.
        EXPECT_NE(handler->getDvdDiscState(drive), med::kAnvilDiscUsable);
        EXPECT_FALSE(handler->isDriveReady(drive));
        EXPECT_FALSE(handler->canWriteDvd(drive));
        EXPECT_FALSE(handler->canWriteBluRay(drive));
        EXPECT_FALSE(handler->isDiscErasable(drive));
        EXPECT_EQ(handler->getDiscCapacity(drive), 0);
        EXPECT_EQ(handler->getDiscSessionCount(drive), 0);
        EXPECT_TRUE(handler->getWriteSpeeds(drive).IsEmpty());
        EXPECT_FALSE(handler->eraseDisc(drive, true, 0.0, false));
        EXPECT_FALSE(handler->eraseDisc(drive, false, 4.0, true));
        // The DVD call gets opposite finalize and eject values and the Blu-ray call equal ones, so
        // the two passes cover both kinds of pairing.
        for (const bool flag : {false, true}) {
            EXPECT_FALSE(handler->writeDvd(drive, "/tmp/VIDEO_TS", "HOLIDAY", 8.0, flag, !flag));
            EXPECT_FALSE(handler->writeBluRay(drive, "/tmp/BDMV", "", 0.0, flag, flag));
        }
    }
}

} // namespace
