/*
 * Builds three screen buttons from a table, stacks them at the left edge and adds them to the
 * container in table order.
 */
#include "app/production/pictures/new_element_buttons.h"

#include <vector>

#include <wx/window.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/screen_controls.h"

namespace med {

void createNewElementButtons(graphics::CGraphicContainer& controls, wxWindow* window)
{
    struct Button
    {
        int id;
        const char* icon;
        const char* key;
        const char* caption;
    };
    static const Button buttons[] = {
        {kNewTextButtonId, "TextButton.png", "med.CSlideshowVideoEditorPanelEditor.newtext", "New text"},
        {kNewImageButtonId, "Imagebutton.png", "med.CSlideshowVideoEditorPanelEditor.newimage", "New image"},
        {kNewShapeButtonId, "Shapebutton.png", "med.CSlideshowVideoEditorPanelEditor.newshape", "New shape"},
    };
    // Collects the finished buttons, so the container is touched only after all three have been
    // built and placed.
    std::vector<peru::P<graphics::components::CGraphicScreenButton>> made;
    double top = 0;
    for (const Button& spec : buttons) {
        peru::P<graphics::components::CGraphicScreenButton> button = createScreenButton(window, spec.id, 0);
        const peru::P<CSkinManagerBitmap> icon = getSkinManager()->getBitmap(wxString::FromUTF8(spec.icon));
        button->SetLeftIcon(icon->getBitmap());
        button->SetLayoutMode(1);
        button->SetCaption(peru::localizeWx(spec.key, spec.caption));
        // Must come before the position of the next button is worked out, which depends on the
        // height set here.
        button->UpdateSize(window, 80, -1);
        button->SetTopLeft(4, top);
        // The next button starts 5 below this one: with buttons 30 high the tops are 0, 35 and 70.
        top = button->GetTopLeft().y + button->GetSize().height + 5;
        made.push_back(button);
    }
    for (const auto& button : made)
        controls.AddElement(button);
}

} // namespace med
