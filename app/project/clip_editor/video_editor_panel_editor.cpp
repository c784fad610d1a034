/*
 * Places an editable graphic view in the video panel and, for the slideshow, lays buttons over the
 * picture. The first class ties the undo history to the document shown and connects titles in the
 * view with the subtitle items that own them. The second creates its buttons in
 * fillScreenControls, which the base panel calls with the first valid picture; until then the
 * methods that show or hide buttons find none. The same function also fills a scratch set, from
 * which the panel's least width and height are measured.
 */
#include "app/project/clip_editor/video_editor_panel_editor.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <wx/log.h>
#include <wx/sizer.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/graphic_controls.h"

namespace med {

namespace {

// Without a skin the result is an invalid default colour.
wxColour panelEditorSkinColour(int index)
{
    const peru::P<CSkinManager>& skin = getSkinManager();
    return skin ? skin->getColour(index) : wxColour();
}

// The application skin's picture at its natural size, or null when the skin lacks it.
peru::P<CSkinManagerBitmap> panelEditorAppIcon(const wxString& name)
{
    try {
        if (const peru::P<CSkinManager>& skin = getSkinManager())
            return skin->getBitmap(name, false, false, wxSize(-1, -1));
    } catch (...) {
        // A missing picture costs a button its icon; the button itself is still made.
        wxLogDebug("Skin picture %s is missing", name);
    }
    return nullptr;
}

} // namespace

// The view is created inside the child named BitmapPanel, or directly in this panel when there is
// none. A null target is allowed and leaves the view without listeners.
CVideoEditorPanelEditor::CVideoEditorPanelEditor(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* target)
    : CVideoEditorPanel(parent)
{
    wxWindow* bitmapPanel = FindWindow(wxS("BitmapPanel"));
    if (!bitmapPanel)
        bitmapPanel = this;
    m_editor = new graphics::components::CEditor(bitmapPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    // Until this call the base panel has no view, and its setDocument and setBackgroundBitmap
    // return without doing anything.
    setView(m_editor);
    m_editor->SetReadOnly(false);
    // The picture's titles keep their last 20 steps.
    m_editor->GetOperationHistory()->SetLimit(20);

    if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp()) {
        const wxFileName folder = app->getLastDefaultEditorImagePath();
        if (folder.IsOk()) {
            m_editor->SetLastPath(0, folder);
            m_editor->SetLastPath(1, folder);
        }
    }

    m_editor->SetColours(graphics::CColourPair(panelEditorSkinColour(9), panelEditorSkinColour(10), 0));
    m_editor->ShowRulers(true);
    peru::P<graphics::components::CRulerParam> rulers = graphics::components::CRulerParam::Create();
    rulers->SetThickness(10);
    rulers->SetShowLabels(false);
    rulers->SetBackground(panelEditorSkinColour(23));
    rulers->SetForeground(panelEditorSkinColour(24));
    m_editor->SetRulerParam(rulers);

    m_editor->GetElementChangedEventHub()->Connect(&CVideoEditorPanelEditor::onElementChanged, this);
    m_editor->DisableFeatures(0x18002);
    m_editor->EnableFeatures(0x20000000);

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_editor, 1, wxEXPAND | wxALL, 0);
    bitmapPanel->SetSizer(sizer);
    bitmapPanel->Layout();

    if (target) {
        // The view gets a plain pointer to the bridge as its listener, so m_bridge has to hold the
        // bridge for as long as it is registered.
        m_bridge = peru::adoptPtr(new CVideoEditorPanelEditorListenerBridge(target));
        m_editor->SetListener(m_bridge.get());
        m_editor->SetViewListener(peru::P<graphics::components::IPainter>(m_bridge.get()));
    }
}

CVideoEditorPanelEditor::~CVideoEditorPanelEditor()
{
    // The bridge goes with this object; the editor window lives a little longer.
    if (m_editor) {
        m_editor->SetListener(nullptr);
        m_editor->SetViewListener(nullptr);
    }
}

