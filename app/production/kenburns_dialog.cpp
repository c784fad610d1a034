/*
 * Runs a modal dialog in which two rectangles on a picture set the start and end of a pan-and-zoom
 * motion. edit() fixes the frame size, creates both rectangles, fills them from the caller's
 * parameters, starts the picture read and then blocks in ShowModal; the parameters are written
 * back only on OK. In between, the rectangles in the editor hold the state: the preview, the swap
 * and same-size buttons and new templates read it through currentParams(), and changes made from
 * values go through setRectangleValues(). Rectangles are kept in frame coordinates, and painting
 * and hit testing convert to or from view coordinates. The corner-drag wrapper and the editor
 * subclass at the top adapt the general editor to locked proportions and nested rectangles.
 */
#include "app/production/kenburns_dialog.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/draw_rect_through_context.h"
#include "app/production/kenburns_effect_list.h"
#include "app/shell/media_file_helpers.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/drag_resize_controller.h"
#include "render/writers/slideshow_writer.h"

namespace med {

namespace {

// Tested in an element's flags while painting: the rectangle that has it gets the darkened
// surroundings, and when the start rectangle has it, that one is painted last.
constexpr std::uint32_t kKenBurnsSelectedBit = 0x2;

// A corner drag whose pointer is held inside the drag bounds. The resize controller clamps each
// corner coordinate on its own, which would bend the proportions the rectangles are locked to;
// with the pointer inside, its proportional result already lies inside.
class CKenBurnsCornerDrag : public graphics::components::CDragController
{
public:
    // The base gets the owner and drag infos of the wrapped controller, with neutral coordinates
    // and matrix; the drag itself stays with the wrapped one.
    explicit CKenBurnsCornerDrag(const peru::P<graphics::components::CDragController>& inner)
        : CDragController(inner->GetOwner(), inner->GetDragInfos(), 0, 0, graphics::CMatrix()), m_inner(inner)
    {}

    // The pointer is in view coordinates and the drag bounds are in document coordinates, so the
    // bounds are transformed first and the pointer is then limited to them.
    bool OnDrag(int x, int y, const graphics::CMatrix& viewTransform) override
    {
        // The pointer is remembered as it came in; only the wrapped controller sees the limited
        // one.
        m_lastPoint = wxPoint(x, y);
        if (m_inner->HasDragBounds()) {
            const graphics::CDoubleRect area =
                graphics::CMatrix::TransformRect(viewTransform, m_inner->GetDragBounds());
            // A transform can leave a rectangle with negative width or height. Sorting the edges
            // gives std::clamp its lower limit first, as it requires.
            const double left = std::min(area.x, area.x + area.width);
            const double right = std::max(area.x, area.x + area.width);
            const double top = std::min(area.y, area.y + area.height);
            const double bottom = std::max(area.y, area.y + area.height);
            // Rounding goes inwards so that a whole pixel at the limit still lies inside the
            // bounds: edges at 10.4 and 200.7 allow x from 11 to 200.
            x = std::clamp(x, static_cast<int>(std::ceil(left)), static_cast<int>(std::floor(right)));
            y = std::clamp(y, static_cast<int>(std::ceil(top)), static_cast<int>(std::floor(bottom)));
        }
        return m_inner->OnDrag(x, y, viewTransform);
    }
    // From here on the overrides only forward. The wrapped controller holds the drag's start state
    // and result, so an override left out would answer from this wrapper's own base, which has not
    // followed the drag.
    bool UpdateControls() override { return m_inner->UpdateControls(); }
    peru::P<graphics::components::COperation> GetOperation() override { return m_inner->GetOperation(); }
    void RecordStartState() override { m_inner->RecordStartState(); }
    void RestoreStartState() override { m_inner->RestoreStartState(); }
    void RestoreBeforeCommit() override { m_inner->RestoreBeforeCommit(); }
    bool EndsOnLeave() override { return m_inner->EndsOnLeave(); }
    peru::P<graphics::components::COperation> GetClickOperation(int x, int y, bool& endDrag) override
    {
        return m_inner->GetClickOperation(x, y, endDrag);
    }
    wxString GetClickHint() override { return m_inner->GetClickHint(); }
    void Paint(graphics::CPaintContext& context) override { m_inner->Paint(context); }
    int GetCursor() override { return m_inner->GetCursor(); }
    bool WantsDragImage() override { return m_inner->WantsDragImage(); }
    bool UsesCachedBackground() override { return m_inner->UsesCachedBackground(); }
    int GetMode() override { return m_inner->GetMode(); }
    void SetMode(int mode) override { m_inner->SetMode(mode); }
    bool GetModifiersEnabled() override { return m_inner->GetModifiersEnabled(); }
    bool SetModifiersEnabled(bool enabled) override { return m_inner->SetModifiersEnabled(enabled); }
    wxString GetHintText() override { return m_inner->GetHintText(); }
    bool PaintsAfterRulers() override { return m_inner->PaintsAfterRulers(); }
    bool AllowsAutoScroll() override { return m_inner->AllowsAutoScroll(); }

private:
    peru::P<graphics::components::CDragController> m_inner;
};

// Takes only the directory part of the name, with its volume and closing separator, so a file name
// can be appended to the resulting URI.
wxString kenBurnsFolderUri(const wxFileName& folder)
{
    return peru::pathToURIWxString(folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));
}

// Both preview texts are written through this one call, so the video and audio descriptions cannot
// differ in duration, rotation or motion.
void kenBurnsWritePicture(CTracklistSlideshowXmlWriter& writer, const wxFileName& picture, double duration,
                          double rotation, const peru::P<CKenBurnsParams>& params)
{
    writer.writePicture(picture, duration, 0.0, duration, rotation, *wxWHITE, true, true, false, params);
}

} // namespace

