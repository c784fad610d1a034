/*
 * Runs the editor's commands on a real editor window and checks what each leaves in the document,
 * the selection, the undo history and the notifications sent. The fixture holds a frame with the
 * editor, a 200 x 150 page, scripted element dialogs and a recorder that is both listener and
 * event target. A test places elements, selects them, runs a command and reads the document back,
 * while the toolkit's own dialogs are answered by expectation classes handed to wxTEST_DIALOG.
 * Elements placed through the fixture bypass the history, so its count starts at 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/regex.h>
#include <wx/sstream.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include <zlib.h>

#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/download_status.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/picture_read_aside.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/modal_frame.h"
#include "graphics/editor/tests/document_xml.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/window_checks.h"
#include "tests/support/zip_bytes.h"

// Answers the text-entry box with a value and a button.
template <> class wxExpectModal<wxTextEntryDialog> : public wxExpectModalBase<wxTextEntryDialog>
{
public:
    // The id decides how the box ends: wxID_OK accepts the value, wxID_CANCEL lets the caller see
    // a cancelled box.
    explicit wxExpectModal(const wxString& value, int id = wxID_OK) : m_value(value), m_id(id) {}

protected:
    // The toolkit calls this in place of showing the box, and the returned id becomes the result
    // of ShowModal. The value is set on a cancelled box too, so a command that takes it without
    // looking at the result shows up as a changed element.
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        dialog->SetValue(m_value);
        return m_id;
    }

private:
    wxString m_value;
    int m_id;
};

// The preview GTK's file chooser shows (no GTK development headers are installed).
extern "C" void* gtk_file_chooser_get_preview_widget(void* chooser);

// Picks the file in the toolkit's own file chooser, which takes the choice only once its folder
// has been read. The chooser has the program's bounded preview, never the toolkit's own.
class CCommandsPickFile : public wxExpectModalBase<wxFileDialog, CCommandsPickFile>
{
public:
    explicit CCommandsPickFile(const wxString& path) : m_path(path) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_FALSE(dialog->HasFlag(wxFD_PREVIEW));
        EXPECT_NE(gtk_file_chooser_get_preview_widget(dialog->GetHandle()), nullptr);
        // The chooser takes the path in idle time of its own, later on a busy machine: waited for by the clock.
        dialog->SetPath(m_path);
        // Events are dispatched during the wait because the chooser does its work in them; without
        // them the path would stay empty for the full 20 seconds. If the time passes, the test
        // fails, but OK is still returned so that the command under test comes to its end.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dialog->GetPath().empty() && std::chrono::steady_clock::now() < until) {
            graphics::DispatchPendingEvents();
            wxMilliSleep(2);
        }
        EXPECT_FALSE(dialog->GetPath().empty()) << "the chooser never took " << m_path;
        return wxID_OK;
    }

private:
    wxString m_path;
};

// The message box of a picture the editor does not take, its text checked.
class CCommandsImageRefused : public wxExpectModalBase<wxMessageDialog, CCommandsImageRefused>
{
protected:
    // Expectations are met in the order they are listed, so behind a file pick this one demands a
    // refusal with exactly this text after the choice.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), "The image could not be loaded.");
        return wxID_OK;
    }
};

// A message box answered with OK, its text kept.
class CCommandsBoxText : public wxExpectModalBase<wxMessageDialog, CCommandsBoxText>
{
public:
    // The text goes to a variable of the caller, which has to outlive the expectation. When the
    // expectation is optional, a variable left empty tells that no box appeared.
    explicit CCommandsBoxText(wxString* text) : m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString* m_text;
};

using namespace graphics;
using namespace graphics::components;

namespace {

using Journal = std::vector<std::string>;

// Stands in for the element dialogs: answers as scripted and counts its calls.
class CFakeDialogs : public peru::CObject, public IElementDialogs
{
public:
    // The request is copied before anything in it changes, so lastText shows what the editor asked
    // for. On a refusal neither the buffer nor the request is touched. The circle type is filled
    // in for circular text alone.
    bool EditText(CTextDialogRequest& request, wxRichTextBuffer& buffer) override
    {
        ++textCalls;
        lastText = request;
        if (!confirm)
            return false;
        buffer.Clear();
        buffer.InsertTextWithUndo(0, newText, nullptr);
        if (request.isCircle)
            request.circleType = newCircleType;
        return true;
    }
    // The comma operator counts the call first and then returns the scripted answer. The table
    // itself is left as it is.
    bool EditTable(const CTableDialogRequest&, CGraphicTable&) override { return ++otherCalls, confirm; }
    bool EditShape(const CShapeDialogRequest&, CGraphicShape&) override { return ++otherCalls, confirm; }
    // The rectangle is written even when the answer is no, so a cancelled dialog also checks that
    // the editor drops what came back. The margins below work the same way.
    bool EditMoveResize(wxWindow*, CEditor&, int, CDoubleRect& rect) override
    {
        ++otherCalls;
        rect = moveResizeTo;
        return confirm;
    }
    bool EditScaleMargins(wxWindow*, CEditor&, CMargins& margins) override
    {
        ++otherCalls;
        margins = newMargins;
        return confirm;
    }
    // There is no separate yes or no here, so a refusal is told by an invalid bitmap.
    wxBitmap AcquireImage(wxWindow*, CEditor&) override { return ++otherCalls, confirm ? acquired : wxBitmap(); }

    bool confirm = true;
    wxString newText = "new";
    std::int32_t newCircleType = 1;
    CDoubleRect moveResizeTo;
    CMargins newMargins;
    wxBitmap acquired;
    int textCalls = 0;
    int otherCalls = 0;
    CTextDialogRequest lastText;
};

// Writes one word per notification into the journal it was given, so a test can compare kinds,
// number and order at once. The two switches play the host program: allow set to false vetoes an
// operation before it runs, and claimEdits takes an edit over from the editor.
class CCommandRecorder : public wxEvtHandler, public IEditorListener
{
public:
    explicit CCommandRecorder(Journal& journal) : m_journal(journal) {}
    void OnElementChanged(CNotifyEvent&) { m_journal.push_back("elementChanged"); }
    void OnHistory(CNotifyEvent&) { m_journal.push_back("history"); }
    void OnSelection(CNotifyEvent&) { m_journal.push_back("selection"); }
    void OnContent(CNotifyEvent&) { m_journal.push_back("content"); }
    void OnModified(CNotifyEvent&) { m_journal.push_back("modified"); }
    void OnAdded(CNotifyEvent&) { m_journal.push_back("added"); }
    bool OnBeforeOperation(COperation*, bool, bool) override { return allow; }
    void OnMakeEditOperation(peru::P<COperation>&, CGraphicElement*, bool& handled) override { handled = claimEdits; }

    bool allow = true;
    bool claimEdits = false;

private:
    Journal& m_journal;
};

// Makes members of the editor reachable for the tests: the command entry, the notification hubs
// and the list of arrange presets.
class CCommandEditor : public CEditor
{
public:
    using CEditor::CEditor;
    using CEditor::RunCommand;
    // A paste as the user's command runs it: the clipboard's owner (this process, for a copy of ours) is asked while
    // the window's events go on, and the paste lands once it has answered.
    void RunPaste(int command = kCmdPaste)
    {
        // The command can return before the pasted elements are in the document, so events are
        // pumped until the paste is over. Counting elements straight after RunCommand could look
        // too early.
        RunCommand(command);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !IsPasting(); })) << "the paste came to no end";
    }
    void Connect(CCommandRecorder* recorder)
    {
        m_elementChangedHub->Connect(&CCommandRecorder::OnElementChanged, recorder);
        m_historyHub->Connect(&CCommandRecorder::OnHistory, recorder);
        m_selectionHub->Connect(&CCommandRecorder::OnSelection, recorder);
        m_contentHub->Connect(&CCommandRecorder::OnContent, recorder);
        m_modifiedHub->Connect(&CCommandRecorder::OnModified, recorder);
        m_elementAddedHub->Connect(&CCommandRecorder::OnAdded, recorder);
    }
    // Sets what opening the menu would otherwise record. The preset commands find their entry by
    // position, counted from kCmdArrangePresetFirst.
    void SetArrangePresets(const std::vector<ArrangePreset>& presets) { m_arrangePresets = presets; }
};

peru::P<CGraphicElement> commandsBox(double x, double y, double w, double h)
{
    peru::P<CGraphicElement> element =
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(CDoubleRect(x, y, w, h), *wxBLACK_PEN, *wxRED_BRUSH));
    return element;
}

// Every text made here has the same 40 x 20 frame, so its centre lies at (x + 20, y + 10).
peru::P<CGraphicElement> commandsText(double x, double y, const wxString& text)
{
    peru::P<CGraphicElement> element = CGraphicText::Create();
    element->SetSize(40, 20);
    element->SetTopLeft(x, y);
    static_cast<CGraphicText*>(element.get())->SetText(text, false);
    return element;
}

// Without the object identities, which a reload renews, and the cached bounding box, which the
// reload computes afresh from the rounded numbers.
wxString commandsComparable(wxString xml)
{
    // The text was passed by value, so the caller's saved form stays whole for the reload and
    // other comparisons.
    wxRegEx("unique=\"[0-9]+\"").ReplaceAll(&xml, "");
    wxRegEx("<bounding-box [^>]*/>").ReplaceAll(&xml, "");
    return xml;
}

