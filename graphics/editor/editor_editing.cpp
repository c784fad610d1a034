// Editing an element's content through the dialog of its kind, and the identifier commands.
#include <algorithm>
#include <memory>
#include <vector>

#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "framework/core/error/error.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/animation/gif_frames.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/picture_preview.h"
#include "graphics/document/picture_read_aside.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/element_operations.h"

namespace graphics::components {

namespace {

// The largest picture an image element keeps, per axis.
constexpr int kEditingMaxPicture = 3000;

// Turns an edit request for one element into an operation that the caller runs. MakeEditOperation
// picks a branch by element type: text, tables and shapes are edited as copies in a dialog, while
// images and animations are read from a chosen file. Each branch bundles its changes into one
// named stack operation, and a null result means that there is nothing to apply, as after a
// cancel. EditSelectedElement shows the intended order: make the operation, add the selection to
// it, execute it, and announce the change only if that succeeded. The identifier commands at the
// end skip operations and set their value on the first selected element.
wxString editingText(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// The stack carries the localized name for the whole edit, and the operations put into it are
// mostly made with an empty one. Its container is null because these edits act on elements added
// to the operations, not on a container's list.
peru::P<COperationStackElement> editingStack(const char* key, const char* english)
{
    peru::P<COperationStackElement> stack;
    createOperation(stack, peru::P<CGraphicContainer>(), editingText(key, english));
    return stack;
}

// The name is put in after the lookup, so a translation may place %IMAGENAME% wherever its grammar
// wants it.
wxString editingOpenTitle(const CGraphicElement& element)
{
    wxString title = editingText("graphics.CGraphicImage.OpenDialog", "Open image %IMAGENAME%");
    title.Replace("%IMAGENAME%", element.GetName());
    return title;
}

// A wxWidgets filter alternates description and pattern, parted by "|". The pattern half arrives
// inside the formats argument, so a translation has to keep %FORMATS% at its end. With
// "*.zip;*.gif|*.zip;*.gif" the English result is "All valid formats *.zip;*.gif|*.zip;*.gif|All
// files (*.*)|*.*", which is two entries.
wxString editingFilter(const wxString& formats)
{
    wxString valid = editingText("graphics.CGraphicImage.Files", "All valid formats %FORMATS%");
    valid.Replace("%FORMATS%", formats);
    wxString all = editingText("graphics.CGraphicImage.AllFiles", "All files %FORMATS%");
    all.Replace("%FORMATS%", "(*.*)|*.*");
    return valid + "|" + all;
}

// The chosen path, or empty when the dialog was not confirmed.
wxString editingAskFile(wxWindow* parent, const wxString& title, const wxString& filter, const wxFileName& start)
{
    wxFileDialog dialog(parent, title, start.GetPath(), wxString(), filter, wxFD_OPEN);
    // The preview has to be attached before ShowModal, which does not return until the dialog is
    // closed.
    AddPicturePreview(dialog);
    dialog.CentreOnParent(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    return dialog.GetPath();
}

// The operation's element-size change that gives the element the picture's proportions inside
// its present box.
peru::P<COperationResize> editingFitResize(const peru::P<CGraphicElement>& element, double width, double height)
{
    peru::P<COperationResize> resize;
    createOperation(resize, peru::P<CGraphicContainer>(), wxString(), 0);
    // The delta is relative to the size read here, so the operation suits the element only while
    // it still has that size.
    const CDoubleSize size = element->GetSize();
    if (width > 0 && height > 0) {
        // The smaller ratio makes the picture fit on both axes. A 400 by 400 picture in a 200 by
        // 100 box gives min(0.5, 0.25) = 0.25, thus a size of 100 by 100 and a delta of (-100, 0).
        // A width or height of zero skips this and leaves the delta unset, which also avoids
        // dividing by zero.
        const double f = std::min(size.width / width, size.height / height);
        resize->SetDelta(width * f - size.width, height * f - size.height);
    }
    return resize;
}

} // namespace

// Returns null for a null element, for a type without an editor and when the chosen editor yields
// nothing; callers take all of these as "do nothing". The operation is only built here, and
// running it is up to the caller.
peru::P<COperation> CEditor::MakeEditOperation(CGraphicElement* element)
{
    if (!element)
        return nullptr;
    // The listener is asked before the built-in editors. Once it reports the edit as handled, its
    // operation is returned even if it is null, so it can also suppress editing for an element.
    if (m_listener) {
        peru::P<COperation> operation;
        bool handled = false;
        m_listener->OnMakeEditOperation(operation, element, handled);
        if (handled)
            return operation;
    }
    switch (element->GetType()) {
    case kTypeImage:
        return LoadImage(AsGraphicImage(element));
    // Circular text shares the text editor, which finds out for itself whether the element is a
    // circle.
    case kTypeText:
    case kTypeTextCircle:
        return EditText(dynamic_cast<CGraphicText*>(element));
    case kTypeTable:
        return EditTable(AsGraphicTable(element));
    case kTypeShape:
        return EditShape(AsGraphicShape(element));
    case kTypeAnimation:
        return LoadAnimation(dynamic_cast<animation::CGraphicAnimationImage*>(element));
    default:
        return nullptr;
    }
}

// Gathers what lies behind and around the edited element into a fresh document for a dialog to
// show. Visible layers of order 0 or below go in first, in index order, and the document's
// elements follow them. Layers with a positive order are left out.
peru::P<CGraphicDocument> CEditor::BuildDialogBackdrop(bool withoutSelection)
{
    peru::P<CGraphicDocument> backdrop = CGraphicDocument::Create();
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CViewLayer& layer = GetLayer(i);
        if (layer.visible && layer.order <= 0 && layer.elementsContainer)
            backdrop->AppendElementsOf(*layer.elementsContainer);
    }
    if (const peru::P<CGraphicContainer> document = GetDocument()) {
        // The dialog's page takes the document's content box; without a document the backdrop
        // keeps the one it was created with.
        backdrop->SetContentBox(document->GetContentBox());
        backdrop->AppendElementsOf(*document);
    }
    if (withoutSelection) {
        // The flag marks the selection in every container, so only the backdrop is swept.
        backdrop->BeginUpdate();
        backdrop->RemoveFlaggedElements();
        backdrop->EndUpdate();
    }
    return backdrop;
}

// Lets the dialog edit a copy of the text, then builds one stack that marks the element modified,
// sets the text, changes the circle type if needed and enlarges the box if needed. Returns null
// without an element, without dialogs or when the dialog is not confirmed.
peru::P<COperation> CEditor::EditText(CGraphicText* element)
{
    IElementDialogs* dialogs = GetElementDialogs();
    if (!element || !dialogs)
        return nullptr;
    // Null for plain text. This pointer decides below between a circle-type change and a fitted
    // box.
    CGraphicTextCircle* circle = AsGraphicTextCircle(element, false);
    CTextDialogRequest request;
    request.parent = wxGetTopLevelParent(this);
    request.style = wxDEFAULT_FRAME_STYLE;
    request.element = element;
    request.contentId = element->GetContentId();
    request.backdrop = BuildDialogBackdrop(true);
    request.mask = GetDocumentMask();
    request.colours = GetColours();
    request.isCircle = circle != nullptr;
    request.circleType = circle ? circle->GetCircleType() : 0;
    request.mode = GetEditDialogMode();
    // The dialog works on this copy, so cancelling discards it and leaves the element's own buffer
    // as it was. It must outlive the fitTextBox call, which measures the same buffer.
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(element->GetRichTextBuffer()));
    if (!dialogs->EditText(request, *buffer))
        return nullptr;

