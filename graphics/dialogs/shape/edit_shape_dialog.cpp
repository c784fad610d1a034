/*
 * Lets the user change a shape's kind, corner radius, pen, fill and transparency while a preview
 * shows the result. Edit copies the caller's shape into a working copy that sits in the preview
 * document, LoadFrom sets the controls from the shape, and each change runs ApplyTo on the working
 * copy. On OK the same ApplyTo writes the controls to the caller's shape, so the preview and the
 * result follow one set of rules. AddContext, if used, must come before Edit. While m_updating is
 * set, the change handlers do nothing, which keeps control updates made by the code from being
 * taken for user input.
 */
#include "graphics/dialogs/shape/edit_shape_dialog.h"

#include <algorithm>
#include <cmath>

#include <wx/accel.h>
#include <wx/sizer.h>

#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/dialogs/shape/fit_dialog.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/color_combo_box.h"
#include "graphics/editor/view.h"

namespace graphics::components {

namespace {

constexpr int kMaxCornerRadius = 20;
// Slider position and alpha always add up to this value: position 0 is opaque, 255 fully
// transparent, and position 55 gives alpha 200.
constexpr int kMaxTransparency = 255;
// A swatch wide enough to tell colours apart; the toolkit's default width would crowd out the preview.
const wxSize kColourBoxSize(60, -1);

wxString shapeLocalized(const char* key, const char* text)
{
    return peru::localizeWx(key, text);
}

// Replaces whatever alpha the colour had, so the slider alone decides it.
wxColour shapeWithAlpha(const wxColour& colour, int alpha)
{
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), static_cast<unsigned char>(alpha));
}

// Shapes from files may carry unset pens or brushes; they read as black.
wxColour shapePenColour(const wxPen& pen)
{
    return pen.IsOk() && pen.GetColour().IsOk() ? pen.GetColour() : *wxBLACK;
}

wxColour shapeBrushColour(const wxBrush& brush)
{
    return brush.IsOk() && brush.GetColour().IsOk() ? brush.GetColour() : *wxBLACK;
}

// Forms are matched by name, not by address, because a shape's form may be a different object from
// the dialog's own built-in one. A shape without a form matches nothing.
bool shapeSameForm(const CFreeForm* form, const CFreeForm& builtIn)
{
    return form && form->GetName() == builtIn.GetName();
}

// Truncated toward zero into the slider's range; a radius no slider can show (not a number) gives 0.
int shapeCornerRadiusPosition(double radius)
{
    // Written as a negated comparison because every comparison with a not-a-number value is false;
    // a plain "radius < 0" would let it through to the cast.
    if (!(radius >= 0))
        return 0;
    // The limit is applied before the cast, as converting a double too large for an int is
    // undefined. So 7.9 gives 7, and 35 or infinity gives 20.
    return static_cast<int>(std::min(radius, static_cast<double>(kMaxCornerRadius)));
}

} // namespace

