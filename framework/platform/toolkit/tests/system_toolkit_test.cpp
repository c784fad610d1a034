#include <gtest/gtest.h>

#include <wx/display.h>

#include "framework/core/data/array.h"
#include "framework/core/data/enum.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/system.h"
#include "toolkit_test_app.h"

namespace {

using peru::P;

TEST(SystemToolkit, DisplaysFromTheToolkit)
{
    P<peru::IArray> displays = peru::getSystem()->getDisplayDevices();
    ASSERT_EQ(displays->getCount(), static_cast<std::int32_t>(wxDisplay::GetCount()));
    ASSERT_GE(displays->getCount(), 1);
    P<peru::IEnum> all = displays->createEnum();
    P<peru::IBase> first;
    all->next(first);
    auto* display = peru::interfaceCast<peru::IDisplayInformation>(first.get());
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->getName().isEmpty());
    P<peru::IDisplaySetting> current = display->getCurrentSetting();
    const wxRect geometry = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(current->getWidth(), geometry.GetWidth());
    EXPECT_EQ(current->getHeight(), geometry.GetHeight());
    EXPECT_GT(current->getBitsPerPixel(), 0);
    EXPECT_EQ(current->getPositionX(), geometry.GetX());
    EXPECT_TRUE(display->getSettings());
}

TEST(SystemToolkit, TouchAndDefaultApplicationAnswerWithoutError)
{
    // The virtual X server has no touch device.
    EXPECT_FALSE(peru::getSystem()->hasTouchInput());
    P<peru::IURI> application = peru::getSystem()->getDefaultApplication(*peru::getSystem()->getExecutableURI());
    if (application) {
        EXPECT_TRUE(application->isScheme("file"));
    }
}

TEST(SystemToolkit, TheSystemStartsItsWorkerTimerOnTheGuiThread)
{
    class CCounting : public peru::CObject, public virtual peru::IWorker
    {
    public:
        void work() override { ++calls; }
        std::int64_t getLastWorkTime() override { return 0; }
        std::int32_t getPeriod() override { return 20; }
        void attach(peru::IWorkerManager*) override {}
        void detach(peru::IWorkerManager*) override {}
        int calls = 0;
    };
    auto* system = dynamic_cast<peru::win32::CSystem*>(peru::getSystem().get());
    ASSERT_NE(system, nullptr);
    system->ensureWorkerTimer();
    P<CCounting> worker(new CCounting, peru::adopt);
    system->addWorker(worker.get());
    EXPECT_EQ(system->getPeriod(), 20);
    ASSERT_TRUE(toolkit_test::runUntil([&] { return worker->calls >= 2; }));
    system->removeWorker(worker.get());
}

} // namespace
