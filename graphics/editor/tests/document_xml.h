#pragma once
// A document's saved form as text, so that editor tests can compare its states before and after a step.
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"

namespace editortest {

inline wxString documentXml(graphics::CGraphicContainer& document)
{
    wxXmlDocument xml;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "document");
    xml.SetRoot(root);
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    document.SaveXml(root, store.get());
    wxStringOutputStream out;
    xml.Save(out);
    return out.GetString();
}

} // namespace editortest