// Goes through a newly parsed tree and a new store, so nothing but the text itself carries over
// from the saved document.
peru::P<CGraphicDocument> commandsReload(const wxString& text)
{
    wxStringInputStream in(text);
    wxXmlDocument xml(in);
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->LoadXml(xml.GetRoot(), store.get());
    return document;
}

// A hundredth of a unit is far below the steps of 10 by which insertions, pastes and duplicates
// move on, so neighbouring places cannot be confused.
bool commandsNear(const CDoublePoint& a, double x, double y)
{
    return std::abs(a.x - x) < 0.01 && std::abs(a.y - y) < 0.01;
}

// A picture file of the size, in the test's temporary folder.
wxString commandsPicture(int width, int height)
{
    // The name is made from the size, so pictures of different sizes can lie side by side. The
    // caller removes the file.
    const wxString path = wxFileName::GetTempDir() + wxString::Format("/editor_commands_%dx%d.png", width, height);
    // Black and barely compressed: the large one must stay quick to write and read.
    wxImage image(width, height);
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    return path;
}

// GoogleTest builds a new fixture object for each test, so window, document and history start
// afresh. The window pointers are plain because the toolkit owns windows: the panel and the editor
// go with the frame.
class EditorCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Commands", wxPoint(0, 0), wxSize(600, 500));
        panel = new wxPanel(frame);
        editor = new CCommandEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        frame->Show();
        DispatchPendingEvents();
        document = CGraphicDocument::Create();
        document->SetContentBox(CDoubleRect(0, 0, 200, 150));
        editor->SetDocument(document);
        recorder = new CCommandRecorder(journal);
        // Hubs and listener are two separate ways in: the hubs tell what has happened, while the
        // listener is asked beforehand and may refuse. Both are connected after the document is
        // set, as the tests are about the commands that follow.
        editor->Connect(recorder);
        editor->SetListener(recorder);
        dialogs = peru::adoptPtr(new CFakeDialogs());
        SetElementDialogs(dialogs);
    }
    void TearDown() override
    {
        // The order matters. Dialogs and listener are taken out first; then the frame is
        // destroyed, which the toolkit finishes in its event handling, hence the dispatch. The
        // recorder is deleted last because the editor's hubs are connected to it until the window
        // is gone.
        SetElementDialogs(nullptr);
        editor->SetListener(nullptr);
        frame->Destroy();
        DispatchPendingEvents();
        delete recorder;
    }
    // Puts the element in without an operation, so the history count does not move and undo does
    // not take the element out.
    peru::P<CGraphicElement> add(const peru::P<CGraphicElement>& element)
    {
        document->AddElement(element);
        return element;
    }
    void select(const std::vector<peru::P<CGraphicElement>>& elements)
    {
        // Starting from an empty selection lets a test call this again without elements of its
        // previous step staying selected.
        editor->ClearSelection(false);
        for (const auto& element : elements)
            editor->AddToSelection(element, true);
    }
    int historyCount() const { return editor->GetOperationHistory()->GetCount(); }
    // Empty when there is nothing to undo, so a test that expects a name fails with a readable
    // text and not on a null pointer.
    wxString undoName() const { return editor->GetUndoOperation() ? editor->GetUndoOperation()->GetName() : ""; }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CCommandEditor* editor = nullptr;
    CCommandRecorder* recorder = nullptr;
    Journal journal;
    peru::P<CGraphicDocument> document;
    peru::P<CFakeDialogs> dialogs;
};

} // namespace

// ---- insertion ----

TEST_F(EditorCommands, InsertedTextsTakeTheNextFreeCentre)
{
    // Negative coordinates ask for a free place. The first is (60, 35), and each further text goes
    // on by (10, 10) because the place before it already has an element centred on it.
    std::vector<peru::P<CGraphicElement>> texts;
    for (int i = 0; i < 3; ++i)
        texts.push_back(editor->AddText(-1, -1, true, "title"));
    ASSERT_TRUE(texts[2]);
    EXPECT_TRUE(commandsNear(texts[0]->GetCenter(), 60, 35));
    EXPECT_TRUE(commandsNear(texts[1]->GetCenter(), 70, 45));
    EXPECT_TRUE(commandsNear(texts[2]->GetCenter(), 80, 55));
    // A content id fills the text: no dialog.
    EXPECT_EQ(dialogs->textCalls, 0);
    EXPECT_EQ(texts[0]->GetContentId(), "title");
    // Moving the first text away frees (60, 35), and the fourth text takes that place instead of
    // going on to (90, 65). The move is made on the element directly, so the history counts four
    // insertions and nothing else.
    texts[0]->SetCenter(CDoublePoint(150, 120));
    const peru::P<CGraphicElement> fourth = editor->AddText(-1, -1, true, "title");
    EXPECT_TRUE(commandsNear(fourth->GetCenter(), 60, 35));
    EXPECT_EQ(historyCount(), 4);
    EXPECT_EQ(undoName(), "Add Text");
    ASSERT_EQ(editor->GetSelectionCount(), 1);
    EXPECT_EQ(editor->GetSelectedElement(0), fourth);
}

TEST_F(EditorCommands, TheTextCommandOpensTheDialogAndPlacesAtTheInsertionPoint)
{
    // A text inserted without a content id asks the dialog for its words. The command puts the top
    // left corner at the insertion point, here (0, 0), whereas the calls with negative coordinates
    // centre the text on a free place.
    editor->RunCommand(kCmdAddText);
    ASSERT_EQ(document->GetCount(), 1);
    EXPECT_EQ(dialogs->textCalls, 1);
    const peru::P<CGraphicElement> text = document->GetElement(0);
    EXPECT_TRUE(commandsNear(text->GetTopLeft(), 0, 0));
    EXPECT_NEAR(text->GetSize().width, 60, 1e-9);
    EXPECT_EQ(static_cast<CGraphicText*>(text.get())->GetPlainText(), "new");

    // Cancelled: nothing inserted, nothing recorded.
    dialogs->confirm = false;
    // The dialog comes before the insertion, so a refusal gives null and leaves both the document
    // and the history at one.
    EXPECT_FALSE(editor->AddText(-1, -1, true, wxString()));
    EXPECT_EQ(document->GetCount(), 1);
    EXPECT_EQ(historyCount(), 1);

    // Undo removes it; redo puts the very same object back.
    editor->Undo();
    EXPECT_EQ(document->GetCount(), 0);
    editor->Redo();
    ASSERT_EQ(document->GetCount(), 1);
    // The pointers are compared because an operation that holds the element would otherwise go on
    // working on an object that is no longer in the document.
    EXPECT_EQ(document->GetElement(0), text);
}

TEST_F(EditorCommands, WithoutTheDialogsNothingThatNeedsOneIsInserted)
{
    // With no dialogs installed there is nobody to ask for the words, and both text commands have
    // to do nothing instead of inserting an empty text.
    SetElementDialogs(nullptr);
    editor->RunCommand(kCmdAddText);
    editor->RunCommand(kCmdAddTextCircle);
    EXPECT_EQ(document->GetCount(), 0);
    EXPECT_EQ(historyCount(), 0);
    // A table needs no dialog.
    editor->RunCommand(kCmdAddTable);
    EXPECT_EQ(document->GetCount(), 1);
    EXPECT_EQ(undoName(), "Add Table");
}

TEST_F(EditorCommands, CircularTextTakesTheLaterOfTwoOverlappingControls)
{
    // The boxes cover 0 to 100 by 0 to 100 and 50 to 150 by 50 to 110, and (70, 70) lies in both.
    // The one added later wins: its centre is (50 + 100 / 2, 50 + 60 / 2) = (100, 80), while the
    // first box would give (50, 50). The text comes out square although that box is not.
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    layer->AddElement(commandsBox(0, 0, 100, 100));
    layer->AddElement(commandsBox(50, 50, 100, 60));
    editor->SetBackgroundLayer(layer);
    const peru::P<CGraphicElement> circle = editor->AddCircularText(70, 70, true, wxString());
    ASSERT_TRUE(circle);
    EXPECT_TRUE(commandsNear(circle->GetCenter(), 100, 80));
    EXPECT_NEAR(circle->GetSize().width, 18, 1e-9);
    EXPECT_NEAR(circle->GetSize().height, 18, 1e-9);
    EXPECT_EQ(undoName(), "Add Circular Text");
}

// ---- editing ----

