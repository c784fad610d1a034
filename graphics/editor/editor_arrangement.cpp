// Rotating, flipping, stacking, grouping, converting and arranging the selection.
#include <algorithm>
#include <cmath>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_image.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/element_operations.h"

namespace graphics::components {

namespace {

// Each command here returns early when there is nothing selected or nothing to work on, builds an
// operation with createOperation, fills it and hands it to ExecuteOperation. Repainting,
// notifications and handle updates follow only when that call returns true. The geometric commands
// measure the selection's bounds once, then derive an offset of each element's centre from them,
// and collect the moves, resizes and mirrors in one COperationStackElement so that they run as a
// single step. ToggleTransparentHit is the exception: it writes tags straight to the elements.
wxString arrangementText(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// The factor that maps the selection's extent onto the target's; an axis of no extent keeps 1.
CDoubleSize arrangementScale(const CDoubleRect& target, const CDoubleRect& selection)
{
    // A selection 50 wide and 0 high mapped onto a target of 100 by 80 gives (2, 1). The tests
    // also keep the divisions from being by zero.
    return CDoubleSize(selection.width != 0 ? target.width / selection.width : 1.0,
                       selection.height != 0 ? target.height / selection.height : 1.0);
}

CDoublePoint arrangementApply(const CMatrix& m, const CDoublePoint& p)
{
    return CMatrix::TransformPoint(m, p);
}

// About the centre: move the centre to the origin, apply, move back.
CMatrix arrangementAbout(const CDoublePoint& centre, const CMatrix& m)
{
    // The centre is the point that stays put. With centre (10, 0) and Scale(-1, 1), the point (12,
    // 0) becomes (2, 0), then (-2, 0), then (8, 0).
    return CMatrix::Multiply(CMatrix::FromTranslation(centre),
                             CMatrix::Multiply(m, CMatrix::FromTranslation(CDoublePoint() - centre)));
}

// Wraps one element in its own child operation, because the offsets and deltas differ from element
// to element. The element has to be in the child before the child goes on the stack.
template <class Operation>
void arrangementAddTo(COperationStackElement& stack, const peru::P<Operation>& child,
                      const peru::P<CGraphicElement>& element)
{
    child->AddElement(element);
    stack.Add(child, false);
}

} // namespace

// Turns the selection as one body, with the angle in degrees. One rotate operation carries the
// angle for the whole selection, and one move per element carries that element's centre round the
// centre of the selection.
void CEditor::RotateSelection(double angle)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    const wxString name = arrangementText("graphics.CEditor.Rotate", "Rotate");
    peru::P<COperationStackElement> stack;
    createOperation(stack, document, name);
    for (const auto& element : m_selection)
        stack->AddElement(element);
    const CDoublePoint centre = GetSelectionBounds().getCenter();
    // The matrix wants radians, so 90 becomes about 1.5708; the rotate operation below takes the
    // angle in degrees, unconverted.
    const CMatrix m = arrangementAbout(centre, CMatrix::Rotate(angle * 0.017453292519943295));
    peru::P<COperationRotate> rotate;
    createOperation(rotate, document, name, angle);
    stack->Add(rotate, true);
    for (const auto& element : m_selection) {
        peru::P<COperationMove> move;
        createOperation(move, document, name);
        const CDoublePoint c = element->GetCenter();
        // Only the displacement of the centre is needed. Turned by 180 about (10, 10), a centre at
        // (12, 10) goes to (8, 10), an offset of (-4, 0). An element centred on the selection's
        // own centre gets no offset and simply turns in place.
        const CDoublePoint offset = arrangementApply(m, c) - c;
        move->SetOffset(offset.x, offset.y);
        arrangementAddTo(*stack, move, element);
    }
    if (ExecuteOperation(stack)) {
        Refresh(false);
        FireModified();
        UpdateSelectionHandles();
    }
}

// Turns to the next quarter position instead of blindly adding 90. From a common rotation of 100,
// a right turn gives 90 - 100 + 90 = 80 and ends at 180; a left turn gives -100 and ends at 0. A
// common rotation of zero or below takes the plain 90 or -90.
void CEditor::RotateQuarterTurn(bool left)
{
    if (m_selection.empty())
        return;
    const double delta = left ? -90 : 90;
    const double common = CreateDragInfos()->GetRotation();
    RotateSelection(common > 0 ? std::trunc(common / 90) * 90 - common + delta : delta);
}

// Mirrors the selection as a whole: each element's centre is reflected about the centre of the
// selection, and its own mirror flag is toggled so that its content is reflected too. Both steps
// are needed; the move alone would swap places without mirroring what is drawn.
void CEditor::FlipSelection(bool horizontal)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    const wxString name = horizontal ? arrangementText("graphics.CEditor.MirrorY", "Flip horizontal")
                                     : arrangementText("graphics.CEditor.MirrorX", "Flip vertical");
    const int flagByte = horizontal ? 1 : 0;
    const CMatrix m =
        arrangementAbout(GetSelectionBounds().getCenter(), horizontal ? CMatrix::Scale(-1, 1) : CMatrix::Scale(1, -1));
    peru::P<COperationStackElement> stack;
    createOperation(stack, document, name);
    for (const auto& element : m_selection)
        stack->AddElement(element);
    for (const auto& element : m_selection) {
        peru::P<COperationMove> move;
        createOperation(move, document, name);
        const CDoublePoint c = element->GetCenter();
        // For a horizontal flip about x = 50, a centre at x = 30 goes to 70, so the offset is 40
        // in x and 0 in y.
        const CDoublePoint offset = arrangementApply(m, c) - c;
        move->SetOffset(offset.x, offset.y);
        arrangementAddTo(*stack, move, element);
        peru::P<COperationMirror> mirror;
        createOperation(mirror, document, name);
        // The new value is the opposite of this element's present one, so a mixed selection stays
        // mixed and a second flip restores each flag.
        mirror->SetMirror(flagByte, !element->GetFlagByte(flagByte));
        arrangementAddTo(*stack, mirror, element);
    }
    if (ExecuteOperation(stack))
        Refresh(false);
}

