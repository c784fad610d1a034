#include "graphics/document/rich_text.h"

namespace graphics {

wxRichTextBuffer* CopyRichTextBuffer(const wxRichTextBuffer* source)
{
    auto* buffer = new wxRichTextBuffer();
    if (source)
        buffer->Copy(*source);
    return buffer;
}

wxRichTextAttr GetNormalTextStyle()
{
    wxRichTextAttr style;
    style.SetTextColour(*wxBLACK);
    return style;
}

} // namespace graphics
