/*
 * Lets the user lay out one long credits page that rolls through the screen, previewed inside a
 * fixed frame. Document units set the page at 100 wide and 100 / aspect high. An invisible
 * element, m_extent, sits in the edited document to stretch its scroll range; relayout resizes it
 * after content changes, and storeToResult takes it out before copying. The editor calls back into
 * paintOverlay, which draws the background behind the document and the frame over it. Scrolling,
 * timers and late picture reads act by clearing m_cachedBackground, which the next paint fills
 * again from m_resultCopy.
 */
#include "app/production/credits_wizard_scrolling_page.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/production/credits_wizard_edit_modules_list.h"
#include "app/production/pictures/new_element_buttons.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/matrix.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/event_hub.h"
#include "graphics/editor/fast_fade_transition.h"

namespace med {

namespace {

// Stands for "no element found" in relayout's search for the topmost edge; real coordinates must
// stay far below it.
constexpr double kScrollingNoContent = 1e11;

// An upper mask fades from solid to 100 below its first 30 rows, a lower one from 100 to solid above its last 30.
wxBitmap scrollingMask(int width, int height, const wxColour& colour, bool upper)
{
    // The bitmap returned here is invalid, so callers test IsOk before drawing. This happens when
    // the frame leaves no room above or below it.
    if (width <= 0 || height <= 0)
        return wxBitmap();
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    image.InitAlpha();
    for (int row = 0; row < height; ++row) {
        double alpha = 255;
        // The division is reached when height exceeds 30, so it can't be by zero. For an upper
        // mask 130 high, row 80 gives 255 + 50 / 100 * -155 = 177.5, stored as 177.
        if (upper && row >= 30)
            alpha = 255 + double(row - 30) / (height - 30) * (100 - 255);
        else if (!upper && row < height - 30)
            alpha = 100 + double(row) / (height - 30) * (255 - 100);
        const auto value = static_cast<unsigned char>(std::clamp(static_cast<int>(alpha), 0, 255));
        for (int x = 0; x < width; ++x)
            image.SetAlpha(x, row, value);
    }
    return wxBitmap(image);
}

} // namespace

// Width divided by height, so 100 / aspect is a page's height in document units: 56.25 for the
// 16:9 used when there is no application object.
double creditsWizardAspect()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    return app ? app->getAspectRatioValue() : 16.0 / 9.0;
}

// Deep work on templates, stored pages and the edited document goes through this copy, so that
// moving elements in one leaves the others as they were. The cast is unchecked: pass a container
// whose Clone really yields a CGraphicDocument.
peru::P<graphics::CGraphicDocument> creditsWizardCloneDocument(const graphics::CGraphicContainer& document)
{
    const peru::P<graphics::CGraphicContainer> copy = document.Clone();
    // Clone makes a document.
    return peru::P<graphics::CGraphicDocument>(static_cast<graphics::CGraphicDocument*>(copy.get()));
}

