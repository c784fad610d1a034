// The clipboard, deletion, selecting everything, and the background picture.
#include <algorithm>
#include <memory>
#include <utility>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/clipboard_read.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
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

// Moves elements between the document and the clipboard, deletes and duplicates them, and replaces
// the background picture. Pasting is split in two: startPaste records the request in
// m_pastesAsked, m_pasteResizes and m_pasteDocument and starts a read on the worker, and
// takePasted receives the content and inserts it. A background from a file or a bitmap goes
// through placeBackground, which collects the old background and sizes the new one, and then
// installBackground, which swaps them in one step; ChangeBackground joins at that last stage.
// Selection and listeners are updated only after ExecuteOperation has returned true.
wxString clipboardText(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// The picture's proportions, covering the whole frame.
CDoubleSize clipboardCoveringSize(double w, double h, const CDoubleRect& frame)
{
    // A picture without area has no proportions to keep and would divide by zero below, so it
    // takes the frame's size.
    if (w <= 0 || h <= 0)
        return frame.getSize();
    // The larger ratio leaves no part of the frame bare. A 100 by 100 picture in a 200 by 50 frame
    // gives a factor of 2 and a size of 200 by 200, which overhangs by 75 above and below when
    // centred.
    const double f = std::max(frame.width / w, frame.height / h);
    return CDoubleSize(w * f, h * f);
}

} // namespace

// Gathers the selected elements in a temporary document, since a whole document is the unit the
// clipboard code works with.
void CEditor::CopySelection()
{
    const peru::P<CGraphicDocument> copy = CGraphicDocument::Create();
    for (const auto& element : m_selection)
        copy->AddElement(element);
    copy->CopyToClipboard();
}

// The copy has to come first, because a successful deletion also empties the selection it is made
// from.
void CEditor::CutSelection()
{
    CopySelection();
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationDeleteElement> operation;
    createOperation(operation, document, clipboardText("graphics.CEditor.CutElement", "Cut Element"));
    AddSelectionToOperation(*operation);
    // The selection is dropped only once the elements are really gone; if the operation is
    // refused, they stay selected.
    if (ExecuteOperation(operation)) {
        ClearSelection(true);
        FireContentChanged();
    }
}

// Makes the elements of an executed insertion the new selection. They are added one by one without
// further updates, and the handles are rebuilt once at the end.
void CEditor::selectInserted(const COperationElement& operation)
{
    ClearSelection(false);
    for (int i = 0; i < operation.GetElementCount(); ++i)
        AddToSelection(operation.GetElement(i), false);
    RebuildSelectionHandles();
    FireContentChanged();
    FireSelectionChanged();
    Refresh(false);
}

void CEditor::Paste()
{
    startPaste(false);
}

void CEditor::PasteAndResize()
{
    startPaste(true);
}

bool CEditor::IsPasting() const
{
    // The worker is created by the first paste, so until then there is none and nothing is
    // running.
    return m_paste && m_paste->IsRunning();
}

// Besides stopping the worker, it forgets the request. Content that still arrives finds no
// matching document in takePasted and is ignored.
void CEditor::StopPaste()
{
    if (m_paste)
        m_paste->Stop();
    m_pastesAsked = 0;
    m_pasteDocument = nullptr;
}

// Starts one read at a time. The result comes later through takePasted, so nothing has been
// inserted when this returns.
void CEditor::startPaste(bool resize)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return;
    if (IsPasting()) {
        // A repeat of the same request during a read is only counted: three pastes in quick
        // succession make one read and three insertions. A request in the other mode or on another
        // document is dropped while the read runs.
        if (resize == m_pasteResizes && document == m_pasteDocument)
            ++m_pastesAsked;
        return;
    }
    if (!m_paste)
        m_paste = std::make_unique<CClipboardWorker>();
    // takePasted relies on these three values, so they are set before the read is started.
    m_pasteResizes = resize;
    m_pastesAsked = 1;
    m_pasteDocument = document;
    // Resizing pastes only a document of ours; a plain paste takes a picture and a text too when there is none.
    const unsigned kinds = resize ? kClipboardDocument : kClipboardDocument | kClipboardPicture | kClipboardText;
    m_paste->StartRead(kinds, [this](CClipboardContent content) { takePasted(std::move(content)); });
}