// Puts the selection in one operation whose flag gives the direction: true for the front, false
// for the back. installBackground uses the same operation with false.
void CEditor::ChangeZOrder(bool front)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationFrontBack> operation;
    createOperation(operation, document,
                    front ? arrangementText("graphics.CEditor.ChangeZOrderSelectionFront", "Selection to front")
                          : arrangementText("graphics.CEditor.ChangeZOrderSelectionBack", "Selection to back"),
                    front);
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        Refresh(false);
        FireContentChanged();
    }
}

void CEditor::GroupSelection()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationGroupElements> operation;
    createOperation(operation, document, arrangementText("graphics.CEditor.GroupElements", "Group Elements"));
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        Refresh(false);
        FireContentChanged();
    }
}

void CEditor::UngroupSelection()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationUngroupElements> operation;
    createOperation(operation, document, arrangementText("graphics.CEditor.UngroupElements", "Ungroup Elements"));
    AddSelectionToOperation(*operation);
    // The operation needs the group numbers as well as the elements, so both are filled in before
    // it is executed.
    for (int group : GetSelectionGroups(true))
        operation->AddGroup(group);
    if (ExecuteOperation(operation)) {
        Refresh(false);
        FireContentChanged();
    }
}

// Does not sort the selection by element type itself; what is selected goes to the operation as it
// stands.
void CEditor::ConvertToCircularText()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationConvertToTextCircle> operation;
    createOperation(operation, document,
                    arrangementText("graphics.CEditor.ConvertToTextCircle", "Convert to Circular Text"));
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        Refresh(false);
        FireContentChanged();
    }
}

