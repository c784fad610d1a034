// The menu pages of the disc-menu description: background, music, buttons with their highlight pictures,
// actions and neighbours, and the DVD highlight layer and palette.
#include <algorithm>
#include <cstdlib>

#include "authoring/producers/disc_menu_content_producer.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/animation/relative_locator.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/wx_error.h"
#include "render/description/track_items.h"

namespace authed::data {

namespace ix = ::kestrel::infilexml;
namespace dm = ::brm::discmenuxml;

// An image without an alpha channel counts as opaque throughout. With opaque columns 3 to 7 the
// result is x = 3 and width = 4, one less than the five columns covered, so a single opaque pixel
// gives a width and height of 0.
wxRect findOpaqueBox(const wxImage& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // Starting left and top at the far edge and right and bottom at 0 lets the first opaque pixel
    // set all four. If none is found these values stay, which is where the negative extents come
    // from.
    int left = width;
    int top = height;
    int right = 0;
    int bottom = 0;
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (alpha && alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 0)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    return wxRect(left, top, right - left, bottom - top);
}

// The limit is inclusive and holds per channel: 100 and 119 are similar, 100 and 120 are not,
// however close the other channels are. Similarity does not carry over: 0 is similar to 19 and 19
// to 38, but 0 is not similar to 38.
bool isSimilarColour(const wxColour& first, const wxColour& second)
{
    const auto near = [](unsigned char a, unsigned char b) { return std::abs(int(a) - int(b)) <= 19; };
    return near(first.Alpha(), second.Alpha()) && near(first.Red(), second.Red()) &&
           near(first.Green(), second.Green()) && near(first.Blue(), second.Blue());
}

// The first colour of a similar group stands for it, so the order of calls shapes the palette.
// Greys arriving as 0, 19, 38 leave 0 and 38, while 19, 0, 38 leave only 19.
void addPaletteColour(std::vector<wxColour>& palette, const wxColour& colour)
{
    for (const wxColour& known : palette)
        if (isSimilarColour(known, colour))
            return;
    palette.push_back(colour);
}

// Each channel is widened to 32 unsigned bits before the shift, because an alpha of 128 or more
// shifted by 24 would not fit a signed int. Alpha 255, red 16, green 32, blue 48 gives 0xFF102030.
std::uint32_t packPaletteColour(const wxColour& colour)
{
    return (std::uint32_t(colour.Alpha()) << 24) | (std::uint32_t(colour.Red()) << 16) |
           (std::uint32_t(colour.Green()) << 8) | std::uint32_t(colour.Blue());
}

// Reads the skin's state directly and not the rendered picture, so edge colours that arise from
// smoothing or scaling while drawing do not enter the palette. Layers are taken in index order,
// and earlier ones therefore win among similar colours.
void collectStatePalette(const CGraphicActionButton& button, std::vector<wxColour>& palette)
{
    const peru::P<graphics::skin::CSkin> skin = button.GetSkin();
    const peru::P<graphics::skin::CState> state = skin ? skin->GetState("hover_low") : nullptr;
    if (!state)
        return;
    for (int i = 0; i < state->GetLayerCount(); ++i) {
        const peru::P<graphics::skin::CLayer> layer = state->GetLayer(i);
        if (auto* picture = dynamic_cast<graphics::skin::CAnimationLayer*>(layer.get())) {
            if (!picture->GetBitmap().IsOk())
                continue;
            const wxImage image = picture->GetBitmap().ConvertToImage();
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x) {
                    // An alpha of 9 is skipped and 10 is kept. A pixel in the image's mask colour
                    // counts as transparent too.
                    if (image.IsTransparent(x, y, 10))
                        continue;
                    // Pictures without an alpha channel enter as fully opaque, since GetAlpha may
                    // only be asked when the channel exists.
                    addPaletteColour(palette, wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                                                       image.HasAlpha() ? image.GetAlpha(x, y) : 255));
                }
        } else if (auto* text = dynamic_cast<graphics::skin::CTextLayer*>(layer.get())) {
            addPaletteColour(palette, text->GetColor());
            const graphics::CDoublePoint shadow = text->GetShadowRelPosition();
            // One positive offset is enough. A shadow at 0, 0 adds no colour.
            if (shadow.x > 0 || shadow.y > 0)
                addPaletteColour(palette, text->GetShadowColor());
        }
    }
}

