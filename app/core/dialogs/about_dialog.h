#pragma once
// The about box: header picture, name and version, the maker's notice and a scrolling list of
// rows (links, the video library's notice and, on a few days of the year, a picture).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>

class wxBoxSizer;
class wxButton;
class wxHyperlinkEvent;
class wxPanel;
class wxScrolledWindow;
class wxStaticBitmap;
class wxStaticText;

namespace common::dialog::wx {

class CAboutDialogBase : public wxDialog
{
public:
    CAboutDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style);

protected:
    virtual void onClose(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_headerPicture;
    wxPanel* m_namePanel;
    wxStaticBitmap* m_icon;
    wxStaticText* m_nameLine;
    wxStaticText* m_noticeLine;
    wxScrolledWindow* m_content;
    wxButton* m_closeButton;
};

class CAboutDialog : public CAboutDialogBase
{
public:
    // Opens a row's address; true when it was opened.
    using LinkHelper = std::function<bool(const wxString& address)>;

    CAboutDialog(wxWindow* parent, const wxBitmap& picture, const wxString& notice, const wxString& applicationName,
                 const wxString& version);

    // Adds the video library's notice, naming the application, and its link.
    void setApplicationName(const wxString& name);
    // The modal result.
    int run();

    void addTextRow(const wxString& text);
    void addLinkRow(const wxString& label, const wxString& address);
    void addPictureRow(const wxBitmap& bitmap);
    void addDatePicture();

    // The program's own link opening unless replaced.
    void setLinkHelper(LinkHelper helper) { m_linkHelper = std::move(helper); }
    // Today's local date unless replaced.
    void setToday(std::function<wxDateTime()> today) { m_today = std::move(today); }

    std::int32_t getRowsBottom() const { return m_rowsBottom; }
    wxScrolledWindow* getContent() const { return m_content; }
    wxStaticBitmap* getHeaderPicture() const { return m_headerPicture; }
    wxStaticText* getNameLine() const { return m_nameLine; }
    wxButton* getCloseButton() const { return m_closeButton; }

    // A new bitmap of width x height from rows of red, green, blue and alpha bytes, top row first;
    // no pixel is more opaque than 255 - alphaReduction. Owned by the caller.
    static wxBitmap* makeBitmapFromPixels(int width, int height, int alphaReduction, const unsigned char* pixels);
    // The maker's address: the start page of the program's help book.
    static wxString makerAddress();
    // The video library's notice without a translation, for the licence of the linked build.
    static wxString defaultLibraryNotice();

protected:
    void onClose(wxCommandEvent& event) override;

private:
    void onHyperlink(wxHyperlinkEvent& event);
    void rowAdded(std::initializer_list<wxWindow*> controls);
    void contentLaidOut();
    void addToolkitLink();

    std::int32_t m_rowsBottom = 0;
    // The controls of the lowest row.
    std::vector<wxWindow*> m_lastRow;
    LinkHelper m_linkHelper;
    std::function<wxDateTime()> m_today;
};

} // namespace common::dialog::wx
