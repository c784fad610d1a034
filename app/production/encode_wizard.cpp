/*
 * Builds and runs the wizard that asks for a format, a profile, a quality and a target file, and
 * lets the caller read the answers. buildPages has to come before run: it creates the format list,
 * one profile page for each listed format, and the quality and file name pages they lead to. A
 * click on a choice panel is relayed to the wizard, which stores it in m_selectedFormat and
 * m_selectedProfile; these decide the first page's successor, the size estimate and the file
 * extension. The other answers aren't stored but read from the page controls when asked for, and a
 * missing control gives an empty or neutral value.
 */
#include "app/production/encode_wizard.h"

#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/choice_click.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/locale/country_calling_code.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/animation/animation.h"
#include "graphics/editor/animation_control.h"
#include "graphics/editor/display_widgets.h"

namespace med {

namespace {

wxString encodeWizardText(const char* key, const char* defaultText)
{
    return peru::localizeWx(peru::String(key), peru::String(defaultText));
}

// The localized text of key with its default; the default alone without a key, empty without a default.
wxString encodeWizardItemText(const std::string& key, const std::string& defaultText)
{
    if (defaultText.empty())
        return wxString();
    if (key.empty())
        return wxString::FromUTF8(defaultText.c_str());
    return peru::localizeWx(peru::String(key), peru::String(defaultText));
}

// 1 selects 16:9 and 2 selects 4:3. The result is null for another value, and may be null where
// the video has no variant of that shape; suitsAspectRatio relies on this.
peru::P<profile::IVideoAspect> encodeWizardAspect(const profile::IVideo& video, std::int32_t aspectRatio)
{
    if (aspectRatio == 1)
        return video.getAspect16To9();
    if (aspectRatio == 2)
        return video.getAspect4To3();
    return peru::P<profile::IVideoAspect>();
}

std::int32_t encodeWizardAspectRatio()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // Without an application 16:9 is assumed.
    return app ? app->getAspectRatio() : 1;
}

// Returned by reference from getProfilePanels for an unknown format, so it has to outlive each
// call.
const std::vector<CEncodeWizard::CProfileFormatSelectionPanel*> kEncodeWizardNoPanels;

} // namespace

// ---- first page -------------------------------------------------------------------------------------------------

CEncodeWizard::CFirstWizardPage::CFirstWizardPage(common::dialog::wx::CWizard* wizard, const wxString& panelName,
                                                  const wxString& helpTopic)
    : CXrcHelpWizardPage(wizard, panelName, helpTopic)
{}

// Looked up at each call, so a new key set by setNextKey takes effect without relinking pages.
// With no key or an unmapped one there is no next page, which a wizard treats as being on its last
// page.
wxWizardPage* CEncodeWizard::CFirstWizardPage::GetNext() const
{
    const auto found = m_pages.find(m_key);
    return m_key && found != m_pages.end() ? found->second : nullptr;
}

// ---- format panels ----------------------------------------------------------------------------------------------

CEncodeWizard::CProfileFormatSelectionPanelBase::CProfileFormatSelectionPanelBase(wxWindow* parent, const wxString& id,
                                                                                  const wxString& title,
                                                                                  const wxString& description,
                                                                                  const std::string& iconName)
    : m_id(id)
{
    // Creates the two radio buttons looked up below, so it has to come first.
    wxXmlResource::Get()->LoadPanel(this, parent, wxS("med.ProfileFormatSelection"));
    m_radio = XRCCTRL(*this, "RadioButton", wxRadioButton);
    m_deselect = XRCCTRL(*this, "HiddenRadioButton", wxRadioButton);
    wxBitmap* icon = nullptr;
    // Declared outside the try block to keep the bitmap alive: icon points into it until the text
    // panel has made its own copy.
    peru::P<CSkinManagerBitmap> iconBitmap;
    if (!iconName.empty()) {
        try {
            iconBitmap = getSkinManager()->getBitmap(wxString::FromUTF8(iconName.c_str()));
            icon = iconBitmap ? iconBitmap->getBitmap() : nullptr;
        } catch (const IError&) {
            icon = nullptr; // a missing icon leaves the text alone
        }
    }
    if (!GetSizer())
        SetSizer(new wxBoxSizer(wxHORIZONTAL));
    // The text panel is given the radio button, so it can connect its own clicks to this choice.
    GetSizer()->Add(new CProfileFormatSelectionTextPanel(this, title, description, m_radio, icon), 1, wxEXPAND | wxALL,
                    5);
    GetSizer()->Layout();
    Layout();
    // Bound to the visible button's id only; the hidden one that setSelected uses to clear the
    // choice is not relayed.
    Bind(wxEVT_RADIOBUTTON, &CProfileFormatSelectionPanelBase::onRadio, this, m_radio->GetId());
}

bool CEncodeWizard::CProfileFormatSelectionPanelBase::isSelected() const
{
    return m_radio->GetValue();
}

void CEncodeWizard::CProfileFormatSelectionPanelBase::setSelected(bool selected)
{
    // The toolkit ignores clearing a radio button; selecting the other radio of its group clears it.
    if (selected)
        m_radio->SetValue(true);
    else if (m_deselect)
        m_deselect->SetValue(true);
}

void CEncodeWizard::CProfileFormatSelectionPanelBase::onRadio(wxCommandEvent&)
{
    // Told at once: a Next pressed right after the click finds the choice made and the others cleared.
    wxCommandEvent relay(wxEVT_RADIOBUTTON, relayId());
    // The wizard's handlers identify the choice by this object: onFormatChosen compares it with
    // its panels, and both handlers cast it back to a panel.
    relay.SetEventObject(this);
    relay.SetInt(1);
    ProcessWindowEvent(relay);
}

// Serves both lists: with a null profile it stands for a format. The profile's icon comes before
// the format's, and with neither the name is empty and no icon is loaded.
CEncodeWizard::CProfileFormatSelectionPanel::CProfileFormatSelectionPanel(wxWindow* parent, const wxString& id,
                                                                          const wxString& title,
                                                                          const wxString& description,
                                                                          const peru::P<profile::IMediaFormat>& format,
                                                                          const peru::P<profile::IProfile>& profile)
    : CProfileFormatSelectionPanelBase(parent, id, title, description,
                                       profile ? profile->getIcon() : (format ? format->getIcon() : std::string())),
      m_format(format), m_profile(profile)
{}