namespace {

// Rendering takes inner elements off the buttons and changes their flags and state names, so it
// works on a copy instead of the project's own page document.
peru::P<graphics::CGraphicDocument> pageRenderingCopy(graphics::CGraphicDocument& source)
{
    peru::P<graphics::CGraphicDocument> copy = graphics::CGraphicDocument::Create();
    copy->CopyFrom(source);
    if (source.HasContentBox())
        copy->SetContentBox(source.GetContentBox());
    return copy;
}

peru::P<dm::CAction> pageRenderingAction(std::int32_t type)
{
    peru::P<dm::CAction> action = dm::CAction::create();
    action->setType(type);
    return action;
}

} // namespace

peru::P<dm::CInfile> CDiscMenuContentProducer::renderPage(ProduceState& state, const CPage& page)
{
    PageState pageState;
    pageState.pageCopy = pageRenderingCopy(*page.getDocument());
    graphics::CGraphicDocument& copy = *pageState.pageCopy;
    const graphics::CDoubleRect contentBox = copy.GetContentBox();
    const wxString pageId = state.pageIds[&page];

    // Chapter menus run for half the default time, but a background movie can lengthen any page to
    // its minimum duration. With a default of 30, a chapter page starts at 15, and a background
    // movie needing 22 raises it to 22. Among several the longest decides.
    double duration = m_defaultPageDuration;
    if (page.getUsage() == kMenuChapter)
        duration /= 2;
    for (int i = 0; i < copy.GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = copy.GetElement(i);
        CGraphicMovieImage* image = peru::interfaceCast<CGraphicMovieImage>(element.get());
        if (image && element->HasTag("background") && image->getMovie())
            duration = std::max(duration, image->getMovie()->getMinDuration());
    }

    pageState.pageNode = dm::CPage::create();
    dm::CPage& pageNode = *pageState.pageNode;
    pageNode.setTitle(peru::fromWxString(page.getName()));
    pageNode.setId(peru::fromWxString(pageId));

    // This producer serves as the creator's factory, so its own classify, fill and finishFilter
    // shape the description.
    const peru::P<graphics::kestrel::CInfileCreator> creator =
        graphics::kestrel::CInfileCreator::create(pageState.pageCopy, peru::P<graphics::kestrel::IInfileFactory>(this));
    creator->setSource(state.store);
    // The store is shared by the documents of one produce call. It is reset before each
    // createInfile, here and in createHoverInfileNode.
    state.store->Reset();
    // Has to come before the loop below that strips the buttons, so that the background is
    // described with their inner elements still in place.
    const peru::P<ix::CInfile> description = creator->createInfile(duration, state.pageSize);
    // Infiles this description depends on, such as the movies that fill adds, are gathered in the
    // shared state because the page node has no place for them.
    for (std::int32_t i = 0; i < description->getDependentCount(); ++i)
        state.dependents.push_back(description->getDependentAt(i));

    // Follows createInfile because page music replaces the audio tracks which that call produced.
    addPageMusic(page, *description, duration);

    peru::P<dm::CInfile> background = dm::CInfile::create();
    background->setTitle(peru::fromWxString(page.getName()));
    background->setType(dm::CInfile::kBackground);
    background->setSubtype(dm::CInfile::kSubBackground);
    background->setId(peru::fromWxString(pageId));
    background->setRenderDescription(description);
    // The page node and its background infile carry the same id, and this reference ties them
    // together.
    pageNode.getBackground()->setInfileId(peru::fromWxString(pageId));

    pageState.buttonsDocument = graphics::CGraphicDocument::Create();
    // The same content box keeps the buttons at the same place and scale as on the full page.
    pageState.buttonsDocument->SetContentBox(contentBox);
    for (int i = 0; i < copy.GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = copy.GetElement(i);
        CGraphicActionButton* button = peru::interfaceCast<CGraphicActionButton>(element.get());
        if (!button)
            continue;
        // The highlight shows the button's skin without its content, which the background already
        // has.
        button->setInnerElement(nullptr);
        // The number is the button's position in the vector, read before it is appended, so the
        // first button of a page gets the suffix ".button0". The id is stored under the element's
        // address, by which the focus and neighbour lookups find it again.
        pageState.buttonIds[element.get()] = wxString::Format("%s.button%d", pageId, int(pageState.buttons.size()));
        pageState.buttons.emplace_back(button);
        pageState.buttonsDocument->AddElement(element);
    }

    // Only DVD uses a separate highlight layer; the other display modes rely on the highlight
    // pictures alone. A page without buttons has nothing to highlight and gets no layer.
    if (isDvd() && !pageState.buttons.empty()) {
        const peru::P<dm::CInfile> hover =
            createHoverInfileNode(state, page, contentBox, pageState.buttonsDocument, duration);
        state.backgroundNodes[peru::toWxString(hover->getId())] = hover;
        pageNode.getHover()->setInfileId(hover->getId());
    }

    // Fills pageState.palette on DVD, so it has to run before the palette is written below.
    renderButtonStates(state, pageState);

    // The tagged button gets the initial focus, else the first one in document order. A page
    // without buttons leaves the focused id unset.
    peru::P<graphics::CGraphicElement> focused = pageState.buttonsDocument->FindFirstElementWithTag("focused-control");
    if (!focused && pageState.buttonsDocument->GetCount() > 0)
        focused = pageState.buttonsDocument->GetElement(0);
    if (focused)
        pageNode.setFocusedId(peru::fromWxString(pageState.buttonIds[focused.get()]));

    // The palette has a fixed number of entries, so colours found beyond it are dropped and those
    // of the earlier buttons stay. In the other display modes nothing was collected and the loop
    // does not run.
    const std::size_t colours = std::min<std::size_t>(pageState.palette.size(), dm::CDVDPalette::kEntryCount);
    for (std::size_t i = 0; i < colours; ++i)
        pageNode.getPalette()->setEntry(std::int32_t(i), packPaletteColour(pageState.palette[i]));

    // Added only once complete, so an error raised earlier in this method leaves no half-built
    // page in the list.
    state.pages->addPage(pageState.pageNode);
    return background;
}

