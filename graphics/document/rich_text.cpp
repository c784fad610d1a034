#include "graphics/document/rich_text.h"

#include <vector>

#include <wx/richtext/richtextstyles.h>

#include "framework/core/text/checked_number.h"
#include "graphics/document/skin_manager.h"

namespace graphics {

namespace {

const wxRichTextParagraphStyleDefinition* normalStyle()
{
    wxRichTextStyleSheet* sheet = CSkinManager::GetInstance()->GetStyleSheet();
    return sheet ? sheet->FindParagraphStyle("Normal") : nullptr;
}

// A size past the bound stops there; one below it is dropped, so the text takes its paragraph's.
void limitFontSize(wxTextAttr& attr)
{
    if (!attr.HasFontSize())
        return;
    const int size = attr.GetFontSize();
    const int limited = peru::number_rule::fontPoints(size, 0);
    if (limited == size)
        return;
    if (limited > 0 && attr.HasFontPixelSize())
        attr.SetFontPixelSize(limited);
    else if (limited > 0)
        attr.SetFontPointSize(limited);
    else
        attr.SetFlags(attr.GetFlags() & ~wxTEXT_ATTR_FONT_SIZE);
}

} // namespace

void LimitRichTextFontSizes(wxRichTextBuffer& buffer)
{
    wxRichTextAttr basic = buffer.GetBasicStyle();
    limitFontSize(basic);
    buffer.SetBasicStyle(basic);
    wxRichTextAttr standard = buffer.GetDefaultStyle();
    limitFontSize(standard);
    buffer.SetDefaultStyle(standard);
    // Walked without recursion: nested boxes and tables may go as deep as the document allows.
    std::vector<wxRichTextObject*> pending{&buffer};
    while (!pending.empty()) {
        wxRichTextObject* object = pending.back();
        pending.pop_back();
        limitFontSize(object->GetAttributes());
        if (auto* composite = wxDynamicCast(object, wxRichTextCompositeObject))
            for (wxRichTextObjectList::compatibility_iterator node = composite->GetChildren().GetFirst(); node;
                 node = node->GetNext())
                pending.push_back(node->GetData());
    }
}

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
