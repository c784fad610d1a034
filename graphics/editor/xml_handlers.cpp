#include "graphics/editor/xml_handlers.h"

#include <wx/xrc/xmlres.h>

#include "graphics/editor/animation_control.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/modal_frame.h"
#include "graphics/editor/view.h"

namespace graphics::components {

void AddXmlResourceHandlers(wxXmlResource& resources)
{
    // In front of the stock handlers, which would take its "wxFrame" nodes.
    resources.InsertHandler(new CModalFrameXmlHandler);
    resources.AddHandler(new CViewXmlHandler);
    resources.AddHandler(new CEditorXmlHandler);
    resources.AddHandler(new CAnimationControlXmlHandler);
}

} // namespace graphics::components