void CEditor::takePasted(CClipboardContent content)
{
    // Taken and reset before the early return below, so that no path leaves an old count behind.
    const int times = std::exchange(m_pastesAsked, 0);
    const peru::P<CGraphicContainer> asked = std::move(m_pasteDocument);
    const peru::P<CGraphicContainer> document = GetDocument();
    // The document the paste was asked on is no longer the one shown: the paste is forgotten.
    if (!document || document != asked)
        return;
    ClipboardProblem problem = content.problem;
    // One operation collects the elements of all the counted pastes, so they are inserted together
    // or not at all.
    peru::P<COperationNewElement> operation;
    createOperation(operation, document,
                    m_pasteResizes ? clipboardText("graphics.CEditor.PasteAndResize", "Paste from clipboard and resize")
                                   : clipboardText("graphics.CEditor.PasteFromClipboard", "Paste from clipboard"));
    const CDoubleRect box = document->GetContentBox();
    for (int time = 0; time < times && problem != ClipboardProblem::unreadable; ++time) {
        if (content.HasDocument()) {
            // Asked for again on each pass: using one document for two passes would put the same
            // elements into the operation twice.
            const peru::P<CGraphicDocument> pasted = ClipboardDocument(content.document);
            if (!pasted) {
                // Ends the loop and also blocks the insertion below, so elements gathered by
                // earlier passes are not inserted either.
                problem = ClipboardProblem::unreadable;
                break;
            }
            if (m_pasteResizes) {
                pasted->FitInto(box);
            } else {
                // The shift is the free position minus this centre, applied to the block as a
                // whole. With the centre at (500, 20) and a free position of (35, 35) it is (-465,
                // 15), and the elements keep their places relative to each other.
                const CDoublePoint centre = pasted->GetBoundingBox().getCenter();
                // A block whose centre lies on the page lands where it was copied from.
                if (!box.containsPoint(centre))
                    pasted->Transform(CMatrix::FromTranslation(FindFreePosition(CDoublePoint(35, 35), 10) - centre));
            }
            for (int i = 0; i < pasted->GetCount(); ++i)
                operation->AddElement(pasted->GetElement(i));
            continue;
        }
        // A document wins over the other kinds through the continue above. Picture and text do not
        // exclude each other: content with both gives two elements per pass.
        if (content.picture.IsOk()) {
            // Kept as the bytes that came, or as a PNG: a paste loses nothing of the picture.
            const peru::P<CGraphicElement> image = CGraphicImage::Create();
            // A provisional frame of 30 percent of the page on each axis, 300 by 210 on a page of
            // 1000 by 700.
            image->SetSize(0.3 * box.width, 0.3 * box.height);
            image->SetCenter(FindFreePosition(CDoublePoint(35, 35), 10));
            AsGraphicImage(image.get())->SetBitmapAsRead(wxBitmap(content.picture), content.pictureBytes);
            // Must follow the line that sets the bitmap, since the frame is fitted to it.
            AsGraphicImage(image.get())->FitSizeToBitmap();
            operation->AddElement(image);
        }
        if (!content.text.empty()) {
            const peru::P<CGraphicElement> text = CGraphicText::Create();
            text->SetSize(0.3 * box.width, 0.3 * box.height);
            text->SetCenter(FindFreePosition(CDoublePoint(35, 35), 10));
            // The buffer is owned here and freed at the end of the block; the text is put in
            // before the buffer is handed to the element by reference.
            std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
            buffer->InsertTextWithUndo(0, content.text, nullptr);
            static_cast<CGraphicText*>(text.get())->SetRichTextBuffer(*buffer);
            operation->AddElement(text);
        }
    }
    // Only unreadable content prevents the insertion. With another problem, whatever was usable is
    // still inserted, and the problem is reported afterwards.
    if (problem != ClipboardProblem::unreadable && operation->GetElementCount() > 0 && ExecuteOperation(operation))
        selectInserted(*operation);
    TellClipboardProblem(this, problem);
}

// Copies the selection through a temporary document and a data object, shifts the copy and inserts
// it in one operation. The new elements become the selection, so a repeated call duplicates the
// latest copy.
void CEditor::DuplicateSelection()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationNewElement> operation;
    createOperation(operation, document, clipboardText("graphics.CEditor.Duplicate", "Duplicate"));
    const peru::P<CGraphicDocument> source = CGraphicDocument::Create();
    for (const auto& element : m_selection)
        source->AddElement(element);
    // The clipboard's own serialisation makes the deep copy, without touching the clipboard.
    const peru::P<CGraphicDocument> copy = CGraphicDocument::Create();
    {
        CDataObjectGraphicDocument data;
        data.SetDocument(*source);
        // A failed or empty copy ends here, before anything in the document or the selection has
        // changed.
        if (!data.GetDocument(*copy) || copy->IsEmpty())
            return;
    }
    const CDoublePoint centre = copy->GetBoundingBox().getCenter();
    // The search starts 10 to the right of and 10 below the old centre. If that spot is free, the
    // whole copy moves by (10, 10); otherwise it moves by the distance to the position found.
    copy->Transform(CMatrix::FromTranslation(FindFreePosition(centre + CDoublePoint(10, 10), 10) - centre));
    for (int i = 0; i < copy->GetCount(); ++i)
        operation->AddElement(copy->GetElement(i));
    if (!ExecuteOperation(operation))
        return;
    // From here on the insertion has succeeded, so the old selection can give way to the copies.
    StopAnimations();
    ClearSelection(false);
    Refresh(false);
    for (int i = 0; i < operation->GetElementCount(); ++i)
        AddToSelection(operation->GetElement(i), false);
    RebuildSelectionHandles();
    FireContentChanged();
    FireSelectionChanged();
    Refresh(false);
}

