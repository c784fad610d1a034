/*
 * Holds the installed dialogs in one function-local static, created on first use, so start-up code
 * can install them at any point.
 */
#include "graphics/editor/element_dialogs.h"

namespace graphics::components {

namespace {

peru::P<IElementDialogs>& elementDialogsSlot()
{
    static peru::P<IElementDialogs> slot;
    return slot;
}

} // namespace

void SetElementDialogs(const peru::P<IElementDialogs>& dialogs)
{
    elementDialogsSlot() = dialogs;
}

IElementDialogs* GetElementDialogs()
{
    return elementDialogsSlot().get();
}

} // namespace graphics::components