// The fraction is cut off and the lowest bit cleared: a ratio of 1.85 gives 345.9, then 345, then
// 344. The ratio must be above zero.
wxSize kenBurnsPreviewSize(double aspectRatio)
{
    const int height = static_cast<int>(640 / aspectRatio);
    return wxSize(640, height & ~1);
}

// The same picture is written into two separate writers because resetting a tracklist changes the
// writer itself: one has its audio tracklist reset before its text is taken, the other its video
// tracklist.
CKenBurnsPreview makeKenBurnsPreview(const wxFileName& picture, double duration, double rotation, double aspectRatio,
                                     const peru::P<CKenBurnsParams>& params)
{
    CKenBurnsPreview preview;
    const peru::P<CTracklistSlideshowXmlWriter> video = CTracklistSlideshowXmlWriter::create(true, *wxWHITE, false);
    kenBurnsWritePicture(*video, picture, duration, rotation, params);
    video->resetAudioTracklist(true);
    preview.videoText = video->getInfileText();

    const peru::P<CTracklistSlideshowXmlWriter> audio = CTracklistSlideshowXmlWriter::create(true, *wxWHITE, false);
    kenBurnsWritePicture(*audio, picture, duration, rotation, params);
    audio->resetVideoTracklist(true);
    preview.audioText = audio->getInfileText();

    preview.size = kenBurnsPreviewSize(aspectRatio);
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    preview.filterFolderUri = kenBurnsFolderUri(app->getFilterFolder());
    preview.animationsFolderUri = kenBurnsFolderUri(app->getAnimationsFolder());
    return preview;
}

// ---- the rectangle and the editor ----------------------------------------------------------------------------------

void CKenBurnsDialog::CKenBurnsElement::SetSize(double width, double)
{
    // The height passed in is ignored, so a caller that wants a certain height has to choose the
    // width for it. At a ratio of 16:9 a width of 320 gives 180.
    graphics::CGraphicDummy::SetSize(width, width / m_aspectRatio);
}

peru::P<graphics::CGraphicElement> CKenBurnsDialog::CKenBurnsElement::Clone() const
{
    // The ratio has no setter and so goes in through the constructor, before Assign. The minimum
    // size is set explicitly, so that the copy cannot be made smaller than its source allows.
    peru::P<CKenBurnsElement> copy = peru::adoptPtr(new CKenBurnsElement(m_aspectRatio));
    copy->Assign(this);
    copy->SetMinSize(GetMinSize());
    return copy;
}

CKenBurnsDialog::CKenBurnsEditor::CKenBurnsEditor(wxWindow* parent, CKenBurnsDialog* dialog)
    : CEditor(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0), m_dialog(dialog)
{}

// Starts from the base editor's result and replaces it only when the pointer lies on one of the
// two rectangles by the nesting rule and that rectangle matches the caller's flags.
peru::P<graphics::CGraphicElement>
CKenBurnsDialog::CKenBurnsEditor::HitTest(double x, double y, graphics::CPaintContext& context, std::uint32_t flags)
{
    // Buttons and handles lie above both rectangles and must stay usable over a nested one.
    peru::P<graphics::CGraphicElement> found = CEditor::HitTest(x, y, context, flags);
    if (dynamic_cast<graphics::components::CGraphicControl*>(found.get()))
        return found;
    // The rectangles exist only once edit() has created them, one after the other; until both are
    // there the base result stands.
    if (!m_dialog || !m_dialog->m_start || !m_dialog->m_end)
        return found;
    // The pointer comes in view coordinates and the bounding rectangles are in document
    // coordinates, so the point goes through the inverse of the view transform.
    const graphics::CDoublePoint point =
        graphics::CMatrix::TransformPoint(graphics::CMatrix::Inverse(GetViewTransform()), graphics::CDoublePoint(x, y));
    const peru::P<CKenBurnsElement>& start = m_dialog->m_start->element;
    const peru::P<CKenBurnsElement>& end = m_dialog->m_end->element;
    switch (kenBurnsNestedHit(start->GetBoundingRect(), end->GetBoundingRect(), point)) {
    case KenBurnsHit::end:
        // The caller's filter still holds: a rectangle with none of the requested flags is not
        // returned, and the base editor's result is used instead.
        if (end->GetFlags() & flags)
            return end;
        break;
    case KenBurnsHit::start:
        if (start->GetFlags() & flags)
            return start;
        break;
    case KenBurnsHit::view:
        break;
    }
    return found;
}