// ---- text panel -------------------------------------------------------------------------------------------------

CEncodeWizard::CProfileFormatSelectionTextPanel::CProfileFormatSelectionTextPanel(
    wxWindow* owner, const wxString& title, const wxString& description, wxRadioButton* radio, const wxBitmap* icon)
    : wxWindow(owner, wxID_ANY), m_title(title), m_description(description), m_radio(radio), m_owner(owner)
{
    // A copy of its own, deleted in the destructor, because the caller's pointer is valid only
    // during construction.
    if (icon && icon->IsOk())
        m_icon = new wxBitmap(*icon);
    // Tells the toolkit not to erase the background, so PaintTo has to fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CProfileFormatSelectionTextPanel::onPaint, this);
    if (radio)
        chooseOnClick(*this, *radio);
    // Comes after m_icon is set, as the best size includes the icon.
    SetInitialSize(DoGetBestSize());
}

CEncodeWizard::CProfileFormatSelectionTextPanel::~CProfileFormatSelectionTextPanel()
{
    // Null when there was no usable icon, which delete accepts.
    delete m_icon;
}

// Must agree with the positions in PaintTo. With a 32 pixel icon and 100 pixels of text the width
// is 148: 4 of margin, the icon, a gap of 8, the text from 44 to 144, and 4 of margin.
wxSize CEncodeWizard::CProfileFormatSelectionTextPanel::DoGetBestSize() const
{
    wxFont normal = GetFont();
    normal.SetStyle(wxFONTSTYLE_NORMAL);
    wxFont bold = normal;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    int titleWidth = 0, titleHeight = 0, descriptionWidth = 0, descriptionHeight = 0;
    // An empty text is measured as a space, so its line keeps its height.
    GetTextExtent(m_title.empty() ? wxString(wxS(" ")) : m_title, &titleWidth, &titleHeight, nullptr, nullptr, &bold);
    GetTextExtent(m_description.empty() ? wxString(wxS(" ")) : m_description, &descriptionWidth, &descriptionHeight,
                  nullptr, nullptr, &normal);
    int width = std::max(titleWidth, descriptionWidth) + 8;
    // With a title 16 high and a description 14 high this gives 42; PaintTo then draws the title
    // at 4 and the description at 24, which leaves 4 free below.
    int height = titleHeight + descriptionHeight + 12;
    if (m_icon) {
        width += m_icon->GetWidth() + 8;
        height = std::max(height, m_icon->GetHeight() + 8);
    }
    return wxSize(width, height);
}

// Draws in the owner's colours, so the text blends into the panel around it. Works on whatever
// device context it is given.
void CEncodeWizard::CProfileFormatSelectionTextPanel::PaintTo(wxDC& dc)
{
    const wxSize size = GetClientSize();
    const wxColour background = m_owner->GetBackgroundColour();
    dc.SetPen(wxPen(background));
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // A device context may come without a valid font; the window's own then serves as the base.
    wxFont normal = dc.GetFont().IsOk() ? dc.GetFont() : GetFont();
    normal.SetStyle(wxFONTSTYLE_NORMAL);
    wxFont bold = normal;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(bold);
    const wxSize titleSize = dc.GetTextExtent(m_title);
    dc.SetFont(normal);
    const wxSize descriptionSize = dc.GetTextExtent(m_description);
    int x = 4;
    if (m_icon) {
        // Centred vertically; the last argument draws the bitmap with its transparency.
        dc.DrawBitmap(*m_icon, 4, (size.y - m_icon->GetHeight()) / 2, true);
        x = m_icon->GetWidth() + 12;
    }
    dc.SetTextForeground(m_owner->GetForegroundColour());
    dc.SetFont(bold);
    // Lines are placed upwards from the bottom edge, so in a window taller than the best size the
    // spare room lies above the title.
    dc.DrawText(m_title, x, size.y - descriptionSize.y - titleSize.y - 8);
    dc.SetFont(normal);
    dc.DrawText(m_description, x, size.y - descriptionSize.y - 4);
}

void CEncodeWizard::CProfileFormatSelectionTextPanel::onPaint(wxPaintEvent&)
{
    // A paint handler has to create a wxPaintDC, since on some platforms the area otherwise counts
    // as unpainted and the event comes again.
    wxPaintDC dc(this);
    PaintTo(dc);
}

// ---- wizard -----------------------------------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(CEncodeWizard, common::dialog::wx::CWizard)
    EVT_COMMAND_SCROLL(XRCID("QualitySlider"), CEncodeWizard::onQualityScroll)
    EVT_BUTTON(XRCID("SelectFileButton"), CEncodeWizard::onSelectFile)
    EVT_BUTTON(XRCID("OpenDriveButton"), CEncodeWizard::onOpenDrive)
    EVT_RADIOBUTTON(CEncodeWizard::kFormatRadioId, CEncodeWizard::onFormatChosen)
    EVT_RADIOBUTTON(CEncodeWizard::kProfileRadioId, CEncodeWizard::onProfileSelected)
    EVT_TIMER(CEncodeWizard::kDriveTimerId, CEncodeWizard::onDriveTimer)
    EVT_UPDATE_UI(XRCID("PalRadio"), CEncodeWizard::onUpdateNorm)
    EVT_UPDATE_UI(XRCID("NtscRadio"), CEncodeWizard::onUpdateNorm)
    EVT_UPDATE_UI(XRCID("ServiceUsernameEdit"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServicePasswordEdit"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceUsernameLabel"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServicePasswordLabel"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceTitleEdit"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceTitleLabel"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceDescriptionEdit"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceDescriptionLabel"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceKeywordsEdit"), CEncodeWizard::onUpdateService)
    EVT_UPDATE_UI(XRCID("ServiceKeywordsLabel"), CEncodeWizard::onUpdateService)
    EVT_CHECKBOX(XRCID("DefaultCheckBox"), CEncodeWizard::onDefaultNorm)
    EVT_TEXT(XRCID("ServiceUsernameEdit"), CEncodeWizard::onLoginEdited)
    EVT_TEXT(XRCID("ServicePasswordEdit"), CEncodeWizard::onLoginEdited)
