// Inserting new elements: each one undoable step, filled in the element's dialog first where its
// kind has one.
#include <algorithm>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"

namespace graphics::components {

namespace {

// Builds new elements of each kind and inserts them into the document. The Add methods create an
// element, give it a size taken from the page or the selection and a place, then pass it to
// insertNewElement, which runs the element's editor if asked, executes the insertion and handles
// selection and notifications. They return the inserted element, or null if there is no document,
// the editor yields nothing or the insertion fails. Most take a point whose negative coordinates
// mean that the editor should find a free place itself.
void insertionPlace(CEditor& editor, CGraphicElement& element, double x, double y, const CDoublePoint& start)
{
    // Both coordinates must be given: (0, 0) is a real position, while (-1, 40) falls through to
    // the search. The given point becomes the top left corner, but the found one becomes the
    // centre.
    if (x >= 0 && y >= 0)
        element.SetTopLeft(x, y);
    else
        element.SetCenter(editor.FindFreePosition(start, 10));
}

} // namespace

peru::P<CGraphicElement> CEditor::AddText(double x, double y, bool select, const wxString& contentId)
{
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewText", "Add Text");
    const peru::P<CGraphicElement> element = CGraphicText::Create();
    // Without a document the box is empty and the size comes to nothing, but insertNewElement then
    // refuses the element, so it is never inserted that way.
    const CDoubleRect box = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    element->SetSize(0.3 * box.width, 20);
    element->SetContentId(contentId);
    // With a content id the text comes from the provider. If there is no provider, or it has no
    // text for the id, the element keeps its initial text.
    if (!contentId.empty())
        if (IContentProvider* provider = GetContentProvider()) {
            const wxString text = provider->GetContent(contentId);
            if (!text.empty())
                static_cast<CGraphicText*>(element.get())->SetText(text, false);
        }
    insertionPlace(*this, *element, x, y, CDoublePoint(60, 35));
    // The dialog opens only for text without a content id.
    return insertNewElement(element, name, contentId.empty(), select, false);
}

// The point does not become the position here. It picks the background element under it as the
// frame, and the text is centred in that frame, or in the page if none is hit.
peru::P<CGraphicElement> CEditor::AddCircularText(double x, double y, bool select, const wxString& contentId)
{
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewTextCircle", "Add Circular Text");
    const peru::P<CGraphicElement> element = CGraphicTextCircle::Create();
    CDoubleRect frame = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    element->SetContentId(contentId);
    if (!contentId.empty())
        if (IContentProvider* provider = GetContentProvider()) {
            const wxString text = provider->GetContent(contentId);
            if (!text.empty())
                static_cast<CGraphicText*>(element.get())->SetText(text, false);
        }
    if (x >= 0 && y >= 0 && m_backgroundLayer)
        // The later control lies on top where two overlap.
        for (int i = m_backgroundLayer->GetCount(); i-- > 0;) {
            const CDoubleRect rect = m_backgroundLayer->GetElement(i)->GetBoundingRect();
            if (rect.contains(x, y)) {
                frame = rect;
                break;
            }
        }
    // The shorter side sets a square that fits either way round: a frame of 200 by 100 gives a
    // side of 30.
    const double side = 0.3 * std::min(frame.width, frame.height);
    element->SetSize(side, side);
    element->SetCenter(frame.getCenter());
    return insertNewElement(element, name, true, select, false);
}

// Inserts the very table passed in, after overwriting its size, so the caller should not insert it
// again elsewhere. No dialog is shown, and the addition is announced before the selection changes.
peru::P<CGraphicElement> CEditor::AddTable(double x, double y, const peru::P<CGraphicTable>& table, bool select)
{
    if (!table)
        return nullptr;
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewTable", "Add Table");
    const CDoubleRect box = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    table->SetSize(0.3 * box.width, 0.15 * box.height);
    insertionPlace(*this, *table, x, y, CDoublePoint(60, 35));
    return insertNewElement(table, name, false, select, true);
}

peru::P<CGraphicElement> CEditor::AddDefaultTable(double x, double y, bool select)
{
    // The temporary returned by Create lives until the end of this statement, by which time the
    // new pointer holds the table. Keeping just the raw pointer over two statements would leave it
    // dangling.
    const peru::P<CGraphicTable> table(AsGraphicTable(CGraphicTable::Create().get()));
    // The table needs its one column and row before their sizes can be set.
    table->Resize(1, 1);
    table->GetCol(0)->SetSize(50);
    table->GetRow(0)->SetSize(-1);
    return AddTable(x, y, table, select);
}

peru::P<CGraphicElement> CEditor::AddShape(double x, double y, bool select, int shapeType,
                                           const peru::P<CFreeForm>& freeForm)
{
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewShape", "Add shape");
    const peru::P<CGraphicElement> element = CGraphicShape::Create();
    const CDoubleRect box = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    element->SetSize(0.3 * box.width, 0.3 * box.height);
    CGraphicShape* shape = AsGraphicShape(element.get());
    // Brush, pen, type and free form are set before insertion because the shape dialog starts from
    // a copy of this element.
    shape->SetBrush(*wxWHITE_BRUSH);
    shape->SetPen(*wxBLACK_PEN);
    shape->SetShapeType(shapeType);
    shape->SetFreeForm(freeForm);
    insertionPlace(*this, *element, x, y, CDoublePoint(60, 35));
    return insertNewElement(element, name, true, select, false);
}

peru::P<CGraphicElement> CEditor::AddAnimation(double x, double y, bool select)
{
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewAnimation", "Add Animation");
    const peru::P<CGraphicElement> element = animation::CGraphicAnimationImage::Create();
    const CDoubleRect box = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    element->SetSize(0.3 * box.width, 0.3 * box.height);
    insertionPlace(*this, *element, x, y, CDoublePoint(35, 35));
    // The editor for this kind is a file dialog, so cancelling it adds no animation.
    return insertNewElement(element, name, true, select, false);
}

// A given picture is used directly and no dialog opens; otherwise the user chooses a file, and a
// cancel adds nothing.
peru::P<CGraphicElement> CEditor::AddImage(double x, double y, bool select, const wxBitmap* picture)
{
    const wxString name = peru::localizeWx("graphics.CEditor.AddNewImage", "Add Image");
    const peru::P<CGraphicElement> element = CGraphicImage::Create();
    const CDoubleRect box = GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
    // For a chosen file this is the box the picture is fitted into. A page of 200 by 100 gives 60
    // by 30, and a square picture then ends up as 30 by 30.
    element->SetSize(0.3 * box.width, 0.3 * box.height);
    if (picture)
        AsGraphicImage(element.get())->SetBitmap(*picture);
    insertionPlace(*this, *element, x, y, CDoublePoint(35, 35));
    return insertNewElement(element, name, picture == nullptr, select, false);
}

peru::P<CGraphicElement> CEditor::AddMirrorForSelection(bool select)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return nullptr;
    const wxString name = peru::localizeWx("graphics.CEditor.AddMirrorForSelection", "Add Mirror for selection");
    const peru::P<CGraphicElement> mirror = CGraphicMirror::Create();
    const peru::P<CGraphicDocument> shown = CGraphicDocument::Create();
    // The selected elements themselves are added to the mirror's document; no clones are made
    // here.
    for (const auto& element : m_selection)
        shown->AddElement(element);
    AsGraphicMirror(mirror.get())->SetDocument(shown);
    const CDoubleRect frame = GetSelectionBounds();
    // The mirror lies directly below the selection at a quarter of its height. A selection at (10,
    // 20) of 80 by 40 gets a mirror of 80 by 10 at (10, 60).
    mirror->SetSize(frame.width, 0.25 * frame.height);
    mirror->SetTopLeft(frame.x, frame.y + frame.height);
    return insertNewElement(mirror, name, false, select, false);
}