void CKenBurnsDialog::CKenBurnsEditor::BeginDrag(const peru::P<graphics::components::CDragController>& controller,
                                                 int x, int y)
{
    // Only resize drags are wrapped; moving a rectangle and other drags go to the base unchanged.
    // The bounds are set on the original controller before wrapping, because the wrapper's OnDrag
    // asks that controller for them.
    if (dynamic_cast<graphics::components::CDragResizeController*>(controller.get()) && HasDragBounds()) {
        controller->SetDragBounds(GetDragBounds());
        CEditor::BeginDrag(peru::adoptPtr<graphics::components::CDragController>(new CKenBurnsCornerDrag(controller)),
                           x, y);
        return;
    }
    CEditor::BeginDrag(controller, x, y);
}

// ---- the dialog ----------------------------------------------------------------------------------------------------

CKenBurnsDialog::CKenBurnsDialog(wxWindow* parent)
{
    // The layout has to be loaded first: the XRCCTRL lookups below search the child windows it
    // creates. A host panel missing from the layout leaves its member null.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.KenBurnsDialog"));

    if (auto* host = XRCCTRL(*this, "PreviewPanel", wxPanel)) {
        // The panel, like the editor and the template list below, is a child window. wxWidgets
        // destroys it with its parent, so the dialog keeps plain pointers and never deletes them.
        m_previewPanel = new kestrel::wx::preview::CVideoPlayerPreviewPanel(host, -1, 120);
        m_previewPanel->initialize(true);
        m_previewPanel->setBorderWidth(2);
        m_previewPanel->setControlsAlwaysVisible(true);
        m_previewPanel->setControlsAlwaysVisible(false);
        m_previewPanel->setAdaptiveFrameDrop(false);
        m_previewPanel->setPlayerListener(this);
        // Holds until edit() sets the ratio it was given.
        m_previewPanel->setAspectRatio(16.0 / 9.0);
        if (!host->GetSizer())
            host->SetSizer(new wxBoxSizer(wxVERTICAL));
        host->GetSizer()->Add(m_previewPanel, 1, wxEXPAND | wxALL, 0);
    }
    if (auto* host = XRCCTRL(*this, "EditorPanel", wxPanel)) {
        createEditor(host);
        if (!host->GetSizer())
            host->SetSizer(new wxBoxSizer(wxVERTICAL));
        host->GetSizer()->Add(m_editor, 1, wxEXPAND | wxALL, 0);
    }
    if (auto* host = XRCCTRL(*this, "EffectsListPanel", wxPanel)) {
        m_templateList = new CKenBurnsEffectList(host, kTemplateListId);
        if (!host->GetSizer())
            host->SetSizer(new wxBoxSizer(wxVERTICAL));
        host->GetSizer()->Add(m_templateList, 1, wxEXPAND);
    }
    m_duration = 10;
    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap)) {
        try {
            if (const wxBitmap* picture = getSkinManager()->getBitmap(wxS("32x32_kenburns_settings.png"))->getBitmap())
                icon->SetBitmap(*picture);
        } catch (const peru::CException&) {
            // A skin without the picture leaves the corner empty.
        }
    }
    if (auto* first = XRCCTRL(*this, "FirstTextLabel", wxStaticText))
        first->SetLabel(peru::localizeWx("med.CKenBurnsDialog.firstlabel", "Edit KenBurns effect"));
    if (auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText))
        second->SetLabel(peru::localizeWx("med.CKenBurnsDialog.secondlabel",
                                          "In this window you can adjust the KenBurns effect of the image."));
    SetTitle(peru::localizeWx("med.CKenBurnsDialog.title", "Edit KenBurns effect"));

    // One arrow serves every paint; paintOverlay() only moves its end points to the current
    // centres.
    m_arrow = peru::adoptPtr(new graphics::CGraphicArrow());
    const wxColour green(0, 255, 0, 255);
    m_arrow->SetPen(wxPen(green, 2, wxPENSTYLE_SOLID));
    m_arrow->SetBrush(wxBrush(green, wxBRUSHSTYLE_SOLID));

    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onOk, this, XRCID("OkButton"));
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onCancel, this, XRCID("CancelButton"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("CancelButton"));
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onHelp, this, XRCID("HelpButton"));
    // Char hook events arrive before the focused window's ordinary key events. That lets the
    // dialog handle Tab and Return before the editor takes them.
    Bind(wxEVT_CHAR_HOOK, &CKenBurnsDialog::onCharHook, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CKenBurnsDialog::onTemplateActivated, this, kTemplateListId);
    Bind(wxEVT_UPDATE_UI, &CKenBurnsDialog::onUpdateDelete, this, XRCID("DeleteTemplateButton"));
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onDelete, this, XRCID("DeleteTemplateButton"));
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onSwap, this, kSwapId);
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onSameSize, this, kSameSizeId);
    Bind(wxEVT_BUTTON, &CKenBurnsDialog::onAddTemplate, this, kAddTemplateId);
    // Layout and fitting come after the three panels have been filled, so that the dialog's size
    // takes their contents into account.
    Layout();
    GetSizer()->Fit(this);
}