// A page without music, or whose music names neither a movie nor a usable file, keeps the audio
// tracks of its description. Otherwise those are replaced. Movie and file do not exclude each
// other: with both set, the tracks of both are added.
void CDiscMenuContentProducer::addPageMusic(const CPage& page, ix::CInfile& background, double duration)
{
    const peru::P<CMusic> music = page.getMusic();
    if (!music)
        return;
    const peru::P<CMovie> movie = music->getMovie();
    const bool file = music->getFileName().IsOk();
    if (!movie && !file)
        return;
    ix::CAudioTracklist& audio = *background.getAudioTracklist();
    audio.clearTracks();
    if (movie) {
        const peru::P<ix::CInfile> source = movie->createInfile(0, duration);
        const peru::P<ix::CAudioTracklist> sourceAudio = source->getAudioTracklist();
        if (sourceAudio) {
            // The audio never outlasts the page: a source of 12 on a page of 30 gives 12, a source
            // of 40 gives 30. A movie without an audio tracklist leaves the cleared list empty.
            audio.setDuration(std::min(sourceAudio->getDuration(), duration));
            for (std::int32_t i = 0; i < sourceAudio->getTrackCount(); ++i)
                audio.addTrack(sourceAudio->getTrack(i));
        }
    }
    if (file) {
        peru::P<ix::CTrack> track = ix::CTrack::create(0, 0, duration);
        // The item is cut to the shorter of page and music, so that it never asks for more than
        // the file has. The item names its source by URI, hence the conversion of the path.
        track->setItem(
            ix::CAudio::create(0, std::min(duration, music->getDuration()),
                               peru::fromWxString(peru::pathToURIWxString(music->getFileName().GetFullPath()))));
        audio.addTrack(track);
    }
}

// Describes the page's buttons as a layer of their own, for the same duration and output size as
// the background. The button look is chosen by a parameter on the resulting filter, not by
// changing the buttons.
peru::P<dm::CInfile> CDiscMenuContentProducer::createHoverInfileNode(ProduceState& state, const CPage& page,
                                                                     const graphics::CDoubleRect&,
                                                                     const peru::P<graphics::CGraphicDocument>& buttons,
                                                                     double duration)
{
    const peru::P<graphics::kestrel::CInfileCreator> creator =
        graphics::kestrel::CInfileCreator::create(buttons, peru::P<graphics::kestrel::IInfileFactory>(this));
    creator->setSource(state.store);
    state.store->Reset();
    const peru::P<ix::CInfile> description = creator->createInfile(duration, state.pageSize);
    const peru::P<ix::CVideoTracklist> video = description->getVideoTracklist();
    // The parameter belongs on the filter that draws the buttons, which is expected as the item of
    // the first video track. A description without such a track or item is treated as a failed
    // cast.
    const peru::P<ix::CTrackItem> item = video->getTrackCount() > 0 ? video->getTrack(0)->getItem() : nullptr;
    if (!item)
        throw peru::CCastError(peru::P<peru::IBase>(description), typeid(ix::CFilter));
    ix::CFilter* filter = peru::checkedInterfaceCast<ix::CFilter>(item.get());
    // The same choice of state name as in renderButtonStates, so that layer and highlight pictures
    // show the same look.
    filter->addStringParameter(peru::String(std::string("state")),
                               peru::String(std::string(isDvd() ? "hover_low" : "hover")));

    peru::P<dm::CInfile> hover = dm::CInfile::create();
    hover->setTitle(peru::fromWxString(page.getName()));
    hover->setType(dm::CInfile::kHover);
    hover->setSubtype(dm::CInfile::kSubBackground);
    // The suffix keeps this id apart from the background infile, which uses the bare page id.
    hover->setId(peru::fromWxString(state.pageIds[&page] + "_hover"));
    hover->setRenderDescription(description);
    return hover;
}

