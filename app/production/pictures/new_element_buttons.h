#pragma once
// The "New text", "New image" and "New shape" buttons of an editor panel's on-screen controls.
class wxWindow;

namespace graphics {
class CGraphicContainer;
}

namespace med {

enum : int {
    kNewTextButtonId = 6203,
    kNewImageButtonId = 6204,
    kNewShapeButtonId = 6205,
};

// Stacked at the left edge from the top; clicks arrive at the window, in which they are measured.
void createNewElementButtons(graphics::CGraphicContainer& controls, wxWindow* window);

} // namespace med