CCreditsWizard::CEditScrollingPage::CEditScrollingPage(CCreditsWizard* wizard,
                                                       ICreditsWizardImagePreviewListener* imageSource)
    : CXrcHelpWizardPage(wizard, wxS("med.CCreditsWizard.EditScrolling"), wxS("med_CCreditsWizard_CEditScrollingPage")),
      m_imageSource(imageSource)
{
    loadPanel(peru::localizeWx(u"med.CCreditsWizard.EditScrolling.firsttitle", u"Edit credits page"),
              peru::localizeWx(u"med.CCreditsWizard.EditScrolling.seconddtitle",
                               u"Please edit your credits pages. This page will be scrolled from the bottom to the "
                               u"top of the screen during playback."),
              creditsWizardSkinBitmap(wxS("32x32_creditswizard_editscrolling.png")));
    m_holdTimer = std::make_unique<wxTimer>(this, kHoldTimerId);

    wxWindow* editorPanel = FindWindow(XRCID("EditorPanel"));
    if (!editorPanel)
        editorPanel = this;
    // A child window, destroyed by its parent like the modules list below, which is why the
    // destructor deletes neither.
    m_editor = new graphics::components::CEditor(editorPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_editor->SetColours(graphics::CColourPair(creditsWizardSkinColour(9), creditsWizardSkinColour(10), 1));
    m_editor->SetScrollBarMode(2);

    m_editor->GetModifiedEventHub()->Connect(&CEditScrollingPage::onEditorModified, this);
    m_editor->GetScrolledEventHub()->Connect(&CEditScrollingPage::onViewScrolled, this);

    // The number comes back as the order argument of paintOverlay: negative paints the background,
    // otherwise the masks and the frame.
    m_editor->AddPainterLayer(-1, CEditorPainter::create(this, -1));
    m_editor->AddPainterLayer(1, CEditorPainter::create(this, 1));

    const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    m_editor->SetDocument(document);
    m_editor->UpdateAcceleratorTable();
    if (!editorPanel->GetSizer())
        editorPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    editorPanel->GetSizer()->Add(m_editor, 1, wxEXPAND);

    peru::P<graphics::components::CGraphicScreenControls> controls;
    graphics::components::CGraphicScreenControls::Create(controls);
    const auto makeButton = [this](int id, const wxString& caption, std::int32_t alignment, bool top) {
        peru::P<graphics::components::CGraphicScreenButton> button =
            graphics::components::CGraphicScreenButton::Create(this, id, 0);
        button->SetCaption(caption);
        button->UpdateSize(this, -1, -1);
        button->SetOpacity(180);
        button->SetAlignment(alignment);
        const double h = button->GetSize().height;
        // The centre is half the button plus a gap of 4 away from its anchor, downwards for the
        // top button and upwards for the bottom one. A button 24 high gets 16 or -16.
        button->SetCenter(graphics::CDoublePoint(0, top ? h / 2 + 4 : -h / 2 - 4));
        return button;
    };
    m_topButton = makeButton(
        kTopButtonId, peru::localizeWx(u"med.CCreditsWizard.CEditScrollingPage.additemtop", u"Add template on top"),
        0x14, true);
    m_bottomButton =
        makeButton(kBottomButtonId,
                   peru::localizeWx(u"med.CCreditsWizard.CEditScrollingPage.additembottom", u"Add template on bottom"),
                   0x18, false);
    controls->AddElement(m_topButton);
    controls->AddElement(m_bottomButton);
    m_editor->AddControlsLayer(99, controls);

    // Kept as a member because it outlives documents: loadFromResult puts the same element into
    // each new one. Code that measures or stores the content must leave it out, which it does by
    // comparing pointers.
    m_extent = graphics::CGraphicDummy::Create();
    document->AddElement(m_extent);

    createNewElementButtons(*controls, this);

    wxWindow* templatePanel = FindWindow(XRCID("TemplatePanel"));
    if (!templatePanel)
        templatePanel = this;
    m_modules = new CCreditsWizardEditModulesList(templatePanel, kModulesListId, CCreditsWizardResult::ct_scrolling);
    m_modules->SetMinSize(wxSize(175, -1));
    if (!templatePanel->GetSizer())
        templatePanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    templatePanel->GetSizer()->Add(m_modules, 1, wxEXPAND);

    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CEditScrollingPage::onModuleActivated, this, kModulesListId);
    Bind(wxEVT_TIMER, &CEditScrollingPage::onHoldTimer, this, kHoldTimerId);
    // One handler spans both menus' identifiers, from the first of the top menu to the last of the
    // bottom one. The top range has to lie below the bottom range, as onTemplateMenu tells them
    // apart by comparison.
    Bind(wxEVT_MENU, &CEditScrollingPage::onTemplateMenu, this, kTopMenuFirstId,
         kBottomMenuFirstId + kMenuItemCount - 1);
    Bind(wxEVT_BUTTON, &CEditScrollingPage::onTemplateButton, this, kTopButtonId, kBottomButtonId);
    Bind(wxEVT_BUTTON, &CEditScrollingPage::onNewElement, this, kNewTextButtonId, kNewShapeButtonId);
    m_showPictureReads = CPreviewPictureReads::create([this] { onShowPictureRead(); });
}