CKenBurnsDialog::~CKenBurnsDialog()
{
    // The panel and the editor's painter call back into this dialog while they live.
    if (m_previewPanel)
        m_previewPanel->setPlayerListener(nullptr);
    // The read's callback captures a bare pointer to this dialog. edit() clears m_pictureRead when
    // it returns normally, so one is found here only if edit() was left before that point.
    if (m_pictureRead)
        m_pictureRead->drop();
    // This body runs before the wxDialog base destroys the child windows, so the editor is still
    // alive and can let go of its layers, among them the painter that points to this dialog.
    if (m_editor)
        m_editor->ClearLayers();
    m_picture.reset();
    m_arrow = nullptr;
    m_start = nullptr;
    m_end = nullptr;
}

// Sets up the editor and its three buttons. The document, the background and the painter layer are
// added later by edit(), when the frame size is known.
void CKenBurnsDialog::createEditor(wxWindow* parent)
{
    m_editor = new CKenBurnsEditor(parent, this);
    m_editor->SetReadOnly(false);
    const peru::P<CSkinManager>& skin = getSkinManager();
    m_editor->SetColours(graphics::CColourPair(skin->getColour(9), skin->getColour(10), 1));
    m_editor->DisableFeatures(graphics::components::kFeatureTooltips | graphics::components::kFeatureRotateHandle |
                              graphics::components::kFeatureContextMenu);

    peru::P<graphics::components::CGraphicScreenControls> controls;
    graphics::components::CGraphicScreenControls::Create(controls);
    struct Button
    {
        int id;
        const char* key;
        const char* caption;
        std::int32_t alignment;
    };
    static const Button buttons[] = {
        {kSwapId, "med.CKenBurnsDialog.switchfromto", "Swap start and end rectangles", 4},
        {kSameSizeId, "med.CKenBurnsDialog.makesamesize", "Make rectangles same size", 6},
        {kAddTemplateId, "med.CKenBurnsDialog.addtotemplate", "Add to templates", 10},
    };
    for (const Button& spec : buttons) {
        // The buttons are created with this dialog and the ids that the constructor binds, so
        // their clicks end in onSwap(), onSameSize() and onAddTemplate().
        const peru::P<graphics::components::CGraphicScreenButton> button = createScreenButton(this, spec.id, 0);
        button->SetCaption(peru::localizeWx(spec.key, spec.caption));
        button->UpdateSize(this, -1, -1);
        button->SetOpacity(180);
        button->SetAlignment(spec.alignment);
        // The size is read after the caption is set and UpdateSize() has run, because the offsets
        // below are computed from it and the caption's length depends on the language.
        const graphics::CDoubleSize size = button->GetSize();
        // For 6 and 10 the offset is negative, pulling the button back by its own size plus a
        // margin of 4. A button of 100 by 24 gets (-104, 4) with alignment 6 and (-104, -28) with
        // 10.
        switch (spec.alignment) {
        case 6:
            button->SetTopLeft(-size.width - 4, 4);
            break;
        case 10:
            button->SetTopLeft(-size.width - 4, -size.height - 4);
            break;
        default:
            button->SetTopLeft(4, 4);
            break;
        }
        controls->AddElement(button);
    }
    // The dialog uses layer -1 for the picture, 1 for the painted rectangles and 99 for these
    // buttons, which leaves room between them.
    m_editor->AddControlsLayer(99, controls);
    m_editor->ShowHintBar(false);
}