    peru::P<COperationStackElement> stack = editingStack("graphics.CGraphicText.ChangeText", "Change Text");
    const peru::P<CGraphicElement> edited(element);
    peru::P<COperationSetModified> modified;
    createOperation(modified, peru::P<CGraphicContainer>(), wxString(), true);
    modified->AddElement(edited);
    stack->Add(modified, true);
    peru::P<COperationSetRichTextBuffer> text;
    createOperation(text, peru::P<CGraphicContainer>(), wxString());
    text->SetBuffer(*buffer);
    text->AddElement(edited);
    stack->Add(text, true);
    // The request also carries the answer back: the dialog may have changed circleType, and an
    // operation is added only if it now differs from the element's.
    if (circle && request.circleType != circle->GetCircleType()) {
        peru::P<COperationSetCircleType> type;
        createOperation(type, peru::P<CGraphicContainer>(), wxString());
        type->SetCircleType(request.circleType);
        type->AddElement(edited);
        stack->Add(type, true);
    }
    // Circular text keeps its size; the box is fitted for plain text only.
    if (!circle)
        fitTextBox(*stack, edited, *buffer);
    return stack;
}

// Adds to the stack a resize, and possibly a move, that make room for the new text. Measuring is
// done on a clone carrying the new buffer, so the element itself is not altered for it. If the
// text already fits on both axes, nothing is added.
void CEditor::fitTextBox(COperationStackElement& stack, const peru::P<CGraphicElement>& element,
                         const wxRichTextBuffer& buffer)
{
    // A larger font or a longer text grows the box until it holds the text, its lines broken between words only;
    // the box stays on the page where it can.
    const peru::P<CGraphicContainer> document = GetDocument();
    const CDoubleRect page = document ? document->GetContentBox() : CDoubleRect();
    const peru::P<CGraphicElement> probe = element->Clone();
    CGraphicText* text = castToGraphicText(probe.get());
    text->SetRichTextBuffer(buffer);
    // The page size bounds how far the text may spread. With no page, or an empty one, a limit
    // large enough not to matter in practice stands in for it.
    const CDoubleSize limit =
        page.width > 0 && page.height > 0 ? CDoubleSize(page.width, page.height) : CDoubleSize(1e6, 1e6);
    const CDoubleSize size = element->GetSize();
    const CDoubleSize held = text->GetSizeHoldingText(limit);
    // The small tolerance keeps rounding in the measurement from producing a resize that nobody
    // would see.
    if (held.width <= size.width + 1e-6 && held.height <= size.height + 1e-6)
        return;
    peru::P<COperationResize> resize;
    createOperation(resize, peru::P<CGraphicContainer>(), wxString(), 0);
    resize->SetDelta(held.width - size.width, held.height - size.height);
    resize->AddElement(element);
    stack.Add(resize, true);
    if (page.width <= 0 || page.height <= 0)
        return;
    // The clone takes the new size so that its bounding rectangle tells where the grown box would
    // lie on the page.
    probe->SetSize(held.width, held.height);
    const CDoubleRect bounds = probe->GetBoundingRect();
    // Gives the shift along one axis that brings a span back onto the page. On a page from 0 to
    // 100, a span starting at 70 with length 40 gives 0 + 100 - 70 - 40 = -10, so it then ends at
    // 100. A span at least as long as the page is centred on it and sticks out equally at both
    // ends.
    const auto inside = [](double start, double length, double from, double span) {
        if (length >= span)
            return from + (span - length) / 2 - start;
        if (start < from)
            return from - start;
        if (start + length > from + span)
            return from + span - start - length;
        return 0.0;
    };
    // Only what the growth pushed off the page comes back.
    const CDoubleRect before = element->GetBoundingRect();
    // A box that already stuck out before the edit was put there on purpose or by an earlier step,
    // so that axis is not corrected. On a page from 0 to 100, a box from 70 to 90 that grows to
    // 110 is moved by -10, but one that reached from 90 to 105 stays where it is.
    const auto needed = [&](double start, double length, double wasStart, double wasLength, double from, double span) {
        const bool wasInside = wasStart >= from - 1e-6 && wasStart + wasLength <= from + span + 1e-6;
        return wasInside ? inside(start, length, from, span) : 0.0;
    };
    // The axes are judged separately, so a box that hung over the side may still be pulled up from
    // the bottom edge.
    const double dx = needed(bounds.x, bounds.width, before.x, before.width, page.x, page.width);
    const double dy = needed(bounds.y, bounds.height, before.y, before.height, page.y, page.height);
    if (dx == 0 && dy == 0)
        return;
    peru::P<COperationMove> move;
    createOperation(move, peru::P<CGraphicContainer>(), wxString());
    move->SetOffset(dx, dy);
    move->AddElement(element);
    stack.Add(move, true);
}

// The dialog changes a separate table filled from the element. On confirmation that whole table is
// assigned back in one operation, so there is no need to track which cells or sizes were changed.
peru::P<COperation> CEditor::EditTable(CGraphicTable* element)
{
    IElementDialogs* dialogs = GetElementDialogs();
    if (!element || !dialogs)
        return nullptr;
    CTableDialogRequest request;
    request.parent = wxGetTopLevelParent(this);
    request.zoomMode = GetZoomMode();
    // The selection stays in this backdrop, unlike the one made for text.
    request.backdrop = BuildDialogBackdrop(false);
    request.element = element;
    request.mask = GetDocumentMask();
    request.showIdentifiers = m_showIdentifiers;
    request.mode = GetEditDialogMode();
    const peru::P<CGraphicElement> copy = CGraphicTable::Create();
    copy->Assign(element);
    if (!dialogs->EditTable(request, *AsGraphicTable(copy.get())))
        return nullptr;

    peru::P<COperationStackElement> stack = editingStack("graphics.CGraphicTable.ChangeTable", "Change Table");
    const peru::P<CGraphicElement> edited(element);
    peru::P<COperationAssignElement> assign;
    // The operation is given the edited copy, so the copy must not be reused or altered after
    // this.
    createOperation(assign, peru::P<CGraphicContainer>(), wxString(), copy);
    assign->AddElement(edited);
    stack->Add(assign, true);
    peru::P<COperationSetModified> modified;
    createOperation(modified, peru::P<CGraphicContainer>(), wxString(), true);
    modified->AddElement(edited);
    stack->Add(modified, true);
    return stack;
}

// Works like EditTable, with a separate shape for the dialog to change and assign back. The
// surroundings are passed as a list of containers in stacking order instead of one merged
// backdrop: lower layers, the document, then upper layers.
peru::P<COperation> CEditor::EditShape(CGraphicShape* element)
{
    IElementDialogs* dialogs = GetElementDialogs();
    if (!element || !dialogs)
        return nullptr;
    CShapeDialogRequest request;
    request.parent = wxGetTopLevelParent(this);
    request.element = element;
    request.colours = GetColours();
    const peru::P<CGraphicElement> copy = CGraphicShape::Create();
    copy->Assign(element);
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CViewLayer& layer = GetLayer(i);
        if (layer.visible && layer.order <= 0 && layer.elementsContainer)
            request.preview.push_back(layer.elementsContainer);
    }
    if (GetDocument())
        request.preview.push_back(GetDocument());
    // A second pass is needed because layers of positive order belong after the document, whatever
    // their index.
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CViewLayer& layer = GetLayer(i);
        if (layer.visible && layer.order > 0 && layer.elementsContainer)
            request.preview.push_back(layer.elementsContainer);
    }
    if (!dialogs->EditShape(request, *AsGraphicShape(copy.get())))
        return nullptr;

    peru::P<COperationStackElement> stack = editingStack("graphics.CGraphicText.ChangeShape", "Change shape");
    const peru::P<CGraphicElement> edited(element);
    peru::P<COperationSetModified> modified;
    createOperation(modified, peru::P<CGraphicContainer>(), wxString(), true);
    modified->AddElement(edited);
    stack->Add(modified, true);
    peru::P<COperationAssignElement> assign;
    createOperation(assign, peru::P<CGraphicContainer>(), wxString(), copy);
    assign->AddElement(edited);
    stack->Add(assign, true);
    return stack;
}