CCreditsWizard::CEditScrollingPage::~CEditScrollingPage()
{
    // The callback given to these reads holds a bare pointer to this page, so they are dropped
    // before the members it touches go away.
    m_showPictureReads->drop();
    // Destroying the timer stops it, so no tick reaches a page that is being torn down.
    m_holdTimer.reset();
    m_cachedBackground.reset();
}

// The controls are hidden, not destroyed, so loadFromResult still finds the duration field and
// fills it. Names absent from the layout are skipped.
void CCreditsWizard::CEditScrollingPage::hideDurationControls()
{
    for (const char* name : {"m_staticText156", "DurationTextField", "m_staticText157"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Hide();
}

// The lowest bottom edge measured from y = 0, which equals the height of the content once relayout
// has moved its top to 0. Gives 0 for a document without content.
double CCreditsWizard::CEditScrollingPage::contentHeight() const
{
    double height = 0;
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    for (int i = 0; document && i < document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
        // The extent's size is worked out from this height; counting it would make it grow with
        // each relayout.
        if (element.get() != m_extent.get())
            height = std::max(height, element->GetTopLeft().y + element->GetRotatedExtent().height);
    }
    return height;
}

// Moves the content so that its top is at y = 0, then fits the extent around it. With reset the
// view also jumps to the start (onTop) or the end of the content and the background is fetched
// anew; without it the user's scroll position is left alone.
void CCreditsWizard::CEditScrollingPage::relayout(bool reset, bool onTop)
{
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    if (!document)
        return;
    double top = kScrollingNoContent;
    for (int i = 0; i < document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
        if (element.get() != m_extent.get())
            top = std::min(top, element->GetTopLeft().y);
    }
    // Skipped when the document holds nothing but the extent; otherwise the sentinel would be
    // taken for a position and shift everything by 1e11.
    if (std::fabs(top - kScrollingNoContent) > 1) {
        document->Transform(graphics::CMatrix::Translate(0, -top));
        // The handles stand in the document apart from it: they go along with the selected elements, or a template
        // put on top would show up inside the frame of the one selected before, which looks as if nothing was added.
        m_editor->UpdateSelectionHandles();
    }

    const double height = contentHeight();
    // Shows 50 units of height with a margin of 20 on both sides of the page. For content 180 high
    // the end view starts at 130; content under 50 starts at 0. This comes before the view
    // transform is read below, since it can change that transform.
    if (reset)
        m_editor->SetVisibleRect(graphics::CDoubleRect(-20.0, onTop ? 0.0 : std::max(0.0, height - 50), 140.0, 50.0));

    const double aspect = creditsWizardAspect();
    const graphics::CMatrix transform = m_editor->GetViewTransform();
    const auto screen =
        static_cast<int>(graphics::CMatrix::TransformPointAffine(transform, graphics::CDoublePoint(0, 100 / aspect)).y);
    graphics::CDoubleRect area;
    m_editor->GetDocumentArea(area, false);
    // The bottom edge of a screen centred in the editor: in an area 600 high with a screen of 400,
    // 400 + 200 / 2 = 500.
    const auto middle = static_cast<int>(screen + (area.height - screen) / 2);
    const double d = graphics::CMatrix::TransformPointAffine(graphics::CMatrix::Inverse(transform),
                                                             graphics::CDoublePoint(0, middle))
                         .y;
    // Adds d above and below the content. Scrolled fully up, the first line then stands at the
    // frame's bottom edge, about to enter; scrolled fully down, the last line has just left
    // through its top edge.
    m_extent->SetSize(100, 2 * d + height);
    m_extent->SetTopLeft(0, -d);

    if (reset)
        m_cachedBackground.reset();
    m_editor->Refresh();
}

// Adds a copy of a template above or below the present content and shows it with a fade. An index
// outside the list is ignored.
void CCreditsWizard::CEditScrollingPage::insertTemplate(int index, bool onTop)
{
    if (index < 0 || index >= m_modules->getModuleCount())
        return;
    const peru::P<graphics::CGraphicDocument> copy = creditsWizardCloneDocument(*m_modules->getModule(index));
    // On top, the template goes to negative y with a gap of 5, and relayout then pushes everything
    // down. A template 30 high starting at 0 lands at -35, so the old content ends up starting at
    // 35. At the bottom it begins right where the content ends.
    const graphics::CDoublePoint offset = onTop ? graphics::CDoublePoint(0, -copy->GetContentBox().height - 5)
                                                : graphics::CDoublePoint(0, contentHeight());
    for (int i = 0; i < copy->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = copy->GetElement(i);
        const graphics::CDoublePoint corner = element->GetTopLeft();
        element->SetTopLeft(corner.x + offset.x, corner.y + offset.y);
    }
    // Prepared before the document changes and run after relayout, so that the fade leads from the
    // old view to the finished new one.
    m_editor->PrepareTransition(graphics::components::CFastFadeTransitionController::Create(0, 255));
    // Not an editor operation: no undo entry and no modified event.
    m_editor->GetDocument()->AppendElementsOf(*creditsWizardCloneDocument(*copy));
    // Called directly because the append raises no modified event that would lead to
    // onEditorModified.
    relayout(true, onTop);
    m_editor->RunTransition();
}

void CCreditsWizard::CEditScrollingPage::onEditorModified(graphics::components::CNotifyEvent&)
{
    // No reset: an edit must not make the view jump away from what the user is working on.
    relayout(false, false);
}

void CCreditsWizard::CEditScrollingPage::onViewScrolled(graphics::components::CNotifyEvent&)
{
    // A transparent background shows the movie at the time matching the scroll position, so it
    // alone goes stale on scrolling.
    if (!m_resultCopy || m_resultCopy->getBackgroundType() != CCreditsWizardResult::bt_transparent)
        return;
    // Each scroll event restarts the 500 ms, so a movie picture is asked for once scrolling has
    // paused, not at every step. Until then m_hold makes paintBackground leave the picture out.
    m_holdTimer->StartOnce(500);
    m_cachedBackground.reset();
    m_hold = true;
}

void CCreditsWizard::CEditScrollingPage::onHoldTimer(wxTimerEvent&)
{
    m_cachedBackground.reset();
    m_hold = false;
    m_editor->Refresh();
}

void CCreditsWizard::CEditScrollingPage::onModuleActivated(wxListEvent&)
{
    // The row number serves as the module index, so list rows and modules must keep the same
    // order. Without a selection this is -1 and nothing is added.
    const long selected = m_modules->GetFirstSelected();
    if (selected >= 0)
        insertTemplate(static_cast<int>(selected), false);
}

void CCreditsWizard::CEditScrollingPage::onTemplateMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id >= kBottomMenuFirstId)
        insertTemplate(id - kBottomMenuFirstId, false);
    else
        insertTemplate(id - kTopMenuFirstId, true);
}