// Translates the button's action and enqueues the page or movies it leads to, which is how menu
// content comes to be reached from other pages. Page and movie ids must already be in the state's
// maps, since a missing key would add an empty id instead of failing.
void CDiscMenuContentProducer::addSelectAction(ProduceState& state, dm::CButton& node, const CAction& action)
{
    switch (action.getType()) {
    case CAction::kChangePage:
        switch (action.getChangePageType()) {
        case CAction::kGotoMainPage: {
            peru::P<dm::CAction> select = pageRenderingAction(dm::CAction::kPage);
            // Without a main page the action is still added, but has no target. An unknown page
            // name below is handled the same way.
            if (state.mainPage) {
                select->setTarget(peru::fromWxString(state.pageIds[state.mainPage.get()]));
                enqueue(state, state.mainPage);
            }
            node.addOnSelect(select);
            break;
        }
        case CAction::kGoBack:
            node.addOnSelect(pageRenderingAction(dm::CAction::kBack));
            break;
        case CAction::kGotoPage: {
            peru::P<dm::CAction> select = pageRenderingAction(dm::CAction::kPage);
            if (const peru::P<CPage> target = m_project->findPageByName(action.getPage())) {
                select->setTarget(peru::fromWxString(state.pageIds[target.get()]));
                enqueue(state, target);
            }
            node.addOnSelect(select);
            break;
        }
        default:
            break;
        }
        break;
    case CAction::kPlay:
        // Unlike a page jump, playing a movie that is not in the project adds no action at all.
        if (const peru::P<CMovie> movie = m_project->findMovieById(action.getMovieId())) {
            peru::P<dm::CAction> select = pageRenderingAction(dm::CAction::kPlay);
            select->setInfileId(peru::fromWxString(state.movieIds[movie.get()]));
            // Chapters count from 1 here; 0 or less leaves the chapter unset.
            if (action.getChapter() > 0)
                select->setChapter(action.getChapter());
            node.addOnSelect(select);
            enqueue(state, movie);
        }
        break;
    case CAction::kPlayAll:
        node.addOnSelect(pageRenderingAction(dm::CAction::kPlayAll));
        // The action names no movie, so all movies of the project are enqueued to be there when it
        // plays.
        for (const peru::P<CMovie>& movie : m_project->getMovies())
            enqueue(state, movie);
        break;
    default:
        break;
    }
}

// Gives each button its node with position, select action, highlight picture and neighbours.
// Buttons are changed in place, which is why this works on the page copy. Expects buttons,
// buttonIds and buttonsDocument to be filled by renderPage.
void CDiscMenuContentProducer::renderButtonStates(ProduceState& state, PageState& page)
{
    const graphics::CDoubleRect box = page.pageCopy->GetContentBox();
    // Scales page units to output pixels. A 160 x 90 content box on a 1920 x 1080 output gives a
    // factor of 12 both ways; other sizes may give different factors for x and y.
    const graphics::CMatrix pageMatrix =
        graphics::CMatrix::Scale(state.pageSize.x / box.width, state.pageSize.y / box.height);
    // Searches the document that holds just the buttons, so a neighbour always has an entry in
    // buttonIds.
    const peru::P<graphics::CGraphicElementRelativeLocator> locator =
        graphics::CGraphicElementRelativeLocator::Create(page.buttonsDocument);
    const auto selectTo = [&](const peru::P<graphics::CGraphicElement>& neighbour) {
        peru::P<dm::CAction> select = pageRenderingAction(dm::CAction::kSelect);
        select->setTarget(peru::fromWxString(page.buttonIds[neighbour.get()]));
        return select;
    };

    for (const peru::P<CGraphicActionButton>& button : page.buttons) {
        peru::P<dm::CButton> node = dm::CButton::create();
        node->setId(peru::fromWxString(page.buttonIds[button.get()]));
        const graphics::CDoubleRect bounds = button->GetBoundingRect();
        // The position is stored as fractions of the content box and so does not depend on the
        // output size: x = 40 in a box 160 wide becomes 0.25.
        node->setRect(bounds.x / box.width, bounds.y / box.height, bounds.width / box.width,
                      bounds.height / box.height);

        if (const peru::P<CAction> action = button->getAction())
            addSelectAction(state, *node, *action);

        // The highlight look has to be set before the button is painted below. The two flags are
        // cleared again afterwards, while the state name stays as set.
        button->SetFlagBit2(true);
        button->SetFlagBit8(false);
        button->SetStateName(isDvd() ? "hover_low" : "hover");
        const wxFileName png = createUniqueFile("tmp.png");
        const wxRect opaque = renderElementToPng(png, button, pageMatrix);
        // All buttons of the page add to one palette, as the page node holds a single one.
        if (isDvd())
            collectStatePalette(*button, page.palette);
        peru::P<dm::CState> hover = dm::CState::create();
        hover->setName(dm::CState::kHover);
        hover->setSource(peru::fromWxString(peru::pathToURIWxString(png.GetFullPath())));
        // This rectangle is in pixels within the highlight picture, unlike the node's own
        // rectangle, which is in fractions of the page.
        hover->setRect(opaque.x, opaque.y, opaque.width, opaque.height);
        node->addState(hover);
        button->SetFlagBit2(false);
        button->SetFlagBit8(false);

        // A side without a neighbour gets no action.
        if (const auto left = locator->GetLeftNeighbour(button.get()))
            node->addOnLeft(selectTo(left));
        if (const auto right = locator->GetRightNeighbour(button.get()))
            node->addOnRight(selectTo(right));
        if (const auto up = locator->GetUpperNeighbour(button.get()))
            node->addOnUp(selectTo(up));
        if (const auto down = locator->GetLowerNeighbour(button.get()))
            node->addOnDown(selectTo(down));
        page.pageNode->addButton(node);
    }
}