// The common last step of the Add methods. The document is checked before the dialog opens, so the
// user is not asked to fill in an element that has nowhere to go.
peru::P<CGraphicElement> CEditor::insertNewElement(const peru::P<CGraphicElement>& element, const wxString& name,
                                                   bool withDialog, bool select, bool announceFirst)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return nullptr;
    if (withDialog) {
        const peru::P<COperation> edit = MakeEditOperation(element.get());
        // No operation means a cancelled or failed edit, and the element is dropped before it
        // reaches the document.
        if (!edit)
            return nullptr;
        if (auto* elements = dynamic_cast<COperationElement*>(edit.get())) {
            // The new element is not in the selection yet, so it is added by hand, where
            // EditSelectedElement would use the selection.
            elements->AddElement(element);
            elements->SetEditor(this);
        }
        // Part of the new element's first state, not a step of its own.
        edit->Do();
    }
    peru::P<COperationNewElement> insert;
    createOperation(insert, document, name);
    insert->AddElement(element);
    if (!ExecuteOperation(insert))
        return nullptr;
    // Exactly one of the two calls runs: here, before the selection events, or at the end, after
    // them and the refresh.
    if (announceFirst)
        FireElementAdded(element.get());
    if (select) {
        // The new element replaces the old selection, and listeners are told once both steps are
        // done.
        ClearSelection(false);
        AddToSelection(element, true);
        FireContentChanged();
        FireSelectionChanged();
    }
    Refresh(false);
    if (!announceFirst)
        FireElementAdded(element.get());
    return element;
}

} // namespace graphics::components
