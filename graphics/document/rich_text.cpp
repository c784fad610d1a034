#include "graphics/document/rich_text.h"

#include <wx/richtext/richtextstyles.h>

#include "graphics/document/skin_manager.h"

namespace graphics {

namespace {

const wxRichTextParagraphStyleDefinition* normalStyle()
{
    wxRichTextStyleSheet* sheet = CSkinManager::GetInstance()->GetStyleSheet();
    return sheet ? sheet->FindParagraphStyle("Normal") : nullptr;
}

} // namespace

wxRichTextBuffer* CopyRichTextBuffer(const wxRichTextBuffer* source)
{
    auto* buffer = new wxRichTextBuffer();
    if (source)
        buffer->Copy(*source);
    if (normalStyle())
        buffer->SetBasicStyle(GetNormalTextStyle());
    return buffer;
}

wxRichTextAttr GetNormalTextStyle()
{
    wxRichTextAttr style;
    if (const auto* normal = normalStyle())
        style = normal->GetStyle();
    style.SetTextColour(*wxBLACK);
    return style;
}

} // namespace graphics