wxEND_EVENT_TABLE()
// clang-format on

CEncodeWizard::CEncodeWizard(wxWindow* parent, double duration, int mode)
    : m_duration(duration), m_mode(mode), m_driveTimer(this, kDriveTimerId)
{
    // Has to be set before Create, which decides there whether to build the Help button.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    Create(parent, kWizardId, encodeWizardText("med.CEncodeWizard.title", "Encoding"));
    setNextLabel(encodeWizardText("med.CEncodeWizard.nextbutton", "&Next >"));
    setBackLabel(encodeWizardText("med.CEncodeWizard.prevbutton", "< &Back"));
    setHelpLabel(encodeWizardText("med.CEncodeWizard.helpbutton", "&Help"));
    setCancelLabel(encodeWizardText("med.CEncodeWizard.cancelbutton", "&Cancel"));
    setFinishLabel(encodeWizardText("med.CEncodeWizard.finishbutton", "&Produce"));
    SetBorder(-5);
    Bind(wxEVT_WIZARD_FINISHED, &CEncodeWizard::onWizardFinished, this, kWizardId);
    if (parent)
        centreWindowOn(*parent, *this);
}

CEncodeWizard::~CEncodeWizard()
{
    // Keeps a further tick from reaching the wizard while it is being taken down.
    m_driveTimer.Stop();
}

wxString CEncodeWizard::pageText(const wxString& key)
{
    // A key that getPageTexts didn't supply gives an empty text. buildPages has to fill the table
    // first.
    return m_pageTexts[key];
}

// Returns the bitmap by value, so it stays valid after the skin manager's object is released here.
// An empty name, a missing picture and a med::IError all end in wxNullBitmap.
wxBitmap CEncodeWizard::skinBitmap(const std::string& name) const
{
    if (name.empty())
        return wxNullBitmap;
    try {
        const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(wxString::FromUTF8(name.c_str()));
        if (bitmap && bitmap->getBitmap())
            return *bitmap->getBitmap();
    } catch (const IError&) {
        // A missing picture leaves its place empty.
    }
    return wxNullBitmap;
}

// The proportion is the panel's share of the page's spare room: 1 lets it take that room, 0 leaves
// it to what placeContent adds.
CXrcHelpWizardPage* CEncodeWizard::createPage(const wxString& name, bool isFirst, int proportion,
                                              const wxString& helpTopic, const wxString& firstText,
                                              const wxString& secondText, const wxBitmap& icon)
{
    CXrcHelpWizardPage* page =
        isFirst ? new CFirstWizardPage(this, name, helpTopic) : new CXrcHelpWizardPage(this, name, helpTopic);
    if (wxWindow* panel = page->loadPanel(firstText, secondText, icon)) {
        if (wxSizerItem* item = page->GetSizer()->GetItem(panel))
            item->SetProportion(proportion);
    }
    // The top-right picture is set and measured through this list, so a page created another way
    // would be left out.
    m_createdPages.push_back(page);
    return page;
}

// The equal spacers on both sides centre the content in the room the page's own panel leaves.
void CEncodeWizard::placeContent(CXrcHelpWizardPage* page, wxWindow* content)
{
    wxSizer* sizer = page->GetSizer();
    sizer->AddStretchSpacer(1);
    sizer->Add(content, 0, wxEXPAND, 0);
    sizer->AddStretchSpacer(1);
}

void CEncodeWizard::buildPages()
{
    // Must precede the first createPage, whose arguments come from this table.
    m_pageTexts = getPageTexts();

    // The cast holds because createPage makes a CFirstWizardPage when its second argument is true.
    m_firstPage = static_cast<CFirstWizardPage*>(
        createPage(wxS("med.EncodeWizard.SelectFormat"), true, 0, wxS("med_CSlideshowEncodeWizard_SelectFormat"),
                   pageText(wxS("targetformat")), pageText(wxS("targetformat.description")),
                   skinBitmap("32x32_select_target_format.png")));
    // Also fills m_formats and sets m_selectedFormat, which the rest of this method builds on.
    m_formatList = createFormatList(m_firstPage, m_formats);
    placeContent(m_firstPage, m_formatList);

    m_qualityPage = createPage(wxS("med.EncodeWizard.SelectQuality"), false, 1,
                               wxS("med_CSlideshowEncodeWizard_SelectQuality"), pageText(wxS("filesize")),
                               pageText(wxS("filesize.description")), skinBitmap("32x32_select_filesize.png"));

    // Every listed format gets a page of its own, and each of them leads on to the one shared
    // quality page.
    for (const peru::P<profile::IMediaFormat>& format : m_formats) {
        CXrcHelpWizardPage* page =
            createPage(wxS("med.EncodeWizard.SelectProfile"), false, 0, wxS("med_CSlideshowEncodeWizard_SelectProfile"),
                       pageText(wxS("targetprofile")), pageText(wxS("targetprofile.description")),
                       skinBitmap("32x32_select_filesize.png"));
        placeContent(page, createProfilePanel(page, format));
        page->SetPrev(m_firstPage);
        page->SetNext(m_qualityPage);
        // The maps use the bare pointer as key; m_formats holds the references that keep those
        // formats alive.
        m_firstPage->mapFormat(format.get(), page);
        m_profilePages[format.get()] = page;
    }

    m_filenamePage =
        createPage(wxS("med.EncodeWizard.SelectFilename"), false, 1, wxS("med_CSlideshowEncodeWizard_TargetFile"),
                   pageText(wxS("targetfile")), pageText(wxS("targetfile.description")),
                   skinBitmap("32x32_choose_output_filename.png"));

    // The disc pages keep their controls for the getters; no disc format leads to them.
    m_discPages.push_back(createPage(wxS("med.EncodeWizard.SelectBurner"), false, 1, wxString(),
                                     pageText(wxS("targetburner")), pageText(wxS("targetburner.description")),
                                     wxNullBitmap));
    m_discPages.push_back(createPage(wxS("med.EncodeWizard.SelectNorm"), false, 1, wxString(),
                                     pageText(wxS("kestrelselectnorm")), pageText(wxS("kestrelselectnorm.description")),
                                     wxNullBitmap));
    m_discPages.push_back(createPage(wxS("med.EncodeWizard.SelectDiscTitle"), false, 1, wxString(),
                                     pageText(wxS("disctitle")), pageText(wxS("disctitle.description")), wxNullBitmap));
    // Without this panel m_discAnimation isn't created, and pollDrive then returns at once.
    if (auto* animationPanel = wxDynamicCast(control("AnimationPanel"), wxPanel)) {
        if (!animationPanel->GetSizer())
            animationPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_discAnimation = new graphics::components::CAnimationControl(animationPanel);
        animationPanel->GetSizer()->Add(m_discAnimation, 1, wxEXPAND, 0);
    }

    // Makes Next work with the preselected format, before the user has clicked anything.
    m_firstPage->setNextKey(m_selectedFormat.get());
    if (!m_selectedFormat)
        updateInsertDiscTexts();

    m_qualityPage->SetNext(m_filenamePage);
    m_filenamePage->SetPrev(m_qualityPage);

    if (auto* qualityPanel = wxDynamicCast(control("QualityPanel"), wxPanel)) {
        m_qualityGauge = new graphics::components::CQualityControlGauge(qualityPanel, wxColour(200, 0, 0, 255),
                                                                        wxColour(0, 230, 0, 255));
        // Sets only the minimum width and keeps the height the resource gave.
        qualityPanel->SetMinSize(wxSize(50, qualityPanel->GetMinSize().y));
        if (!qualityPanel->GetSizer())
            qualityPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
        qualityPanel->GetSizer()->Add(m_qualityGauge, 1, wxEXPAND | wxALL, 5);
    }
    // Hidden, not destroyed: control() still finds what is inside, so updateFileSize can go on
    // filling the speed labels.
    if (wxWindow* panel = control("UploadSpeedPanel"))
        panel->Hide();
    if (wxWindow* panel = control("UploadToServicePanel"))
        panel->Hide();
    // Last, because it goes over the finished lists of formats and pages.
    reserveTopRightRoom();
}

