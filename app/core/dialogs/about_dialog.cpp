/*
 * Builds and runs the modal About box: a header picture, the program's name and notice, a scrolled
 * list of rows and a Close button. The base class lays out the empty frame; CAboutDialog fills in
 * the texts, sets the size and appends rows for texts, links and pictures. Each new row goes
 * through rowAdded, whose layout calls back into contentLaidOut to make the scrolled area end at
 * that row. Callers add their rows first and then call run, which appends the picture for today's
 * date, if there is one, and shows the dialog. Clicked links go through m_linkHelper.
 */
#include "app/core/dialogs/about_dialog.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "app/core/dialogs/date_pictures.h"
#include "app/core/language/toolkit_language.h"
#include "app/core/online/link_opener.h"
#include "app/core/online/zvknet.h"
#include "engine/include/nvx.h"
#include "framework/core/io/uri.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"

namespace common::dialog::wx {

namespace {

constexpr int kRowMargin = 25;

// The link helper a new dialog starts with. An address that parseURI turns into null opens nothing
// and gives false.
bool openWithProgram(const wxString& address)
{
    const peru::P<peru::IURI> uri = peru::parseURI(peru::String(address.utf8_string()));
    return uri && zvk_manager2::openLinkAddress(*uri);
}

// The rows' area. The toolkit fits a scrolled window's virtual size to its sizer whenever it is
// resized; the dialog wants it to end exactly at the last row, so it is told after every layout.
class CAboutContent : public wxScrolledWindow
{
public:
    CAboutContent(wxWindow* parent)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL)
    {}
    std::function<void()> laidOut;

    bool Layout() override
    {
        const bool done = wxScrolledWindow::Layout();
        // The callback changes the virtual size, which can lead the toolkit back into Layout. The
        // flag keeps the callback from starting itself again; such an inner call does only the
        // plain layout.
        if (laidOut && !m_inside) {
            m_inside = true;
            laidOut();
            m_inside = false;
        }
        return done;
    }

private:
    bool m_inside = false;
};

} // namespace