CEditShapeDialog::CEditShapeDialog(const peru::P<CGraphicShape>& element, const peru::P<peru::IHelp>& help,
                                   wxWindow* parent)
    : CEditShapeDialogBaseFB(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(576, 390),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_help(help)
{
    SetTitle(shapeLocalized("CEditShapeDialog.Title", "Edit shape"));
    m_pOKButton->SetLabel(shapeLocalized("CEditShapeDialog.OK", "OK"));
    m_pAbortButton->SetLabel(shapeLocalized("CEditShapeDialog.Abort", "Abort"));
    m_pChangePenLabel->SetLabel(shapeLocalized("CEditShapeDialog.Pen", "Pen:"));
    m_pChangeBrushLabel->SetLabel(shapeLocalized("CEditShapeDialog.Brush", "Brush:"));
    m_pTransparencyLabel->SetLabel(shapeLocalized("CEditShapeDialog.Transparency", "Transparency:"));
    m_pCornerRadiusLabel->SetLabel(shapeLocalized("CEditShapeDialog.CornerRadius", "Corner radius:"));
    m_pNoBrushCheckbox->SetLabel(shapeLocalized("CEditShapeDialog.NoBrush", "No brush"));
    m_pNoPenCheckbox->SetLabel(shapeLocalized("CEditShapeDialog.NoPen", "No pen"));
    m_pHelpButton->SetLabel(shapeLocalized("CEditShapeDialog.Help", "Help"));

    m_preview = new CView(m_pPreviewPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_pPreviewPanel->GetSizer()->Add(m_preview, 1, wxEXPAND | wxALL, 5);
    m_pHelpButton->Show(m_help != nullptr);
    m_pCornerRadiusSlider->SetRange(0, kMaxCornerRadius);
    m_pTransparencySlider->SetRange(0, kMaxTransparency);

    // These four forms serve three times: to draw the icons below, to recognise a shape's form in
    // LoadFrom, and as the form ApplyTo hands to the shape.
    m_star = CFreeFormStar::Create();
    m_trapeze = CFreeFormTrapeze::Create();
    m_triangle = CFreeFormTriangle::Create();
    m_parallelogram = CFreeFormParallelogram::Create();
    const wxSize iconSize = m_pRectangleIcon->GetSize();
    // All icons are asked for in the size of the rectangle's icon. If the skin manager has no
    // picture, the control keeps the one it has.
    const auto icon = [&](wxStaticBitmap* target, int kind, CFreeForm* form) {
        if (const wxBitmap* bitmap =
                CSkinManager::GetInstance()->GetShapeTypeBitmap(iconSize.x, iconSize.y, kind, form))
            target->SetBitmap(*bitmap);
    };
    icon(m_pRectangleIcon, kShapeRectangle, nullptr);
    icon(m_pRoundedRectangleIcon, kShapeRoundedRectangle, nullptr);
    icon(m_pEllipseIcon, kShapeEllipse, nullptr);
    icon(m_pStarIcon, kShapeFreeForm, m_star.get());
    icon(m_pTrapezeIcon, kShapeFreeForm, m_trapeze.get());
    icon(m_pParallelogramIcon, kShapeFreeForm, m_parallelogram.get());
    icon(m_pTriangleIcon, kShapeFreeForm, m_triangle.get());

    m_penBox = new CColorComboBox(m_pPenPanel, kPenBox, wxDefaultPosition, kColourBoxSize);
    m_pPenPanel->GetSizer()->Add(m_penBox, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    m_firstBrushBox = new CColorComboBox(m_pBrushPanel, kFirstBrushBox, wxDefaultPosition, kColourBoxSize);
    m_pBrushPanel->GetSizer()->Add(m_firstBrushBox, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    m_secondBrushBox = new CColorComboBox(m_pBrushPanel, kSecondBrushBox, wxDefaultPosition, kColourBoxSize);
    m_pBrushPanel->GetSizer()->Add(m_secondBrushBox, 0, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 5);

    // Made after the seven buttons and beside them, so it joins their group; never shown.
    m_noKindRadio = new wxRadioButton(m_pRectangleRadio->GetParent(), wxID_ANY, wxEmptyString);
    // Selecting this button clears the seven visible ones, which is how LoadFrom shows a kind that
    // none of them stands for.
    m_noKindRadio->Hide();

    // The value texts are filled in before the dialog is measured, so that their width counts.
    UpdateValueLabels();
    // Every control is shown yet, the corner radius's too: the size fits each kind's layout.
    GrowToFitContent(*this);
    peru::keepContentWhole(*this);
    m_element = element;
    m_previewDocument = CGraphicDocument::Create();
    // Still blank here; Edit fills it from the caller's shape. The preview document holds this
    // same object, so changes to it show after a refresh.
    m_workingCopy = peru::P<CGraphicShape>(AsGraphicShape(CGraphicShape::Create().get()));
    m_contextPlaced = false;

    // F1 sends the help button's command id. It stays active when the button is hidden for want of
    // a help object, so OnHelpButton has to test m_help itself.
    wxAcceleratorEntry f1(wxACCEL_NORMAL, WXK_F1, m_pHelpButton->GetId());
    SetAcceleratorTable(wxAcceleratorTable(1, &f1));

    // Bound on the dialog without an id, so both sliders arrive here by event propagation, whether
    // moved by mouse, keys or dragging.
    for (const auto& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &CEditShapeDialog::OnSliderChanged, this);
    // The last two arguments of Bind are an inclusive range of ids, lowest first. These bindings
    // therefore depend on the order of the id constants; renumbering them can detach a control or
    // draw in another.
    Bind(wxEVT_CHECKBOX, &CEditShapeDialog::OnStyleChanged, this, kNoPenCheckbox, kNoBrushCheckbox);
    Bind(wxEVT_COMBOBOX, &CEditShapeDialog::OnStyleChanged, this, kSecondBrushBox, kPenBox);
    Bind(wxEVT_COMBOBOX, &CEditShapeDialog::OnFirstBrushColourChanged, this, kFirstBrushBox);
    Bind(wxEVT_RADIOBUTTON, &CEditShapeDialog::OnShapeKindChanged, this, kRectangleRadio, kTriangleRadio);
}

CEditShapeDialog::~CEditShapeDialog() = default;

wxString CEditShapeDialog::TransparencyText(int value)
{
    // The factor lies slightly above 100/255, so that truncation still reaches the full figure:
    // 255 gives 100.19 and shows 100 %, while 128 gives 50.29 and shows 50 %.
    return wxString::Format("%d", static_cast<int>(value * 0.3929273084479371)) + " %";
}

void CEditShapeDialog::UpdateValueLabels()
{
    m_pTransparencyValueLabel->SetLabel(TransparencyText(m_pTransparencySlider->GetValue()));
    m_pCornerRadiusValueLabel->SetLabel(wxString::Format("%d", m_pCornerRadiusSlider->GetValue()));
}

// Follows the radio buttons, so it must run after the kind has been set. Layout then shares out
// the space anew among the controls still shown.
void CEditShapeDialog::UpdateCornerRadiusVisibility()
{
    const bool rounded = m_pRoundedRectangleRadio->GetValue();
    m_pCornerRadiusLabel->Show(rounded);
    m_pCornerRadiusSlider->Show(rounded);
    m_pCornerRadiusValueLabel->Show(rounded);
    Layout();
}

void CEditShapeDialog::AddContext(const CGraphicContainer& container)
{
    for (int i = 0; i < container.GetCount(); ++i) {
        const peru::P<CGraphicElement> element = container.GetElement(i);
        if (!element)
            continue;
        // The edited element is recognised by address and replaced by the working copy at the same
        // place in the order, so that its neighbours stay before and after it as in the page. If
        // it turns up again it is left out, since the working copy may stand in the document only
        // once.
        if (m_element && element.get() == m_element.get()) {
            if (!m_contextPlaced) {
                m_previewDocument->AddElement(m_workingCopy);
                m_contextPlaced = true;
            }
            continue;
        }
        m_previewDocument->AddElement(element);
    }
}

bool CEditShapeDialog::Edit(const peru::P<CGraphicShape>& shape)
{
    if (!shape)
        return false;
    // The full copy comes first because ApplyTo sets only what the controls cover; position, pen
    // width and an unlisted kind reach the preview through it.
    m_workingCopy->Assign(shape.get());
    // Without a context that contained the element, the working copy goes in last, after any
    // context elements.
    if (!m_contextPlaced)
        m_previewDocument->AddElement(m_workingCopy);
    m_preview->SetDocument(m_previewDocument);
    LoadFrom(*shape);
    peru::centreOnOwner(*this);
    // Left to the toolkit, the window is made only as it shows, at the screen's corner, and a window manager
    // keeps it there.
    peru::makeWindowAtItsPlace(*this);
    // The caller's shape is untouched until OK, so cancelling needs no undoing.
    const bool confirmed = ShowModal() == wxID_OK;
    if (confirmed)
        ApplyTo(*shape);
    return confirmed;
}

void CEditShapeDialog::ApplyTo(CGraphicShape& shape)
{
    struct Kind
    {
        wxRadioButton* radio;
        int kind;
        CFreeForm* form;
    };
    // The triangle is asked before the parallelogram, as the kinds were always read.
    const Kind kinds[] = {
        {m_pRectangleRadio, kShapeRectangle, nullptr},
        {m_pRoundedRectangleRadio, kShapeRoundedRectangle, nullptr},
        {m_pEllipseRadio, kShapeEllipse, nullptr},
        {m_pStarRadio, kShapeFreeForm, m_star.get()},
        {m_pTrapezeRadio, kShapeFreeForm, m_trapeze.get()},
        {m_pTriangleRadio, kShapeFreeForm, m_triangle.get()},
        {m_pParallelogramRadio, kShapeFreeForm, m_parallelogram.get()},
    };
    // The first checked button wins. With the hidden button checked none matches, and the shape
    // keeps its type and form, so a free form unknown to this dialog survives an edit of its
    // colours.
    for (const Kind& kind : kinds) {
        if (!kind.radio->GetValue())
            continue;
        shape.SetShapeType(kind.kind);
        if (kind.form)
            shape.SetFreeForm(peru::P<CFreeForm>(kind.form));
        break;
    }
    // Tests the resulting type rather than the chosen button: a shape turned from star to ellipse
    // must drop its form, while an unlisted free form keeps its own.
    if (shape.GetShapeType() != kShapeFreeForm)
        shape.SetFreeForm(nullptr);

    // Written for every kind, not just the rounded rectangle, and always as a whole number from 0
    // to 20.
    shape.SetCornerRadius(static_cast<double>(m_pCornerRadiusSlider->GetValue()));
    const int alpha = kMaxTransparency - m_pTransparencySlider->GetValue();
    const wxColour first = m_firstBrushBox->GetSelectedColour();
    const wxColour second = m_secondBrushBox->GetSelectedColour();
    const wxColour pen = m_penBox->GetSelectedColour();
    const wxPenStyle penStyle = m_pNoPenCheckbox->GetValue() ? wxPENSTYLE_TRANSPARENT : wxPENSTYLE_SOLID;
    const wxBrushStyle brushStyle = m_pNoBrushCheckbox->GetValue() ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID;

    // The brush carries the first colour and the alpha even when a gradient is set as well;
    // LoadFrom reads the transparency back from the brush.
    shape.SetBrush(wxBrush(shapeWithAlpha(first, alpha), brushStyle));
    const wxPen current = shape.GetPen();
    // The dialog has no control for the pen's width, so the present one is carried over; an unset
    // pen gets width 1.
    shape.SetPen(wxPen(shapeWithAlpha(pen, alpha), current.IsOk() ? current.GetWidth() : 1, penStyle));
    // A gradient needs two different colours and a visible fill. Otherwise an empty pair is set,
    // which removes a gradient left from before.
    if (first != second && brushStyle != wxBRUSHSTYLE_TRANSPARENT)
        shape.SetGradient(CColourPair(shapeWithAlpha(first, alpha), shapeWithAlpha(second, alpha), 0));
    else
        shape.SetGradient(CColourPair());
}

void CEditShapeDialog::LoadFrom(const CGraphicShape& shape)
{
    m_updating = true;
    m_preview->SetVisibleRect(shape.GetBoundingRect());

    // Stays the choice for an unknown type, and for a free form that is missing or whose name
    // matches none of the four.
    wxRadioButton* kind = m_noKindRadio;
    const CFreeForm* form = shape.GetFreeForm().get();
    switch (shape.GetShapeType()) {
    case kShapeRectangle:
        kind = m_pRectangleRadio;
        break;
    case kShapeRoundedRectangle:
        kind = m_pRoundedRectangleRadio;
        break;
    case kShapeEllipse:
        kind = m_pEllipseRadio;
        break;
    case kShapeFreeForm:
        if (shapeSameForm(form, *m_star))
            kind = m_pStarRadio;
        else if (shapeSameForm(form, *m_trapeze))
            kind = m_pTrapezeRadio;
        else if (shapeSameForm(form, *m_triangle))
            kind = m_pTriangleRadio;
        else if (shapeSameForm(form, *m_parallelogram))
            kind = m_pParallelogramRadio;
        break;
    default:
        break;
    }
    kind->SetValue(true);

    m_pCornerRadiusSlider->SetValue(shapeCornerRadiusPosition(shape.GetCornerRadius()));
    const wxPen pen = shape.GetPen();
    const wxBrush brush = shape.GetBrush();
    m_pNoPenCheckbox->SetValue(pen.IsOk() && pen.GetStyle() == wxPENSTYLE_TRANSPARENT);
    m_pNoBrushCheckbox->SetValue(brush.IsOk() && brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT);

    m_penBox->SelectColour(shapePenColour(pen));
    const CColourPair gradient = shape.GetGradient();
    // A gradient's colours go before the brush's own. A plain fill puts one colour in both boxes,
    // which ApplyTo reads as no gradient.
    if (gradient.hasSecond && gradient.first.IsOk() && gradient.second.IsOk()) {
        m_firstBrushBox->SelectColour(gradient.first);
        m_secondBrushBox->SelectColour(gradient.second);
    } else {
        m_firstBrushBox->SelectColour(shapeBrushColour(brush));
        m_secondBrushBox->SelectColour(shapeBrushColour(brush));
    }
    // One slider serves pen and fill, and the fill's alpha sets it: alpha 200 gives position 55.
    // An unset brush counts as opaque black and gives 0.
    m_pTransparencySlider->SetValue(kMaxTransparency - shapeBrushColour(brush).Alpha());

    UpdateValueLabels();
    // Called directly, as the handlers are held off by m_updating. The preview thus starts with
    // what OK would write, such as a radius of 7.9 already cut to 7.
    ApplyTo(*m_workingCopy);
    m_preview->Refresh();
    UpdateCornerRadiusVisibility();
    m_updating = false;
}

void CEditShapeDialog::ApplyToPreview()
{
    ApplyTo(*m_workingCopy);
    m_preview->Refresh();
}

void CEditShapeDialog::OnSliderChanged(wxScrollEvent&)
{
    if (m_updating)
        return;
    UpdateValueLabels();
    ApplyToPreview();
}

void CEditShapeDialog::OnStyleChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    ApplyToPreview();
}

void CEditShapeDialog::OnFirstBrushColourChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    // A newly chosen fill starts as one colour; a different second colour makes it a gradient again.
    m_updating = true;
    m_secondBrushBox->SelectColour(m_firstBrushBox->GetSelectedColour());
    ApplyToPreview();
    m_updating = false;
}

void CEditShapeDialog::OnShapeKindChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    // The slider keeps its position while hidden, so returning to the rounded rectangle brings the
    // same radius back.
    UpdateCornerRadiusVisibility();
    ApplyToPreview();
}

void CEditShapeDialog::OnHelpButton(wxCommandEvent&)
{
    if (m_help)
        m_help->showTopic(peru::String("graphics_edit_shape"));
}

} // namespace graphics::components