// Types 0 to 2 centre the selection in the rectangle without resizing: 0 on both axes, 1 along y,
// 2 along x. Types 3 to 5 stretch it to the rectangle: 3 on both axes, 4 along y, 5 along x. Other
// types do nothing.
void CEditor::Arrange(int type, const CDoubleRect& rect)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document || type < 0 || type > 5)
        return;
    peru::P<COperationStackElement> stack;
    createOperation(stack, document, arrangementText("graphics.CEditor.Arrange", "Arrange"));
    const CDoubleRect s = GetSelectionBounds();
    const CDoublePoint cs = s.getCenter();
    const CDoublePoint cr = rect.getCenter();
    const CDoubleSize k = arrangementScale(rect, s);
    for (const auto& element : m_selection) {
        peru::P<COperationMove> move;
        createOperation(move, document, wxString());
        // All elements get the same offset, taken from the two centres, so their positions
        // relative to each other are kept.
        if (type <= 2) {
            // "Center (Vertical)" moves along y only, "Center (Horizontal)" along x only.
            move->SetOffset(type == 1 ? 0.0 : cr.x - cs.x, type == 2 ? 0.0 : cr.y - cs.y);
            arrangementAddTo(*stack, move, element);
            continue;
        }
        const CDoublePoint c = element->GetCenter();
        const CDoubleSize z = element->GetRotatedExtent();
        // Maps the centre from the selection's frame into the rectangle. With the selection at x =
        // 10 and 100 wide, the rectangle at x = 0 and 200 wide, a centre at 30 goes to 0 + 20 * 2
        // = 40, so dx is 10. An extent of 40 grows by 40.
        double dx = rect.x + (c.x - s.x) * k.width - c.x;
        double dy = rect.y + (c.y - s.y) * k.height - c.y;
        double ex = z.width * k.width - z.width;
        double ey = z.height * k.height - z.height;
        // Position and size must be suppressed together on the axis that is left alone.
        if (type == 4)
            dx = ex = 0;
        if (type == 5)
            dy = ey = 0;
        move->SetOffset(dx, dy);
        arrangementAddTo(*stack, move, element);
        peru::P<COperationResize> resize;
        // Deltas measured on GetRotatedExtent go with the argument 1; FitPlaceholderToImage
        // measures on GetSize and passes 0. Offsets and deltas are worked out before the stack
        // runs, so neither sees the effect of the other.
        createOperation(resize, document, wxString(), 1);
        resize->SetDelta(ex, ey);
        arrangementAddTo(*stack, resize, element);
    }
    if (stack->GetCount() > 0 && ExecuteOperation(stack)) {
        FireContentChanged();
        UpdateSelectionHandles();
    }
}

// Menu command ids count up from kCmdArrangePresetFirst, so the difference is the index; an id
// outside the list is ignored.
void CEditor::ApplyArrangePreset(int id)
{
    const int index = id - kCmdArrangePresetFirst;
    if (index < 0 || index >= static_cast<int>(m_arrangePresets.size()))
        return;
    // A copy, because Arrange takes the rectangle by reference and notifies others while it runs;
    // the preset list may change meanwhile.
    const ArrangePreset preset = m_arrangePresets[index];
    Arrange(preset.type, preset.rect);
}