CAboutDialogBase::CAboutDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_headerPicture = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    column->Add(m_headerPicture, 0, wxEXPAND);

    m_namePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    m_icon = new wxStaticBitmap(m_namePanel, wxID_ANY, wxNullBitmap);
    nameRow->Add(m_icon, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    m_nameLine = new wxStaticText(m_namePanel, wxID_ANY, graphics::components::translateText("Name, version"));
    m_nameLine->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    lines->Add(m_nameLine, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    m_noticeLine = new wxStaticText(m_namePanel, wxID_ANY, graphics::components::translateText("Notice"));
    lines->Add(m_noticeLine, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    lines->AddStretchSpacer();
    nameRow->Add(lines, 1, wxEXPAND | wxALL, 5);
    m_namePanel->SetSizer(nameRow);
    column->Add(m_namePanel, 0, wxEXPAND | wxALL, 5);

    column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 0);
    m_content = new CAboutContent(this);
    m_content->SetScrollRate(5, 5);
    m_content->SetSizer(new wxBoxSizer(wxVERTICAL));
    column->Add(m_content, 1, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND);

    auto* buttonPanel = new wxPanel(this, wxID_ANY);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_closeButton = new wxButton(buttonPanel, wxID_ANY, graphics::components::translateText("Close"));
    buttonRow->AddStretchSpacer();
    buttonRow->Add(m_closeButton, 0, wxALL, 5);
    buttonPanel->SetSizer(buttonRow);
    column->Add(buttonPanel, 0, wxEXPAND);
    SetSizer(column);
    m_closeButton->Bind(wxEVT_BUTTON, &CAboutDialogBase::onClose, this);
}

// ---------------------------------------------------------------------------------------------

CAboutDialog::CAboutDialog(wxWindow* parent, const wxBitmap& picture, const wxString& notice,
                           const wxString& applicationName, const wxString& version)
    : CAboutDialogBase(parent, wxID_ANY, graphics::components::translateText("About"), wxDefaultPosition,
                       wxSize(499, 347), wxDEFAULT_DIALOG_STYLE),
      m_linkHelper(&openWithProgram), m_today([] { return wxDateTime::Today(); })
{
    // The cast holds because the base constructor always makes m_content a CAboutContent. The
    // callback has to be in place before the first row is added below, as each row's layout
    // depends on it.
    static_cast<CAboutContent*>(m_content)->laidOut = [this] { contentLaidOut(); };
    if (picture.IsOk()) {
        m_headerPicture->SetBitmap(picture);
    } else {
        m_headerPicture->Disable();
        m_headerPicture->Hide();
    }
    const int width = picture.IsOk() && picture.GetWidth() > 0 ? picture.GetWidth() : 400;
    // The skin's picture sets the width; the screen bounds it.
    SetSize(peru::fitSizeInto(wxSize(width, GetSize().y), peru::displayAreaOf(*this)));

    m_icon->Hide();
    m_noticeLine->SetLabel(notice);
    m_nameLine->SetLabel(wxString::Format("%s, v%s", applicationName, version));
    // The panel may not have a width yet, in which case the dialog's intended width less 20 stands
    // in. Wrap breaks the label that is set at that moment, so it has to follow SetLabel.
    const int wrap = m_namePanel->GetClientSize().x > 0 ? m_namePanel->GetClientSize().x : width - 20;
    m_noticeLine->Wrap(wrap);
    m_nameLine->Wrap(wrap);
    m_namePanel->Layout();

    SetTitle(peru::localizeWx(u"common.dialog.wx.about.title", u"About"));
    m_closeButton->SetLabel(peru::localizeWx(u"common.dialog.wx.close", u"Close"));
    // Escape clicks Close: the toolkit looks for a button of its own Cancel id, which this one has not.
    SetEscapeId(m_closeButton->GetId());
    Layout();

    addLinkRow(wxS("Tarvolen"), makerAddress());
    addToolkitLink();
}

wxString CAboutDialog::makerAddress()
{
    const zvknet::Library& library = zvknet::ownLibrary();
    char* text = library.makeLinkTargetURL(u"homepage", u"", u"", u"", u"", 0);
    if (!text)
        return wxString();
    // The text is copied into the wxString before it goes back to the library that allocated it. A
    // null text gives an empty address.
    const wxString address = wxString::FromUTF8(text);
    library.freeString(text);
    return address;
}

wxString CAboutDialog::defaultLibraryNotice()
{
    // Debian's build reports the GPL; the notice names whatever the linked library says of itself.
    const char* licence = nvx_codecLicense();
    // Format turns each %% into a single %, so the result still holds the placeholder %APPNAME%,
    // which setApplicationName fills in. An empty licence text falls back to the LGPL wording; the
    // pointer itself must not be null.
    return wxString::Format("%%APPNAME%% uses parts of the FFmpeg library. FFmpeg is licensed under the %s. "
                            "The licence text is in the installation folder of %%APPNAME%%.",
                            wxString::FromUTF8(*licence ? licence : "GNU Lesser General Public License version 2.1"));
}

void CAboutDialog::addToolkitLink()
{
    addLinkRow(wxS("wxWidgets"), wxS("https://www.wxwidgets.org/"));
}

// The name goes in after localisation, so a translated notice can hold %APPNAME% wherever and as
// often as it needs. A second call would append two more rows, not replace the first ones.
void CAboutDialog::setApplicationName(const wxString& name)
{
    wxString notice = peru::localizeWx(u"common.dialog.wx.CAboutDialog.AboutFfmpeg",
                                       peru::String(defaultLibraryNotice().utf8_string()));
    notice.Replace(wxS("%APPNAME%"), name, true);
    addTextRow(notice);
    addLinkRow(wxS("ffmpeg"), wxS("https://ffmpeg.org/"));
}

// The row must already be in the sizer, since the layout started here measures these controls. The
// pointers are only borrowed: the windows belong to m_content.
void CAboutDialog::rowAdded(std::initializer_list<wxWindow*> controls)
{
    m_lastRow.assign(controls);
    m_content->Layout();
}

// Works in two passes. The rows are first laid out at full height so that their real positions can
// be measured; then the virtual size is set from the lowest edge, and the rows are laid out again
// because the width has changed.
void CAboutDialog::contentLaidOut()
{
    if (m_lastRow.empty())
        return;
    // The toolkit lays the rows into the virtual size, which ends at the last row and so lacks that row's
    // bottom border: the box sizer would squeeze the rows by it. They keep their full heights instead.
    wxSizer* sizer = m_content->GetSizer();
    const auto layOutFully = [this, sizer] {
        const wxSize area = m_content->GetVirtualSize();
        sizer->SetDimension(m_content->CalcScrolledPosition(wxPoint(0, 0)),
                            wxSize(area.x, std::max(area.y, sizer->GetMinSize().y)));
    };
    layOutFully();
    // A link row's label stretches to the row's height, past its link's bottom border: the area scrolls to the
    // lowest of the row's controls, or that label is cut.
    m_rowsBottom = 0;
    // With a link 20 high and a border of 5, the row is 30 high. If it starts at y = 5, the
    // stretched label ends at 35 and the link at 30, so the area ends at 35. Unscrolling the
    // positions keeps the result independent of how far the user has scrolled.
    for (const wxWindow* control : m_lastRow)
        m_rowsBottom =
            std::max(m_rowsBottom, m_content->CalcUnscrolledPosition(control->GetPosition()).y + control->GetSize().y);
    m_content->SetVirtualSize(m_content->GetVirtualSize().x - kRowMargin, m_rowsBottom);
    layOutFully();
}

void CAboutDialog::addTextRow(const wxString& text)
{
    auto* row = new wxStaticText(m_content, wxID_ANY, text);
    row->Wrap(m_content->GetClientSize().x - kRowMargin);
    m_content->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 5);
    rowAdded({row});
}

