#pragma once
// A disc project as the disc-menu description the media engine authors from: the reachable menu pages with
// their buttons, highlight pictures and actions, and one infile per movie, page background and DVD
// highlight layer. Menu documents keep their pictures and texts in one zip archive of the work folder, and
// every button's highlight picture is a PNG beside it.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "authoring/data/disc_project.h"
#include "authoring/data/graphic_elements.h"
#include "graphics/document/zip_resources.h"
#include "render/writers/document_description.h"
#include "render/discmenu/content.h"

namespace authed::data {

// The box of the image's pixels whose alpha is not 0, right and bottom exclusive of the last pixel (width =
// right - left). Without such pixels: x = width, y = height and negative extents.
wxRect findOpaqueBox(const wxImage& image);

// Alpha, red, green and blue each differ by at most 19.
bool isSimilarColour(const wxColour& first, const wxColour& second);
// Appended unless a similar colour is there already.
void addPaletteColour(std::vector<wxColour>& palette, const wxColour& colour);
// The colours of the button skin's "hover_low" state: picture pixels that are not transparent (threshold
// 10) row by row, text colours and the shadow colour of a shifted shadow. Nothing without skin or state.
void collectStatePalette(const CGraphicActionButton& button, std::vector<wxColour>& palette);
// 0xAARRGGBB.
std::uint32_t packPaletteColour(const wxColour& colour);

// The infile subtype of a movie kind; -1 when the entry keeps its default.
std::int32_t infileSubtypeOfMovieType(std::int32_t movieType);

class CDiscMenuContentProducer : public peru::CObject, public graphics::kestrel::IInfileFactory
{
public:
    // The work folder exists and is writable.
    static peru::P<CDiscMenuContentProducer> create(const peru::P<CProject>& project, const wxFileName& workFolder);

    // Called once. Errors leave at once, with the archive closed.
    peru::P<brm::discmenuxml::CContent> produce();

    // Full-page movie images get a movie layer each; everything else shares graphic layers.
    void classify(graphics::kestrel::IInfileCreator* creator, graphics::CGraphicLayers& layers,
                  const peru::P<graphics::CGraphicElement>& element, const graphics::CDoubleRect& contentBox) override;
    // A movie image as one looping track of its movie, which becomes a dependent of the infile.
    bool fill(graphics::kestrel::IInfileCreator* creator, const peru::P<::kestrel::infilexml::CInfile>& infile,
              const peru::P<::kestrel::infilexml::CVideoTracklist>& tracks,
              const peru::P<graphics::CGraphicElement>& element, graphics::CMatrixStack& matrices, double duration,
              const graphics::CDoublePoint& outputSize) override;
    // Names the resource archive that holds the document's pictures and texts.
    void finishFilter(const peru::P<::kestrel::infilexml::CAuthoringFilter>& filter,
                      graphics::IResourceOutputStore* store) override;

    const wxFileName& getResourceArchive() const { return m_resourceArchive; }

private:
    using Infiles = std::map<wxString, peru::P<brm::discmenuxml::CInfile>>;

    // What one produce call works on.
    struct ProduceState
    {
        std::map<const CMovie*, wxString> movieIds;
        std::map<const CPage*, wxString> pageIds;
        Infiles infileNodes;
        Infiles backgroundNodes;
        std::set<const peru::IBase*> queued;
        std::deque<peru::P<peru::IBase>> queue;
        std::vector<peru::P<::kestrel::infilexml::CInfile>> dependents;
        peru::P<CPage> mainPage;
        peru::P<graphics::CZipResources> store;
        wxString folderUri;
        graphics::CDoublePoint pageSize;
        peru::P<brm::discmenuxml::CPages> pages;
    };

    // What renderButtonStates works on for one page.
    struct PageState
    {
        peru::P<brm::discmenuxml::CPage> pageNode;
        peru::P<graphics::CGraphicDocument> pageCopy;
        peru::P<graphics::CGraphicDocument> buttonsDocument;
        std::vector<peru::P<CGraphicActionButton>> buttons;
        std::map<const graphics::CGraphicElement*, wxString> buttonIds;
        std::vector<wxColour> palette;
    };

    CDiscMenuContentProducer(const peru::P<CProject>& project, const wxFileName& workFolder);

    bool isDvd() const { return m_project->getDisplayMode() == kDisplayStandard; }
    void enqueue(ProduceState& state, const peru::P<peru::IBase>& object);
    peru::P<brm::discmenuxml::CInfile> createMovieInfileNode(ProduceState& state, CMovie& movie);
    peru::P<brm::discmenuxml::CInfile> createDependentInfileNode(const peru::P<::kestrel::infilexml::CInfile>& infile);
    wxFileName createUniqueFile(const wxString& suffix) const;

    peru::P<brm::discmenuxml::CInfile> renderPage(ProduceState& state, const CPage& page);
    void addPageMusic(const CPage& page, ::kestrel::infilexml::CInfile& background, double duration);
    peru::P<brm::discmenuxml::CInfile> createHoverInfileNode(ProduceState& state, const CPage& page,
                                                             const graphics::CDoubleRect& contentBox,
                                                             const peru::P<graphics::CGraphicDocument>& buttons,
                                                             double duration);
    void renderButtonStates(ProduceState& state, PageState& page);
    void addSelectAction(ProduceState& state, brm::discmenuxml::CButton& node, const CAction& action);
    // Draws the element alone, its bounding rectangle filling the picture; answers the opaque box.
    wxRect renderElementToPng(const wxFileName& path, const peru::P<graphics::CGraphicElement>& element,
                              const graphics::CMatrix& pageMatrix);

    peru::P<CProject> m_project;
    wxSize m_pageSize;
    double m_defaultPageDuration;
    wxFileName m_workFolder;
    wxFileName m_resourceArchive;
};

} // namespace authed::data