wxRect CDiscMenuContentProducer::renderElementToPng(const wxFileName& path,
                                                    const peru::P<graphics::CGraphicElement>& element,
                                                    const graphics::CMatrix& pageMatrix)
{
    peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    document->AddElement(element);
    const graphics::CDoubleSize size = element->GetSize();
    // The rectangle is centred on the origin, but only its scaled extent is used: a 20 x 10 button
    // at a factor of 12 makes a picture of 240 x 120 pixels. Fractions of a pixel are cut off.
    const graphics::CDoubleRect pixels = graphics::CMatrix::TransformRect(
        pageMatrix, graphics::CDoubleRect(-size.width / 2, -size.height / 2, size.width, size.height));
    const graphics::CDoubleRect bounds = element->GetBoundingRect();
    // A picture needs a pixel at least, or it cannot be written.
    const int width = std::max(1, int(pixels.width));
    const int height = std::max(1, int(pixels.height));

    graphics::CMatrixStack matrices;
    matrices.PushMultiply(pageMatrix);
    // Moves the corner of the bounding rectangle to 0, 0. The shift is in page units and so has to
    // act before the scaling; a button at 40, 30 would otherwise be drawn outside its small
    // picture.
    matrices.PushMultiply(graphics::CMatrix::Translate(-bounds.x, -bounds.y));
    wxBitmap colour = graphics::CreateWorkBitmap(width, height);
    wxBitmap mask = graphics::CreateWorkBitmap(width, height, true);
    if (!colour.IsOk() || !mask.IsOk())
        throw wxutil::CWXError(wxString("Could not make the button picture ") + path.GetFullPath());
    {
        // The element is painted twice with the same matrix and rectangles, first for colour and
        // then in mask mode for coverage. The block ends both drawing contexts before the bitmaps
        // are combined.
        graphics::CEffectBitmapDC dc(colour);
        graphics::CPaintContext context(&dc, nullptr);
        context.matrix = matrices.current;
        context.deviceRect = graphics::CDoubleRect(0, 0, width, height);
        context.visibleRect = context.deviceRect;
        context.zoom = 1.0;
        document->Paint(context);

        graphics::CEffectBitmapDC maskDC(mask);
        maskDC.SetMaskMode(true);
        graphics::CPaintContext maskContext = context.CloneFor(&maskDC, nullptr);
        document->Paint(maskContext);
    }
    // The mask becomes the alpha channel, which the PNG keeps and findOpaqueBox measures.
    const wxImage image = graphics::MakeAlphaFromMask(colour, mask, 255).ConvertToImage();
    // Needs the toolkit's PNG handler to be registered; without it the save fails and the error is
    // raised.
    if (!image.SaveFile(path.GetFullPath(), wxBITMAP_TYPE_PNG))
        throw wxutil::CWXError(wxString("Could not write the button picture ") + path.GetFullPath());
    return findOpaqueBox(image);
}

} // namespace authed::data