void CEncodeWizard::reserveTopRightRoom()
{
    // The format's picture comes at the top right only as the first page is left. Room for the largest of them from
    // the start sizes the window for every page at once: a window that had to grow for the picture stood cut until
    // the window manager answered the growth.
    wxSize largest;
    // IncTo grows width and height separately, so icons of 48 x 64 and 100 x 30 reserve 100 x 64.
    for (const peru::P<profile::IMediaFormat>& format : m_formats)
        if (const std::string icon = format ? format->getTopRightIcon() : std::string(); !icon.empty())
            if (const wxBitmap bitmap = skinBitmap(icon); bitmap.IsOk())
                largest.IncTo(bitmap.GetSize());
    for (CXrcHelpWizardPage* page : m_createdPages)
        if (auto* picture = wxDynamicCast(page->FindWindow(XRCID("TopRightIcon")), wxStaticBitmap)) {
            // Starts from the present minimum, so the reserved room can only grow.
            wxSize room = picture->GetMinSize();
            room.IncTo(largest);
            picture->SetMinSize(room);
            picture->GetParent()->Layout();
        }
}

// Lists the WMV formats and preselects the one used last, or else the first. m_formatPanels and
// outFormats are filled side by side and keep the same order.
wxPanel* CEncodeWizard::createFormatList(wxWindow* parent, std::vector<peru::P<profile::IMediaFormat>>& outFormats)
{
    auto* list = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    list->SetSizer(new wxBoxSizer(wxVERTICAL));
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const wxString lastFormat = app ? app->getLastSelectedFormat() : wxString();
    const peru::P<profile::IMediaFormats> formats = app ? app->getEncodingProfiles() : nullptr;
    CProfileFormatSelectionPanel* first = nullptr;
    bool matched = false;
    const int count = formats ? formats->getFormatCount() : 0;
    for (int i = 0; i < count; ++i) {
        const peru::P<profile::IMediaFormat> format = formats->getFormat(i);
        // Formats of other types are passed over here, so they get neither a panel nor a profile
        // page.
        if (!format || format->getType() != profile::formatWmv)
            continue;
        const wxString id = wxString::FromUTF8(format->getTextId().c_str());
        auto* panel = new CProfileFormatSelectionPanel(
            list, id, encodeWizardItemText(format->getTextId(), format->getText()),
            encodeWizardItemText(format->getDescriptionTextId(), format->getDescriptionText()), format, nullptr);
        list->GetSizer()->Add(panel, 0, wxLEFT | wxRIGHT, 10);
        if (!first)
            first = panel;
        m_formatPanels.push_back(panel);
        outFormats.push_back(format);
        // Ids are compared, not positions, so the remembered format is found again even if the
        // list has changed its order.
        if (id == lastFormat) {
            matched = true;
            panel->setSelected(true);
            m_selectedFormat = format;
            // A profile that is already chosen is kept; otherwise the format's first one is taken,
            // if it has any.
            if (format->getProfileCount() > 0 && !m_selectedProfile)
                m_selectedProfile = format->getProfile(0);
        }
    }
    // Every panel is a group of its own: the ones not chosen are cleared explicitly.
    for (CProfileFormatSelectionPanelBase* panel : m_formatPanels)
        if (!matched || static_cast<CProfileFormatSelectionPanel*>(panel)->getFormat() != m_selectedFormat)
            panel->setSelected(false);
    // Nothing remembered or no longer offered: the first panel is chosen. With an empty list
    // m_selectedFormat is left as it was.
    if (!matched && first) {
        first->setSelected(true);
        m_selectedFormat = first->getFormat();
    }
    return list;
}

// One video with a variant for the ratio is enough; a profile without videos doesn't suit.
bool CEncodeWizard::suitsAspectRatio(const profile::IProfile& profile, std::int32_t aspectRatio)
{
    for (int i = 0; i < profile.getVideoCount(); ++i) {
        const peru::P<profile::IVideo> video = profile.getVideo(i);
        if (video && encodeWizardAspect(*video, aspectRatio))
            return true;
    }
    return false;
}