TEST_F(EditorCommands, UndoingATextEditRestoresTextCircleTypeAndModifiedFlagAtOnce)
{
    const peru::P<CGraphicElement> circle = add(CGraphicTextCircle::Create());
    circle->SetSize(50, 50);
    auto* text = static_cast<CGraphicTextCircle*>(circle.get());
    text->SetText("old", false);
    select({circle});
    editor->RunCommand(kCmdEdit);
    EXPECT_EQ(dialogs->textCalls, 1);
    EXPECT_TRUE(dialogs->lastText.isCircle);
    EXPECT_EQ(text->GetPlainText(), "new");
    EXPECT_EQ(text->GetCircleType(), 1);
    EXPECT_TRUE(circle->IsModified());
    // The edit changes three things: the words, the circle type from 0 to the scripted 1, and the
    // modified flag. One history entry has to carry all of them, so that a single undo brings all
    // three back.
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(undoName(), "Change Text");
    editor->Undo();
    EXPECT_EQ(text->GetPlainText(), "old");
    EXPECT_EQ(text->GetCircleType(), 0);
    EXPECT_FALSE(circle->IsModified());
}

TEST_F(EditorCommands, AListenerThatClaimsTheEditSuppressesTheDialog)
{
    const peru::P<CGraphicElement> text = add(commandsText(10, 10, "old"));
    select({text});
    // With the edit claimed, the editor must neither open its dialog nor record a step; what
    // happens instead is the listener's affair.
    recorder->claimEdits = true;
    editor->RunCommand(kCmdEdit);
    EXPECT_EQ(dialogs->textCalls, 0);
    EXPECT_EQ(historyCount(), 0);
    // Two selected: no edit either.
    recorder->claimEdits = false;
    // Editing works on a single element, so with two selected the command does nothing even though
    // the listener no longer steps in.
    select({text, add(commandsText(60, 10, "other"))});
    editor->RunCommand(kCmdEdit);
    EXPECT_EQ(dialogs->textCalls, 0);
}

TEST_F(EditorCommands, LoadingAPictureFitsItIntoTheElement)
{
    struct Case
    {
        int width, height;
        double elementWidth, elementHeight;
        int storedWidth, storedHeight;
        double newWidth, newHeight;
    };
    // The picture is fitted into the element's frame, and the element takes on the fitted size:
    // 400 x 200 in 100 x 100 has the factor 0.25 and gives 100 x 50. The second picture is stored
    // at half its size, 3000 x 1000, and its 3:1 shape turns 90 x 90 into 90 x 30.
    const Case cases[] = {
        {400, 200, 100, 100, 400, 200, 100, 50},
        {6000, 2000, 90, 90, 3000, 1000, 90, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString::Format("%dx%d", c.width, c.height).ToStdString());
        const wxString path = commandsPicture(c.width, c.height);
        const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
        image->SetSize(c.elementWidth, c.elementHeight);
        select({image});
        // wxTEST_DIALOG runs the command with the chooser answered. It fails the test when the
        // expected dialog does not come up, or when a dialog appears that was not expected.
        wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(path));
        const wxBitmap* bitmap = AsGraphicImage(image.get())->GetBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), c.storedWidth);
        EXPECT_EQ(bitmap->GetHeight(), c.storedHeight);
        EXPECT_NEAR(image->GetSize().width, c.newWidth, 1e-6);
        EXPECT_NEAR(image->GetSize().height, c.newHeight, 1e-6);
        EXPECT_EQ(image->GetName(), wxFileName(path).GetFullName());
        EXPECT_EQ(undoName(), "Change Image");
        EXPECT_EQ(editor->GetLastPath(0).GetPath(), wxFileName(path).GetPath());
        wxRemoveFile(path);
    }
}

// The extension and the bytes a document's store writes for the image.
std::pair<std::string, std::string> commandsStoredPicture(CGraphicElement& element)
{
    // Saves the element into a node and a store made for this call, then looks for the picture
    // among the node's children. Base64 text is plain ASCII, so the conversion to ISO 8859-1 keeps
    // one byte per character. An element without a stored picture gives two empty strings, which
    // no expected extension equals.
    wxXmlNode node(wxXML_ELEMENT_NODE, "image");
    element.Save(&node, CBase64Resources::Create().get());
    for (wxXmlNode* child = node.GetChildren(); child; child = child->GetNext()) {
        if (child->GetName() != "attachment-bitmap" || !child->GetChildren())
            continue;
        const std::vector<unsigned char> bytes =
            Base64Decode(child->GetChildren()->GetContent().ToStdString(wxConvISO8859_1));
        return {child->GetAttribute("extension").utf8_string(), std::string(bytes.begin(), bytes.end())};
    }
    return {};
}

// Fine detail in every pixel: any new encoding as JPEG would change it.
wxImage commandsDetailedPicture(int width, int height)
{
    // The values follow from the coordinates alone, so the same size gives the same picture on
    // each call and a comparison needs no stored reference.
    wxImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetRGB(x, y, (x * 37 + y * 11) % 256, (x * x + y * 7) % 256, (x * y * 13) % 256);
    return picture;
}

TEST_F(EditorCommands, InsertedAndPastedPicturesAreStoredAsTheyCame)
{
    // A photo inserted from its file: the file's bytes, and back to those of the picture before on undo.
    const wxString path = wxFileName::GetTempDir() + "/editor_commands_detailed.jpg";
    ASSERT_TRUE(commandsDetailedPicture(96, 64).SaveFile(path, wxBITMAP_TYPE_JPEG));
    std::string fileBytes;
    {
        // Read in binary mode and inside a block, so the file is closed again before the editor
        // opens it.
        wxFFile file(path, "rb");
        fileBytes.resize(std::size_t(file.Length()));
        file.Read(fileBytes.data(), fileBytes.size());
    }
    const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
    image->SetSize(100, 100);
    select({image});
    wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(path));
    // The bytes have to be equal, not merely the picture similar: JPEG loses detail each time it
    // is encoded.
    EXPECT_EQ(commandsStoredPicture(*image), std::make_pair(std::string("jpg"), fileBytes));
    const wxString png = commandsPicture(40, 30);
    wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(png));
    EXPECT_EQ(commandsStoredPicture(*image).first, "png");
    // Undo has to bring back the file's bytes and their extension along with the picture. With the
    // pixels alone, the next save would have to encode them anew and the comparison below would
    // fail.
    editor->Undo();
    EXPECT_EQ(commandsStoredPicture(*image), std::make_pair(std::string("jpg"), fileBytes));
    editor->Redo();
    EXPECT_EQ(commandsStoredPicture(*image).first, "png");
    wxRemoveFile(path);
    wxRemoveFile(png);

    // A pasted picture: a PNG that gives it back pixel for pixel.
    const wxImage pasted = commandsDetailedPicture(80, 60);
    {
        // The locker opens the clipboard and closes it at the end of the block, which has to
        // happen before the paste asks for the contents. The clipboard takes over the data object,
        // so it is not deleted here.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(pasted)));
    }
    const int count = document->GetCount();
    editor->RunPaste();
    ASSERT_EQ(document->GetCount(), count + 1);
    const auto [extension, bytes] = commandsStoredPicture(*document->GetElement(count));
    EXPECT_EQ(extension, "png");
    wxImage stored;
    ASSERT_TRUE(LoadPictureBytes(bytes.data(), bytes.size(), stored, wxBITMAP_TYPE_PNG));
    // The sizes are asserted first, since the comparison below reads 80 x 60 x 3 = 14400 bytes
    // from both images.
    ASSERT_EQ(stored.GetSize(), pasted.GetSize());
    EXPECT_EQ(std::memcmp(stored.GetData(), pasted.GetData(), 80 * 60 * 3), 0);

    // Copied and pasted again inside the program: the same bytes.
    select({document->GetElement(count)});
    // The copy is expected to carry the encoded bytes and their extension along, not just the
    // pixels, so passing a picture around inside the program does not change how it is stored.
    editor->RunCommand(kCmdCopy);
    editor->RunPaste();
    ASSERT_EQ(document->GetCount(), count + 2);
    EXPECT_EQ(commandsStoredPicture(*document->GetElement(count + 1)), std::make_pair(extension, bytes));
}

TEST_F(EditorCommands, AFileThatIsNoPictureShowsTheMessageAndChangesNothing)
{
    const wxString path = wxFileName::GetTempDir() + "/editor_commands_not_a_picture.png";
    wxFile(path, wxFile::write).Write("not a picture");
    const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
    image->SetSize(100, 100);
    select({image});
    // Two dialogs have to come up in this order, the chooser and then a message box. The ending
    // says PNG and the content does not, so the refusal comes from reading the file and not from
    // its name.
    wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(path), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_FALSE(AsGraphicImage(image.get())->GetBitmap());
    EXPECT_EQ(historyCount(), 0);
    wxRemoveFile(path);
}

// The progress of a read that lasts: a frame with Cancel, as the program's status window.
class CCommandsReadStatus : public IDownloadStatus
{
public:
    // The load makes this object through the installed maker and gives the test no hold on it, so
    // the button is left in a static member. The click handler captures its own pointer to the
    // abort signal and does not reach back into this object.
    explicit CCommandsReadStatus(wxWindow* parent) : m_frame(new wxFrame(parent, wxID_ANY, "reading"))
    {
        cancel = new wxButton(m_frame, wxID_ANY, "Cancel");
        peru::createSignal(m_abort);
        cancel->Bind(wxEVT_BUTTON, [abort = m_abort](wxCommandEvent&) { abort->set(); });
    }
    wxWindow* getWindow() override { return m_frame; }
    void setPicture(const wxBitmap&) override {}
    void setStatusText(const wxString&) override {}
    void setRange(int) override {}
    void setProgress(int) override {}
    void pulse() override {}
    peru::P<peru::ISignal> getAbortSignal() const override { return m_abort; }