// Called twice by edit(). The first call finds no document and builds it together with the
// background; the second finds that document and only adds its rectangle. m_frameWidth and
// m_frameHeight must be set before, since the backdrop, the minimum size and the drag bounds come
// from them.
peru::P<CKenBurnsDialog::CInitDocumentResult> CKenBurnsDialog::createRectangle()
{
    const double W = m_frameWidth, H = m_frameHeight;
    const graphics::CDoubleRect frame(0.0, 0.0, W, H);
    peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    if (!document) {
        document = graphics::CGraphicDocument::Create();
        const peru::P<graphics::CGraphicDocument> background = graphics::CGraphicDocument::Create();
        // An explicit black backdrop: a new bitmap's pixels are undefined.
        wxImage black(10, 10, true);
        // The small black bitmap is given the whole frame as its rectangle, so it covers the area
        // around a picture that does not fill the frame.
        peru::P<graphics::CGraphicElement> backdrop =
            peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicImage(wxBitmap(black), frame));
        backdrop->SetFlagBit4(false);
        background->AddElement(backdrop);
        background->SetContentBox(frame);
        // Both members are set before showPicture() runs: without m_background it returns at once,
        // and with m_pictureElement null it adds an element instead of replacing one.
        m_background = background;
        m_pictureElement = nullptr;
        if (m_picture)
            showPicture(*m_picture);
        m_editor->AddElementsLayer(-1, background);
    }
    peru::P<CKenBurnsElement> element =
        peru::adoptPtr(new CKenBurnsElement(getMovieEditorApp()->getAspectRatioValue()));
    element->SetCenter(graphics::CDoublePoint(W / 2, H / 2));
    // A rectangle may shrink to a fifth of the frame in each direction: 120 by 67.4 in a frame of
    // 600 by 337.
    element->SetMinSize(graphics::CDoubleSize(W / 5, H / 5));
    // Full frame width is only the starting state; edit() sets the real size and position through
    // setRectangleValues().
    element->SetSize(W, H);
    element->SetFlags(0x808);
    element->AddFlags(0x11);
    document->AddElement(element);
    document->SetContentBox(frame);
    if (m_editor->GetDocument() != document)
        m_editor->SetDocument(document);
    // CKenBurnsEditor::BeginDrag() passes these bounds on to corner drags.
    m_editor->SetDragBounds(frame);
    return peru::adoptPtr(new CInitDocumentResult(m_editor, element));
}

void CKenBurnsDialog::showPicture(const wxBitmap& picture)
{
    if (!m_background || !picture.IsOk())
        return;
    const double W = m_frameWidth, H = m_frameHeight;
    const double w = picture.GetWidth(), h = picture.GetHeight();
    const peru::P<graphics::CGraphicElement> element = peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicImage(picture, graphics::CDoubleRect(W / 2 - w / 2, H / 2 - h / 2, w, h)));
    element->SetFlagBit4(false);
    if (m_pictureElement)
        m_background->ReplaceElement(m_pictureElement.get(), element);
    else
        m_background->AddElement(element);
    m_pictureElement = element;
    refreshEditor();
}

// Takes effect only if called before edit(), which reads both values once when it sets up the
// frame.
void CKenBurnsDialog::setStandIn(const wxImage& picture, const wxSize& fitted)
{
    m_standIn = picture;
    m_standInFitted = fitted;
}

bool CKenBurnsDialog::edit(const wxFileName& picture, double duration, double rotation, double aspectRatio,
                           CKenBurnsParams& params)
{
    if (GetParent())
        peru::centreOnOwner(*this);
    m_aspectRatio = aspectRatio;
    m_pictureFile = picture;
    m_rotation = rotation;
    m_duration = duration;
    if (m_previewPanel)
        m_previewPanel->setAspectRatio(aspectRatio);
    // The dialog opens at once: the picture is read at its size on a thread of its own, and the stand-in, scaled
    // to the size the picture will have, shows meanwhile and gives the frame its proportions.
    m_picture.reset();
    m_pictureShown = false;
    if (m_standIn.IsOk()) {
        const wxSize box = kenBurnsPictureBox(aspectRatio);
        const wxSize size = fittedImageSize(
            m_standInFitted.x > 0 && m_standInFitted.y > 0 ? m_standInFitted : m_standIn.GetSize(), box);
        m_picture = std::make_unique<wxBitmap>(m_standIn.Scale(size.x, size.y, wxIMAGE_QUALITY_BILINEAR));
    }
    const graphics::CDoubleSize frame = kenBurnsEditFrameSize(aspectRatio, m_picture ? m_picture->GetHeight() : 0);
    m_frameWidth = frame.width;
    m_frameHeight = frame.height;

    m_start = createRectangle();
    m_end = createRectangle();
    // From now on a change reported by the editor stops a running preview through
    // onEditorModified().
    m_editor->GetModifiedEventHub()->Connect(&CKenBurnsDialog::onEditorModified, this);
    m_editor->AddPainterLayer(1, CEditorPainter::create(this, 1));
    setRectangleValues(m_start, params.getStartX(), params.getStartY(), params.getStartZ());
    setRectangleValues(m_end, params.getEndX(), params.getEndY(), params.getEndZ());

    const wxSize box = kenBurnsPictureBox(aspectRatio);
    m_pictureRead = CPictureRead::start(picture.GetFullPath(), rotation, box.x, aspectRatio,
                                        [this](const CPictureWithDate& loaded) {
                                            if (!loaded.picture.IsOk())
                                                return;
                                            m_picture = std::make_unique<wxBitmap>(loaded.picture);
                                            showPicture(*m_picture);
                                            m_pictureShown = true;
                                        });
    // Blocks until onOk() or onCancel() ends the modal loop.
    const bool ok = ShowModal() == wxID_OK;
    // The read may still be going on when the dialog closes, and its callback writes to m_picture.
    // It is dropped before that member is reset.
    m_pictureRead->drop();
    m_pictureRead = nullptr;
    // After Cancel the caller's parameters are left as they were passed in.
    if (ok)
        storeValues(params);
    m_picture.reset();
    return ok;
}

