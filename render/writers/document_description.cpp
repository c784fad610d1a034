/*
 * Turns a graphic document into video and audio track lists. The factory first sorts the elements
 * into layers; the layers are then walked in order, a graphics layer adding one track with its
 * elements embedded as XML, an element layer adding the tracks the factory fills in. One running
 * index, passed by reference through the helpers, numbers the video tracks and also tells whether
 * a background is already in place.
 */
#include "render/writers/document_description.h"

#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "graphics/document/base64_resources.h"

namespace graphics::kestrel {

namespace {

namespace ixdoc = ::kestrel::infilexml;

// The engine expects the embedded document with its "=" fill; the document model's encoder leaves it off.
std::string documentDescriptionPaddedBase64(const std::string& bytes)
{
    std::string text = graphics::Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // One byte encodes to two characters and gets two fill signs; three bytes encode to four and
    // get none.
    while (text.size() % 4 != 0)
        text += '=';
    return text;
}

// A factory track covers the whole frame when it sits at the origin with no size or the full size
// (0 and 1 both mean the whole output).
bool documentDescriptionCoversFrame(const ixdoc::CTrack& track)
{
    const auto full = [](double extent) { return extent <= 0 || extent >= 1; };
    return track.getX() <= 0 && track.getY() <= 0 && full(track.getWidth()) && full(track.getHeight());
}

void documentDescriptionAddMerge(ixdoc::CVideoTracklist& video, double duration, std::int32_t& index)
{
    peru::P<ixdoc::CTrack> track = ixdoc::CTrack::createIndexed(index, 0, duration);
    track->setItem(ixdoc::CMergeFilter::create(duration));
    video.addTrack(track);
    ++index;
}

} // namespace

CInfileCreator::CInfileCreator(const peru::P<graphics::CGraphicDocument>& document,
                               const peru::P<IInfileFactory>& factory)
    : m_document(document), m_factory(factory), m_layers(peru::adoptPtr(new graphics::CGraphicLayers()))
{}

peru::P<CInfileCreator> CInfileCreator::create(const peru::P<graphics::CGraphicDocument>& document,
                                               const peru::P<IInfileFactory>& factory)
{
    return peru::adoptPtr(new CInfileCreator(document, factory));
}

peru::P<ixdoc::CInfile> CInfileCreator::createInfile(double duration, const graphics::CDoublePoint& outputSize)
{
    const graphics::CDoubleRect contentBox = m_document->GetContentBox();
    for (int i = 0; i < m_document->GetCount(); ++i)
        m_factory->classify(this, *m_layers, m_document->GetElement(i), contentBox);

    // Must be set before the layers are walked: addElementLayer scales by it and passes it to the
    // factory.
    m_outputSize = outputSize;
    peru::P<ixdoc::CInfile> infile = ixdoc::CInfile::create();
    peru::P<ixdoc::CVideoTracklist> video = infile->getVideoTracklist();
    video->setListId("video");
    video->setDuration(duration);
    peru::P<ixdoc::CAudioTracklist> audio = infile->getAudioTracklist();
    audio->setListId("audio");
    audio->setDuration(duration);

    // Silence runs for the whole length; its index 0 belongs to the audio list and does not use up
    // a video index.
    peru::P<ixdoc::CTrack> silence = ixdoc::CTrack::createIndexed(0, 0, duration);
    silence->setItem(ixdoc::CSilentAudio::create(duration));
    audio->addTrack(silence);

    // The next free video index, which is also the number of video tracks added so far by this
    // walk.
    std::int32_t index = 0;
    bool afterElements = false;
    for (const peru::P<graphics::CGraphicLayer>& layer : m_layers->GetLayers()) {
        switch (layer->GetKind()) {
        case 0:
            addGraphicsLayer(*video, *layer, duration, index);
            afterElements = false;
            break;
        case 1:
            // Closes the previous element layer before the next one starts. Two element layers
            // with one small track each give black 0, track 1, merge 2, track 3 and, after the
            // loop, merge 4. With only one track so far there is nothing to join, hence the test
            // for more than 1.
            if (index > 1 && afterElements)
                documentDescriptionAddMerge(*video, duration, index);
            addElementLayer(infile, *layer, duration, index);
            afterElements = true;
            break;
        // Other kinds add no track and leave the flag as it was.
        default:
            break;
        }
    }
    // The loop merges only when another element layer follows, so a document ending in one needs
    // its merge here.
    if (index > 1 && afterElements)
        documentDescriptionAddMerge(*video, duration, index);
    return infile;
}

void CInfileCreator::addGraphicsLayer(ixdoc::CVideoTracklist& video, const graphics::CGraphicLayer& layer,
                                      double duration, std::int32_t& index)
{
    // The temporary page takes over the document's content box, so its elements keep the same
    // frame of reference as in the full document.
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->SetContentBox(m_document->GetContentBox());
    std::vector<peru::P<graphics::CGraphicElement>> elements;
    for (const peru::P<peru::IBase>& item : layer.GetItems()) {
        // Items that are not graphic elements are left out of the page.
        if (graphics::CGraphicElement* element = peru::interfaceCast<graphics::CGraphicElement>(item.get()))
            elements.emplace_back(element);
    }
    page->AppendDragInfos(elements);

    wxXmlDocument xml;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument");
    xml.SetRoot(root);
    if (m_store) {
        page->SaveXml(root, m_store.get());
    } else {
        peru::P<graphics::CBase64Resources> inlineStore = graphics::CBase64Resources::Create();
        inlineStore->SetUseFiles(true);
        page->SaveXml(root, inlineStore.get());
    }
    wxMemoryOutputStream out;
    xml.Save(out, 1);
    std::string bytes(out.GetLength(), '\0');
    if (!bytes.empty())
        out.CopyTo(bytes.data(), bytes.size());

    peru::P<ixdoc::CAuthoringFilter> filter = ixdoc::CAuthoringFilter::create(duration);
    filter->setSkinPath("");
    filter->setPluginData(peru::String(documentDescriptionPaddedBase64(bytes)));
    // Only the bottom track gives up its alpha; a page at index 1 or higher lies over earlier
    // tracks, which must show through.
    filter->setNoAlpha(index == 0);
    peru::P<ixdoc::CTrack> track = ixdoc::CTrack::createIndexed(index, 0, duration);
    track->setItem(filter);
    video.addTrack(track);
    if (m_factory)
        m_factory->finishFilter(filter, m_store.get());
    ++index;
}

void CInfileCreator::addElementLayer(const peru::P<ixdoc::CInfile>& infile, const graphics::CGraphicLayer& layer,
                                     double duration, std::int32_t& index)
{
    // An empty layer, or one whose front item is not an IElement, adds nothing and leaves the
    // index alone. Only the front item is rendered.
    if (layer.GetItems().empty())
        return;
    peru::IBase* first = layer.GetItems().front().get();
    if (!peru::interfaceCast<IElement>(first))
        return;
    peru::P<graphics::CGraphicElement> element(peru::interfaceCast<graphics::CGraphicElement>(first));

    // Document point p goes to (p - top-left) scaled onto the output frame; the last push acts first.
    const graphics::CDoubleRect box = m_document->GetContentBox();
    // With a box at (10, 20) of 200 x 100 and an output of 400 x 200, point (60, 70) moves to (50,
    // 50) and scales to (100, 100). The box's width and height are divisors and must not be zero.
    graphics::CMatrixStack matrices;
    matrices.PushMultiply(graphics::CMatrix::Scale(m_outputSize.x / box.width, m_outputSize.y / box.height));
    matrices.PushMultiply(graphics::CMatrix::FromTranslation(-box.getPoint(0)));

    // The factory fills a separate list so that its first track can be examined before anything
    // enters the real one; a black frame has to go in ahead of it.
    peru::P<ixdoc::CVideoTracklist> tracks = ixdoc::CVideoTracklist::create();
    m_factory->fill(this, infile, tracks, element, matrices, duration, m_outputSize);

    peru::P<ixdoc::CVideoTracklist> video = infile->getVideoTracklist();
    // Applies only while no video track exists. A first track half the frame wide, or no track at
    // all, gets black at index 0, and the factory's tracks then start at 1.
    if (index == 0 && !(tracks->getTrackCount() > 0 && documentDescriptionCoversFrame(*tracks->getTrack(0)))) {
        peru::P<ixdoc::CTrack> black = ixdoc::CTrack::createIndexed(0, 0, duration);
        black->setItem(ixdoc::CBlackFrameFilter::create(duration));
        video->addTrack(black);
        index = 1;
    }
    for (std::int32_t i = 0; i < tracks->getTrackCount(); ++i) {
        peru::P<ixdoc::CTrack> track = tracks->getTrack(i);
        // Replaces whatever index the factory gave, so the numbering runs on across layers.
        track->setIndex(index);
        video->addTrack(track);
        ++index;
    }
}

} // namespace graphics::kestrel