// Asks for the file and leaves the rest to LoadImageFile, which can also be called with a path
// that is already known.
peru::P<COperation> CEditor::LoadImage(CGraphicImage* element)
{
    if (!element)
        return nullptr;
    // The dialog opens in the folder that LoadImageFile stored last.
    const wxString path =
        editingAskFile(wxGetTopLevelParent(this), editingOpenTitle(*element),
                       editingFilter("(*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif"), m_lastPaths[0]);
    if (path.empty())
        return nullptr;
    // Pending events are handled between the closing of the dialog and the start of the read.
    DispatchPendingEvents();
    return LoadImageFile(element, path);
}

// Reads the picture, shrinks it if it is too large and builds a stack that swaps the bitmap, fits
// the element's box to the new proportions and marks the element modified. Returns null if the
// picture was not taken over. The folder is remembered and announced before the read, so this
// happens even for a file that turns out unreadable.
peru::P<COperation> CEditor::LoadImageFile(CGraphicImage* element, const wxString& path)
{
    if (!element)
        return nullptr;
    const wxFileName file(path);
    // DirName marks the whole path as a directory. Built as a plain file name, the last folder
    // would count as the file part, and GetPath would then return its parent.
    m_lastPaths[0] = wxFileName::DirName(file.GetPath());
    if (m_listener)
        m_listener->OnImageFileChosen(0, m_lastPaths[0]);

    // Held by the element, which a read that lasts must not see go.
    const peru::P<CGraphicElement> edited(element);
    // Scaled as a picture, before it becomes a bitmap: a huge one is converted only once.
    wxImage picture;
    CPictureBytes read;
    if (!TookFileAside(this, path, ReadPictureFileAside(this, path, picture, &read), [this] { TellFileUnreadable(); }))
        return nullptr;
    if (picture.GetWidth() > kEditingMaxPicture || picture.GetHeight() > kEditingMaxPicture) {
        // One factor for both axes keeps the proportions: 6000 by 4000 gives min(0.5, 0.75) = 0.5
        // and so 3000 by 2000.
        const double f =
            std::min(double(kEditingMaxPicture) / picture.GetWidth(), double(kEditingMaxPicture) / picture.GetHeight());
        // Adding 0.5 rounds to the nearest pixel, and the lower bound of 1 saves very thin
        // pictures: 9000 by 1 gives a height of 0.33, which would round to 0 and be no valid size.
        const int width = std::max(1, int(picture.GetWidth() * f + 0.5));
        const int height = std::max(1, int(picture.GetHeight() * f + 0.5));
        picture.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
        // The bytes read are of the larger picture: one without loss is kept so, a photo encoded as any picture.
        read = read.type == wxBITMAP_TYPE_JPEG ? CPictureBytes() : PngPictureBytes(picture);
    }
    const wxBitmap loaded(picture);

    peru::P<COperationImageChangeBitmap> change;
    createOperation(change, peru::P<CGraphicContainer>(), wxString());
    // The old bitmap, name and file name go into the operation beside the new ones. An element
    // that has no bitmap yet, such as a newly added one, just leaves the old bitmap unset.
    if (element->GetBitmap())
        change->SetOldBitmap(*element->GetBitmap(), element->GetBytesAsRead());
    change->SetOldName(element->GetName());
    change->SetOldFileName(element->GetFileName());
    change->SetNewBitmap(loaded, read);
    change->SetNewName(file.GetFullName());
    change->SetNewFileName(file);
    change->AddElement(edited);
    // Only the proportions count here, so a picture reduced above fits the box in the same way as
    // the full one.
    peru::P<COperationResize> resize = editingFitResize(edited, loaded.GetWidth(), loaded.GetHeight());
    resize->AddElement(edited);
    peru::P<COperationSetModified> modified;
    createOperation(modified, peru::P<CGraphicContainer>(), wxString(), true);
    modified->AddElement(edited);

    peru::P<COperationStackElement> stack = editingStack("graphics.CGraphicImage.ChangeImage", "Change Image");
    stack->Add(change, false);
    stack->Add(resize, false);
    stack->Add(modified, false);
    return stack;
}