    // The button of the latest status window. The test sets it to null before each load, so that a
    // click cannot go to the window of an earlier case.
    static wxButton* cancel;

private:
    wxFrame* m_frame;
    peru::P<peru::ISignal> m_abort;
};
wxButton* CCommandsReadStatus::cancel = nullptr;

std::unique_ptr<IDownloadStatus> commandsReadStatus(wxWindow* parent)
{
    return std::make_unique<CCommandsReadStatus>(parent);
}

// A file chosen on a share whose reads never return, as a hung network share's (the chooser itself is left out: its
// preview reads the file too): an image element's picture, the background picture, a GIF and a zip of pictures for an
// animation element. The editor goes on with its events while the read is held; Cancel on its progress, the time limit
// with a box naming the file, or the program's end asked from outside (which ends the innermost run as its Cancel)
// ends the load with nothing changed, and a read let go in time loads the file as ever.
TEST_F(EditorCommands, AFileWhoseReadIsHeldEndsAtCancelTheTimeLimitOrTheProgramsEndWithNothingChanged)
{
    // Four kinds of file times four ways to end make sixteen cases. In letGo alone the load
    // succeeds; the other endings have to leave document and history as they were.
    enum class What { image, background, gif, zip };
    enum class End { cancel, limit, programEnd, letGo };
    // Written by the toolkit and read back as bytes, so the same picture can be served from the
    // share and packed into the zip. The file on disk is not needed after that.
    const wxString source = commandsPicture(40, 20);
    std::ifstream in(source.utf8_string(), std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), {}};
    in.close();
    wxRemoveFile(source);
    const DownloadStatusMaker before = getDownloadStatusMaker();
    setDownloadStatusMaker(&commandsReadStatus);
    // Put back by a destructor, so it happens even when the test is skipped or an assertion
    // returns early. A status maker or a time limit left in place would reach the tests that run
    // afterwards.
    struct Restore
    {
        DownloadStatusMaker maker;
        ~Restore()
        {
            setDownloadStatusMaker(maker);
            SetPictureReadLimitForTests(std::chrono::milliseconds(0));
        }
    } restore{before};

    for (const What what : {What::image, What::background, What::gif, What::zip}) {
        // A share of its own for each kind: the last case lets its reads go for good.
        std::string reason;
        // Where such a share cannot be mounted, the test is skipped with the reason and does not
        // fail.
        std::unique_ptr<testsupport::CHeldFileSystem> share =
            testsupport::CHeldFileSystem::mount(wxFileName::GetTempDir().utf8_string(), reason);
        if (!share)
            GTEST_SKIP() << reason;
        for (const End end : {End::cancel, End::limit, End::programEnd, End::letGo}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(what) << ", end " << static_cast<int>(end));
            // The name differs for each ending, so each case reads a file of its own, and the
            // extension matches the kind of content put into it.
            const std::string name = "held" + std::to_string(static_cast<int>(end)) +
                                     (what == What::gif   ? ".gif"
                                      : what == What::zip ? ".zip"
                                                          : ".png");
            share->addFile(name,
                           what == What::gif   ? testsupport::tinyFramesGif(40, 20, 3)
                           : what == What::zip ? testsupport::zipBytes({{"1.png", png}, {"2.png", png}})
                                               : png,
                           true);
            const wxString path = wxString::FromUTF8(share->pathOf(name));
            // The limit of 1.5 seconds is well below the 8 seconds after which the guard lets the
            // read go, so a working limit ends the wait first. The other cases pass 0.
            SetPictureReadLimitForTests(end == End::limit ? std::chrono::milliseconds(1500)
                                                          : std::chrono::milliseconds(0));
            peru::P<CGraphicElement> element;
            // A background element is made by the editor itself, so that case has no element to
            // prepare or select.
            if (what != What::background) {
                element =
                    add(what == What::image ? CGraphicImage::Create() : animation::CGraphicAnimationImage::Create());
                element->SetSize(100, 100);
                select({element});
            }
            // Elements and steps pile up over the cases, so each case compares with the counts
            // taken here and not with fixed numbers.
            const int history = historyCount();
            const int count = document->GetCount();
            CCommandsReadStatus::cancel = nullptr;

            // Ticks only while the window's thread dispatches: once the read is held it acts as the user would, or
            // as the program's end does at each of its turns.
            int ticksWhileHeld = 0;
            bool endedARun = false;
            wxTimer user;
            user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                // Nothing is done until a read hangs in the share, so each ending is tried in the
                // middle of a read and not before it.
                if (share->waitingReads() < 1)
                    return;
                ++ticksWhileHeld;
                // The status window may come up some ticks after the read has stuck. Until its
                // button is on screen there is nothing to click, and a later tick tries again.
                if (end == End::cancel && CCommandsReadStatus::cancel &&
                    CCommandsReadStatus::cancel->IsShownOnScreen()) {
                    wxCommandEvent click(wxEVT_BUTTON, CCommandsReadStatus::cancel->GetId());
                    click.SetEventObject(CCommandsReadStatus::cancel);
                    CCommandsReadStatus::cancel->ProcessWindowEvent(click);
                }
                // From the third tick on this tries at each turn until a run has been ended, and
                // stops then, so that it does not go on to end a run further out.
                if (end == End::programEnd && ticksWhileHeld >= 3 && !endedARun)
                    endedARun = endInnermostModalRun();
                // The fifth tick comes about 100 ms into the hold. The share then delivers, and
                // the load has to go on as if the file had merely been slow.
                if (end == End::letGo && ticksWhileHeld == 5)
                    share->release();
            });
            user.Start(20);
            {
                // A window held by the read fails here instead of hanging: the share lets go by itself.
                const testsupport::CHeldShareGuard guard(*share, std::chrono::seconds(8));
                wxString box;
                // As the editor's commands do once the file is chosen.
                switch (what) {
                case What::image: {
                    // LoadImageFile builds the operation without carrying it out. Null means that
                    // the load was given up, and then nothing may be executed. The box is optional
                    // because the time limit is the one ending that shows it.
                    peru::P<COperation> load;
                    wxTEST_DIALOG(load = editor->LoadImageFile(AsGraphicImage(element.get()), path),
                                  CCommandsBoxText(&box).Optional());
                    if (load)
                        editor->ExecuteOperation(load);
                    break;
                }
                case What::background:
                    // Unlike the other kinds this call returns no operation to execute: it records
                    // its own step, which the history count below checks.
                    wxTEST_DIALOG(editor->LoadBackgroundFile(path), CCommandsBoxText(&box).Optional());
                    break;
                case What::gif:
                case What::zip: {
                    peru::P<COperation> load;
                    wxTEST_DIALOG(load = editor->LoadAnimationFile(
                                      dynamic_cast<animation::CGraphicAnimationImage*>(element.get()), path),
                                  CCommandsBoxText(&box).Optional());
                    if (load)
                        editor->ExecuteOperation(load);
                    break;
                }
                }
                // The timer's handler works on locals of this case, so it is stopped once the load
                // is over. The guard is asked while it is still in force.
                user.Stop();
                EXPECT_FALSE(guard.released()) << "the editor waited for the held read";
                // The time limit has to name the file it gave up on. In the other cases a box
                // would be a surprise: the load was ended on purpose or has succeeded.
                if (end == End::limit)
                    EXPECT_TRUE(box.Contains(path)) << box;
                else
                    EXPECT_TRUE(box.empty()) << box;
            }
            EXPECT_GE(ticksWhileHeld, 3) << "the window did not answer while the read was held";
            if (end == End::programEnd) {
                EXPECT_TRUE(endedARun) << "the program's end found the read's wait to end";
            }
            // A single flag drives the checks below, so each of them states both outcomes: one
            // more step and the 40 x 20 picture, or the state from before the load.
            const bool loaded = end == End::letGo;
            EXPECT_EQ(historyCount(), history + (loaded ? 1 : 0));
            switch (what) {
            case What::image: {
                const wxBitmap* bitmap = AsGraphicImage(element.get())->GetBitmap();
                // No bitmap is expressed as the default size, so one comparison covers both
                // outcomes. A loaded 40 x 20 picture turns the 100 x 100 frame into 100 x 50;
                // otherwise the height stays 100.
                EXPECT_EQ(bitmap ? bitmap->GetSize() : wxDefaultSize, loaded ? wxSize(40, 20) : wxDefaultSize);
                EXPECT_NEAR(element->GetSize().height, loaded ? 50 : 100, 1e-6);
                if (loaded) {
                    EXPECT_EQ(undoName(), "Change Image");
                }
                break;
            }
            case What::background:
                // The background cases before this one left no background behind, so a successful
                // load adds exactly one element and replaces none. It goes to the bottom, which is
                // index 0.
                ASSERT_EQ(document->GetCount(), count + (loaded ? 1 : 0));
                if (loaded) {
                    const peru::P<CGraphicElement> background = document->GetElement(0);
                    EXPECT_TRUE(background->HasTag("background"));
                    const wxBitmap* bitmap = AsGraphicImage(background.get())->GetBitmap();
                    EXPECT_EQ(bitmap ? bitmap->GetSize() : wxDefaultSize, wxSize(40, 20));
                    EXPECT_EQ(undoName(), "Change Background");
                }
                break;
            case What::gif:
            case What::zip: {
                const auto* animated = dynamic_cast<animation::CGraphicAnimationImage*>(element.get());
                const peru::P<animation::IAnimation> animation = animated->GetAnimation();
                EXPECT_EQ(animation ? wxSize(animation->GetWidth(), animation->GetHeight()) : wxDefaultSize,
                          loaded ? wxSize(40, 20) : wxDefaultSize);
                EXPECT_NEAR(element->GetSize().height, loaded ? 50 : 100, 1e-6);
                if (loaded) {
                    EXPECT_EQ(undoName(), "Change Animation");
                }
                break;
            }
            }
            // However the wait ended, the window must take input again.
            EXPECT_TRUE(frame->IsEnabled()) << "the window stayed disabled";
        }
        // Reads that were given up may still sit in their threads. They are let go and waited for
        // here, before the share itself goes at the end of the round.
        share->release();
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }))
            << "the reads ended once they were let go";
    }
}