// The same steps as CutSelection but without touching the clipboard.
void CEditor::DeleteSelection()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationDeleteElement> operation;
    createOperation(operation, document, clipboardText("graphics.CEditor.DelteElement", "Delete Element"));
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        ClearSelection(true);
        FireContentChanged();
    }
}

// The elements stay in the document and stay selected, so the handles are rebuilt and an element
// change is reported, where deletion would clear the selection.
void CEditor::ClearSelectedContent()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (m_selection.empty() || !document)
        return;
    peru::P<COperationClearElement> operation;
    createOperation(operation, document, clipboardText("graphics.CEditor.Clear", "Clear"));
    AddSelectionToOperation(*operation);
    if (ExecuteOperation(operation)) {
        FireElementChanged();
        RebuildSelectionHandles();
    }
}

// Replaces the selection rather than adding to it, and rebuilds the handles once after the loop.
// In an empty document it simply leaves nothing selected.
void CEditor::SelectAll()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return;
    ClearSelection(false);
    for (int i = 0; i < document->GetCount(); ++i)
        AddToSelection(document->GetElement(i), false);
    RebuildSelectionHandles();
    FireSelectionChanged();
}

// ---- the background ----

CDoubleRect CEditor::GetBackgroundFrame()
{
    // A separate background layer takes precedence over the document's own content box. With
    // neither layer nor document the result is an empty rectangle.
    if (m_backgroundLayer)
        return m_backgroundLayer->GetContentBox();
    return GetDocument() ? GetDocument()->GetContentBox() : CDoubleRect();
}

// Runs the caller's removal, the insertion and the move to the back as one stacked operation, so
// that the swap is a single step. The background is returned even if the operation was refused; a
// caller that needs to know must look it up in the document, as AcquireImage does.
peru::P<CGraphicElement> CEditor::installBackground(const peru::P<COperationDeleteElement>& removal,
                                                    const peru::P<CGraphicElement>& background)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    background->AddTag("background");
    background->SetName(clipboardText("graphics.CEditor.Background", "<Background>"));
    peru::P<COperationStackElement> stack;
    createOperation(stack, peru::P<CGraphicContainer>(),
                    clipboardText("graphics.CGraphicImage.ChangeBackground", "Change Background"));
    peru::P<COperationNewElement> insert;
    createOperation(insert, document, wxString());
    insert->AddElement(background);
    peru::P<COperationFrontBack> toBack;
    createOperation(toBack, document, wxString(), false);
    toBack->AddElement(background);
    // The order matters: the old background goes first, and the new one has to be in the document
    // before it can be sent to the back.
    stack->Add(removal, false);
    stack->Add(insert, false);
    stack->Add(toBack, false);
    if (ExecuteOperation(stack)) {
        ClearSelection(false);
        AddToSelection(background, true);
        FireContentChanged();
    }
    return background;
}

