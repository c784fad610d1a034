#pragma once
// A graphic document (a disc-menu page) as a render description the engine plays for a given length:
// static graphics become authoring-filter tracks carrying the graphics as an embedded document, elements
// the engine renders itself come as tracks from the infile factory, layered over a black frame where
// nothing covers the background and joined by merge filters.
#include <cstdint>

#include "graphics/document/geometry.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_layers.h"
#include "graphics/document/matrix.h"
#include "graphics/document/resource_store.h"
#include "render/description/infile.h"
#include "render/description/render_filters.h"

namespace graphics::kestrel {

// The creator as the factory sees it.
struct IInfileCreator : public virtual peru::IBase
{
};

// Offered by the elements the engine renders as tracks of their own (movie pictures, animated buttons).
struct IElement : public virtual peru::IBase
{
};

struct IInfileFactory : public virtual peru::IBase
{
    // Puts the element into a layer of the list (GetOrAddTopLayer): kind 1 when the engine renders it as a
    // track of its own, else kind 0.
    virtual void classify(IInfileCreator* creator, graphics::CGraphicLayers& layers,
                          const peru::P<graphics::CGraphicElement>& element,
                          const graphics::CDoubleRect& contentBox) = 0;
    // Adds the tracks that render the element to the given new list; the matrix maps document
    // coordinates to output pixels. The result is not used.
    virtual bool fill(IInfileCreator* creator, const peru::P<::kestrel::infilexml::CInfile>& infile,
                      const peru::P<::kestrel::infilexml::CVideoTracklist>& tracks,
                      const peru::P<graphics::CGraphicElement>& element, graphics::CMatrixStack& matrices,
                      double duration, const graphics::CDoublePoint& outputSize) = 0;
    // Called for every authoring filter made; the store is the creator's (null when it has none).
    virtual void finishFilter(const peru::P<::kestrel::infilexml::CAuthoringFilter>& filter,
                              graphics::IResourceOutputStore* store) = 0;
};

class CInfileCreator : public peru::CObject, public IInfileCreator
{
public:
    // The factory is required.
    static peru::P<CInfileCreator> create(const peru::P<graphics::CGraphicDocument>& document,
                                          const peru::P<IInfileFactory>& factory);

    // Where embedded documents write their pictures and texts; null: inline Base64.
    void setSource(const peru::P<graphics::IResourceOutputStore>& store) { m_store = store; }

    // Meant to be asked once: the layer list keeps what the document's elements were sorted into.
    peru::P<::kestrel::infilexml::CInfile> createInfile(double duration, const graphics::CDoublePoint& outputSize);

    const graphics::CGraphicLayers& getLayers() const { return *m_layers; }
    const graphics::CDoublePoint& getOutputSize() const { return m_outputSize; }

private:
    CInfileCreator(const peru::P<graphics::CGraphicDocument>& document, const peru::P<IInfileFactory>& factory);

    void addGraphicsLayer(::kestrel::infilexml::CVideoTracklist& video, const graphics::CGraphicLayer& layer,
                          double duration, std::int32_t& index);
    void addElementLayer(const peru::P<::kestrel::infilexml::CInfile>& infile, const graphics::CGraphicLayer& layer,
                         double duration, std::int32_t& index);

    peru::P<graphics::CGraphicDocument> m_document;
    peru::P<IInfileFactory> m_factory;
    peru::P<graphics::CGraphicLayers> m_layers;
    graphics::CDoublePoint m_outputSize;
    peru::P<graphics::IResourceOutputStore> m_store;
};

} // namespace graphics::kestrel
