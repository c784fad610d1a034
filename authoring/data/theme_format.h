#pragma once
// One page template of a disc-menu theme: a graphic document of the fixed page size for one aspect ratio
// and one menu kind, whose elements are the placeholders menu pages are built from.
#include <cstdint>

#include <wx/xml/xml.h>

#include "graphics/document/graphic_container.h"
#include "graphics/document/resource_store.h"

namespace authed::data {

class CThemeFormat : public peru::CObject
{
public:
    // The page width in document units; the height follows from the aspect ratio.
    static constexpr double kPageWidth = 160.0;

    // 16:9 main menu.
    static peru::P<CThemeFormat> create();
    static peru::P<CThemeFormat> create(std::int32_t aspectRatio, std::int32_t usage);

    std::int32_t getAspectRatio() const { return m_aspectRatio; }
    peru::P<graphics::CGraphicDocument> getDocument() const { return m_document; }
    std::int32_t getUsage() const { return m_usage; }

    // A "format" element of the theme description; the page size wins over the stored document's.
    void read(wxXmlNode* node, graphics::IResourceInputStore* store);
    // Distinct content indexes of the "$title.movie" and "$image.movie" elements.
    int countMovieSlots() const;

private:
    CThemeFormat(std::int32_t aspectRatio, std::int32_t usage);
    void applyPageSize();

    std::int32_t m_aspectRatio;
    peru::P<graphics::CGraphicDocument> m_document;
    std::int32_t m_usage;
};

} // namespace authed::data
