/*
 * Holds one page template and keeps its document at the page size that follows from the aspect
 * ratio. The size is applied when the template is made and again after read, since reading can
 * change both the ratio and the document. Menu code can ask how many different movies the template
 * has room for.
 */
#include "authoring/data/theme_format.h"

#include <set>

#include "authoring/data/disc_codes.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

peru::P<CThemeFormat> CThemeFormat::create()
{
    return create(kAspect16To9, kMenuMain);
}

peru::P<CThemeFormat> CThemeFormat::create(std::int32_t aspectRatio, std::int32_t usage)
{
    return peru::adoptPtr(new CThemeFormat(aspectRatio, usage));
}

CThemeFormat::CThemeFormat(std::int32_t aspectRatio, std::int32_t usage)
    : m_aspectRatio(aspectRatio), m_document(graphics::CGraphicDocument::Create()), m_usage(usage)
{
    applyPageSize();
}

void CThemeFormat::applyPageSize()
{
    // The width is fixed and only the height varies: a ratio of 0.5625 gives a page of 160 by 90.
    m_document->SetContentBox(
        graphics::CDoubleRect(0.0, 0.0, kPageWidth, kPageWidth * aspectHeightRatio(m_aspectRatio)));
}

void CThemeFormat::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    wxString text;
    // A missing or empty attribute keeps the present value, which for a template from the plain
    // create() is 16:9 and main menu.
    if (graphics::GetXmlProperty(node, "aspect-ratio", text) && !text.empty())
        m_aspectRatio = aspectRatioFromText(text);
    text.clear();
    if (graphics::GetXmlProperty(node, "usage", text) && !text.empty())
        m_usage = menuKindFromText(text);
    if (wxXmlNode* document = graphics::FindXmlChild(node, "graphic-document"))
        m_document->LoadXml(document, store);
    // Has to follow LoadXml, or a content box stored in the document would stay in force.
    applyPageSize();
}

int CThemeFormat::countMovieSlots() const
{
    // A title and a picture with the same index belong to one movie. Titles with index 0 and
    // pictures with indexes 0 and 1 therefore count as 2 slots.
    std::set<std::int32_t> indexes;
    for (int i = 0; i < m_document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_document->GetElement(i);
        const wxString& id = element->GetContentId();
        if (id == "$title.movie" || id == "$image.movie")
            indexes.insert(element->GetContentIndex());
    }
    return static_cast<int>(indexes.size());
}

} // namespace authed::data