void CCreditsWizard::CEditScrollingPage::fillTemplateMenu(wxMenu& menu, bool top) const
{
    // The identifier is the base plus the module index, which onTemplateMenu subtracts again to
    // find the template.
    const int base = top ? kTopMenuFirstId : kBottomMenuFirstId;
    // Each menu has 101 identifiers; further templates are left out rather than run into the other menu's.
    const int count = std::min(m_modules->getModuleCount(), static_cast<int>(kMenuItemCount));
    for (int i = 0; i < count; ++i)
        menu.Append(base + i, m_modules->GetItemText(i, 0), wxString(), wxITEM_NORMAL);
}

void CCreditsWizard::CEditScrollingPage::onTemplateButton(wxCommandEvent& event)
{
    const bool top = event.GetId() == kTopButtonId;
    const peru::P<graphics::components::CGraphicScreenButton>& button = top ? m_topButton : m_bottomButton;
    const graphics::CDoublePoint at = m_editor->GetControlPosition(*button);
    wxMenu menu(wxString{});
    fillTemplateMenu(menu, top);
    // The menu belongs to the editor window; its command events travel up through the parents to
    // this page, where the constructor bound onTemplateMenu. PopupMenu returns after the menu
    // closes, so a local menu is enough.
    m_editor->PopupMenu(&menu, wxPoint(static_cast<int>(at.x), static_cast<int>(at.y + 16)));
}

void CCreditsWizard::CEditScrollingPage::onNewElement(wxCommandEvent& event)
{
    creditsWizardAddElement(*m_editor, event.GetId());
}