// A PNG whose header claims width x height pixels and whose data ends at once.
std::string commandsClaimedPng(std::uint32_t width, std::uint32_t height)
{
    // PNG stores its numbers with the high byte first.
    auto big = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    // A PNG chunk is the length of its data, the type, the data, and a checksum over type and
    // data. The checksum is computed correctly, so the header reads as intact and the size it
    // claims is what gets judged.
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return big(static_cast<std::uint32_t>(data.size())) + body + big(crc);
    };
    // The length is given because the bytes contain zeros, at which a plain C string would end and
    // leave the header too short.
    const std::string header = big(width) + big(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

TEST_F(EditorCommands, PicturesBeyondThePixelBudgetShowTheMessageAndChangeNothing)
{
    // Just beyond the budget (2^26 pixels); the budget's full range is tested in the document's tests. The GIF's
    // first image claims its canvas in a few bytes.
    constexpr std::uint16_t kSide = 8200;
    // 8200 x 8200 is 67,240,000 pixels, just above the budget of 67,108,864, which a side of 8192
    // would meet exactly.
    std::string gif = testsupport::tinyFramesGif(kSide, kSide, 1);
    // GIF stores the low byte first. 8200 is 0x2008, so 0x08 is written first and 0x20 after it,
    // once for the width and once for the height.
    gif[32] = gif[34] = static_cast<char>(kSide & 0xFF);
    gif[33] = gif[35] = static_cast<char>(kSide >> 8);
    const testsupport::CraftedPicture pictures[] = {
        {"square.png", commandsClaimedPng(kSide, kSide)},
        {"frame.gif", gif},
    };
    for (const testsupport::CraftedPicture& crafted : pictures) {
        SCOPED_TRACE(crafted.name);
        const wxString path = wxFileName::GetTempDir() + "/editor_commands_" + crafted.name;
        testsupport::writeBytes(path.utf8_string(), crafted.bytes);
        const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
        image->SetSize(100, 100);
        select({image});
        // The choice of the file goes through and the refusal follows it, in this order. The
        // element must stay without a bitmap.
        wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(path), CCommandsImageRefused());
        EXPECT_FALSE(AsGraphicImage(image.get())->GetBitmap());
        // As a background: the same message, and no element.
        const int count = document->GetCount();
        peru::P<CGraphicElement> background;
        // Given no bitmap, LoadBackground opens the chooser itself.
        wxTEST_DIALOG(background = editor->LoadBackground(nullptr), CCommandsPickFile(path), CCommandsImageRefused());
        EXPECT_FALSE(background);
        EXPECT_EQ(document->GetCount(), count);
        EXPECT_EQ(historyCount(), 0);
        wxRemoveFile(path);
    }
}

TEST_F(EditorCommands, LargeJpegsLoadReducedAndOtherKindsWithinTheBudgetLoad)
{
    // 9000 x 8000 is 72 million pixels, above the budget. Half the size is 4500 x 4000, and
    // bringing the longer side down to 3000 gives 3000 x 2667, as 8000 / 3 is 2666.7. The two
    // small pictures keep their size.
    const struct
    {
        const char* name;
        int width, height;
        int storedWidth, storedHeight;
    } cases[] = {
        {"editor_commands_wide.jpg", 9000, 8000, 3000, 2667}, // beyond the budget: decoded at half the size
        {"editor_commands_small.tif", 40, 30, 40, 30},
        {"editor_commands_small.bmp", 40, 30, 40, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = wxFileName::GetTempDir() + "/" + c.name;
        if (wxFileName(path).GetExt() == "jpg")
            testsupport::writeFlatJpeg(path.utf8_string(), c.width, c.height);
        else
            ASSERT_TRUE(wxImage(c.width, c.height).SaveFile(path));
        const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
        select({image});
        wxTEST_DIALOG(editor->RunCommand(kCmdEdit), CCommandsPickFile(path));
        const wxBitmap* bitmap = AsGraphicImage(image.get())->GetBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), c.storedWidth);
        EXPECT_EQ(bitmap->GetHeight(), c.storedHeight);
        wxRemoveFile(path);
    }
}

// An animation that does not load says so and inserts nothing: a damaged GIF, one beyond the pixel budget (8
// one-pixel frames on a 4096 x 4096 canvas, 223 bytes), an archive without a picture, and one whose pictures
// together claim more than the budget.
TEST_F(EditorCommands, AnAnimationThatDoesNotLoadShowsTheMessageAndInsertsNoAnimation)
{
    // One such picture claims 36 million pixels and is within the budget of 67,108,864 on its own.
    // Two already make 72 million, so the budget has to be held against the sum. The GIF's 8
    // frames of 4096 x 4096 come to 2^27 pixels, twice the budget.
    const std::string claimed = testsupport::headerOnlyPng(6000, 6000);
    const std::pair<const char*, std::string> files[] = {
        {"refused.gif", "GIF89a but nothing more"},
        {"refused.gif", testsupport::tinyFramesGif(4096, 4096, 8)},
        {"refused.zip", testsupport::zipBytes({{"readme.txt", "no frames here"}})},
        {"refused.zip", testsupport::zipBytes({{"1.png", claimed}, {"2.png", claimed}, {"3.png", claimed}})},
    };
    for (const auto& [name, bytes] : files) {
        const wxString path = wxFileName::GetTempDir() + "/editor_commands_" + name;
        testsupport::writeBytes(path.utf8_string(), bytes);
        peru::P<CGraphicElement> inserted;
        // AddAnimation asks for the file itself. The element may enter the document after a
        // successful load and not before, which the counts of 0 below check.
        wxTEST_DIALOG(inserted = editor->AddAnimation(-1, -1, true), CCommandsPickFile(path), CCommandsImageRefused());
        EXPECT_FALSE(inserted);
        EXPECT_EQ(document->GetCount(), 0);
        EXPECT_EQ(historyCount(), 0);
        wxRemoveFile(path);
    }
}

TEST_F(EditorCommands, IdentifierBoxesKeepTheValueOnCancelAndClearOnAnEmptyAnswer)
{
    const peru::P<CGraphicElement> text = add(commandsText(10, 10, "t"));
    text->SetTextId("caption");
    text->SetContentId("slot");
    text->SetContentIndex(4);
    select({text});
    // The same empty answer is given twice, first with Cancel and then with OK. The button alone
    // makes the difference: the first leaves the identifier as it was, the second clears it.
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertTextId), wxExpectModal<wxTextEntryDialog>("", wxID_CANCEL));
    EXPECT_EQ(text->GetTextId(), "caption");
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertTextId), wxExpectModal<wxTextEntryDialog>(""));
    EXPECT_EQ(text->GetTextId(), "");
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertContentId), wxExpectModal<wxTextEntryDialog>("", wxID_CANCEL));
    EXPECT_EQ(text->GetContentId(), "slot");
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertContentId), wxExpectModal<wxTextEntryDialog>("other"));
    EXPECT_EQ(text->GetContentId(), "other");
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertContentIndex), wxExpectModal<wxTextEntryDialog>("17"));
    EXPECT_EQ(text->GetContentIndex(), 17);
    // A content index has to be a number, so this answer brings up a second box with a message,
    // and the 17 set just before stays.
    wxTEST_DIALOG(editor->RunCommand(kCmdInsertContentIndex), wxExpectModal<wxTextEntryDialog>("seven"),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(text->GetContentIndex(), 17);
    // The accepted answers above went straight to the element and left no step, so undo has
    // nothing to take back here.
    EXPECT_EQ(historyCount(), 0);
}

