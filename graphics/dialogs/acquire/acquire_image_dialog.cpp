/*
 * Builds and runs the modal picture dialog, and carries out its sources: clipboard, download,
 * file, scanner and recent list. Whatever the source, a picture ends in ShowImage, which stores it
 * in m_picture and rebuilds the preview document with an image element and a frame element over
 * it. Acquire opens the dialog and, after Ready, cuts m_picture down to the frame. Two members
 * tell what is still going on: m_scanCancel exists only while OnScan runs, and m_clipboardRead
 * holds the clipboard worker. Ready, Cancel and hiding the window signal both to stop. Work on the
 * window's own thread calls keepResponsive in between, so repaints and Cancel get their turn.
 */
#include "graphics/dialogs/acquire/acquire_image_dialog.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "framework/core/error/error.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/platform/net/http_client.h"
#include "graphics/dialogs/acquire/acquire_limits.h"
#include "graphics/dialogs/acquire/enter_url_dialog.h"
#include "graphics/dialogs/acquire/recent_images.h"
#include "graphics/dialogs/dialog_menus.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/clipboard_read.h"
#include "graphics/document/download_status.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/matrix.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/picture_preview.h"
#include "graphics/document/picture_read_aside.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/toolkit_helpers.h"

namespace graphics::components {

namespace {

// Prefixes the key with this dialog's name space, so "Error" is looked up as
// "graphics.components.CAcquireImageDialog.Error"; the English wording goes along with it.
wxString acquireText(const char* key, const char* text)
{
    return peru::localizeWx(peru::String(std::string("graphics.components.CAcquireImageDialog.") + key), text);
}

// The one message for clipboard, file and download failures alike. It only informs: the picture
// shown before stays in place.
void showCouldNotLoad()
{
    wxMessageBox(acquireText("CouldntReceiveImage", "Image could not be loaded from the given location."),
                 acquireText("Error", "Error"), wxOK | wxCENTRE, nullptr);
}

// Lets the system's workers run once and the toolkit's events through, so windows repaint during long work.
void keepResponsive()
{
    // Without a system object only the toolkit's events are run.
    if (const peru::P<peru::ISystem>& system = peru::getSystem())
        system->work();
    DispatchPendingEvents();
}

} // namespace

// Nests the sizers from the outside in, then binds the buttons. The recent panel has proportion 0
// and keeps its own width, while the preview has proportion 1 and takes the rest. Sizers and child
// windows belong to the dialog once attached, so nothing here is deleted by hand.
CAcquireImageDialogBaseFB::CAcquireImageDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_recentPanel = new wxPanel(this, wxID_ANY);
    // This sizer and the one of m_editorPanel stay empty here; the derived constructor puts the
    // recent list and the preview editor into them, so both must exist by then.
    m_recentPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    row->Add(m_recentPanel, 0, wxEXPAND);
    m_previewPanel = new wxPanel(this, wxID_ANY);
    auto* preview = new wxBoxSizer(wxVERTICAL);
    m_toolBar = new wxToolBar(m_previewPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    preview->Add(m_toolBar, 0, wxEXPAND);
    m_editorPanel = new wxPanel(m_previewPanel, wxID_ANY);
    m_editorPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    preview->Add(m_editorPanel, 1, wxEXPAND);
    m_previewPanel->SetSizer(preview);
    row->Add(m_previewPanel, 1, wxEXPAND);
    column->Add(row, 1, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* sources = new wxBoxSizer(wxHORIZONTAL);
    // The stretch in front pushes the source buttons to the right edge.
    sources->AddStretchSpacer();
    m_fromClipboardButton = new wxButton(this, wxID_ANY, translateText("From Clipboard"));
    sources->Add(m_fromClipboardButton, 0, wxALL, 3);
    m_fromInternetButton = new wxButton(this, wxID_ANY, translateText("From Internet"));
    sources->Add(m_fromInternetButton, 0, wxALL, 3);
    m_fromFileButton = new wxButton(this, wxID_ANY, translateText("From File"));
    sources->Add(m_fromFileButton, 0, wxALL, 3);
    m_fromScannerButton = new wxButton(this, wxID_ANY, translateText("&From Scanner or Camera"));
    sources->Add(m_fromScannerButton, 0, wxALL, 3);
    m_selectSourceButton = new wxButton(this, wxID_ANY, translateText("Select source"));
    sources->Add(m_selectSourceButton, 0, wxALL, 3);
    column->Add(sources, 0, wxEXPAND | wxALL, 2);
    column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_helpButton = new wxButton(this, wxID_ANY, translateText("Help"));
    bottom->Add(m_helpButton, 0, wxALL, 3);
    // The stretch between them keeps Help at the left and Ready and Cancel at the right.
    bottom->AddStretchSpacer();
    m_readyButton = new wxButton(this, wxID_ANY, translateText("&Ready"));
    bottom->Add(m_readyButton, 0, wxALL, 3);
    m_cancelButton = new wxButton(this, wxID_ANY, translateText("&Cancel"));
    bottom->Add(m_cancelButton, 0, wxALL, 3);
    column->Add(bottom, 0, wxEXPAND | wxALL, 2);
    SetSizer(column);
    Layout();

    using Base = CAcquireImageDialogBaseFB;
    // The handlers are virtual, so a pointer to the base member still reaches the override in
    // CAcquireImageDialog when the event comes; the base versions merely skip it. Select source,
    // Help and Cancel have no update handler, so their enabled state changes only where code sets
    // it.
    m_fromClipboardButton->Bind(wxEVT_BUTTON, &Base::OnFromClipboard, this);
    m_fromClipboardButton->Bind(wxEVT_UPDATE_UI, &Base::OnUpdateFromClipboard, this);
    m_fromInternetButton->Bind(wxEVT_BUTTON, &Base::OnDownload, this);
    m_fromInternetButton->Bind(wxEVT_UPDATE_UI, &Base::OnUpdateSource, this);
    m_fromFileButton->Bind(wxEVT_BUTTON, &Base::OnOpenFile, this);
    m_fromFileButton->Bind(wxEVT_UPDATE_UI, &Base::OnUpdateSource, this);
    m_fromScannerButton->Bind(wxEVT_BUTTON, &Base::OnScan, this);
    m_fromScannerButton->Bind(wxEVT_UPDATE_UI, &Base::OnUpdateSource, this);
    m_selectSourceButton->Bind(wxEVT_BUTTON, &Base::OnSelectSource, this);
    m_helpButton->Bind(wxEVT_BUTTON, &Base::OnHelp, this);
    m_readyButton->Bind(wxEVT_BUTTON, &Base::OnReady, this);
    m_readyButton->Bind(wxEVT_UPDATE_UI, &Base::OnUpdateReady, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &Base::OnCancel, this);
}

// ---------------------------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(CAcquireImageDialog, CAcquireImageDialogBaseFB)
    EVT_LIST_ITEM_ACTIVATED(CAcquireImageDialog::kRecentList, CAcquireImageDialog::OnRecentImageActivated)
    EVT_TOOL(CAcquireImageDialog::kRotateLeft, CAcquireImageDialog::OnRotateLeft)
    EVT_TOOL(CAcquireImageDialog::kRotateRight, CAcquireImageDialog::OnRotateRight)
    EVT_TOOL(CAcquireImageDialog::kFlipVertical, CAcquireImageDialog::OnFlipVertical)
    EVT_TOOL(CAcquireImageDialog::kFlipHorizontal, CAcquireImageDialog::OnFlipHorizontal)
    EVT_UPDATE_UI(CAcquireImageDialog::kRotateLeft, CAcquireImageDialog::OnUpdateTools)
    EVT_UPDATE_UI(CAcquireImageDialog::kRotateRight, CAcquireImageDialog::OnUpdateTools)
    EVT_UPDATE_UI(CAcquireImageDialog::kFlipVertical, CAcquireImageDialog::OnUpdateTools)
    EVT_UPDATE_UI(CAcquireImageDialog::kFlipHorizontal, CAcquireImageDialog::OnUpdateTools)
wxEND_EVENT_TABLE()
// clang-format on

CAcquireImageDialog::CAcquireImageDialog(const peru::P<peru::IHelp>& help, CEditor* editor, wxWindow* parent)
    : CAcquireImageDialogBaseFB(parent, wxID_ANY, translateText("Acquire Image"), wxDefaultPosition, wxSize(508, 447),
                                wxDEFAULT_DIALOG_STYLE),
      m_editor(editor), m_help(help)
{
    // The base constructor has already made m_editorPanel and its sizer, which is what lets the
    // preview be hung in here.
    m_preview = new CEditor(m_editorPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_editorPanel->GetSizer()->Add(m_preview, 1, wxEXPAND);

    // Without a help service the button is hidden, yet it keeps its id, which the accelerator
    // below uses.
    m_helpButton->Show(m_help != nullptr);
    wxAcceleratorEntry f1(wxACCEL_NORMAL, WXK_F1, m_helpButton->GetId());
    SetAcceleratorTable(wxAcceleratorTable(1, &f1));
    // An accelerator arrives as a menu event carrying the button's id, not as a button event, so
    // OnHelp is bound a second time for F1.
    Bind(wxEVT_MENU, &CAcquireImageDialog::OnHelp, this, m_helpButton->GetId());
    // Escape is the Cancel button, which also ends a running scan.
    SetEscapeId(m_cancelButton->GetId());

    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    const struct
    {
        int id;
        const char* key;
        const char* label;
        const char* bitmap;
    } tools[] = {
        {kRotateLeft, "RotateLeft", "Rotate Left", "16x16_RotateLeft.png"},
        {kRotateRight, "RotateRight", "Rotate Right", "16x16_RotateRight.png"},
        {kFlipVertical, "MirrorX", "Flip vertical", "16x16_mirror_x.png"},
        {kFlipHorizontal, "MirrorY", "Flip horizontal", "16x16_mirror_y.png"},
    };
    // The ids are the ones the event table above maps to the rotate and flip handlers; a new tool
    // needs an entry in both places.
    for (const auto& tool : tools)
        AddToolWithBitmap(m_toolBar, tool.id, acquireText(tool.key, tool.label), dialogSkinBitmap(tool.bitmap));
    // The toolkit shows added tools only after Realize, so it has to follow the loop.
    m_toolBar->Realize();

    // The id ties the list to OnRecentImageActivated in the event table. The width is fixed at 198
    // and the height is left to the sizer.
    m_recentList = new CRecentImagesList(m_recentPanel, kRecentList, wxDefaultPosition, wxSize(198, -1));
    m_recentPanel->GetSizer()->Add(m_recentList, 1, wxEXPAND | wxALL, 5);

    // The painter is shared between this member and the preview's layer, and it points back to the
    // dialog without owning it. That is why the destructor has to detach it.
    m_painter = peru::adoptPtr(new CPainter(this));
    m_preview->SetOverlayText(acquireText("NoImageAcquired", "No Image acquired"));
    m_preview->SetOverlayTextMode(0);
    m_preview->ShowHintBar(false);
    m_preview->SetScrollBarMode(0);
    m_preview->AddPainterLayer(1, peru::P<IPainter>(m_painter.get()));
    // With selecting by press switched off, ShowImage must select the frame itself. Without a
    // rotate handle the frame stays upright, which Acquire relies on when it cuts by the bounding
    // rectangle.
    m_preview->DisableFeatures(kFeatureTooltips | kFeatureRotateHandle | kFeatureContextMenu | kFeatureSelectByPress);
    Layout();
    peru::keepContentWhole(*this);
}

// Cuts every tie that leads back to this object: the clipboard callback, which captured the
// dialog, the running scan, and the painter's pointer. The preview is a child window and is
// destroyed only later, by the base class, so its layer can outlast this body.
CAcquireImageDialog::~CAcquireImageDialog()
{
    m_clipboardRead.reset();
    if (m_scanCancel)
        m_scanCancel->set();
    m_painter->Detach();
}

// Maps a value of the Buttons enum to its window. A number outside the enum gives the Cancel
// button, never null.
wxButton* CAcquireImageDialog::GetButton(int which) const
{
    switch (which) {
    case kClipboardButton:
        return m_fromClipboardButton;
    case kInternetButton:
        return m_fromInternetButton;
    case kFileButton:
        return m_fromFileButton;
    case kScannerButton:
        return m_fromScannerButton;
    case kSourceButton:
        return m_selectSourceButton;
    case kHelpButton:
        return m_helpButton;
    case kReadyButton:
        return m_readyButton;
    default:
        return m_cancelButton;
    }
}

// Opens the dialog and turns the frame into a bitmap. The pointer returned leads into m_picture or
// m_cutOut, so it is valid only while the dialog lives and no other picture replaces it. Any end
// other than code 5100 gives null, and so does an end without a picture.
wxBitmap* CAcquireImageDialog::Acquire()
{
    // Created here only to learn whether there is a scanner at all; without one both scanner
    // buttons vanish. OnScan and OnSelectSource each create their own.
    peru::P<IImageScanner> scanner = CScanManager::GetInstance()->CreateScanner(this);
    m_fromScannerButton->Show(scanner != nullptr);
    m_selectSourceButton->Show(scanner != nullptr);
    Layout();
    // The toolkit's buttons may need more room than 600 pixels in this language and theme: then the dialog
    // opens as wide as its rows of buttons.
    wxSize size(600, 450);
    // Asked for after the buttons are shown or hidden, since that changes the best size. IncTo
    // only ever enlarges: a best size of 680 by 400 gives 680 by 450.
    size.IncTo(GetBestSize());
    SetSize(size);
    peru::centreOnOwner(*this);
    Layout();
    wxBitmap* result = nullptr;
    // 5100 is the code OnReady ends with; OnCancel ends with 5101.
    if (ShowModal() == 5100 && m_picture && m_frame && m_image) {
        CDoubleRect part = m_frame->GetBoundingRect();
        const CDoubleRect whole = m_image->GetBoundingRect();
        // Moves the frame from document coordinates to coordinates within the picture. With the
        // image at (10, 10) and the frame at (110, 60), the cut starts at (100, 50).
        part.x -= whole.x;
        part.y -= whole.y;
        const int width = m_picture->GetWidth();
        const int height = m_picture->GetHeight();
        // A frame as large as the picture means nothing was cut off, so the picture itself is
        // returned without a copy. The sizes are compared after dropping fractions.
        if (static_cast<int>(part.width) == width && static_cast<int>(part.height) == height) {
            result = m_picture.get();
        } else {
            // Drags are held inside the picture; the rectangle is clamped all the same, since a sub-bitmap
            // outside its source is refused.
            const int x = std::clamp(static_cast<int>(part.x), 0, width - 1);
            // The corner is limited first and the size then measured from it, which leaves at
            // least one pixel and never reaches past the edge. In a picture 800 wide, a part at x
            // 700 with width 150 becomes 100 wide.
            const int y = std::clamp(static_cast<int>(part.y), 0, height - 1);
            const int w = std::clamp(static_cast<int>(part.width), 1, width - x);
            const int h = std::clamp(static_cast<int>(part.height), 1, height - y);
            m_cutOut = std::make_unique<wxBitmap>(m_picture->GetSubBitmap(wxRect(x, y, w, h)));
            result = m_cutOut.get();
        }
        // What enters the recent list is the result, so a cut-out is remembered as cut. A picture
        // that came from the list is not entered again.
        if (!m_fromRecent)
            CRecentImagesManager::GetInstance()->AddImage(*result);
    }
    scanner.reset();
    return result;
}

// Every source and every turn or flip ends here. The document is built anew each time, so the
// frame is back at full size and an earlier cut is forgotten.
void CAcquireImageDialog::ShowImage(const wxBitmap& bitmap, bool fromRecent)
{
    m_fromRecent = fromRecent;
    // The new copy is made before the old picture is let go, so even a reference to the current
    // picture could be passed in.
    m_picture = std::make_unique<wxBitmap>(bitmap);
    // Clears the "No Image acquired" text set by the constructor.
    m_preview->SetOverlayText(wxString());

    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    const peru::P<CGraphicElement> image = CGraphicImage::Create();
    m_image = peru::P<CGraphicImage>(AsGraphicImage(image.get()));
    const double width = bitmap.GetWidth();
    const double height = bitmap.GetHeight();
    m_image->SetSize(width, height);
    m_image->SetBitmap(*m_picture);
    document->SetContentBox(m_image->GetBoundingRect());
    document->AddElement(image);

    const peru::P<CGraphicElement> frame = CGraphicDummy::Create();
    m_frame = peru::P<CGraphicDummy>(dynamic_cast<CGraphicDummy*>(frame.get()));
    // The frame cannot be made smaller than a quarter of each side: for 800 by 600 pixels that is
    // 200 by 150.
    m_frame->SetMinSize(CDoubleSize(width / 4.0, height / 4.0));
    m_frame->SetCenter(m_image->GetCenter());
    m_frame->SetSize(width, height);
    // Added after the image, so that it lies above it.
    document->AddElement(frame);

    // The document goes in first, because the selection and the drag bounds that follow refer to
    // its elements. The frame is selected at once to give the user its handles, and the bounds
    // hold drags inside the picture.
    m_preview->SetDocument(document);
    m_preview->AddToSelection(frame, true);
    m_preview->SetDragBounds(m_image->GetBoundingRect());
    m_preview->Refresh();
}

// Dims what lies outside the frame. Both rectangles are taken through the view's matrix first, so
// the bands follow zoom and scrolling. After Detach, or before the first picture, there is nothing
// to paint.
void CAcquireImageDialog::CPainter::Paint(IView*, CPaintContext& context)
{
    if (!m_dialog || !m_dialog->m_frame || !m_dialog->m_image || !context.target)
        return;
    const CDoubleRect picture = CMatrix::TransformRect(context.matrix, m_dialog->m_image->GetBoundingRect());
    const CDoubleRect frame = CMatrix::TransformRect(context.matrix, m_dialog->m_frame->GetBoundingRect());
    const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(context.target);
    if (!gc)
        return;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(wxColour(128, 128, 128, 100), wxBRUSHSTYLE_SOLID));
    const double frameRight = frame.x + frame.width;
    const double frameBottom = frame.y + frame.height;
    const double pictureRight = picture.x + picture.width;
    const double pictureBottom = picture.y + picture.height;
    // Top and bottom are only as wide as the frame, while left and right run the picture's full
    // height. So the bands never overlap, which would show as darker corners because the brush is
    // translucent. Picture (0, 0, 100, 80) with frame (20, 10, 50, 40) gives (20, 0, 50, 10), (20,
    // 50, 50, 30), (0, 0, 20, 80) and (70, 0, 30, 80).
    const CDoubleRect bands[] = {
        {frame.x, picture.y, frame.width, frame.y - picture.y},
        {frame.x, frameBottom, frame.width, pictureBottom - frameBottom},
        {picture.x, picture.y, frame.x - picture.x, picture.height},
        {frameRight, picture.y, pictureRight - frameRight, picture.height},
    };
    // A frame touching the picture's edge leaves a band of no width or height, or a tiny or
    // negative rest from rounding; those are skipped.
    for (const CDoubleRect& band : bands)
        if (band.width > 0.0001 && band.height > 0.0001)
            gc->GetContext()->DrawRectangle(band.x, band.y, band.width, band.height);
}

// Passes m_fromRecent on unchanged, so turning a picture does not alter where it counts as coming
// from, and Acquire treats it accordingly.
void CAcquireImageDialog::showTurned(const wxImage& image)
{
    ShowImage(wxBitmap(image), m_fromRecent);
}

void CAcquireImageDialog::OnRotateLeft(wxCommandEvent&)
{
    // False turns counter-clockwise, true clockwise. Width and height change places, and ShowImage
    // lays the frame out for the new size.
    if (m_picture)
        showTurned(m_picture->ConvertToImage().Rotate90(false));
}

void CAcquireImageDialog::OnRotateRight(wxCommandEvent&)
{
    if (m_picture)
        showTurned(m_picture->ConvertToImage().Rotate90(true));
}

void CAcquireImageDialog::OnFlipVertical(wxCommandEvent&)
{
    // False swaps top and bottom; true, used by OnFlipHorizontal, swaps left and right.
    if (m_picture)
        showTurned(m_picture->ConvertToImage().Mirror(false));
}

void CAcquireImageDialog::OnFlipHorizontal(wxCommandEvent&)
{
    if (m_picture)
        showTurned(m_picture->ConvertToImage().Mirror(true));
}

void CAcquireImageDialog::OnUpdateTools(wxUpdateUIEvent& event)
{
    event.Enable(m_picture != nullptr);
}

// The worker is kept after its first read, so its existence alone says nothing; it has to be
// asked.
bool CAcquireImageDialog::IsReadingClipboard() const
{
    return m_clipboardRead && m_clipboardRead->IsRunning();
}

// Starts a read and returns at once; the lambda finishes the job later. A picture replaces the
// current one, silence from the owner gets its own message, and any other problem gets the general
// one. No picture and no problem leaves everything as it was.
void CAcquireImageDialog::OnFromClipboard(wxCommandEvent&)
{
    if (IsReadingClipboard())
        return;
    // Made on first use and then reused for later reads.
    if (!m_clipboardRead)
        m_clipboardRead = std::make_unique<CClipboardWorker>();
    // The owner is asked off the window's thread: the dialog answers its buttons, Cancel and Escape among them,
    // whatever the owner does, and shows the picture once it has come.
    m_clipboardRead->StartRead(kClipboardPicture, [this](CClipboardContent content) {
        if (content.picture.IsOk())
            ShowImage(wxBitmap(content.picture), false);
        else if (content.problem == ClipboardProblem::noAnswer)
            TellClipboardProblem(this, content.problem);
        else if (content.problem != ClipboardProblem::none)
            showCouldNotLoad();
    });
}

void CAcquireImageDialog::OnUpdateFromClipboard(wxUpdateUIEvent& event)
{
    // What the clipboard's owner last told: the button's state never waits for another program.
    event.Enable(!IsScanning() && !IsReadingClipboard() && CClipboard::Get()->OffersBitmap());
}

void CAcquireImageDialog::OnUpdateSource(wxUpdateUIEvent& event)
{
    event.Enable(!IsScanning());
}

void CAcquireImageDialog::OnUpdateReady(wxUpdateUIEvent& event)
{
    event.Enable(m_picture != nullptr);
}

void CAcquireImageDialog::OnRecentImageActivated(wxListEvent& event)
{
    const peru::P<CRecentImagesManager> recent = CRecentImagesManager::GetInstance();
    // The row is translated into an index of the recent images, and one outside the manager's
    // range is ignored.
    const int index = m_recentList->OnGetItemImage(event.GetIndex());
    if (index >= 0 && index < recent->GetCount())
        ShowImage(recent->GetImage(index), true);
}

void CAcquireImageDialog::OnOpenFile(wxCommandEvent&)
{
    // The toolkit wants pairs of description and pattern divided by bars: first the picture
    // formats, then all files.
    const wxString wildcard = FormatPlaceholder(acquireText("Files", "All valid formats %FORMATS%"), "FORMATS",
                                                "(*.png,*.jpg,*.bmp,*.gif,*.tif)") +
                              "|*.png;*.jpg;*.bmp;*.gif;*.tif|" +
                              FormatPlaceholder(acquireText("AllFiles", "All files %FORMATS%"), "FORMATS", "(*.*)") +
                              "|" + wxFileSelectorDefaultWildcardStr;
    wxFileDialog dialog(wxGetTopLevelParent(this), acquireText("OpenDialog", "Open image"), wxString(), wxString(),
                        wildcard, wxFD_OPEN);
    AddPicturePreview(dialog);
    // The editor may be null; then the file dialog chooses its own starting folder.
    if (m_editor)
        dialog.SetDirectory(m_editor->GetLastPath(0).GetPath());
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Lets the windows repaint where the file dialog stood before the reading starts.
    DispatchPendingEvents();
    ReadChosenFile(dialog.GetPath());
}

void CAcquireImageDialog::ReadChosenFile(const wxString& path)
{
    // Filled through the reference by ReadPictureFileAside, which runs first as an argument;
    // TookFileAside then judges its outcome, and only a true answer means the image can be shown.
    wxImage image;
    // A file that is no picture gets the dialog's own message, not the toolkit's log window.
    if (TookFileAside(this, path, ReadPictureFileAside(this, path, image, nullptr), [this] { showCouldNotLoad(); }))
        ShowImage(wxBitmap(image), false);
}

// Runs a whole scan inside the click: RunMessageLoop returns when the scan is over or m_scanCancel
// is set, and pictures arrive meanwhile through OnImageScanned. Everything changed at the start is
// put back below, also when no scanner could be created.
void CAcquireImageDialog::OnScan(wxCommandEvent&)
{
    m_preview->SetHintText(acquireText("WaitForFinishedScan", "Wait for scan to be finished"));
    m_preview->ShowHintBar(true);
    // Disabled directly, as the update handlers take effect only when the toolkit next asks them.
    for (wxButton* button :
         {m_fromClipboardButton, m_fromInternetButton, m_fromFileButton, m_fromScannerButton, m_selectSourceButton})
        button->Disable();
    // From here on a scan runs (the buttons' updates read it while the dialog repaints).
    peru::createSignal(m_scanCancel);
    keepResponsive();
    peru::P<IImageScanner> scanner = CScanManager::GetInstance()->CreateScanner(this);
    if (scanner) {
        scanner->SetListener(this);
        scanner->RunMessageLoop(m_scanCancel.get());
        // The listener is taken off before the scanner is let go, so it holds no pointer to the
        // dialog beyond the scan.
        scanner->SetListener(nullptr);
    }
    m_preview->ShowHintBar(false);
    // Ends IsScanning, so it must come before UpdateWindowUI; otherwise the update handlers would
    // keep the source buttons disabled.
    m_scanCancel.reset();
    scanner.reset();
    // This button has no update handler, so the call below would not bring it back.
    m_selectSourceButton->Enable();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// Called through the listener set in OnScan. A missing or invalid bitmap is ignored, and if
// several arrive the last one stays.
void CAcquireImageDialog::OnImageScanned(wxBitmap* bitmap)
{
    if (!bitmap || !bitmap->IsOk())
        return;
    const wxSize fitted = FitScannedSize(bitmap->GetSize());
    // A scan within the limit is shown as it is, without the loss and cost of resampling.
    if (fitted == bitmap->GetSize()) {
        ShowImage(*bitmap, false);
        return;
    }
    ShowImage(wxBitmap(bitmap->ConvertToImage().Rescale(fitted.x, fitted.y, wxIMAGE_QUALITY_HIGH)), false);
}

void CAcquireImageDialog::OnSelectSource(wxCommandEvent&)
{
    peru::P<IImageScanner> scanner = CScanManager::GetInstance()->CreateScanner(this);
    if (scanner)
        scanner->SelectSource();
}

void CAcquireImageDialog::OnHelp(wxCommandEvent&)
{
    // Needed although the button is hidden without help, because F1 reaches this handler all the
    // same.
    if (m_help)
        m_help->showTopic(peru::String("graphics_acquire_image"));
}

// Asks a scan and a clipboard read to stop before the modal loop ends, then closes with the code
// on which Acquire returns the picture.
void CAcquireImageDialog::OnReady(wxCommandEvent&)
{
    if (m_scanCancel)
        m_scanCancel->set();
    if (m_clipboardRead)
        m_clipboardRead->Stop();
    EndModal(5100);
}

void CAcquireImageDialog::OnCancel(wxCommandEvent&)
{
    if (m_scanCancel)
        m_scanCancel->set();
    if (m_clipboardRead)
        m_clipboardRead->Stop();
    // Differs from Ready only in the code, which makes Acquire return null.
    EndModal(5101);
}

bool CAcquireImageDialog::Show(bool show)
{
    // However the dialog goes away, a running scan and a read of the clipboard end with it.
    if (!show && m_scanCancel)
        m_scanCancel->set();
    if (!show && m_clipboardRead)
        m_clipboardRead->Stop();
    return CAcquireImageDialogBaseFB::Show(show);
}

// Asks for an address, loads its bytes behind a status window and decodes them. The current
// picture is replaced only after decoding has succeeded, so each failure leaves it alone.
void CAcquireImageDialog::OnDownload(wxCommandEvent&)
{
    auto* address = new CEnterURLDialog(m_help, this);
    // Toolkit windows are to be ended with Destroy, not delete; this does it on every way out,
    // including the early returns.
    struct Destroyer
    {
        wxWindow* window;
        ~Destroyer() { window->Destroy(); }
    } destroyAddress{address};
    wxString text;
    if (!address->EnterURL(text) || text.empty())
        return;

    const DownloadStatusMaker makeStatus = getDownloadStatusMaker();
    if (!makeStatus) {
        // The program registers one when it starts and refuses to start without it.
        wxLogError("No status window is registered for downloads.");
        return;
    }
    const std::unique_ptr<IDownloadStatus> status = makeStatus(this);
    {
        // Declared inside the block so that the window is destroyed before the status object that
        // handed it out.
        Destroyer destroyStatus{status->getWindow()};
        status->setPicture(dialogSkinBitmap("24x24_Open.png"));
        status->setStatusText(acquireText("DownloadImage", "Downloading Image"));
        peru::centreOnOwner(*status->getWindow());
        status->getWindow()->Show();
        keepResponsive();

        peru::P<peru::CMemoryBlock> bytes;
        try {
            // LoadFromLocation catches its own failures and reports them, so the handler below
            // serves the address alone.
            bytes = LoadFromLocation(*peru::parseURI(peru::fromWxString(text)), status.get());
        } catch (const peru::CException&) {
            // An address that does not even parse.
            showCouldNotLoad();
        }
        // Without bytes the download was cancelled, or it failed and said so already.
        bool noPicture = static_cast<bool>(bytes);
        // Starting from the flag above: null bytes leave it false and add no second message; an
        // empty block leaves it true and skips decoding; otherwise the decoder decides.
        if (bytes && bytes->getSize() > 0) {
            wxImage image;
            {
                // Keeps the toolkit's decoder messages from opening a log window; only the
                // dialog's own message is to appear.
                wxLogNull quiet;
                try {
                    noPicture =
                        !LoadPictureBytes(bytes->getData(), static_cast<std::size_t>(bytes->getSize()), image) ||
                        !image.IsOk();
                } catch (...) {
                    // An exception while decoding counts as no picture, whatever its type.
                    noPicture = true;
                }
            }
            if (!noPicture)
                ShowImage(wxBitmap(image), false);
        }
        // Hidden first, so that the message box does not appear beside a status window for a
        // finished download.
        status->getWindow()->Hide();
        // An empty answer, or one that is no picture (a web page, an error page, a move to an address that is not
        // followed), keeps the picture and says so, as a file that is no picture does.
        if (noPicture)
            showCouldNotLoad();
    }
}

// Copies the stream into memory through CopyStream. The catch covers opening, reading and
// exceeding the size limit, so callers see only bytes or null, and null needs no further message.
peru::P<peru::CMemoryBlock> CAcquireImageDialog::LoadFromLocation(const peru::IURI& uri, IDownloadStatus* status)
{
    try {
        peru::P<peru::IInStream> in;
        if (uri.isScheme("http"))
            in = peru::adoptPtr<peru::IInStream>(new peru::net::CHTTPInStream(uri, kMaxAcquiredImageBytes));
        else
            in = peru::openInStream(uri, 1);
        // The output stream writes into this same block, so the block holds the bytes once the
        // copying is done.
        const peru::P<peru::CMemoryBlock> block = peru::adoptPtr(new peru::CMemoryBlock(0));
        const peru::P<peru::CMemoryIOStream> out =
            peru::adoptPtr(new peru::CMemoryIOStream(peru::P<peru::IMemoryBlock>(block.get())));
        if (!CopyStream(*in, *out, status))
            return nullptr;
        return block;
    } catch (...) {
        showCouldNotLoad();
        return nullptr;
    }
}

// Copies in pieces of up to 16384 bytes and enforces the size limit twice: on the announced
// length, and on the bytes that really arrive, since a length may be missing or wrong. Exceeding
// it throws, which LoadFromLocation turns into the error message.
bool CAcquireImageDialog::CopyStream(peru::IInStream& in, peru::IOutStream& out, IDownloadStatus* status)
{
    constexpr std::int32_t kBufferSize = 16384;
    std::vector<unsigned char> buffer(kBufferSize);
    const peru::P<peru::ISignal> cancel = status ? status->getAbortSignal() : nullptr;
    // The network is read as it delivers, so the GUI thread never waits on it and Cancel is heard; other
    // streams are read as they come.
    const peru::P<peru::IURI> uri = in.getURI();
    const bool network = uri && uri->isScheme("http");
    // Negative means not yet known; learnSize keeps asking until the stream gives a length of zero
    // or more.
    std::int64_t size = -1;
    std::int64_t total = 0;
    const auto tooLarge = [] {
        throw peru::CError(peru::String("Download larger than " + std::to_string(kMaxAcquiredImageBytes) + " bytes"),
                           peru::String());
    };
    // The announced length is known once the answer's head is in, which may come with the whole body in one read.
    const auto learnSize = [&] {
        if (size >= 0)
            return;
        size = in.getSize();
        if (size > kMaxAcquiredImageBytes)
            tooLarge();
        if (size > 0 && status)
            status->setRange(static_cast<int>(size));
    };
    while (!in.isAtEnd()) {
        // Looked at before each read. The flag can be set by a click handled in keepResponsive
        // further down.
        if (cancel && cancel->isSet())
            return false;
        learnSize();
        const std::int32_t got =
            network ? in.readAvailable(buffer.data(), kBufferSize) : in.read(buffer.data(), kBufferSize);
        if (got > 0) {
            // Checked before writing, so the output never grows past the limit.
            if (total + got > kMaxAcquiredImageBytes)
                tooLarge();
            out.write(buffer.data(), got);
            total += got;
            if (status) {
                // With a known length the bar shows real progress: 40000 bytes in full reads give
                // 16384, 32768 and 40000. The minimum keeps the bar in range if more arrives than
                // was announced. Without a length it just pulses.
                if (size > 0)
                    status->setProgress(static_cast<int>(std::min(total, size)));
                else
                    status->pulse();
            }
        } else if (!network) {
            // For a stream that is not from the network, a read of nothing means the end; for the
            // network it only means nothing has come yet.
            break;
        }
        // A partly filled buffer means the source has no more at hand, so the time goes to the
        // windows. If nothing came at all, a short sleep keeps the loop from spinning.
        if (got < kBufferSize) {
            keepResponsive();
            if (got == 0)
                peru::getThreadManager()->sleep(1);
        }
    }
    // Asks once more for a length that became known only with the last read, so that the limit and
    // the range still apply to it.
    learnSize();
    return true;
}

// Wraps one run of the dialog for callers that want a bitmap of their own. No help service is
// passed, so the dialog shows no Help button.
wxBitmap RunAcquireImageDialog(wxWindow* parent, CEditor& editor)
{
    auto* dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), &editor, parent);
    // The toolkit deletes the window; this only makes sure it is asked to, also when the run throws.
    struct Destroyer
    {
        CAcquireImageDialog* dialog;
        ~Destroyer() { dialog->Destroy(); }
    } destroyer{dialog};
    // The picture is the dialog's: a copy outlives it.
    const wxBitmap* picture = dialog->Acquire();
    // The returned bitmap is made before the destroyer runs, while the dialog's picture still
    // exists.
    return picture ? wxBitmap(*picture) : wxBitmap();
}

wxSize FitScannedSize(const wxSize& size)
{
    if (size.x <= kMaxScannedSide && size.y <= kMaxScannedSide)
        return size;
    const CDoubleSize fitted = FitSizeInto(CDoubleSize(size.x, size.y), CDoubleSize(kMaxScannedSide, kMaxScannedSide));
    // Fractions are dropped: 2550 by 3300 becomes 2318 by 3000. The lower limit of 1 saves very
    // thin scans: 9000 by 2 would give a height of 0, which is no valid picture size.
    return wxSize(std::max(1, static_cast<int>(fitted.width)), std::max(1, static_cast<int>(fitted.height)));
}

} // namespace graphics::components