// Turns a position and zoom into a rectangle inside the frame. Values from the caller, from a
// template and from the buttons all pass the same clamping here.
void CKenBurnsDialog::setRectangleValues(const peru::P<CInitDocumentResult>& rectangle, double x, double y, double z)
{
    if (!rectangle || !rectangle->element)
        return;
    const graphics::CDoubleRect r = kenBurnsClampedRect(m_frameWidth, m_frameHeight, x, y, z);
    rectangle->element->SetSize(r.width, r.height);
    // The centre is set after the size, so the final position does not depend on which point
    // SetSize() holds still.
    rectangle->element->SetCenter(r.getCenter());
    refreshEditor();
}

// The reverse of setRectangleValues(): reads the element's present bounds, including changes made
// by dragging. Without a rectangle the result is a default-constructed value.
CKenBurnsValues CKenBurnsDialog::getRectangleValues(const peru::P<CInitDocumentResult>& rectangle) const
{
    if (!rectangle || !rectangle->element)
        return {};
    return kenBurnsValuesOfRect(m_frameWidth, m_frameHeight, rectangle->element->GetBoundingRect());
}

void CKenBurnsDialog::storeValues(CKenBurnsParams& params) const
{
    const CKenBurnsValues start = getRectangleValues(m_start);
    const CKenBurnsValues end = getRectangleValues(m_end);
    params.setStart(start.x, start.y, start.z);
    params.setEnd(end.x, end.y, end.z);
}

// Builds a new object on each call, so the result is a snapshot: moving the rectangles afterwards
// does not change it, and the caller's own parameters stay untouched until OK.
peru::P<CKenBurnsParams> CKenBurnsDialog::currentParams() const
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create(4);
    storeValues(*params);
    return params;
}

void CKenBurnsDialog::refreshEditor()
{
    if (!m_editor)
        return;
    // The selection handles are moved to the new bounds before the repaint is requested, so both
    // appear together.
    m_editor->UpdateSelectionHandles();
    m_editor->Refresh(false);
}

// ---- painting ------------------------------------------------------------------------------------------------------

void CKenBurnsDialog::paintOverlay(std::int32_t, graphics::components::IView*, graphics::CPaintContext& context)
{
    // The painter layer can outlast or precede a complete pair of rectangles, and both elements
    // are used without further checks below.
    if (!m_start || !m_end || !context.target)
        return;
    const wxString startLabel = peru::localizeWx("med.CKenBurnsDialog.start", "Start");
    const wxString endLabel = peru::localizeWx("med.CKenBurnsDialog.end", "End");
    // What is drawn last lies on top. A selected start rectangle is drawn second; if the end or
    // neither is selected, the end comes second. The shade of the selected one thus also dims the
    // other's outline.
    if (m_start->element->GetFlags() & kKenBurnsSelectedBit) {
        drawRectangle(context, *m_end->element, *wxRED, endLabel);
        drawRectangle(context, *m_start->element, *wxGREEN, startLabel);
    } else {
        drawRectangle(context, *m_start->element, *wxGREEN, startLabel);
        drawRectangle(context, *m_end->element, *wxRED, endLabel);
    }
    // Runs at each paint, so the arrow follows the centres during a drag; painted last, it lies
    // over the shade.
    m_arrow->SetEndPoints(m_start->element->GetCenter(), m_end->element->GetCenter());
    m_arrow->Paint(context);
}