// ---- arrangement ----

TEST_F(EditorCommands, QuarterTurnsLandOnMultiplesOfNinety)
{
    struct Case
    {
        double start;
        int command;
        double rotation;
    };
    // An element at 45 degrees is treated like one at 0: a turn to the right gives 90 and not 135,
    // one to the left gives 270 and not 315. One command is thus enough to set it straight.
    const Case cases[] = {{0, kCmdRotateRight, 90}, {45, kCmdRotateRight, 90}, {45, kCmdRotateLeft, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const peru::P<CGraphicElement> element = add(commandsBox(20, 20, 40, 20));
        element->SetRotation(c.start);
        select({element});
        editor->RunCommand(c.command);
        EXPECT_NEAR(element->GetRotation(), c.rotation, 1e-9);
        EXPECT_EQ(undoName(), "Rotate");
        // Taken out again, so that the next case starts on a page without it.
        document->RemoveElement(element.get());
    }
    // Two elements turn about the selection's centre: (40, 30) right of (20, 30) goes below it.
    const peru::P<CGraphicElement> a = add(commandsBox(10, 20, 20, 20));
    const peru::P<CGraphicElement> b = add(commandsBox(50, 20, 20, 20));
    select({a, b});
    editor->RunCommand(kCmdRotateRight);
    // The selection spans 10 to 70 by 20 to 40 and has its centre at (40, 30). The quarter turn to
    // the right takes a, 20 to the left of it, to 20 above it, and b, 20 to the right, to 20 below
    // it.
    EXPECT_TRUE(commandsNear(a->GetCenter(), 40, 10));
    EXPECT_TRUE(commandsNear(b->GetCenter(), 40, 50));
}

TEST_F(EditorCommands, FlippingTwiceRestoresPlacesAndMirrorFlags)
{
    const peru::P<CGraphicElement> a = add(commandsBox(10, 10, 20, 20));
    const peru::P<CGraphicElement> b = add(commandsBox(70, 30, 20, 20));
    select({a, b});
    editor->RunCommand(kCmdFlipHorizontal);
    // The pair spans 10 to 90 across, so x is mirrored about 50: 20 becomes 80 and 80 becomes 20.
    // The y values stay.
    EXPECT_TRUE(commandsNear(a->GetCenter(), 80, 20));
    EXPECT_TRUE(commandsNear(b->GetCenter(), 20, 40));
    // The horizontal flip marks byte 1 and leaves byte 0 alone, so each element records its own
    // mirroring besides changing places with the other.
    EXPECT_TRUE(a->GetFlagByte(1));
    EXPECT_FALSE(a->GetFlagByte(0));
    EXPECT_EQ(undoName(), "Flip horizontal");
    editor->Undo();
    EXPECT_TRUE(commandsNear(a->GetCenter(), 20, 20));
    EXPECT_FALSE(a->GetFlagByte(1));
    select({a, b});
    editor->RunCommand(kCmdFlipVertical);
    // The second flip has to clear the marks the first one set, not merely set them again, and to
    // mirror the places about y 30 once more: 20 becomes 40 and then 20.
    editor->RunCommand(kCmdFlipVertical);
    EXPECT_TRUE(commandsNear(a->GetCenter(), 20, 20));
    EXPECT_TRUE(commandsNear(b->GetCenter(), 80, 40));
    EXPECT_FALSE(a->GetFlagByte(0));
    EXPECT_FALSE(b->GetFlagByte(0));
}

TEST_F(EditorCommands, ArrangePresetsFitOrCentreTheSelectionFrame)
{
    const peru::P<CGraphicElement> a = add(commandsBox(0, 0, 50, 50));
    const peru::P<CGraphicElement> b = add(commandsBox(50, 25, 50, 25));
    select({a, b});
    // The frame of the pair is 100 x 50, and the first preset stretches it to 200 x 200 without
    // keeping its shape: factor 2 across and 4 down. So a, 50 x 50, becomes 100 x 200, and b, 50 x
    // 25, becomes 100 x 100.
    editor->SetArrangePresets({{3, CDoubleRect(100.0, 100.0, 200.0, 200.0)}, {1, CDoubleRect(0.0, 0.0, 10.0, 300.0)}});
    editor->RunCommand(kCmdArrangePresetFirst);
    EXPECT_NEAR(a->GetSize().width, 100, 1e-9);
    EXPECT_NEAR(a->GetSize().height, 200, 1e-9);
    EXPECT_NEAR(b->GetSize().width, 100, 1e-9);
    EXPECT_NEAR(b->GetSize().height, 100, 1e-9);
    const CDoubleRect frame = editor->GetSelectionBounds();
    EXPECT_NEAR(frame.x, 100, 1e-9);
    EXPECT_NEAR(frame.y, 100, 1e-9);
    EXPECT_NEAR(frame.width, 200, 1e-9);
    EXPECT_NEAR(frame.height, 200, 1e-9);
    EXPECT_EQ(undoName(), "Arrange");

    // "Center (Vertical)" moves along y only.
    const double ax = a->GetCenter().x;
    const double bx = b->GetCenter().x;
    // The second preset's rectangle has its centre at y 300 / 2 = 150. Its x of 0 and width of 10
    // play no part, and the x values are compared exactly because they must not be touched at all.
    editor->RunCommand(kCmdArrangePresetFirst + 1);
    EXPECT_EQ(a->GetCenter().x, ax);
    EXPECT_EQ(b->GetCenter().x, bx);
    EXPECT_NEAR(editor->GetSelectionBounds().getCenter().y, 150, 1e-9);

    // A preset the last menu did not record does nothing.
    const int before = historyCount();
    editor->RunCommand(kCmdArrangePresetFirst + 2);
    EXPECT_EQ(historyCount(), before);
}

TEST_F(EditorCommands, AFlatSelectionKeepsItsFlatAxisWhenFitted)
{
    // A height of 0 cannot be stretched to 80: 80 / 0 is infinity, and infinity times 0 is not a
    // number, which would spread into the centre. The flat axis therefore keeps its size, and the
    // line goes to the top of the target, y 0.
    const peru::P<CGraphicElement> line = add(commandsBox(10, 40, 50, 0));
    select({line});
    editor->Arrange(3, CDoubleRect(0.0, 0.0, 100.0, 80.0));
    EXPECT_NEAR(line->GetSize().width, 100, 1e-9);
    EXPECT_EQ(line->GetSize().height, 0);
    EXPECT_FALSE(std::isnan(line->GetCenter().y));
    EXPECT_NEAR(line->GetCenter().y, 0, 1e-9);
}

TEST_F(EditorCommands, MoveOrResizeGivesTheDialogsRectangle)
{
    const peru::P<CGraphicElement> element = add(commandsBox(10, 10, 40, 20));
    select({element});
    dialogs->moveResizeTo = CDoubleRect(30.0, 40.0, 80.0, 60.0);
    editor->RunCommand(kCmdMoveOrResize);
    const CDoubleRect r = element->GetBoundingRect();
    EXPECT_NEAR(r.x, 30, 1e-9);
    EXPECT_NEAR(r.y, 40, 1e-9);
    EXPECT_NEAR(r.width, 80, 1e-9);
    EXPECT_NEAR(r.height, 60, 1e-9);
    EXPECT_EQ(undoName(), "Move or Resize");

    // A rotated element that is only moved keeps its size.
    const peru::P<CGraphicElement> turned = add(commandsBox(100, 50, 40, 20));
    turned->SetRotation(30);
    select({turned});
    const CDoubleRect before = editor->GetSelectionBounds();
    // Turned by 30 degrees, the element has bounds larger than its 40 x 20. The dialog gives the
    // same width and height back, so this is a plain move, and the size of the bounds must not
    // find its way into the element's own size.
    dialogs->moveResizeTo = CDoubleRect(before.x + 10, before.y + 5, before.width, before.height);
    editor->RunCommand(kCmdMoveOrResize);
    EXPECT_NEAR(turned->GetSize().width, 40, 1e-6);
    EXPECT_NEAR(turned->GetSize().height, 20, 1e-6);

    // Cancelled: nothing recorded.
    const int count = historyCount();
    dialogs->confirm = false;
    editor->RunCommand(kCmdMoveOrResize);
    EXPECT_EQ(historyCount(), count);
}

TEST_F(EditorCommands, UngroupingRemovesOnlyTheCommonGroups)
{
    std::vector<peru::P<CGraphicElement>> three;
    for (int i = 0; i < 3; ++i) {
        three.push_back(add(commandsBox(10 + 30 * i, 10, 20, 20)));
        three.back()->AddToGroup(3);
    }
    // Group 3 is shared by all three boxes, while 5 belongs to the first alone. The group command
    // adds one more common group, which makes two. Ungrouping then takes off both common groups at
    // once and leaves the 5.
    three[0]->AddToGroup(5);
    select(three);
    editor->RunCommand(kCmdGroup);
    EXPECT_EQ(undoName(), "Group Elements");
    const std::vector<int> common = editor->GetSelectionGroups(true);
    ASSERT_EQ(common.size(), 2u);
    editor->RunCommand(kCmdUngroup);
    EXPECT_EQ(undoName(), "Ungroup Elements");
    EXPECT_EQ(three[0]->GetGroups(), std::vector<int>({5}));
    EXPECT_TRUE(three[1]->GetGroups().empty());
    EXPECT_TRUE(three[2]->GetGroups().empty());
}

TEST_F(EditorCommands, ConvertingToCircularTextEmptiesTheSelection)
{
    const peru::P<CGraphicElement> a = add(commandsText(10, 10, "a"));
    const peru::P<CGraphicElement> b = add(commandsText(60, 10, "b"));
    select({a, b});
    // Each text is replaced by a circular one, type 4 in the checks below. The objects that were
    // selected have left the document, so they must not stay in the selection either.
    editor->RunCommand(kCmdConvertToCircularText);
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    ASSERT_EQ(document->GetCount(), 2);
    EXPECT_EQ(document->GetElement(0)->GetType(), 4);
    EXPECT_EQ(document->GetElement(1)->GetType(), 4);
    EXPECT_EQ(undoName(), "Convert to Circular Text");
}

// ---- clipboard ----

TEST_F(EditorCommands, PasteLandsInPlaceOrAtAFreePositionOnASmallPage)
{
    const peru::P<CGraphicElement> a = add(commandsBox(140, 100, 20, 20));
    const peru::P<CGraphicElement> b = add(commandsBox(170, 110, 20, 20));
    select({a, b});
    editor->RunCommand(kCmdCopy);
    editor->RunPaste();
    ASSERT_EQ(document->GetCount(), 4);
    // The copied centres, (150, 110) and (180, 120), lie on this page, so the paste keeps them and
    // puts the copies exactly over the originals.
    EXPECT_TRUE(commandsNear(document->GetElement(2)->GetCenter(), 150, 110));
    EXPECT_TRUE(commandsNear(document->GetElement(3)->GetCenter(), 180, 120));
    EXPECT_EQ(editor->GetSelectionCount(), 2);
    EXPECT_EQ(undoName(), "Paste from clipboard");

    peru::P<CGraphicDocument> small = CGraphicDocument::Create();
    small->SetContentBox(CDoubleRect(0, 0, 100, 80));
    editor->SetDocument(small);
    // The copied block spans 140 to 190 by 100 to 130 and would miss the 100 x 80 page altogether.
    // It is moved as a whole to a free place, centred at (35, 35).
    editor->RunPaste();
    ASSERT_EQ(small->GetCount(), 2);
    EXPECT_TRUE(commandsNear(small->GetBoundingBox().getCenter(), 35, 35));
    // An element centred at (35, 35) pushes the next block along the diagonal.
    small->AddElement(commandsBox(25, 25, 20, 20));
    editor->RunPaste();
    ASSERT_EQ(small->GetCount(), 5);
    // The two boxes have the same size, so the point midway between their centres is the centre of
    // the block. It went on from (35, 35) by (10, 10). Index 2 is the box added in between, hence
    // 3 and 4 here.
    const CDoublePoint first = small->GetElement(3)->GetCenter();
    const CDoublePoint second = small->GetElement(4)->GetCenter();
    EXPECT_TRUE(commandsNear(CDoublePoint((first.x + second.x) / 2, (first.y + second.y) / 2), 45, 45));
}

TEST_F(EditorCommands, APictureAndATextPasteAsTwoElementsInOneStep)
{
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        // One offer with two formats. The composite owns the objects added to it and the clipboard
        // takes over the composite, so nothing is deleted here.
        auto* both = new wxDataObjectComposite();
        wxImage picture(40, 20);
        both->Add(new wxBitmapDataObject(wxBitmap(picture)));
        both->Add(new wxTextDataObject("pasted words"));
        wxTheClipboard->SetData(both);
    }
    editor->RunPaste();
    ASSERT_EQ(document->GetCount(), 2);
    // Picture and text arrive as one step, so the single undo at the end removes both. The
    // picture, type 2, comes before the text, type 3.
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(document->GetElement(0)->GetType(), 2);
    EXPECT_EQ(document->GetElement(1)->GetType(), 3);
    EXPECT_EQ(static_cast<CGraphicText*>(document->GetElement(1).get())->GetPlainText(), "pasted words");
    // 60 x 45 fitted to the picture's 2:1.
    EXPECT_NEAR(document->GetElement(0)->GetSize().width, 60, 1e-6);
    EXPECT_NEAR(document->GetElement(0)->GetSize().height, 30, 1e-6);
    editor->Undo();
    EXPECT_EQ(document->GetCount(), 0);
}