void CVideoEditorPanelEditor::attachToolBar(wxToolBar* toolBar)
{
    if (m_editor && toolBar)
        m_editor->AppendZoomTools(toolBar);
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addText()
{
    return m_editor->AddText(-1, -1, true, wxString());
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addImage()
{
    return m_editor->AddImage(-1, -1, true, nullptr);
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addShape()
{
    return m_editor->AddShape(-1, -1, true, 0, nullptr);
}

// Clears the undo history unless the very document already in the view is passed. The comparison
// is made before the base call, which replaces the view's document. Null always counts as another
// document, because the base then creates an empty one; updatePreview passes the shown document
// and so keeps the history.
void CVideoEditorPanelEditor::setDocument(const peru::P<graphics::CGraphicContainer>& document)
{
    // The history's steps belong to the document shown: only another document ends it.
    const bool shown = document && document == m_editor->GetDocument();
    CVideoEditorPanel::setDocument(document);
    if (!shown)
        m_editor->ClearUndoHistory();
}

void CVideoEditorPanelEditor::setBackgroundBitmap(const wxBitmap* bitmap)
{
    CVideoEditorPanel::setBackgroundBitmap(bitmap);
    if (!bitmap || !bitmap->IsOk())
        return;
    // The base call has emptied the view's layers, so the hotspot over the whole reference
    // rectangle is laid again with each valid picture.
    peru::P<graphics::components::CGraphicControls> background = graphics::components::CGraphicControls::Create();
    background->AddElement(graphics::components::CGraphicHotspot::Create(clipEditorReferenceRect()));
    m_editor->SetBackgroundLayer(background);
}

void CVideoEditorPanelEditor::clearSelection()
{
    m_editor->ClearSelection(true);
}

int CVideoEditorPanelEditor::getSelectionCount() const
{
    return m_editor->GetSelectionCount();
}

// Adds the elements owned by the subtitle to the selection and leaves what is already selected;
// call clearSelection first to have these alone.
void CVideoEditorPanelEditor::selectSubtitleElements(const CTrackListBoxSubtitleItem* subtitle)
{
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    // The null check on the subtitle is needed for the comparison below: an element owned by
    // something else casts to null and would match a null subtitle.
    if (!document || !subtitle)
        return;
    for (int i = 0; i < document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
        if (element && dynamic_cast<CTrackListBoxSubtitleItem*>(element->getOwnerItem()) == subtitle)
            m_editor->AddToSelection(element, true);
    }
}

// Returns the size of the whole selection, not the number of subtitles highlighted: with three
// elements selected, one of them a subtitle's, the answer is 3. Subtitles outside the selection
// keep the state they have.
int CVideoEditorPanelEditor::highlightSelectedSubtitles()
{
    const int count = m_editor->GetSelectionCount();
    for (int i = 0; i < count; ++i)
        if (CTrackListBoxSubtitleItem* subtitle = getSelectedSubtitle(i))
            subtitle->setHighlighted(true);
    return count;
}

// Null means an index out of range or an element that no subtitle owns. The subtitle still belongs
// to its owner, not to the caller.
CTrackListBoxSubtitleItem* CVideoEditorPanelEditor::getSelectedSubtitle(int index) const
{
    if (index < 0 || index >= m_editor->GetSelectionCount())
        return nullptr;
    const peru::P<graphics::CGraphicElement> element = m_editor->GetSelectedElement(index);
    return element ? dynamic_cast<CTrackListBoxSubtitleItem*>(element->getOwnerItem()) : nullptr;
}

// The event is not asked which element changed, so the subtitles behind all elements of type 3 are
// brought up to date.
void CVideoEditorPanelEditor::onElementChanged(graphics::components::CNotifyEvent&)
{
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    for (int i = 0; document && i < document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
        if (!element || element->GetType() != 3)
            continue;
        if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(element->getOwnerItem())) {
            // The cache is cleared before the text is updated, so nothing made from the old text
            // is left behind.
            subtitle->clearCache();
            subtitle->updateText();
        }
    }
}

CSlideshowVideoEditorPanelEditor::CSlideshowVideoEditorPanelEditor(wxWindow* parent,
                                                                   IVideoEditorPanelEditorListenerBridge* target)
    : CVideoEditorPanelEditor(parent, target)
{}

// The transition button is visible only while there is an icon. Before the buttons exist the call
// just stores the icon.
void CSlideshowVideoEditorPanelEditor::setTransitionIcon(const wxBitmap* icon)
{
    CVideoEditorPanelEditor::setTransitionIcon(icon);
    if (m_transitionButton)
        m_transitionButton->SetVisible(icon != nullptr);
}

void CSlideshowVideoEditorPanelEditor::showKenBurnsButton(bool show)
{
    if (m_kenBurnsButton)
        m_kenBurnsButton->SetVisible(show);
}

void CSlideshowVideoEditorPanelEditor::showRotateButtons(bool show)
{
    if (m_rotateLeftButton)
        m_rotateLeftButton->SetVisible(show);
    if (m_rotateRightButton)
        m_rotateRightButton->SetVisible(show);
}

// The button's position moved down by its height: at (300, 0) with a size of 120 by 24 the anchor
// is (300, 24). Without a button it is (0, 0).
wxPoint CSlideshowVideoEditorPanelEditor::getTransitionButtonAnchor()
{
    if (!m_transitionButton)
        return wxPoint();
    const graphics::CDoublePoint position = getEditor()->GetControlPosition(*m_transitionButton);
    const graphics::CDoublePoint size = getEditor()->GetControlSize(*m_transitionButton);
    return wxPoint(static_cast<int>(position.x), static_cast<int>(position.y + size.y));
}

// Least client width of the view at which the buttons do not run into each other. The margin is
// what the view's client area has beyond its document area: buttons needing 300.4 in a view 640
// wide with an area of 620 give 320.4, rounded up to 321.
int CSlideshowVideoEditorPanelEditor::leastWidth()
{
    measureButtons();
    // The buttons stand in the view's document area, inside its insets and beside a shown scroll bar.
    double margin = 0;
    if (graphics::components::CEditor* view = getEditor()) {
        graphics::CDoubleRect area;
        view->GetDocumentArea(area, true);
        margin = std::max(0.0, view->GetClientSize().x - area.width);
    }
    return static_cast<int>(std::ceil(m_buttonsLeastWidth + margin));
}

int CSlideshowVideoEditorPanelEditor::leastHeight()
{
    // The buttons stand from the view's top down; the page below them may be letterboxed, which costs nothing.
    measureButtons();
    return static_cast<int>(std::ceil(m_buttonsLeastHeight));
}

// Measures once: a negative least width means not measured yet, and later calls use the stored
// numbers. Hidden buttons count too, so the least size stays the same when one of them is shown.
void CSlideshowVideoEditorPanelEditor::measureButtons()
{
    namespace gc = graphics::components;
    if (m_buttonsLeastWidth < 0) {
        // Measured on buttons of their own: the shown ones may not exist yet.
        const auto kept = std::tuple(m_transitionButton, m_rotateRightButton, m_rotateLeftButton, m_kenBurnsButton);
        peru::P<gc::CGraphicScreenControls> scratch;
        gc::CGraphicScreenControls::Create(scratch);
        fillScreenControls(*scratch);
        // fillScreenControls has just pointed the members at the scratch buttons. Without putting
        // the old pointers back, the show methods would switch buttons that are in no view.
        std::tie(m_transitionButton, m_rotateRightButton, m_rotateLeftButton, m_kenBurnsButton) = kept;

        constexpr double gap = 4;
        double left = 0, right = 0;
        for (int i = 0; i < scratch->GetCount(); ++i) {
            const peru::P<gc::CGraphicScreenControl> control = scratch->GetControl(i);
            // A centre is given from the edge the button is aligned to, and is negative at the
            // right edge. A left button 80 wide with its centre at 44 reaches 84 inwards; a right
            // one 130 wide with its centre at -65 reaches 65 + 65 = 130.
            const double half = control->GetSize().width / 2, x = control->GetCenter().x;
            if (control->GetAlignment() & gc::kAlignLeft)
                left = std::max(left, x + half);
            else if (control->GetAlignment() & gc::kAlignRight)
                right = std::max(right, half - x);
        }
        // The left and right groups with one gap between them; with reaches of 84 and 130 that is
        // 218.
        double least = left + gap + right;
        // A second pass, because the centred buttons need the final reach of both sides.
        for (int i = 0; i < scratch->GetCount(); ++i) {
            const peru::P<gc::CGraphicScreenControl> control = scratch->GetControl(i);
            if (!(control->GetAlignment() & gc::kAlignCentreX))
                continue;
            const double half = control->GetSize().width / 2, x = control->GetCenter().x;
            // Centred buttons are placed from the middle, so the space needed on one side counts
            // twice. With reaches of 84 and 130, a button 24 wide at -17 needs 2 * (84 + 4 + 17 +
            // 12) = 234 for its left side, and one at 17 needs 2 * (17 + 12 + 4 + 130) = 326 for
            // its right side.
            least = std::max({least, 2 * (left + gap - x + half), 2 * (x + half + gap + right)});
        }
        m_buttonsLeastWidth = least;
        double bottom = 0;
        for (int i = 0; i < scratch->GetCount(); ++i) {
            const peru::P<gc::CGraphicScreenControl> control = scratch->GetControl(i);
            // The buttons are aligned to the top, so centre plus half the height is the lower
            // edge. Three insert buttons 24 high end at 28, 57 and 86, which with the gap makes a
            // least height of 90.
            bottom = std::max(bottom, control->GetCenter().y + control->GetSize().height / 2);
        }
        m_buttonsLeastHeight = bottom + gap;
    }
}

// Creates a new set of buttons in the given controls and points the members at it. It runs for the
// shown set and for the measured one, so a caller that fills another set has to restore the
// members afterwards.
void CSlideshowVideoEditorPanelEditor::fillScreenControls(graphics::components::CGraphicScreenControls& controls)
{
    using graphics::components::CGraphicScreenButton;
    namespace gc = graphics::components;
    wxWindow* owner = GetParent() ? GetParent() : this;
    const auto make = [&](int id, const char16_t* key, const char16_t* caption, std::int32_t alignment) {
        peru::P<CGraphicScreenButton> button = createScreenButton(owner, id, 0);
        // Without a key the button has no caption; the rotate buttons show an icon alone.
        button->SetCaption(key ? peru::localizeWx(key, caption) : wxString());
        button->SetOpacity(180);
        button->SetAlignment(alignment);
        return button;
    };
    // Called after caption and icon are set, because the centre is worked out from the size this
    // returns.
    const auto size = [this](CGraphicScreenButton& button, double width) {
        button.UpdateSize(this, width, 0);
        const graphics::CDoubleSize s = button.GetSize();
        return graphics::CDoublePoint(s.width, s.height);
    };
    // The buttons copy their icons.
    const auto setAppIcon = [](CGraphicScreenButton& button, bool left, const wxString& name) {
        const peru::P<CSkinManagerBitmap> icon = panelEditorAppIcon(name);
        const wxBitmap* bitmap = icon ? icon->getBitmap() : nullptr;
        if (left)
            button.SetLeftIcon(bitmap);
        else
            button.SetRightIcon(bitmap);
    };
    const auto graphicsIcon = [](const wxString& name) -> const wxBitmap* {
        const peru::P<graphics::CSkinManager>& skin = graphics::CSkinManager::GetInstance();
        return skin ? skin->GetBitmap(name, true) : nullptr;
    };

    const std::int32_t topCentre = gc::kAlignTop | gc::kAlignCentreX;
    const std::int32_t leftTop = gc::kAlignLeft | gc::kAlignTop;
    const std::int32_t rightTop = gc::kAlignRight | gc::kAlignTop;

    m_rotateLeftButton = make(kRotateLeft, nullptr, nullptr, topCentre);
    setAppIcon(*m_rotateLeftButton, true, wxS("rotate_left.png"));
    graphics::CDoublePoint s = size(*m_rotateLeftButton, 0);
    // The rotate buttons stand 5 to either side of the middle. At a width of 24 the left one has
    // its centre at -17 and covers -29 to -5, the right one 5 to 29.
    m_rotateLeftButton->SetCenter(graphics::CDoublePoint(-5 - s.x / 2, s.y / 2));
    controls.AddElement(m_rotateLeftButton);

    m_rotateRightButton = make(kRotateRight, nullptr, nullptr, topCentre);
    setAppIcon(*m_rotateRightButton, true, wxS("rotate_right.png"));
    s = size(*m_rotateRightButton, 0);
    m_rotateRightButton->SetCenter(graphics::CDoublePoint(5 + s.x / 2, s.y / 2));
    controls.AddElement(m_rotateRightButton);

    // Top edge of the next insert button. Each moves it on by its own height plus 5, so at a
    // height of 24 the tops are 4, 33 and 62.
    double top = 4;
    const struct
    {
        int id;
        const char16_t* key;
        const char16_t* caption;
        const char* icon;
    } inserts[] = {
        {kNewText, u"med.CSlideshowVideoEditorPanelEditor.newtext", u"New text", "TextButton.png"},
        {kNewImage, u"med.CSlideshowVideoEditorPanelEditor.newimage", u"New image", "imagebutton.png"},
        {kNewShape, u"med.CSlideshowVideoEditorPanelEditor.newshape", u"New shape", "ShapeButton.png"},
    };
    for (const auto& insert : inserts) {
        peru::P<CGraphicScreenButton> button = make(insert.id, insert.key, insert.caption, leftTop);
        button->SetLeftIcon(graphicsIcon(insert.icon));
        button->SetLayoutMode(1);
        s = size(*button, 80);
        button->SetCenter(graphics::CDoublePoint(4 + s.x / 2, top + s.y / 2));
        top += s.y + 5;
        controls.AddElement(button);
    }

    m_transitionButton =
        make(kChangeTransition, u"med.CSlideshowVideoEditorPanelEditor.edittransition", u"Change Transition", rightTop);
    setAppIcon(*m_transitionButton, false, wxS("16x16_dropdown.png"));
    s = size(*m_transitionButton, 0);
    m_transitionButton->SetCenter(graphics::CDoublePoint(-s.x / 2, s.y / 2));
    // Hidden until setTransitionIcon brings an icon.
    m_transitionButton->SetVisible(false);
    controls.AddElement(m_transitionButton);

    m_kenBurnsButton =
        make(kEditKenBurns, u"med.CSlideshowVideoEditorPanelEditor.editkenburns", u"Edit KenBurns effect", rightTop);
    s = size(*m_kenBurnsButton, 0);
    // The same top right corner as the transition button: shown together, the two would overlap.
    m_kenBurnsButton->SetCenter(graphics::CDoublePoint(-s.x / 2, s.y / 2));
    m_kenBurnsButton->SetVisible(false);
    controls.AddElement(m_kenBurnsButton);
}

} // namespace med