void CKenBurnsDialog::drawRectangle(graphics::CPaintContext& context, const CKenBurnsElement& element,
                                    const wxColour& colour, const wxString& label)
{
    graphics::CEffectNestedDC dc(*context.target);
    // The frame and the element go through the same matrix, so the outline and the shade fit the
    // picture at whatever scale the view has.
    const graphics::CDoubleRect frame =
        graphics::CMatrix::TransformRect(context.matrix, graphics::CDoubleRect(0.0, 0.0, m_frameWidth, m_frameHeight));
    const graphics::CDoubleRect box = graphics::CMatrix::TransformRect(context.matrix, element.GetBoundingRect());
    // Each edge is truncated from its own coordinate instead of adding a truncated width. A box
    // from 10.6 with width 20.6 spans 10 to 31; adding 20 to 10 would end at 30 and leave a gap to
    // the shade.
    const int frameLeft = static_cast<int>(frame.x), frameTop = static_cast<int>(frame.y);
    const int frameRight = static_cast<int>(frame.x + frame.width);
    const int frameBottom = static_cast<int>(frame.y + frame.height);
    const int left = static_cast<int>(box.x), top = static_cast<int>(box.y);
    const int right = static_cast<int>(box.x + box.width), bottom = static_cast<int>(box.y + box.height);

    dc.SetTextForeground(*wxWHITE);
    wxCoord textWidth = 0, textHeight = 0;
    dc.GetMultiLineTextExtent(label, &textWidth, &textHeight);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    // The label's filled tag sits in the top left corner and is 8 wider than the text, which
    // starts 4 in, leaving 4 on either side.
    dc.DrawRectangle(left, top, textWidth + 8, textHeight);
    graphics::DrawMultilineText(dc, label, left + 4, top);

    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(left, top, right - left, bottom - top);

    if (!(element.GetFlags() & kKenBurnsSelectedBit))
        return;
    // The shade is translucent and needs a graphics context. If there is none, only the shade is
    // missing: the label and outline are already drawn.
    const peru::P<graphics::TEffectGraphicsContext> shade = graphics::GetEffectGraphicsContext(&dc);
    if (!shade)
        return;
    shade->SetBrush(wxBrush(wxColour(0, 0, 0, 140), wxBRUSHSTYLE_SOLID));
    shade->SetPen(*wxTRANSPARENT_PEN);
    // Four strips cover the frame outside the rectangle without overlapping, since an overlap
    // would be darkened twice. For a frame of 600 by 337 and a box from (100, 50) to (400, 218),
    // the sides span the full height over x 0 to 100 and 400 to 600; the top and bottom strips
    // span only x 100 to 400.
    drawRectThroughContext(*shade, frameLeft, frameTop, left, frameBottom);
    drawRectThroughContext(*shade, right, frameTop, frameRight, frameBottom);
    drawRectThroughContext(*shade, left, frameTop, right, top);
    drawRectThroughContext(*shade, left, bottom, right, frameBottom);
}

// ---- preview -------------------------------------------------------------------------------------------------------

bool CKenBurnsDialog::startRequested(kestrel::wx::preview::CwxPreviewPanel* panel)
{
    if (!panel)
        return false;
    try {
        // The motion is taken from the rectangles as they stand, so unsaved changes can be played
        // without closing the dialog.
        playPreview(*panel, makeKenBurnsPreview(m_pictureFile, m_duration, m_rotation, m_aspectRatio, currentParams()));
    } catch (const IError& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.getMessage()));
    } catch (const peru::CException& error) {
        getMovieEditorApp()->logError(peru::toWxString(error.getText()));
    } catch (const std::exception& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.what()));
    }
    // Also reached after a logged error: the request counts as handled, and no exception leaves
    // this listener call.
    return true;
}

void CKenBurnsDialog::playPreview(kestrel::wx::preview::CwxPreviewPanel& panel, const CKenBurnsPreview& preview)
{
    panel.playInfileText(preview.videoText, preview.audioText, preview.size, preview.filterFolderUri,
                         preview.animationsFolderUri, wxString(), 0.0);
}

void CKenBurnsDialog::stopPreview()
{
    if (m_previewPanel)
        m_previewPanel->stop();
}

void CKenBurnsDialog::onEditorModified(graphics::components::CNotifyEvent&)
{
    // The preview plays texts made when it was started, so after a change it would show an
    // outdated motion.
    stopPreview();
}

// ---- commands ------------------------------------------------------------------------------------------------------

void CKenBurnsDialog::onOk(wxCommandEvent&)
{
    // Only ends the modal loop; edit() then stores the values.
    EndModal(wxID_OK);
}

void CKenBurnsDialog::onCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CKenBurnsDialog::onHelp(wxCommandEvent&)
{
    getMovieEditorApp()->showHelpTopic(wxS("med_CKenBurnsDialog"));
}