void CAboutDialog::addLinkRow(const wxString& label, const wxString& address)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* name = new wxStaticText(m_content, wxID_ANY, label);
    row->Add(name, 0, wxEXPAND);
    auto* link = new wxHyperlinkCtrl(m_content, wxID_ANY, address, address, wxDefaultPosition, wxDefaultSize,
                                     wxHL_ALIGN_LEFT | wxNO_BORDER | wxHL_CONTEXTMENU);
    // Our own opening, never the toolkit's: the book goes to the help viewer, web addresses to the browser.
    link->Bind(wxEVT_HYPERLINK, &CAboutDialog::onHyperlink, this);
    row->Add(link, 0, wxALL, 5);
    m_content->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 5);
    rowAdded({name, link});
}

void CAboutDialog::addPictureRow(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return;
    auto* row = new wxStaticBitmap(m_content, wxID_ANY, bitmap);
    m_content->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 5);
    rowAdded({row});
}

// The event is not skipped, which keeps the toolkit from opening the address itself as well.
void CAboutDialog::onHyperlink(wxHyperlinkEvent& event)
{
    if (m_linkHelper)
        m_linkHelper(event.GetURL());
}

void CAboutDialog::addDatePicture()
{
    const wxDateTime today = m_today();
    // wxDateTime counts months from 0, so January arrives as 0 and is passed as 1. A null answer
    // means there is no picture for the day, and no row is added.
    const unsigned char* pixels = datePicturePixels(static_cast<int>(today.GetMonth()) + 1, today.GetDay());
    if (!pixels)
        return;
    std::unique_ptr<wxBitmap> bitmap(makeBitmapFromPixels(kDatePictureWidth, kDatePictureHeight, 0, pixels));
    addPictureRow(*bitmap);
}

// Expects width * height * 4 bytes, row by row as red, green, blue, alpha. The reduction caps
// alpha and does not subtract from it: with 55 the ceiling is 200, so 230 becomes 200 while 120
// stays. A reduction above 255 makes everything transparent. The caller owns the returned bitmap.
wxBitmap* CAboutDialog::makeBitmapFromPixels(int width, int height, int alphaReduction, const unsigned char* pixels)
{
    wxImage image(width, height, false);
    image.SetAlpha();
    const int ceiling = 255 - alphaReduction;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            image.SetRGB(x, y, p[0], p[1], p[2]);
            image.SetAlpha(x, y, static_cast<unsigned char>(p[3] < ceiling ? p[3] : (ceiling < 0 ? 0 : ceiling)));
        }
    return new wxBitmap(image);
}

// The date picture is added here so that it comes below every row added before. Each call adds it
// again, so a dialog is meant to run once. The placing has to come before ShowModal, which returns
// only when the dialog closes.
int CAboutDialog::run()
{
    Layout();
    addDatePicture();
    peru::centreOnOwner(*this);
    // Left to the toolkit, the window is made only as it shows, at the screen's corner, and a window manager keeps
    // it there.
    peru::makeWindowAtItsPlace(*this);
    return ShowModal();
}

void CAboutDialog::onClose(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

} // namespace common::dialog::wx