wxPanel* CEncodeWizard::createProfilePanel(wxWindow* parent, const peru::P<profile::IMediaFormat>& format)
{
    auto* holder = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    holder->SetSizer(new wxBoxSizer(wxVERTICAL));
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const wxString lastProfile = app ? app->getLastSelectedProfile() : wxString();
    const std::int32_t aspectRatio = encodeWizardAspectRatio();
    std::vector<CProfileFormatSelectionPanel*> panels;
    CProfileFormatSelectionPanel* chosen = nullptr;
    // The test of format inside the condition makes a null format give an empty panel instead of a
    // crash.
    for (int i = 0; format && i < format->getProfileCount(); ++i) {
        const peru::P<profile::IProfile> profile = format->getProfile(i);
        // The project's aspect ratio is read once when the pages are built, so a later change of
        // it doesn't alter this list.
        if (!profile || !suitsAspectRatio(*profile, aspectRatio))
            continue;
        const wxString id = wxString::FromUTF8(profile->getTextId().c_str());
        auto* panel = new CProfileFormatSelectionPanel(
            holder, id, encodeWizardItemText(profile->getTextId(), profile->getText()),
            encodeWizardItemText(profile->getDescriptionTextId(), profile->getDescriptionText()), format, profile);
        holder->GetSizer()->Add(panel, 0, wxLEFT | wxRIGHT, 10);
        panels.push_back(panel);
        // If several profiles share the remembered id, the first of them is taken.
        if (!chosen && id == lastProfile)
            chosen = panel;
    }
    if (!chosen && !panels.empty())
        chosen = panels.front();
    // Panels don't clear one another, so each is set explicitly, the unchosen ones to false.
    for (CProfileFormatSelectionPanel* panel : panels)
        panel->setSelected(panel == chosen);
    // onProfileSelected uses this list to clear the other panels of the same format. The panels
    // belong to holder; only pointers are stored.
    m_profilePanels[format.get()] = panels;
    return holder;
}

const std::vector<CEncodeWizard::CProfileFormatSelectionPanel*>&
CEncodeWizard::getProfilePanels(const profile::IMediaFormat* format) const
{
    // Uses find, so asking for an unknown format adds no entry; the caller gets an empty list it
    // can loop over without a test.
    const auto found = m_profilePanels.find(format);
    return found == m_profilePanels.end() ? kEncodeWizardNoPanels : found->second;
}

CXrcHelpWizardPage* CEncodeWizard::getProfilePage(const profile::IMediaFormat* format) const
{
    const auto found = m_profilePages.find(format);
    return found == m_profilePages.end() ? nullptr : found->second;
}

wxWindow* CEncodeWizard::control(const char* name) const
{
    // Searches the wizard's windows and gives null when there is none of that name, which callers
    // have to expect. A name used on several pages, such as TopRightIcon, has to be looked up on
    // the page itself instead.
    return FindWindow(XRCID(name));
}

// Restores the last slider position, runs the wizard modally, and stores the position again only
// if the user finished it.
bool CEncodeWizard::run()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    auto* slider = wxDynamicCast(control("QualitySlider"), wxSlider);
    if (slider && app)
        slider->SetValue(app->getLastQualitySliderPosition());
    wxWizardPage* start = m_firstPage;
    // With a single format there is nothing to choose, so the wizard starts on that format's
    // profile page; mode 3 keeps the first page.
    if (m_formatPanels.size() == 1 && m_mode != 3 && !m_formats.empty()) {
        if (CXrcHelpWizardPage* profilePage = getProfilePage(m_formats.front().get())) {
            // Without this, Back would lead to the page that was skipped.
            profilePage->SetPrev(nullptr);
            start = profilePage;
        }
    }
    const bool result = RunWizard(start);
    if (result && slider && app)
        app->setLastQualitySliderPosition(slider->GetValue());
    return result;
}

// Puts the picture on every created page that has a place for it. An invalid bitmap clears the
// picture but leaves the reserved room.
void CEncodeWizard::setTopRightIcon(const wxBitmap& bitmap)
{
    for (CXrcHelpWizardPage* page : m_createdPages)
        if (auto* picture = wxDynamicCast(page->FindWindow(XRCID("TopRightIcon")), wxStaticBitmap)) {
            picture->SetBitmap(bitmap);
            // A format's picture may be wider than the room the layout keeps for it.
            if (bitmap.IsOk()) {
                wxSize room = picture->GetMinSize();
                room.IncTo(bitmap.GetSize());
                picture->SetMinSize(room);
            }
            picture->GetParent()->Layout();
        }
}

void CEncodeWizard::onPageChanged(wxWizardEvent& event)
{
    // The timer is stopped on each page change and started again only by the burner page, so the
    // drive isn't polled elsewhere.
    m_driveTimer.Stop();
    CWizard::onPageChanged(event);
    // The quality, file name and disc pages are told apart by panel name; a page of another class
    // needs no preparation.
    auto* page = dynamic_cast<CXrcHelpWizardPage*>(event.GetPage());
    if (!page)
        return;
    const wxString name = page->getPanelName();
    if (name == wxS("med.EncodeWizard.SelectQuality")) {
        // The profile may have changed since the last visit, and the size depends on it.
        updateFileSize();
    } else if (name == wxS("med.EncodeWizard.SelectFilename")) {
        auto* edit = wxDynamicCast(control("FileEdit"), wxTextCtrl);
        if (!edit)
            return;
        // An untouched field gets the default name. A filled one keeps its folder and name but
        // takes the profile's extension: with "wmv", "holiday.avi" becomes "holiday.wmv".
        if (edit->GetValue().empty()) {
            edit->SetValue(getDefaultFileName());
        } else {
            wxFileName file(edit->GetValue());
            // A path that ends in a folder has no file name, so no extension is put on it.
            if (file.IsOk() && !file.GetFullName().empty() && m_selectedProfile) {
                file.SetExt(wxString::FromUTF8(m_selectedProfile->getExtension().c_str()));
                edit->SetValue(file.GetFullPath());
            }
        }
    } else if (name == wxS("med.EncodeWizard.SelectDiscTitle")) {
        const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
        const wxString title = app ? app->getLastDiscTitle() : wxString();
        if (auto* edit = wxDynamicCast(control("DisclabelEdit"), wxTextCtrl))
            edit->SetValue(title.empty() ? pageText(wxS("kestreldefaultdisctitle")) : title);
        if (auto* box = wxDynamicCast(control("AddMenuCheckbox"), wxCheckBox))
            box->SetValue(app && app->getLastAddMenuState());
    } else if (name == wxS("med.EncodeWizard.SelectBurner")) {
        // The system's disc writer knows no drives: the list stays empty.
        auto* combo = wxDynamicCast(control("DriveCombo"), wxComboBox);
        // Preselects once only, so coming back to the page doesn't undo the user's choice of
        // drive.
        if (combo && !m_driveComboFilled) {
            m_driveComboFilled = true;
            const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
            const int last = app ? app->getLastDriveIndex() : 0;
            // The remembered index may lie beyond the present list: index 3 with two drives falls
            // back to 0.
            if (combo->GetCount() > 0)
                combo->SetSelection(last >= 0 && last < static_cast<int>(combo->GetCount()) ? last : 0);
        }
        // Ticks every 500 milliseconds; the direct call below saves the wait for the first tick.
        m_driveTimer.Start(500);
        pollDrive();
    }
}

