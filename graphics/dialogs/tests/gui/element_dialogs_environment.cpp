// The program installs the element dialogs when it starts; these tests do before their first case. The scanner
// library reads where its configuration lies once, when the first scanner starts it: whichever case comes first,
// that is SANE's test backend, never the machine's own scanners.
#include <gtest/gtest.h>

#include "graphics/dialogs/services.h"
#include "sane_test_backend.h"

namespace {

class ElementDialogsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        sanetest::CSaneTestBackend backend;
        graphics::components::registerElementDialogs();
    }
};

[[maybe_unused]] testing::Environment* const g_elementDialogs =
    testing::AddGlobalTestEnvironment(new ElementDialogsEnvironment);

} // namespace