// A given picture is placed at once, with no file bytes to keep. Without one the user is asked for
// a file, and cancelling returns null.
peru::P<CGraphicElement> CEditor::LoadBackground(const wxBitmap* picture)
{
    if (!GetDocument())
        return nullptr;
    if (picture)
        return placeBackground(*picture, CPictureBytes());
    wxString valid = clipboardText("graphics.CEditor.Files", "All valid formats %FORMATS%");
    // The replacement completes a wxWidgets filter entry, a label and its patterns separated by a
    // bar. The two entries are joined by another bar when the dialog is built.
    valid.Replace("%FORMATS%", "(*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif");
    wxString all = clipboardText("graphics.CGraphicImage.AllFiles", "All files %FORMATS%");
    all.Replace("%FORMATS%", "(*.*)|*.*");
    wxFileDialog dialog(wxGetTopLevelParent(this),
                        clipboardText("graphics.CEditor.OpenDialog", "Open Background Image"), m_lastPaths[1].GetPath(),
                        wxString(), valid + "|" + all, wxFD_OPEN);
    AddPicturePreview(dialog);
    dialog.CentreOnParent(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    return LoadBackgroundFile(dialog.GetPath());
}

// Reads the picture, remembers its folder and places it. A failure on the way returns null and
// leaves the present background as it is.
peru::P<CGraphicElement> CEditor::LoadBackgroundFile(const wxString& path)
{
    if (!GetDocument())
        return nullptr;
    wxImage image;
    CPictureBytes read;
    if (!TookFileAside(this, path, ReadPictureFileAside(this, path, image, &read), [this] { TellFileUnreadable(); }))
        return nullptr;
    const wxBitmap loaded(image);
    // An image that was read can still fail to become a bitmap, so this is checked separately and
    // reported in the same way.
    if (!loaded.IsOk()) {
        TellFileUnreadable();
        return nullptr;
    }
    DispatchPendingEvents();
    // Only the folder is kept: for pictures/sky.png that is pictures. LoadBackground opens its
    // dialog there next time, and the listener is told after the value is stored.
    m_lastPaths[1] = wxFileName::DirName(wxFileName(path).GetPath());
    if (m_listener)
        m_listener->OnImageFileChosen(1, m_lastPaths[1]);
    return placeBackground(loaded, read);
}

peru::P<CGraphicElement> CEditor::placeBackground(const wxBitmap& picture, const CPictureBytes& read)
{
    // The read of a file may have let the window's events run: the document is asked for again.
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return nullptr;
    peru::P<COperationDeleteElement> removal;
    createOperation(removal, document, wxString());
    // This only lists the present background elements in the removal; nothing is deleted until
    // installBackground executes the stack.
    VisitBackgroundElements(*removal);
    const CDoubleRect frame = GetBackgroundFrame();
    const peru::P<CGraphicElement> background = CGraphicImage::Create();
    const CDoubleSize size = clipboardCoveringSize(picture.GetWidth(), picture.GetHeight(), frame);
    background->SetSize(size.width, size.height);
    background->SetCenter(frame.getCenter());
    // The bytes of the file go along with the bitmap; for a picture that came without a file they
    // are empty.
    AsGraphicImage(background.get())->SetBitmapAsRead(picture, read);
    return installBackground(removal, background);
}

// Makes an existing image the background. The image itself goes into the removal together with the
// old background, and a resized clone of it is inserted instead.
void CEditor::ChangeBackground(CGraphicImage* image)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!image || !document)
        return;
    peru::P<COperationDeleteElement> removal;
    createOperation(removal, document, wxString());
    if (document->IndexOf(image) >= 0)
        removal->AddElement(peru::P<CGraphicElement>(image));
    // An image listed twice would come back twice on undo.
    peru::P<COperationDeleteElement> others;
    // The background elements are first gathered in a helper operation that is never executed, so
    // that the image can be left out when they are copied to the real removal.
    createOperation(others, document, wxString());
    VisitBackgroundElements(*others);
    for (int i = 0; i < others->GetElementCount(); ++i)
        if (others->GetElement(i).get() != image)
            removal->AddElement(others->GetElement(i));
    const CDoubleRect frame = GetBackgroundFrame();
    // Resizing a clone leaves the original with its own size and position, which it needs if undo
    // brings it back.
    const peru::P<CGraphicElement> background = image->Clone();
    const wxBitmap* bitmap = image->GetBitmap();
    // Without a usable bitmap there are no proportions to go by, so the clone is stretched to the
    // frame.
    const CDoubleSize size = bitmap && bitmap->IsOk()
                                 ? clipboardCoveringSize(bitmap->GetWidth(), bitmap->GetHeight(), frame)
                                 : frame.getSize();
    background->SetSize(size.width, size.height);
    background->SetCenter(frame.getCenter());
    installBackground(removal, background);
}

void CEditor::ClearBackground()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return;
    peru::P<COperationDeleteElement> operation;
    createOperation(operation, document,
                    clipboardText("graphics.CEditor.ClearBackgroundOperation", "Clear Background"));
    VisitBackgroundElements(*operation);
    // With no background present the operation is empty and is not executed, so no step is made
    // and the selection survives.
    if (operation->GetElementCount() > 0 && ExecuteOperation(operation)) {
        ClearSelection(true);
        FireContentChanged();
    }
}

// Gets a picture through the dialogs and inserts it either as an ordinary image or as the
// background. Returns the element only if it is in the document afterwards, and null otherwise.
peru::P<CGraphicElement> CEditor::AcquireImage(bool asImage)
{
    IElementDialogs* dialogs = GetElementDialogs();
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!dialogs || !document)
        return nullptr;
    const wxBitmap picture = dialogs->AcquireImage(GetParent(), *this);
    if (!picture.IsOk())
        return nullptr;
    peru::P<CGraphicElement> result = asImage ? AddImage(-1, -1, true, &picture) : LoadBackground(&picture);
    // A vetoed insertion leaves an element in no document: nothing was acquired.
    if (!result || document->IndexOf(result.get()) < 0)
        return nullptr;
    // Tags are added only after that check. A background gets both tags, an ordinary image only
    // the second.
    if (!asImage)
        result->AddTag("acquired-background");
    result->AddTag("acquired");
    return result;
}

} // namespace graphics::components