double CEncodeWizard::getQuality() const
{
    auto* slider = wxDynamicCast(control("QualitySlider"), wxSlider);
    // A slider at 75 gives 0.75; without a slider the quality is 0.
    return slider ? slider->GetValue() / 100.0 : 0.0;
}

namespace {

// Prepares the calculator from the profile's first video and first audio. Those two are handed
// back as well, because getBitrateResult needs them again for calculate. Without a profile the
// result is null and both stay untouched.
peru::P<CBitrateCalculator> encodeWizardCalculator(const peru::P<profile::IProfile>& profile, double duration,
                                                   peru::P<profile::IVideoAspect>& aspect,
                                                   peru::P<profile::IAudio>& audio)
{
    if (!profile)
        return nullptr;
    const peru::P<profile::IVideo> video = profile->getVideoCount() > 0 ? profile->getVideo(0) : nullptr;
    aspect = video ? encodeWizardAspect(*video, encodeWizardAspectRatio()) : nullptr;
    audio = profile->getAudioCount() > 0 ? profile->getAudio(0) : nullptr;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const std::int32_t norm = app ? app->getVideoNorm() : 1;
    // The frame rate as a fraction: norm 1 gives 25/1 and norm 2 gives 2997/100, which is 29.97.
    // For other norms -1 is passed in both places.
    std::int32_t numerator = -1, denominator = -1;
    if (norm == 1)
        numerator = 25, denominator = 1;
    else if (norm == 2)
        numerator = 2997, denominator = 100;
    // Note the order: the denominator goes in before the numerator.
    return CBitrateCalculator::create(aspect, audio, duration, denominator, numerator);
}

} // namespace

// Null without a calculator, as when no profile is chosen. The size comes from the same
// calculation as in updateFileSize, so the bitrates belong to the size shown to the user.
peru::P<CBitrateCalculatorResult> CEncodeWizard::getBitrateResult() const
{
    peru::P<profile::IVideoAspect> aspect;
    peru::P<profile::IAudio> audio;
    const peru::P<CBitrateCalculator> calculator = encodeWizardCalculator(m_selectedProfile, m_duration, aspect, audio);
    if (!calculator)
        return nullptr;
    const double q = getQuality();
    const double size = calculator->sizeForQuality(q);
    return calculator->calculate(size, aspect, audio);
}

// Brings everything that depends on the slider up to date: the size label, m_estimatedSize, the
// gauge and the upload times. Without a calculator the size counts as 0.
void CEncodeWizard::updateFileSize()
{
    const double q = getQuality();
    peru::P<profile::IVideoAspect> aspect;
    peru::P<profile::IAudio> audio;
    const peru::P<CBitrateCalculator> calculator = encodeWizardCalculator(m_selectedProfile, m_duration, aspect, audio);
    const double size = calculator ? calculator->sizeForQuality(q) : 0.0;
    wxString text = encodeWizardText("med.CEncodeWizard.filesizelabel", "Resulting filesize: %SIZEMB% mb");
    text.Replace(wxS("%SIZEMB%"), wxString::Format(wxS("%2.2f"), size));
    auto* sizeLabel = wxDynamicCast(control("SizeLabel"), wxStaticText);
    if (sizeLabel)
        sizeLabel->SetLabel(text);
    // The calculator works in megabytes, the member in bytes: 1.5 becomes 1572864.
    m_estimatedSize = static_cast<std::int64_t>(size * 1024 * 1024);
    if (m_qualityGauge) {
        const double m = m_qualityGauge->GetMaximum();
        // Above 0.5 the gauge follows the cube root, below it a straight line, and the two meet at
        // 0.5. With a maximum of 100, quality 0.25 gives 39, 0.5 gives 79 and 1 gives 100.
        const int value = q > 0.5 ? static_cast<int>(m * std::cbrt(q)) : static_cast<int>(2 * m * std::cbrt(0.5) * q);
        m_qualityGauge->SetValue(value);
    }
    const double kb = size * 1024;
    // Kilobytes per second, in the order of SpeedLabel1 to SpeedLabel5. One megabyte at 16 takes
    // 1024 / 16 = 64 seconds, shown as "One minute".
    const double rates[] = {8.125, 16, 32, 48, 96};
    for (int i = 0; i < 5; ++i) {
        const std::string name = "SpeedLabel" + std::to_string(i + 1);
        if (auto* label = wxDynamicCast(control(name.c_str()), wxStaticText))
            label->SetLabel(estimatedTimeText(kb / rates[i]));
    }
    if (wxWindow* panel = control("UploadSpeedPanel"))
        panel->Layout();
    // The label's width changes with its number, so its surroundings are laid out again.
    if (sizeLabel && sizeLabel->GetParent())
        sizeLabel->GetParent()->Layout();
}

