// The program installs the element dialogs when it starts; these tests do before their first case.
#include <gtest/gtest.h>

#include "graphics/dialogs/services.h"

namespace {

class ElementDialogsEnvironment : public testing::Environment
{
public:
    void SetUp() override { graphics::components::registerElementDialogs(); }
};

[[maybe_unused]] testing::Environment* const g_elementDialogs =
    testing::AddGlobalTestEnvironment(new ElementDialogsEnvironment);

} // namespace