TEST_F(EditorCommands, DuplicatesStepAlongTheDiagonal)
{
    const peru::P<CGraphicElement> a = add(commandsBox(20, 20, 20, 20));
    const peru::P<CGraphicElement> b = add(commandsBox(60, 20, 20, 20));
    select({a, b});
    // The second command works on the copies that the first one left selected, so the steps add
    // up: the copy of a lands at (40, 40) and the copy of that copy at (50, 50). The originals
    // stay at (30, 30) and (70, 30).
    editor->RunCommand(kCmdDuplicate);
    editor->RunCommand(kCmdDuplicate);
    ASSERT_EQ(document->GetCount(), 6);
    EXPECT_TRUE(commandsNear(document->GetElement(2)->GetCenter(), 40, 40));
    EXPECT_TRUE(commandsNear(document->GetElement(3)->GetCenter(), 80, 40));
    EXPECT_TRUE(commandsNear(document->GetElement(4)->GetCenter(), 50, 50));
    EXPECT_TRUE(commandsNear(document->GetElement(5)->GetCenter(), 90, 50));
    EXPECT_NE(document->GetElement(2), a);
    EXPECT_EQ(editor->GetSelectionCount(), 2);
    EXPECT_EQ(undoName(), "Duplicate");
}

TEST_F(EditorCommands, UndoAfterCutRestoresTheZOrder)
{
    std::vector<peru::P<CGraphicElement>> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(add(commandsBox(10 + 20 * i, 10, 15, 15)));
    // Selected against their order in the document, so that putting the elements back in selection
    // order would not pass: undo has to return each one to its own index.
    select({boxes[3], boxes[1]});
    editor->RunCommand(kCmdCut);
    EXPECT_EQ(document->GetCount(), 2);
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    EXPECT_EQ(undoName(), "Cut Element");
    editor->Undo();
    ASSERT_EQ(document->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(document->GetElement(i), boxes[i]);
    // The clipboard keeps what was cut.
    EXPECT_TRUE(CClipboard::Get()->Offers(wxDataFormat(kGraphicDocumentFormatId)));
}

// ---- background ----

TEST_F(EditorCommands, ABackgroundCoversTheFrameAtTheBottom)
{
    document->SetContentBox(CDoubleRect(0, 0, 200, 200));
    add(commandsBox(10, 10, 20, 20));
    // To cover 200 x 200, a 400 x 300 picture takes the larger of the factors 200 / 400 and 200 /
    // 300. It becomes 266.67 x 200 and sticks out by 33.33 at the left and at the right. The
    // smaller factor would leave strips uncovered.
    const wxBitmap first(wxImage(400, 300));
    const peru::P<CGraphicElement> background = editor->LoadBackground(&first);
    ASSERT_TRUE(background);
    EXPECT_NEAR(background->GetSize().width, 266.6667, 1e-3);
    EXPECT_NEAR(background->GetSize().height, 200, 1e-9);
    EXPECT_TRUE(commandsNear(background->GetCenter(), 100, 100));
    EXPECT_EQ(document->IndexOf(background.get()), 0);
    EXPECT_TRUE(background->HasTag("background"));
    EXPECT_EQ(background->GetName(), "<Background>");
    EXPECT_EQ(undoName(), "Change Background");

    // A second one replaces the first in one step.
    const wxBitmap second(wxImage(100, 100));
    // The count stays at 2 because the old background goes and the new one comes in a single
    // operation, which one undo turns back completely.
    const peru::P<CGraphicElement> replacement = editor->LoadBackground(&second);
    EXPECT_EQ(document->GetCount(), 2);
    EXPECT_EQ(document->IndexOf(background.get()), -1);
    EXPECT_EQ(document->IndexOf(replacement.get()), 0);
    editor->Undo();
    EXPECT_EQ(document->IndexOf(background.get()), 0);
    EXPECT_EQ(document->IndexOf(replacement.get()), -1);

    // With a background layer the frame is the layer's content box.
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    layer->SetContentBox(CDoubleRect(50, 50, 100, 50));
    editor->SetBackgroundLayer(layer);
    // The layer's box is 100 x 50 with its centre at (100, 75). The square picture has the factors
    // 1 and 0.5, and the larger one keeps it at 100 x 100.
    const peru::P<CGraphicElement> framed = editor->LoadBackground(&second);
    EXPECT_NEAR(framed->GetSize().width, 100, 1e-9);
    EXPECT_NEAR(framed->GetSize().height, 100, 1e-9);
    EXPECT_TRUE(commandsNear(framed->GetCenter(), 100, 75));

    editor->RunCommand(kCmdClearBackground);
    // The picture is gone, and the box added at the start is what remains.
    EXPECT_EQ(document->GetCount(), 1);
    EXPECT_EQ(undoName(), "Clear Background");
}

TEST_F(EditorCommands, UseAsBackgroundIsUndoneInOneStep)
{
    const peru::P<CGraphicElement> other = add(commandsBox(10, 10, 20, 20));
    const peru::P<CGraphicElement> image = add(CGraphicImage::Create());
    image->SetSize(40, 20);
    image->SetCenter(CDoublePoint(100, 60));
    AsGraphicImage(image.get())->SetBitmap(wxBitmap(wxImage(40, 20)));
    select({image});
    // Covering the 200 x 150 page takes the larger of 200 / 40 = 5 and 150 / 20 = 7.5, so the 40 x
    // 20 picture becomes 300 x 150. The image element is taken out and a new element goes to the
    // bottom, all in one step.
    editor->RunCommand(kCmdUseAsBackground);
    ASSERT_EQ(document->GetCount(), 2);
    EXPECT_EQ(document->IndexOf(image.get()), -1);
    const peru::P<CGraphicElement> background = document->GetElement(0);
    EXPECT_TRUE(background->HasTag("background"));
    EXPECT_NEAR(background->GetSize().width, 300, 1e-9);
    EXPECT_NEAR(background->GetSize().height, 150, 1e-9);
    EXPECT_EQ(historyCount(), 1);
    editor->Undo();
    ASSERT_EQ(document->GetCount(), 2);
    // Undo has to restore the order as well: the image returns to index 1 as the same object, at
    // its old centre.
    EXPECT_EQ(document->GetElement(0), other);
    EXPECT_EQ(document->GetElement(1), image);
    EXPECT_TRUE(commandsNear(image->GetCenter(), 100, 60));
}

TEST_F(EditorCommands, AcquiredPicturesAreTaggedUnlessTheInsertionIsVetoed)
{
    dialogs->acquired = wxBitmap(wxImage(30, 30));
    editor->RunCommand(kCmdAcquireImage);
    ASSERT_EQ(document->GetCount(), 1);
    EXPECT_TRUE(document->GetElement(0)->HasTag("acquired"));
    EXPECT_FALSE(document->GetElement(0)->HasTag("acquired-background"));
    EXPECT_TRUE(commandsNear(document->GetElement(0)->GetCenter(), 35, 35));
    // The argument false asks for a background, which gets a second tag besides the common one.
    const peru::P<CGraphicElement> background = editor->AcquireImage(false);
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->HasTag("acquired"));
    EXPECT_TRUE(background->HasTag("acquired-background"));
    recorder->allow = false;
    // A vetoed insertion leaves nothing in the document, so null has to come back. A caller that
    // received the element would go on working with something that was not inserted.
    EXPECT_FALSE(editor->AcquireImage(false));
    EXPECT_FALSE(editor->AcquireImage(true));
    EXPECT_EQ(document->GetCount(), 2);
}