wxString CEncodeWizard::estimatedTimeText(double seconds)
{
    // The cast binds first, so seconds are rounded to a whole number and then divided as integers:
    // 59.5 becomes 60 and gives 1.
    const auto m = static_cast<std::int64_t>(seconds + 0.5) / 60;
    if (m == 0)
        return encodeWizardText("med.CEncodeWizard.estimated.seconds", "Less than a minute");
    if (m == 1)
        return encodeWizardText("med.CEncodeWizard.estimated.minute", "One minute");
    wxString text = encodeWizardText("med.CEncodeWizard.estimated.minutes", "~ %MINUTES% minutes");
    // Counts the minute that has begun: 150 seconds give m = 2 and the text "~ 3 minutes".
    text.Replace(wxS("%MINUTES%"), wxString::Format(wxS("%lld"), static_cast<long long>(m + 1)));
    return text;
}

wxString CEncodeWizard::getTargetFileName() const
{
    auto* edit = wxDynamicCast(control("FileEdit"), wxTextCtrl);
    wxFileName file(edit ? edit->GetValue() : wxString());
    const wxString extension =
        m_selectedProfile ? wxString::FromUTF8(m_selectedProfile->getExtension().c_str()) : wxString();
    // Appends instead of replacing, so a name with a dot in it stays whole: "my.film" with "wmv"
    // becomes "my.film.wmv".
    if (file.GetExt() != extension)
        return file.GetFullPath() + wxS(".") + extension;
    return file.GetFullPath();
}

namespace {

// Accepts a null window or another kind of control and then gives an empty text, so the getters
// can pass on what control() returns.
wxString encodeWizardEditText(const wxWindow* window)
{
    auto* edit = wxDynamicCast(window, wxTextCtrl);
    return edit ? edit->GetValue() : wxString();
}

// Covers check boxes and radio buttons alike; a missing control counts as not ticked.
bool encodeWizardTicked(const wxWindow* window)
{
    if (auto* box = wxDynamicCast(window, wxCheckBox))
        return box->GetValue();
    if (auto* radio = wxDynamicCast(window, wxRadioButton))
        return radio->GetValue();
    return false;
}

} // namespace

bool CEncodeWizard::isUploadChosen() const
{
    return encodeWizardTicked(control("UploadToServiceCheckBox"));
}

wxString CEncodeWizard::getServiceUsername() const
{
    return encodeWizardEditText(control("ServiceUsernameEdit"));
}

wxString CEncodeWizard::getServicePassword() const
{
    return encodeWizardEditText(control("ServicePasswordEdit"));
}

wxString CEncodeWizard::getServiceTitle() const
{
    return encodeWizardEditText(control("ServiceTitleEdit"));
}

wxString CEncodeWizard::getServiceDescription() const
{
    return encodeWizardEditText(control("ServiceDescriptionEdit"));
}

wxString CEncodeWizard::getServiceKeywords() const
{
    return encodeWizardEditText(control("ServiceKeywordsEdit"));
}

wxString CEncodeWizard::getDiscLabel() const
{
    return encodeWizardEditText(control("DisclabelEdit"));
}

bool CEncodeWizard::isPalChosen() const
{
    return encodeWizardTicked(control("PalRadio"));
}

bool CEncodeWizard::isAddMenuChosen() const
{
    return encodeWizardTicked(control("AddMenuCheckbox"));
}

int CEncodeWizard::getDriveSelection() const
{
    auto* combo = wxDynamicCast(control("DriveCombo"), wxComboBox);
    // wxNOT_FOUND stands both for a missing list and for nothing selected.
    return combo ? combo->GetSelection() : wxNOT_FOUND;
}

// -1.0 is also the value refillSpeedList stores for "automatic", so a caller can't tell that
// choice from a missing one.
double CEncodeWizard::getSpeed() const
{
    auto* combo = wxDynamicCast(control("SpeedCombo"), wxComboBox);
    if (!combo || combo->GetSelection() == wxNOT_FOUND)
        return -1.0;
    auto* data = dynamic_cast<const CSpeedComboClientData*>(combo->GetClientObject(combo->GetSelection()));
    return data ? data->getSpeed() : -1.0;
}

void CEncodeWizard::updateInsertDiscTexts()
{
    // Both texts stay empty when neither a DVD nor a Blu-ray panel is selected, which clears the
    // labels below.
    wxString texts[2];
    if (isDvdPanelSelected()) {
        texts[0] = encodeWizardText("med.CEncodeWizard.insertemptydvd",
                                    "Please insert an empty DVD-R, DVD-RW, DVD+R, DVD+RW, DVD+R DL (Double Layer), "
                                    "DVD-R DL (Double Layer) or DVD-RAM.");
        texts[1] = encodeWizardText("med.CEncodeWizard.insertemptydvd.rw",
                                    "You can also insert a non-empty DVD-RW, DVD+RW or DVD-RAM, which will be erased "
                                    "automatically.");
    } else if (isBlurayPanelSelected()) {
        texts[0] = encodeWizardText("med.CEncodeWizard.insertemptybluray",
                                    "Please insert an empty BD-R or BD-R DL (Double Layer)");
        texts[1] = encodeWizardText("med.CEncodeWizard.insertemptybluray.rw",
                                    "You can also insert a non-empty BD-RE or BD-RE DL (Double Layer), which will be "
                                    "erased automatically.");
    }
    const char* const names[2] = {"PleaseInsertLabel", "NonEmptyLabel"};
    for (int i = 0; i < 2; ++i)
        if (auto* label = wxDynamicCast(control(names[i]), wxStaticText)) {
            label->SetLabel(texts[i]);
            // Wrap puts line breaks into the present text, so it has to follow SetLabel each time.
            label->Wrap(400);
        }
}

// Called on entering the burner page and on each timer tick. The animation and speed list are
// renewed only if the drive selection differs from m_lastDrive or the animation isn't shown, so a
// tick without a change doesn't restart them.
void CEncodeWizard::pollDrive()
{
    auto* combo = wxDynamicCast(control("DriveCombo"), wxComboBox);
    if (!m_discAnimation || !combo)
        return;
    const int drive = combo->GetSelection();
    // The system's disc writer reports every medium state as 0: no disc.
    if (drive != m_lastDrive || !m_discAnimation->IsShown()) {
        try {
            m_discAnimation->SetAnimation(getSkinManager()->getAnimation(wxS("insert_disc.anm"), 100));
            m_discAnimation->Play();
        } catch (const IError&) {
            // Without its animation the page still works.
        }
        // Outside the try block, so the speed list is filled even when the animation can't be
        // loaded.
        refillSpeedList(drive);
        m_lastDrive = drive;
    }
}