void CCreditsWizard::CEditScrollingPage::paintOverlay(std::int32_t order, graphics::components::IView*,
                                                      graphics::CPaintContext& context)
{
    const double aspect = creditsWizardAspect();
    // The page's size in device pixels, used below as a width and height rather than a position.
    const graphics::CDoublePoint page =
        graphics::CMatrix::TransformPointAffine(context.matrix, graphics::CDoublePoint(100, 100 / aspect));
    const double cw = context.deviceRect.width;
    const double ch = context.deviceRect.height;
    // The page is centred vertically but stands 8 pixels left of the centre: 800 wide with a page
    // of 400 gives 192.
    const double x0 = (cw - page.x) / 2 - 8;
    const double y0 = (ch - page.y) / 2;
    if (order < 0)
        paintBackground(context, page.x, page.y, x0, y0);
    else
        paintFrame(context, page.x, page.y, x0, y0);
}

// Fills the cache if it is empty, then draws it. A picture that isn't there yet leaves the cache
// empty, so the next paint asks again. Code that changes what the background shows has to reset
// m_cachedBackground.
void CCreditsWizard::CEditScrollingPage::paintBackground(const graphics::CPaintContext& context, double pw, double ph,
                                                         double x0, double y0)
{
    if (!m_resultCopy || !context.target)
        return;
    const double aspect = creditsWizardAspect();
    if (!m_cachedBackground) {
        const int kind = m_resultCopy->getBackgroundType();
        wxBitmap picture;
        if (kind == CCreditsWizardResult::bt_image) {
            // Read on a thread of its own: the page shows no picture until it has come.
            picture = m_backgroundRead.get(m_resultCopy->getBackgroundImage().GetFullPath(), aspect);
        } else if (kind != CCreditsWizardResult::bt_transparent) {
            picture = createBackgroundPreviewBitmap(kind, aspect, m_resultCopy->getBackgroundImage().GetFullPath(),
                                                    m_resultCopy->getBackgroundColour());
        } else if (!m_hold && m_imageSource) {
            const double length = m_imageSource->getMovieLength();
            const double duration = readCreditsDuration(this);
            // The document's y at the top edge of the centred frame, that is, how far the credits
            // have scrolled.
            const double frameTop =
                graphics::CMatrix::TransformPoint(graphics::CMatrix::Inverse(context.matrix),
                                                  graphics::CDoublePoint(0, (context.deviceRect.height - ph) / 2))
                    .y;
            const double divisor = m_extent->GetSize().height - 200 / aspect;
            double t = 0;
            // Without a scrollable extent there is no scroll position to speak of: the start stands in.
            if (divisor != 0) {
                // The share of the scroll already done. At 16:9, a frame top of -56.25 means the
                // content is just below the frame and gives 0.
                const double q = (frameTop + 100 / aspect) / divisor;
                if (m_resultCopy->getPosition() == CCreditsWizardResult::cp_begin)
                    t = q * duration;
                else if (m_resultCopy->getPosition() == CCreditsWizardResult::cp_end)
                    t = (length - duration) + q * duration;
            }
            // Scrolling past either end can put the time outside the movie, so it is held between
            // 0 and the length.
            t = std::min(std::max(t, 0.0), length);
            // The returned bitmap is owned here and may be null; onShowPictureRead repaints when a
            // read delivers later.
            std::unique_ptr<wxBitmap> shown(m_imageSource->getPreviewImage(t, m_showPictureReads));
            if (shown && shown->IsOk())
                picture = *shown;
        }
        if (picture.IsOk()) {
            wxImage image = picture.ConvertToImage();
            const int w = static_cast<int>(pw + 0.5);
            const int h = static_cast<int>(ph + 0.5);
            if (w > 0 && h > 0) {
                // Scaled once to the page's pixel size and kept, as high quality scaling is too
                // slow to repeat at each repaint.
                image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
                m_cachedBackground = std::make_unique<wxBitmap>(image);
            }
        }
    }
    if (m_cachedBackground)
        context.target->DrawBitmap(*m_cachedBackground, static_cast<int>(x0), static_cast<int>(y0), true);
}