void CKenBurnsDialog::onCharHook(wxKeyEvent& event)
{
    // The rectangles' editor takes every key, Return and Tab too: Return never reached the default button, and the
    // focus, once a Tab had put it in the editor, never left it for the buttons or the template list.
    bool inEditor = false;
    // The focus may be on a child window of the editor, so the search climbs from the focused
    // window through its parents.
    for (const wxWindow* window = FindFocus(); m_editor && window && !inEditor; window = window->GetParent())
        inEditor = window == m_editor;
    const int code = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Only Tab alone or with Shift moves the focus; Ctrl+Tab, for example, goes on to the Skip()
    // below. Returning without Skip() keeps the key from the editor.
    if (inEditor && (code == WXK_TAB || code == WXK_NUMPAD_TAB) && (modifiers & ~wxMOD_SHIFT) == 0) {
        m_editor->Navigate(modifiers == wxMOD_SHIFT ? wxNavigationKeyEvent::IsBackward
                                                    : wxNavigationKeyEvent::IsForward);
        return;
    }
    const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    wxWindow* ok = FindWindow(XRCID("OkButton"));
    // Return is taken over only inside the editor, without modifiers and with OK enabled.
    // Everything else is passed on, so keys work as usual in the template list and on the buttons.
    if (!inEditor || !enter || event.HasAnyModifiers() || !ok || !ok->IsEnabled()) {
        event.Skip();
        return;
    }
    // A click on OK is imitated by sending its event through the button's own handler, so Return
    // takes the same path to onOk() as the mouse.
    wxCommandEvent press(wxEVT_BUTTON, ok->GetId());
    press.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(press);
}

void CKenBurnsDialog::onTemplateActivated(wxListEvent&)
{
    if (!m_templateList)
        return;
    const long row = m_templateList->GetFirstSelected();
    // Guards against no selection, reported as -1, and against a row beyond the templates.
    if (row < 0 || row >= static_cast<long>(m_templateList->getTemplateCount()))
        return;
    const peru::P<CKenBurnsParams> params = m_templateList->getTemplateParams(row);
    if (!params)
        return;
    // Applying a template overwrites both rectangles but not the caller's parameters, so Cancel
    // still discards it.
    setRectangleValues(m_start, params->getStartX(), params->getStartY(), params->getStartZ());
    setRectangleValues(m_end, params->getEndX(), params->getEndY(), params->getEndZ());
}

void CKenBurnsDialog::onUpdateDelete(wxUpdateUIEvent& event)
{
    // A missing list gives row -1; the first comparison then fails and the list is not
    // dereferenced in the rest of the condition.
    const long row = m_templateList ? m_templateList->GetFirstSelected() : -1;
    event.Enable(row >= 0 && row < static_cast<long>(m_templateList->getTemplateCount()) &&
                 m_templateList->isUserTemplate(row));
}

void CKenBurnsDialog::onDelete(wxCommandEvent&)
{
    const long row = m_templateList ? m_templateList->GetFirstSelected() : -1;
    // Repeats the test from onUpdateDelete(), because update events set the button's state only
    // from time to time and the selection may have changed since.
    if (row < 0 || row >= static_cast<long>(m_templateList->getTemplateCount()) || !m_templateList->isUserTemplate(row))
        return;
    if (!tellTemplatesUnchangeable())
        m_templateList->removeTemplate(row);
}

void CKenBurnsDialog::onSwap(wxCommandEvent&)
{
    // The snapshot is needed because the first call below already overwrites the start rectangle;
    // reading it afterwards would give both rectangles the end's values.
    const peru::P<CKenBurnsParams> values = currentParams();
    setRectangleValues(m_start, values->getEndX(), values->getEndY(), values->getEndZ());
    setRectangleValues(m_end, values->getStartX(), values->getStartY(), values->getStartZ());
    refreshEditor();
}

void CKenBurnsDialog::onSameSize(wxCommandEvent&)
{
    const peru::P<CKenBurnsParams> values = currentParams();
    setRectangleValues(m_start, values->getStartX(), values->getStartY(), values->getStartZ());
    // The end rectangle takes the start's zoom and keeps its own x and y. The start sets the size,
    // whichever rectangle is selected.
    setRectangleValues(m_end, values->getEndX(), values->getEndY(), values->getStartZ());
    refreshEditor();
}

bool CKenBurnsDialog::tellTemplatesUnchangeable()
{
    // An addition or removal the list could not save would be lost when the dialog closes: the user hears why now.
    if (!m_templateList || m_templateList->getUnchangeableReason().empty())
        return false;
    wxMessageBox(m_templateList->getUnchangeableReason(), peru::localizeWx("med.error.error", "Error"),
                 wxOK | wxICON_ERROR | wxCENTRE, this);
    return true;
}

void CKenBurnsDialog::onAddTemplate(wxCommandEvent&)
{
    // Asked before the name dialog opens, so the user does not type a name that could not be kept.
    if (tellTemplatesUnchangeable())
        return;
    auto* names = new CKenBurnsNameDialog(this);
    wxString name;
    // The values are read after the name has been confirmed; cancelling the name dialog adds
    // nothing.
    if (names->run(name) && m_templateList)
        m_templateList->addTemplate(name, *currentParams());
    // Windows are deleted through Destroy() in wxWidgets, so the name dialog is created with new
    // and released here on both outcomes.
    names->Destroy();
}

} // namespace med