// The drive number isn't used: whatever the drive, the list holds the single entry "automatic" and
// is disabled.
void CEncodeWizard::refillSpeedList(int)
{
    auto* combo = wxDynamicCast(control("SpeedCombo"), wxComboBox);
    if (!combo)
        return;
    combo->Clear();
    // The combo box takes ownership of the client data and deletes it on Clear.
    combo->Append(encodeWizardText("med.CEncodeWizard.automaticspeed", "automatic"), new CSpeedComboClientData(-1.0));
    combo->SetSelection(0);
    combo->Enable(false);
}

void CEncodeWizard::onQualityScroll(wxScrollEvent& event)
{
    updateFileSize();
    // Passes the event on, so the slider's own handling isn't cut off.
    event.Skip();
}

void CEncodeWizard::onSelectFile(wxCommandEvent&)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // The dialog's filter needs the format's name and the profile's extension, so without either
    // nothing opens.
    if (!app || !m_selectedFormat || !m_selectedProfile)
        return;
    auto* edit = wxDynamicCast(control("FileEdit"), wxTextCtrl);
    wxFileName start;
    // Only a typed path with a volume or an absolute one sets the starting folder; for a bare file
    // name, start stays empty.
    const wxFileName typed(edit ? edit->GetValue() : wxString());
    if (edit && !edit->GetValue().empty() && typed.IsOk() && typed.HasVolume())
        start = wxFileName::DirName(typed.GetPath());
    else if (edit && !edit->GetValue().empty() && typed.IsOk() && typed.IsAbsolute())
        start = wxFileName::DirName(typed.GetPath());
    const wxString extension = wxString::FromUTF8(m_selectedProfile->getExtension().c_str());
    // A format called "Video" with the extension "wmv" gives "Video (*.wmv)|*.wmv".
    const wxString wildcard = wxString::Format(
        wxS("%s (*.%s)|*.%s"), wxString::FromUTF8(m_selectedFormat->getText().c_str()), extension, extension);
    // Only the name part is passed here, as the folder goes in separately through start.
    const wxString defaultName = wxFileName(getDefaultFileName()).GetFullName();
    wxFileName chosen;
    if (app->runFileDialog(this, encodeWizardText("med.CEncodeWizard.SaveFile.title", "Please select a target file."),
                           defaultName, start, wildcard, wxArrayString(), chosen)) {
        // The profile decides the extension whatever was typed: "clip.avi" becomes "clip.wmv".
        // Cancelling the dialog leaves the field unchanged.
        chosen.SetExt(extension);
        if (edit)
            edit->SetValue(chosen.GetFullPath());
    }
}

void CEncodeWizard::onOpenDrive(wxCommandEvent&)
{
    // The system's disc writer has no drive to open.
}

// Arrives through the relay in onRadio, with the clicked panel as event object. Each panel is its
// own radio group, so the others are cleared here.
void CEncodeWizard::onFormatChosen(wxCommandEvent& event)
{
    for (CProfileFormatSelectionPanelBase* panel : m_formatPanels)
        panel->setSelected(panel == event.GetEventObject());
    auto* chosen = dynamic_cast<CProfileFormatSelectionPanel*>(event.GetEventObject());
    m_selectedFormat = chosen ? chosen->getFormat() : nullptr;
    // Starts with the new format's first profile, as the old profile belongs to another format.
    m_selectedProfile =
        m_selectedFormat && m_selectedFormat->getProfileCount() > 0 ? m_selectedFormat->getProfile(0) : nullptr;
    // Without this the first page would still lead to the profile page of the previous format.
    if (m_firstPage)
        m_firstPage->setNextKey(m_selectedFormat.get());
    if (!m_selectedFormat)
        updateInsertDiscTexts();
}

void CEncodeWizard::onProfileSelected(wxCommandEvent& event)
{
    auto* chosen = dynamic_cast<CProfileFormatSelectionPanel*>(event.GetEventObject());
    if (!chosen)
        return;
    // Set before the loop, which looks up the panels by this format. Choices on the other formats'
    // pages aren't touched.
    m_selectedFormat = chosen->getFormat();
    for (CProfileFormatSelectionPanel* panel : getProfilePanels(m_selectedFormat.get()))
        panel->setSelected(panel == chosen);
    m_selectedProfile = chosen->getProfile();
}

void CEncodeWizard::onDriveTimer(wxTimerEvent&)
{
    pollDrive();
}

void CEncodeWizard::onUpdateNorm(wxUpdateUIEvent& event)
{
    // Update events come repeatedly while the program is idle, so the two norm buttons follow the
    // check box without code for its click.
    event.Enable(!encodeWizardTicked(control("DefaultCheckBox")));
}

void CEncodeWizard::onUpdateService(wxUpdateUIEvent& event)
{
    // The same way, the login and description fields are enabled only while the upload box is
    // ticked.
    event.Enable(encodeWizardTicked(control("UploadToServiceCheckBox")));
}

void CEncodeWizard::onDefaultNorm(wxCommandEvent& event)
{
    // Unticking leaves the current norm selected; onUpdateNorm then makes the buttons available.
    if (!event.IsChecked())
        return;
    // The norm is derived from the user's country calling code: NTSC for the codes in that group,
    // PAL for the rest.
    const bool pal = !zvk_lang::isNtscCallingCode(zvk_lang::getUserCountryCallingCode());
    auto* palRadio = wxDynamicCast(control("PalRadio"), wxRadioButton);
    auto* ntscRadio = wxDynamicCast(control("NtscRadio"), wxRadioButton);
    // The two share a group: selecting one clears the other.
    if (pal && palRadio)
        palRadio->SetValue(true);
    else if (!pal && ntscRadio)
        ntscRadio->SetValue(true);
}

void CEncodeWizard::onLoginEdited(wxCommandEvent& event)
{
    // A result for the previous name or password doesn't hold for the edited one, so it counts as
    // unchecked after each change.
    m_loginChecked = false;
    event.Skip();
}

} // namespace med
