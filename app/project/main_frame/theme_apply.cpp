/*
 * Works out what a theme changes on an overlay, without touching a window. findThemeFormat picks
 * the theme's format for the project's aspect ratio; the caller passes that format's document to
 * makeThemeChange, which gathers the old elements and the new ones into one operation stack. The
 * stack is returned for the caller to execute.
 */
#include "app/project/main_frame/theme_apply.h"

#include "graphics/document/graphic_element_text_replacer.h"
#include "graphics/editor/element_operations.h"

namespace med {

const wxString kThemeElementTag = wxS("med.theme");

peru::P<theme::CThemeFormat> findThemeFormat(const theme::CTheme& theme, std::int32_t aspectKind)
{
    wxString aspect;
    if (aspectKind == 1)
        aspect = theme::CThemeFormat_169::aspectName();
    else if (aspectKind == 2)
        aspect = theme::CThemeFormat_43::aspectName();
    else
        return nullptr;
    peru::P<theme::CThemeFormat> found;
    // The loop doesn't stop at a match, so a later format with the same aspect replaces an earlier
    // one.
    for (int i = 0; i < theme.getFormatCount(); ++i)
        if (const peru::P<theme::CThemeFormat> format = theme.getFormat(i);
            format && format->getAspectText() == aspect && format->getDocument()->GetCount() > 0)
            found = format;
    return found;
}

peru::P<CThemeOperationStack> makeThemeChange(const peru::P<theme::CTheme>& theme, const wxString& categoryTag,
                                              const peru::P<graphics::CGraphicContainer>& overlay,
                                              const graphics::CGraphicContainer& format, const wxString& name)
{
    peru::P<CThemeOperationStack> stack = peru::adoptPtr(new CThemeOperationStack(name, theme));

    peru::P<graphics::components::COperationDeleteElement> removal;
    graphics::components::createOperation(removal, overlay, wxString());
    for (int i = 0; i < overlay->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = overlay->GetElement(i);
        // Elements without the theme tag are the user's own and stay, even when they carry the
        // category tag.
        if (element && element->HasTag(kThemeElementTag) && (categoryTag.empty() || element->HasTag(categoryTag)))
            removal->AddElement(element);
    }
    if (removal->GetElementCount() > 0)
        stack->Add(removal);

    peru::P<graphics::components::COperationNewElement> insertion;
    graphics::components::createOperation(insertion, overlay, wxString());
    for (int i = 0; i < format.GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = format.GetElement(i);
        if (!element || (!categoryTag.empty() && !element->HasTag(categoryTag)))
            continue;
        // Texts and tag are set before the element joins the insertion. Without the tag, the next
        // theme change wouldn't recognise the element as one to remove.
        replaceProjectTexts(element.get());
        element->AddTag(kThemeElementTag);
        insertion->AddElement(element);
    }
    stack->Add(insertion);
    return stack;
}

} // namespace med