// ---- every command at once ----

TEST_F(EditorCommands, EachCommandRecordsItsNameAndTellsItsHubs)
{
    struct Case
    {
        int command;
        const char* name;
        Journal hubs;
    };
    // Each expected list below starts with these two, as each case runs an operation through the
    // history. What follows depends on the command, and so does its order: a table reports added
    // first, the other insertions report it last.
    const Journal step = {"modified", "history"};
    auto with = [&](std::initializer_list<const char*> more) {
        Journal hubs = step;
        hubs.insert(hubs.end(), more.begin(), more.end());
        return hubs;
    };
    // The journal is compared whole, so a notification that is missing, doubled or out of order
    // fails its case. Rotating, for instance, has to report modified a second time after the
    // history entry.
    const Case cases[] = {
        {kCmdAddText, "Add Text", with({"content", "selection", "added"})},
        {kCmdAddTextCircle, "Add Circular Text", with({"content", "selection", "added"})},
        {kCmdAddTable, "Add Table", with({"added", "content", "selection"})},
        {kCmdAddShape, "Add shape", with({"content", "selection", "added"})},
        {kCmdMirrorForSelection, "Add Mirror for selection", with({"content", "selection", "added"})},
        {kCmdEdit, "Change Text", with({"elementChanged"})},
        {kCmdRotateRight, "Rotate", with({"modified"})},
        {kCmdFlipHorizontal, "Flip horizontal", step},
        {kCmdFlipVertical, "Flip vertical", step},
        {kCmdToFront, "Selection to front", with({"content"})},
        {kCmdToBack, "Selection to back", with({"content"})},
        {kCmdGroup, "Group Elements", with({"content"})},
        {kCmdUngroup, "Ungroup Elements", with({"content"})},
        {kCmdArrangePresetFirst, "Arrange", with({"content"})},
        {kCmdMoveOrResize, "Move or Resize", with({"modified"})},
        {kCmdFitPlaceholderToImage, "Fit placeholder to image", with({"modified"})},
        {kCmdScaleMargins, "Change scale margins", with({"modified"})},
        {kCmdDuplicate, "Duplicate", with({"content", "selection"})},
        {kCmdPaste, "Paste from clipboard", with({"content", "selection"})},
        {kCmdPasteAndResize, "Paste from clipboard and resize", with({"content", "selection"})},
        {kCmdClear, "Clear", with({"elementChanged"})},
        {kCmdUseAsBackground, "Change Background", with({"content"})},
        {kCmdClearBackground, "Clear Background", with({"content"})},
        {kCmdConvertToCircularText, "Convert to Circular Text", with({"content"})},
        {kCmdCut, "Cut Element", with({"content"})},
        {kCmdDelete, "Delete Element", with({"content"})},
    };
    // Gives the first preset command an entry, the page itself; a position without an entry does
    // nothing and would record no name.
    editor->SetArrangePresets({{0, CDoubleRect(0.0, 0.0, 200.0, 150.0)}});
    const wxString start = editortest::documentXml(*document);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text, an image with a picture and two boxes; the command works on the text and the image.
        // Put in as a step of its own, so that undoing everything takes them out again.
        const peru::P<CGraphicElement> image = CGraphicImage::Create();
        image->SetSize(40, 40);
        image->SetCenter(CDoublePoint(120, 60));
        // A 2:1 picture in a square 40 x 40 frame, so that fitting the frame to the picture has
        // something to change.
        AsGraphicImage(image.get())->SetBitmap(wxBitmap(wxImage(20, 10)));
        peru::P<COperationNewElement> fixture;
        createOperation(fixture, document, "fixture");
        fixture->AddElement(commandsText(10, 10, "words"));
        fixture->AddElement(image);
        for (const CDoubleRect& r : {CDoubleRect(150.0, 100.0, 20.0, 20.0), CDoubleRect(170.0, 120.0, 10.0, 10.0)}) {
            const peru::P<CGraphicElement> grouped = commandsBox(r.x, r.y, r.width, r.height);
            // The two small boxes share this group, which gives the ungroup command something to
            // take apart.
            grouped->AddToGroup(9);
            fixture->AddElement(grouped);
        }
        ASSERT_TRUE(editor->ExecuteOperation(fixture));
        // What earlier cases left lies below the new elements, so these are found from the end:
        // the text at count - 4, the image at count - 3 and the grouped boxes at the last two
        // places.
        const int count = document->GetCount();
        // Editing needs exactly one selected element, and the conversion is run on a text alone.
        if (c.command == kCmdEdit || c.command == kCmdConvertToCircularText)
            select({document->GetElement(count - 4)});
        else if (c.command == kCmdUngroup)
            select({document->GetElement(count - 2), document->GetElement(count - 1)});
        else
            select({image, document->GetElement(count - 4)});
        if (c.command == kCmdFitPlaceholderToImage || c.command == kCmdScaleMargins || c.command == kCmdUseAsBackground)
            select({image});
        // A background has to exist before it can be cleared, and a copy has to be made before a
        // paste. These preparing commands run before the journal is emptied, so their
        // notifications do not count.
        if (c.command == kCmdClearBackground)
            editor->RunCommand(kCmdUseAsBackground);
        if (c.command == kCmdPaste || c.command == kCmdPasteAndResize)
            editor->RunCommand(kCmdCopy);
        journal.clear();
        if (c.command == kCmdPaste || c.command == kCmdPasteAndResize)
            editor->RunPaste(c.command);
        else
            editor->RunCommand(c.command);
        EXPECT_EQ(undoName(), c.name);
        EXPECT_EQ(journal, c.hubs);
    }

    // The document the script left survives a save and a reload unchanged...
    const wxString saved = editortest::documentXml(*document);
    EXPECT_EQ(commandsComparable(editortest::documentXml(*commandsReload(saved))), commandsComparable(saved));
    // ...and undoing every step gives the start back.
    while (editor->GetOperationHistory()->CanUndo())
        editor->Undo();
    // Compared without stripping anything: this is the same document object as at the start, so
    // even the identities have to agree.
    EXPECT_EQ(editortest::documentXml(*document), start);
}