// Does what type 3 of Arrange does, with a target rectangle that the user edits, starting from the
// selection's present bounds.
void CEditor::MoveOrResizeSelection()
{
    IElementDialogs* dialogs = GetElementDialogs();
    if (m_selection.empty() || !dialogs)
        return;
    const CDoubleRect s = GetSelectionBounds();
    CDoubleRect n = s;
    // OK with nothing changed is no step.
    if (!dialogs->EditMoveResize(GetParent(), *this, GetZoomMode(), n) ||
        (n.x == s.x && n.y == s.y && n.width == s.width && n.height == s.height))
        return;
    peru::P<COperationStackElement> stack;
    createOperation(stack, peru::P<CGraphicContainer>(),
                    arrangementText("graphics.CEditor.MoveOrResize", "Move or Resize"));
    // If only the position was changed, both factors are 1: every offset comes down to n.x - s.x
    // and n.y - s.y, and the size deltas are 0.
    const CDoubleSize k = arrangementScale(n, s);
    for (const auto& element : m_selection) {
        const CDoublePoint c = element->GetCenter();
        const CDoubleSize z = element->GetRotatedExtent();
        peru::P<COperationMove> move;
        createOperation(move, GetDocument(), wxString());
        move->SetOffset(n.x + (c.x - s.x) * k.width - c.x, n.y + (c.y - s.y) * k.height - c.y);
        arrangementAddTo(*stack, move, element);
        // Scales the rotated extent: a rotated element that is only moved keeps its size.
        peru::P<COperationResize> resize;
        createOperation(resize, GetDocument(), wxString(), 1);
        resize->SetDelta(z.width * k.width - z.width, z.height * k.height - z.height);
        arrangementAddTo(*stack, resize, element);
    }
    if (ExecuteOperation(stack)) {
        Refresh(false);
        FireModified();
        UpdateSelectionHandles();
    }
}

// Works on the first selected element only, which must be an image with a usable bitmap. Shrinks
// its frame to the bitmap's proportions.
void CEditor::FitPlaceholderToImage()
{
    if (m_selection.empty())
        return;
    CGraphicImage* image = AsGraphicImage(m_selection.front().get());
    if (!image || !image->GetBitmap() || !image->GetBitmap()->IsOk())
        return;
    const double w = image->GetBitmap()->GetWidth();
    const double h = image->GetBitmap()->GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const CDoubleSize size = image->GetSize();
    // The smaller ratio keeps the result inside the present frame. A 400 by 400 bitmap in a 200 by
    // 100 frame gives 0.25, so the frame becomes 100 by 100 and the delta is (-100, 0).
    const double f = std::min(size.height / h, size.width / w);
    peru::P<COperationResize> resize;
    createOperation(resize, GetDocument(),
                    arrangementText("graphics.CEdit.PlaceholderFitToImage", "Fit placeholder to image"), 0);
    resize->SetDelta(w * f - size.width, h * f - size.height);
    resize->AddElement(m_selection.front());
    if (ExecuteOperation(resize)) {
        Refresh(false);
        FireModified();
        UpdateSelectionHandles();
    }
}

// The first selected element must be an image, since its margins fill the dialog. The edited
// margins then go to all images in the selection, and other elements are passed over.
void CEditor::ChangeScaleMargins()
{
    IElementDialogs* dialogs = GetElementDialogs();
    if (m_selection.empty() || !dialogs)
        return;
    CGraphicImage* first = AsGraphicImage(m_selection.front().get());
    if (!first)
        return;
    CMargins margins = first->GetScaleMargins();
    if (!dialogs->EditScaleMargins(GetParent(), *this, margins))
        return;
    peru::P<COperationSetScaleMargins> operation;
    createOperation(operation, peru::P<CGraphicContainer>(),
                    arrangementText("graphics.CEditor.ChangeScaleMargins", "Change scale margins"));
    operation->SetMargins(margins);
    for (const auto& element : m_selection)
        if (AsGraphicImage(element.get()))
            operation->AddElement(element);
    if (operation->GetElementCount() > 0 && ExecuteOperation(operation)) {
        Refresh(false);
        FireModified();
        UpdateSelectionHandles();
    }
}

void CEditor::ToggleTransparentHit()
{
    if (m_selection.empty())
        return;
    // The first element decides for all, so a mixed selection ends up uniform: if the first has
    // the tag, it is removed everywhere, otherwise every element gets it.
    const bool remove = m_selection.front()->HasTag("transparent-hit");
    for (const auto& element : m_selection) {
        if (remove)
            element->RemoveTag("transparent-hit");
        else
            element->AddTag("transparent-hit");
    }
    Refresh(true);
}

} // namespace graphics::components
