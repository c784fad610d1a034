#pragma once
// The modal dialog through which the graphic editor gets a picture for an image element: from the clipboard, a
// file, an internet address, a scanner or camera, or the pictures acquired earlier in this run. The picture is
// shown in a small editor where it can be turned and flipped and where a frame over it picks the part to keep;
// outside the frame it is dimmed.
#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "framework/core/data/memory_block.h"
#include "framework/core/io/stream.h"
#include "framework/core/io/uri.h"
#include "framework/platform/help.h"
#include "graphics/dialogs/acquire/image_scanner.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/editor/editor.h"

namespace graphics {
class CClipboardWorker;
}

namespace graphics::components {

class CRecentImagesList;
struct IDownloadStatus;

// Scanned pictures are kept at most this many pixels wide and high.
inline constexpr int kMaxScannedSide = 3000;
// A scanned picture's size, fitted proportionally into kMaxScannedSide squared when it is larger.
wxSize FitScannedSize(const wxSize& size);

// The generated layout: the recent pictures beside a tool bar over the preview, then the source buttons, then
// Help, "&Ready" and "&Cancel".
class CAcquireImageDialogBaseFB : public wxDialog
{
public:
    CAcquireImageDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                              const wxSize& size, long style);

protected:
    virtual void OnFromClipboard(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateFromClipboard(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDownload(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOpenFile(wxCommandEvent& event) { event.Skip(); }
    // The update of "From Internet", "From File" and the scanner button.
    virtual void OnUpdateSource(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnScan(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSelectSource(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReady(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateReady(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

    wxPanel* m_recentPanel;
    wxPanel* m_previewPanel;
    wxToolBar* m_toolBar;
    wxPanel* m_editorPanel;
    wxButton* m_fromClipboardButton;
    wxButton* m_fromInternetButton;
    wxButton* m_fromFileButton;
    wxButton* m_fromScannerButton;
    wxButton* m_selectSourceButton;
    wxButton* m_helpButton;
    wxButton* m_readyButton;
    wxButton* m_cancelButton;
};

class CAcquireImageDialog : public CAcquireImageDialogBaseFB, public IImageScanner::IListener
{
public:
    enum {
        kRecentList = 1001,
        kRotateLeft = 5221,
        kFlipVertical = 5222,
        kFlipHorizontal = 5223,
        kRotateRight = 5228,
    };
    CAcquireImageDialog(const peru::P<peru::IHelp>& help, CEditor* editor, wxWindow* parent);
    ~CAcquireImageDialog() override;

    // Runs the dialog once. The picture, or the cut-out of it, stays the dialog's; null when cancelled.
    wxBitmap* Acquire();

    void OnImageScanned(wxBitmap* bitmap) override;
    bool Show(bool show = true) override;

    // Every new picture replaces the old one; the frame starts over all of it.
    void ShowImage(const wxBitmap& bitmap, bool fromRecent);
    // The picture of a file chosen to load, read without the dialog waiting for it; a file that cannot be read or gives
    // no answer in time keeps the picture and says so.
    void ReadChosenFile(const wxString& path);

    // For the painter and for tests.
    const wxBitmap* GetPicture() const { return m_picture.get(); }
    bool IsFromRecent() const { return m_fromRecent; }
    bool IsScanning() const { return m_scanCancel != nullptr; }
    // Whether From Clipboard waits for the clipboard's owner.
    bool IsReadingClipboard() const;
    CEditor* GetPreview() const { return m_preview; }
    CRecentImagesList* GetRecentList() const { return m_recentList; }
    wxToolBar* GetToolBar() const { return m_toolBar; }
    const peru::P<CGraphicDummy>& GetFrameElement() const { return m_frame; }
    const peru::P<CGraphicImage>& GetImageElement() const { return m_image; }
    wxButton* GetButton(int which) const;

    // The bytes at the address: "http" through the HTTP client, everything else through the stream manager,
    // at most the acquisition limit. Null when cancelled; null after the error box when it cannot be read.
    peru::P<peru::CMemoryBlock> LoadFromLocation(const peru::IURI& uri, IDownloadStatus* status);

    enum Buttons {
        kClipboardButton,
        kInternetButton,
        kFileButton,
        kScannerButton,
        kSourceButton,
        kHelpButton,
        kReadyButton,
        kCancelButton
    };

    class CPainter : public peru::CObject, public IPainter
    {
    public:
        explicit CPainter(CAcquireImageDialog* dialog) : m_dialog(dialog) {}
        void Paint(IView* view, CPaintContext& context) override;
        // The preview's layer may keep the painter a little longer than the dialog lives.
        void Detach() { m_dialog = nullptr; }

    private:
        CAcquireImageDialog* m_dialog;
    };

protected:
    void OnFromClipboard(wxCommandEvent& event) override;
    void OnUpdateFromClipboard(wxUpdateUIEvent& event) override;
    void OnDownload(wxCommandEvent& event) override;
    void OnOpenFile(wxCommandEvent& event) override;
    void OnUpdateSource(wxUpdateUIEvent& event) override;
    void OnScan(wxCommandEvent& event) override;
    void OnSelectSource(wxCommandEvent& event) override;
    void OnHelp(wxCommandEvent& event) override;
    void OnReady(wxCommandEvent& event) override;
    void OnUpdateReady(wxUpdateUIEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

private:
    void OnRecentImageActivated(wxListEvent& event);
    void OnRotateLeft(wxCommandEvent& event);
    void OnRotateRight(wxCommandEvent& event);
    void OnFlipVertical(wxCommandEvent& event);
    void OnFlipHorizontal(wxCommandEvent& event);
    void OnUpdateTools(wxUpdateUIEvent& event);
    void showTurned(const wxImage& image);
    void endScan();
    // Copies the input into the output; false when the status frame's Cancel ended it.
    bool CopyStream(peru::IInStream& in, peru::IOutStream& out, IDownloadStatus* status);

    peru::P<peru::ISignal> m_scanCancel;
    // From Clipboard's read, which asks the clipboard's owner off the window's thread.
    std::unique_ptr<CClipboardWorker> m_clipboardRead;
    bool m_fromRecent = false;
    std::unique_ptr<wxBitmap> m_picture;
    std::unique_ptr<wxBitmap> m_cutOut;
    CEditor* m_preview = nullptr;
    CEditor* m_editor;
    peru::P<peru::IHelp> m_help;
    peru::P<CGraphicDummy> m_frame;
    peru::P<CGraphicImage> m_image;
    peru::P<CPainter> m_painter;
    CRecentImagesList* m_recentList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The editor's acquire command: one run of the dialog over the parent; the picture, or an invalid bitmap when
// the user cancelled.
wxBitmap RunAcquireImageDialog(wxWindow* parent, CEditor& editor);

} // namespace graphics::components