void CEditor::TellFileUnreadable()
{
    wxMessageBox(editingText("graphics.CEditor.BitmapInvalid", "The image could not be loaded."),
                 editingText("graphics.CEditor.Information", "Information"), wxOK | wxCENTRE, this);
}

peru::P<COperation> CEditor::LoadAnimation(animation::CGraphicAnimationImage* element)
{
    if (!element)
        return nullptr;
    const wxString path = editingAskFile(wxGetTopLevelParent(this), editingOpenTitle(*element),
                                         editingFilter("*.zip;*.gif|*.zip;*.gif"), m_lastPaths[0]);
    if (path.empty())
        return nullptr;
    DispatchPendingEvents();
    return LoadAnimationFile(element, path);
}

// Reads a GIF or an archive of pictures aside, builds the animation from the result and returns a
// stack that swaps it in, fits the box and marks the element modified. Returns null if the read
// was not taken over.
peru::P<COperation> CEditor::LoadAnimationFile(animation::CGraphicAnimationImage* element, const wxString& path)
{
    if (!element)
        return nullptr;
    // Read as pictures on the read's thread; the frames, bitmaps, are made here once they have come.
    struct CHeldAnimation
    {
        wxString path;
        bool gif = false;
        animation::CGifFrames composed;
        std::vector<wxImage> pictures;
    };
    // The reading lambda copies this pointer, so the data lives as long as either side needs it.
    // Locals captured by reference would dangle if the read went on after this method returned.
    const auto held = std::make_shared<CHeldAnimation>();
    // A copy that shares no buffer with the caller's string: the read may outlive it.
    held->path = wxString(path.wc_str());
    // The extension alone decides, in either case: "cat.GIF" is read as a GIF, and any other
    // extension as an archive.
    held->gif = wxFileName(path).GetExt().IsSameAs("gif", false);
    // Held by the element, which a read that lasts must not see go.
    const peru::P<CGraphicElement> edited(element);
    // A file that is no readable GIF or archive of pictures, or one beyond the pixel budget, leaves nothing to
    // apply.
    const PictureReadOutcome outcome = ReadFileAside(this, path, [held] {
        const wxFileName file(held->path);
        return held->gif ? animation::CGIFAnimation::ReadGifFrames(file, held->composed)
                         : animation::CAnimation::ReadZipPictures(file, wxDefaultSize, held->pictures);
    });
    if (!TookFileAside(this, path, outcome, [this] { TellFileUnreadable(); }))
        return nullptr;
    peru::P<animation::IAnimation> loaded;
    if (held->gif) {
        peru::P<animation::CGIFAnimation> gif = animation::CGIFAnimation::Create();
        // The composed frames are handed over and not used again here.
        gif->TakeFrames(held->composed);
        loaded = gif;
    } else {
        peru::P<animation::CAnimation> frames = animation::CAnimation::Create();
        for (const wxImage& picture : held->pictures)
            frames->AddFrame(wxBitmap(picture));
        loaded = frames;
    }
    // Both kinds are set to loop, whatever the file itself may say.
    loaded->SetLoop(true);

    const wxString name = editingText("graphics.CGraphicImage.ChangeAnimation", "Change Animation");
    peru::P<COperationChangeAnimation> change;
    createOperation(change, peru::P<CGraphicContainer>(), name);
    change->SetAnimation(loaded);
    change->AddElement(edited);
    peru::P<COperationResize> resize = editingFitResize(edited, loaded->GetWidth(), loaded->GetHeight());
    resize->AddElement(edited);
    peru::P<COperationSetModified> modified;
    createOperation(modified, peru::P<CGraphicContainer>(), wxString(), true);
    modified->AddElement(edited);

    peru::P<COperationStackElement> stack;
    createOperation(stack, peru::P<CGraphicContainer>(), name);
    stack->Add(change, false);
    stack->Add(resize, false);
    stack->Add(modified, false);
    return stack;
}