// A refresh is enough: while the image was missing, paintBackground cached nothing, so the repaint
// asks for it again.
void CCreditsWizard::CEditScrollingPage::onBackgroundPictureRead()
{
    if (m_editor)
        m_editor->Refresh();
}

void CCreditsWizard::CEditScrollingPage::onShowPictureRead()
{
    // The user may have loaded a result with another background since the read began; its cached
    // picture must then stay.
    if (!m_resultCopy || m_resultCopy->getBackgroundType() != CCreditsWizardResult::bt_transparent)
        return;
    m_cachedBackground.reset();
    if (m_editor)
        m_editor->Refresh();
}

void CCreditsWizard::CEditScrollingPage::paintFrame(const graphics::CPaintContext& context, double pw, double ph,
                                                    double x0, double y0)
{
    if (!context.target)
        return;
    // Reaches 16 pixels beyond the page at the left, top and right, and 62 below it (78 - 16).
    const graphics::CDoubleRect frame(x0 - 16, y0 - 16, pw + 32, ph + 78);
    const int width = static_cast<int>(context.deviceRect.width);
    const wxColour colour = creditsWizardSkinColour(0);
    const wxBitmap upper = scrollingMask(width, static_cast<int>(frame.y), colour, true);
    if (upper.IsOk())
        context.target->DrawBitmap(upper, 0, 0, true);
    // Matches the overlay's bottom margin of 64. With y0 = 100 and ph = 300 the frame runs from 84
    // to 462 and this is 398, 2 above the page's lower edge.
    const double lowerTop = frame.y + frame.height - 64;
    const wxBitmap lower = scrollingMask(width, static_cast<int>(context.deviceRect.height - lowerTop), colour, false);
    if (lower.IsOk())
        context.target->DrawBitmap(lower, 0, static_cast<int>(lowerTop + 1), true);
    const wxBitmap overlay = creditsWizardSkinBitmap(wxS("creditsoverlay.png"));
    if (overlay.IsOk()) {
        graphics::CMargins margins;
        margins.Set(20, 20, 20, 64);
        graphics::CImagePainterDC painter(context.target);
        painter.DrawScaled(frame, overlay, margins, 1);
    }
}

void CCreditsWizard::CEditScrollingPage::storeToResult(CCreditsWizardResult& result)
{
    // The wizard's result may be of the other credits type; this page then leaves it untouched,
    // and loadFromResult ignores it likewise.
    if (result.getType() != CCreditsWizardResult::ct_scrolling)
        return;
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    // The extent must not end up in the stored page, where it would count as content. m_extent
    // keeps it alive until it is added back after the copy.
    document->RemoveElement(m_extent.get());
    result.clearPages();
    result.addPage(creditsWizardCloneDocument(*document));
    document->AddElement(m_extent);
    result.setDuration(readCreditsDuration(this));
}

void CCreditsWizard::CEditScrollingPage::loadFromResult(const CCreditsWizardResult& result)
{
    if (result.getType() != CCreditsWizardResult::ct_scrolling)
        return;
    if (auto* field = wxDynamicCast(FindWindow(XRCID("DurationTextField")), wxTextCtrl))
        field->ChangeValue(wxString::Format(wxS("%d"), static_cast<int>(std::trunc(result.getDuration()))));
    // Painting needs the type, position and background long after this call, so the page keeps its
    // own copy instead of a reference to the caller's result.
    m_resultCopy = CCreditsWizardResult::createCopy(result);
    if (result.getPageCount() > 0) {
        // A scrolling result uses its first page alone. It is cloned so that edits reach the
        // result through storeToResult and not before.
        const peru::P<graphics::CGraphicDocument> document = creditsWizardCloneDocument(*result.getPage(0));
        m_editor->SetDocument(document);
        // Has to precede relayout, which sizes the extent for the new content and shows the end of
        // it.
        document->AddElement(m_extent);
        m_hold = false;
        relayout(true, false);
    }
    // Also needed when the result has no pages: relayout hasn't run then, and the background may
    // still have changed.
    m_cachedBackground.reset();
}

} // namespace med