// Operations that do not work on elements fail the cast and are left as they are.
void CEditor::AddSelectionToOperation(COperation& operation)
{
    if (auto* elements = dynamic_cast<COperationElement*>(&operation))
        for (const auto& element : m_selection)
            elements->AddElement(element);
}

// Acts only on a selection of exactly one element. The change is announced and the handles are
// updated only after the operation has been executed, since the edit may have resized or moved the
// element.
void CEditor::EditSelectedElement()
{
    if (m_selection.size() != 1)
        return;
    const peru::P<COperation> operation = MakeEditOperation(m_selection.front().get());
    if (!operation)
        return;
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        FireElementChanged();
        UpdateSelectionHandles();
    }
}

namespace {

// The user's answer, or false when the box was cancelled (an empty answer is an answer).
bool editingAskText(wxWindow* parent, const wxString& caption, const wxString& prompt, const wxString& value,
                    wxString& answer)
{
    wxTextEntryDialog dialog(parent, prompt, caption, value, wxTextEntryDialogStyle);
    peru::centreOnOwner(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The answer is written only on confirmation, so on a cancel the caller's string stays
    // untouched.
    answer = dialog.GetValue();
    return true;
}

} // namespace

void CEditor::InsertTextId()
{
    if (m_selection.empty())
        return;
    // The counted pointer keeps the element alive while the modal dialog handles events, even if
    // the selection changes meanwhile. The same holds for the two commands below.
    const peru::P<CGraphicElement> element = m_selection.front();
    wxString answer;
    if (!editingAskText(this, editingText("graphics.CEditor.InsertTextId", "Insert Text Id"),
                        editingText("graphics.CEditor.TextId", "Text Id:"), element->GetTextId(), answer))
        return;
    // An empty answer is stored as well, which is how an id is cleared.
    element->SetTextId(answer);
    FireModified();
    Refresh(false);
}

void CEditor::InsertContentId()
{
    if (m_selection.empty())
        return;
    const peru::P<CGraphicElement> element = m_selection.front();
    wxString answer;
    // The prompt starts with the present id, so confirming without typing stores the same value
    // again.
    if (!editingAskText(this, editingText("graphics.CEditor.InsertContentId", "Insert Content Id"),
                        editingText("graphics.CEditor.ContentId", "Content Id:"), element->GetContentId(), answer))
        return;
    element->SetContentId(answer);
    FireModified();
    Refresh(false);
}

void CEditor::InsertContentIndex()
{
    if (m_selection.empty())
        return;
    const peru::P<CGraphicElement> element = m_selection.front();
    wxString answer;
    if (!editingAskText(this, editingText("graphics.CEditor.InsertContentId", "Insert Content Id"),
                        editingText("graphics.CEditor.ContentIndex", "Content Index:"),
                        wxString::Format("%d", int(element->GetContentIndex())), answer))
        return;
    // An empty answer leaves the index as it is, as there is no number to parse.
    if (!answer.empty()) {
        std::int32_t value = 0;
        // The number is parsed before the element is touched. For text such as "abc" the parser's
        // message is shown and the method returns with the old index in place.
        try {
            value = peru::parseInt(peru::fromWxString(answer), 10);
        } catch (const peru::CParseError& error) {
            wxMessageBox(peru::toWxString(error.getText()), editingText("graphics.CEditor.Information", "Information"),
                         wxOK | wxCENTRE, this);
            return;
        }
        element->SetContentIndex(value);
    }
    FireModified();
    Refresh(false);
}

} // namespace graphics::components
