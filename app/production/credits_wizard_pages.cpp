/*
 * Three wizard pages on which the user picks the position, the type and the background of the
 * credits. loadFromResult puts a result's values on the controls and storeToResult reads them
 * back. The first two pages keep their choice in the radio buttons alone; the background page also
 * holds a colour and an image file, from which it draws a live preview. That page keeps a copy of
 * the loaded result too, since the type in it decides which page comes next. Controls are found by
 * their resource names, and the helpers put up with a control the layout does not have.
 */
#include "app/production/credits_wizard_pages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/production/choice_click.h"
#include "app/production/clickable_static_bitmap.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/fast_fade_transition.h"
#include "graphics/editor/view.h"
#include "render/enginelink/kestrel_handler.h"

namespace med {

namespace {

wxString creditsPagesText(const char16_t* key, const char16_t* defaultText)
{
    return peru::localizeWx(key, defaultText);
}

// Title, subtitle and icon of a choice page, then its panel.
void creditsPagesLoad(CXrcHelpWizardPage& page, const char16_t* titleKey, const char16_t* title,
                      const char16_t* subtitleKey, const char16_t* subtitle, const wxString& icon)
{
    page.loadPanel(creditsPagesText(titleKey, title), creditsPagesText(subtitleKey, subtitle),
                   creditsWizardSkinBitmap(icon));
}

// Null both when the layout has no control of this name and when the control is of another class,
// so callers test the result before using it.
template <class T> T* creditsPagesControl(const wxWindow& page, const char* name)
{
    return wxDynamicCast(page.FindWindow(XRCID(name)), T);
}

// Our layouts group each page's options, so selecting one clears the others.
void creditsPagesSelect(const wxWindow& page, const char* name)
{
    // Setting the value from code sends no radio event. Whoever needs a reaction, such as a new
    // preview, has to start it separately.
    if (auto* radio = creditsPagesControl<wxRadioButton>(page, name))
        radio->SetValue(true);
}

bool creditsPagesIsSelected(const wxWindow& page, const char* name)
{
    auto* radio = creditsPagesControl<wxRadioButton>(page, name);
    // A missing button counts as not chosen.
    return radio && radio->GetValue();
}

void creditsPagesWrap(const wxWindow& page, const char* name)
{
    // Breaks the text at 200 pixels, so that a long translation grows downwards and does not widen
    // the page.
    if (auto* text = creditsPagesControl<wxStaticText>(page, name))
        text->Wrap(200);
}

// A click on a choice's description chooses it, as a click on its radio does.
void creditsPagesDescribe(const wxWindow& page, const char* description, const char* radio)
{
    auto* text = creditsPagesControl<wxStaticText>(page, description);
    auto* choice = creditsPagesControl<wxRadioButton>(page, radio);
    // The two are tied together only when the layout has both; otherwise the description stays
    // plain text.
    if (text && choice)
        chooseOnClick(*text, *choice);
}

void creditsPagesShowBitmap(const wxWindow& page, const char* name, const wxString& picture)
{
    if (auto* bitmap = creditsPagesControl<wxGenericStaticBitmap>(page, name))
        bitmap->SetBitmap(creditsWizardSkinBitmap(picture));
}

// The order matters: getBackgroundKind returns the index of the chosen entry as the background
// kind, and the rest of the code compares it with the bt_ constants. The transparent option stands
// last because it is the fallback and is not tested in that loop.
const char* const kCreditsBackgroundOptions[] = {"UseBackgroundImageRadioButton", "UseColorBackgroundRadioButton",
                                                 "UseGradientBackgroundButton", "TransparentRadioButton"};

} // namespace

// ---- position ---------------------------------------------------------------------------------------------------

CCreditsWizard::CSelectPositionPage::CSelectPositionPage(CCreditsWizard* wizard)
    : CXrcHelpWizardPage(wizard, wxS("med.CCreditsWizard.SelectPosition"), wxS("med_CCreditsWizard_CSelectTypePage"))
{
    creditsPagesLoad(*this, u"med.CCreditsWizard.SelectPosition.firsttitle", u"Select position",
                     u"med.CCreditsWizard.SelectPosition.seconddtitle",
                     u"Please select one of the positions for your credits.",
                     wxS("32x32_creditswizard_selectposition.png"));
    creditsPagesWrap(*this, "StartPageText");
    creditsPagesWrap(*this, "EndPageText");
    creditsPagesDescribe(*this, "StartPageText", "StartRadioButton");
    creditsPagesDescribe(*this, "EndPageText", "EndRadioButton");
    creditsPagesShowBitmap(*this, "StartBitmap", wxS("credits_beginning.png"));
    creditsPagesShowBitmap(*this, "EndBitmap", wxS("credits_ending.png"));
    // The pictures send button events under their own ids, so a click on one chooses the option
    // beside it.
    Bind(wxEVT_BUTTON, &CSelectPositionPage::onStartBitmap, this, XRCID("StartBitmap"));
    Bind(wxEVT_BUTTON, &CSelectPositionPage::onEndBitmap, this, XRCID("EndBitmap"));
}

void CCreditsWizard::CSelectPositionPage::onStartBitmap(wxCommandEvent&)
{
    creditsPagesSelect(*this, "StartRadioButton");
}

void CCreditsWizard::CSelectPositionPage::onEndBitmap(wxCommandEvent&)
{
    creditsPagesSelect(*this, "EndRadioButton");
}

bool CCreditsWizard::CSelectPositionPage::isEndChosen() const
{
    return !creditsPagesIsSelected(*this, "StartRadioButton");
}

void CCreditsWizard::CSelectPositionPage::storeToResult(CCreditsWizardResult& result)
{
    // With neither option chosen the beginning is stored.
    result.setPosition(creditsPagesIsSelected(*this, "EndRadioButton") ? CCreditsWizardResult::cp_end
                                                                       : CCreditsWizardResult::cp_begin);
}

void CCreditsWizard::CSelectPositionPage::loadFromResult(const CCreditsWizardResult& result)
{
    // A position other than these two leaves the buttons as they are.
    if (result.getPosition() == CCreditsWizardResult::cp_begin)
        creditsPagesSelect(*this, "StartRadioButton");
    else if (result.getPosition() == CCreditsWizardResult::cp_end)
        creditsPagesSelect(*this, "EndRadioButton");
}

// ---- type -------------------------------------------------------------------------------------------------------

CCreditsWizard::CSelectTypePage::CSelectTypePage(CCreditsWizard* wizard)
    : CXrcHelpWizardPage(wizard, wxS("med.CCreditsWizard.SelectType"), wxS("med_CCreditsWizard_CSelectTypePage"))
{
    creditsPagesLoad(*this, u"med.CCreditsWizard.CSelectTypePage.firsttitle", u"Select type",
                     u"med.CCreditsWizard.CSelectTypePage.seconddtitle",
                     u"Please select one of the types for your credits.", wxS("32x32_creditswizard_selecttype.png"));
    creditsPagesWrap(*this, "ScrollingPageText");
    creditsPagesWrap(*this, "FadingPageText");
    creditsPagesDescribe(*this, "ScrollingPageText", "ScrollingPageRadioButton");
    creditsPagesDescribe(*this, "FadingPageText", "FadingPagesRadioButton");
    creditsPagesShowBitmap(*this, "ScrollingPageBitmap", wxS("credits_scrolling.png"));
    creditsPagesShowBitmap(*this, "FadingPagesBitmap", wxS("credits_fading.png"));
    // The same arrangement as on the position page: a click on a picture only moves the radio
    // choice, and the result learns of it in storeToResult.
    Bind(wxEVT_BUTTON, &CSelectTypePage::onScrollingBitmap, this, XRCID("ScrollingPageBitmap"));
    Bind(wxEVT_BUTTON, &CSelectTypePage::onFadingBitmap, this, XRCID("FadingPagesBitmap"));
}

void CCreditsWizard::CSelectTypePage::onScrollingBitmap(wxCommandEvent&)
{
    creditsPagesSelect(*this, "ScrollingPageRadioButton");
}

void CCreditsWizard::CSelectTypePage::onFadingBitmap(wxCommandEvent&)
{
    creditsPagesSelect(*this, "FadingPagesRadioButton");
}

void CCreditsWizard::CSelectTypePage::storeToResult(CCreditsWizardResult& result)
{
    // Anything but a chosen scrolling button is stored as fading, also when neither button is set.
    result.setType(creditsPagesIsSelected(*this, "ScrollingPageRadioButton") ? CCreditsWizardResult::ct_scrolling
                                                                             : CCreditsWizardResult::ct_fading);
}

void CCreditsWizard::CSelectTypePage::loadFromResult(const CCreditsWizardResult& result)
{
    if (result.getType() == CCreditsWizardResult::ct_scrolling)
        creditsPagesSelect(*this, "ScrollingPageRadioButton");
    else if (result.getType() == CCreditsWizardResult::ct_fading)
        creditsPagesSelect(*this, "FadingPagesRadioButton");
}

// ---- background -------------------------------------------------------------------------------------------------

CCreditsWizard::CSelectBackgroundPage::CSelectBackgroundPage(CCreditsWizard* wizard)
    : CXrcHelpWizardPage(wizard, wxS("med.CCreditsWizard.SelectBackground"),
                         wxS("med_CCreditsWizard_CSelectBackgroundPage")),
      m_colour(*wxBLACK)
{
    creditsPagesLoad(*this, u"med.CCreditsWizard.CSelectBackgroundPage.firsttitle", u"Select background",
                     u"med.CCreditsWizard.CSelectBackgroundPage.seconddtitle",
                     u"Please select the background style you prefer for your credits.",
                     wxS("32x32_creditswizard_selectbackground.png"));
    // One handler serves all four options and tells them apart by the id of the event.
    for (const char* name : kCreditsBackgroundOptions)
        Bind(wxEVT_RADIOBUTTON, &CSelectBackgroundPage::onOption, this, XRCID(name));
    Bind(wxEVT_BUTTON, &CSelectBackgroundPage::onBrowse, this, XRCID("BrowseBackgroundImageButton"));
    Bind(wxEVT_BUTTON, &CSelectBackgroundPage::onColour, this, XRCID("SelectColorButton"));
    Bind(wxEVT_BUTTON, &CSelectBackgroundPage::onColour, this, XRCID("SelectGradientColorButton"));
    // The toolkit asks about these controls again and again while it is idle, so their enabled
    // state follows the chosen option without any handler having to switch them.
    for (const char* name : {"ImageFileTextCtrl", "BrowseBackgroundImageButton", "SelectColorButton",
                             "SelectGradientColorButton", "SelectGradientButton", "FadeCreditsInOutCheckBox"})
        Bind(wxEVT_UPDATE_UI, &CSelectBackgroundPage::onUpdateControls, this, XRCID(name));

    // The preview is optional. Without the panel m_preview stays null and rebuildPreview returns
    // at once, so the handlers can call it without a test.
    if (wxWindow* panel = FindWindow(XRCID("PreviewPanel"))) {
        m_preview = new graphics::components::CView(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
        m_preview->SetColours(graphics::CColourPair(creditsWizardSkinColour(9), creditsWizardSkinColour(10), 1));
        if (!panel->GetSizer())
            panel->SetSizer(new wxBoxSizer(wxVERTICAL));
        panel->GetSizer()->Add(m_preview, 1, wxEXPAND);
        // Besides its use in the layout, this size gives rebuildPreview its proportions while the
        // view has no size of its own.
        m_preview->SetMinSize(wxSize(320, 180));
    }
    // Draws a first preview from the initial settings, before any result has been loaded.
    rebuildPreview();
}

CCreditsWizard::CSelectBackgroundPage::~CSelectBackgroundPage() = default;

wxRadioButton* CCreditsWizard::CSelectBackgroundPage::option(const char* name) const
{
    return creditsPagesControl<wxRadioButton>(*this, name);
}

wxWizardPage* CCreditsWizard::CSelectBackgroundPage::GetNext() const
{
    // To the wizard a null next page means that this is the last one. That is the answer until a
    // result has been loaded.
    if (!m_resultCopy)
        return nullptr;
    // The type comes from the copy made in loadFromResult, not from the buttons of the type page.
    // After a change of type this page has to be loaded again before it leads to the right
    // successor.
    const auto found = m_nextPages.find(m_resultCopy->getType());
    return found != m_nextPages.end() ? found->second : nullptr;
}

int CCreditsWizard::CSelectBackgroundPage::getBackgroundKind() const
{
    // Only the first three options are tested, and the index is the kind. Nothing chosen, or a
    // layout without these buttons, therefore means transparent.
    for (int kind = 0; kind < 3; ++kind)
        if (creditsPagesIsSelected(*this, kCreditsBackgroundOptions[kind]))
            return kind;
    return CCreditsWizardResult::bt_transparent;
}

void CCreditsWizard::CSelectBackgroundPage::onOption(wxCommandEvent& event)
{
    // After a real click the button is set already. An event queued by chooseOption comes without
    // a click, and this loop is what sets the button then.
    for (const char* name : kCreditsBackgroundOptions) {
        wxRadioButton* radio = option(name);
        if (radio && radio->GetId() == event.GetId())
            radio->SetValue(true);
    }
    rebuildPreview();
}

// Chooses an option by way of the same event a click would send, so onOption remains the one place
// that sets the button and renews the preview.
void CCreditsWizard::CSelectBackgroundPage::chooseOption(const char* name)
{
    wxRadioButton* radio = option(name);
    if (!radio)
        return;
    // Delivered by the event loop, not now: the options and the preview follow once it runs.
    auto* chosen = new wxCommandEvent(wxEVT_RADIOBUTTON, radio->GetId());
    chosen->SetEventObject(radio);
    chosen->SetInt(1);
    // The queue takes over the event and deletes it after delivery, which is why it is made with
    // new and not freed here.
    GetEventHandler()->QueueEvent(chosen);
}

void CCreditsWizard::CSelectBackgroundPage::onUpdateControls(wxUpdateUIEvent& event)
{
    // Each control is enabled only under the option it belongs to: the path and its browse button
    // for an image, one colour button for the single colour, another and the gradient button for
    // the gradient. Fading in and out is on offer unless the background is transparent.
    const int kind = getBackgroundKind();
    const int id = event.GetId();
    if (id == XRCID("ImageFileTextCtrl") || id == XRCID("BrowseBackgroundImageButton"))
        event.Enable(kind == CCreditsWizardResult::bt_image);
    else if (id == XRCID("SelectColorButton"))
        event.Enable(kind == CCreditsWizardResult::bt_singlecolor);
    else if (id == XRCID("SelectGradientColorButton") || id == XRCID("SelectGradientButton"))
        event.Enable(kind == CCreditsWizardResult::bt_gradient);
    else if (id == XRCID("FadeCreditsInOutCheckBox"))
        event.Enable(!creditsPagesIsSelected(*this, "TransparentRadioButton"));
}

void CCreditsWizard::CSelectBackgroundPage::storeToResult(CCreditsWizardResult& result)
{
    // Stored for every kind of background, even while the box is disabled. If the layout has no
    // such box, the result keeps the value it had.
    if (auto* fade = creditsPagesControl<wxCheckBox>(*this, "FadeCreditsInOutCheckBox"))
        result.setFadeInOut(fade->GetValue());
    switch (getBackgroundKind()) {
    case CCreditsWizardResult::bt_image:
        result.setBackgroundImage(m_imageFile);
        break;
    case CCreditsWizardResult::bt_singlecolor:
        result.setBackgroundColour(m_colour);
        break;
    // A gradient is described by the colour and the image file together, and loadFromResult takes
    // both back in the same way.
    case CCreditsWizardResult::bt_gradient:
        result.setBackgroundGradient(m_colour, m_imageFile);
        break;
    default:
        result.setBackgroundTransparent();
        break;
    }
}

void CCreditsWizard::CSelectBackgroundPage::loadFromResult(const CCreditsWizardResult& result)
{
    auto* field = creditsPagesControl<wxTextCtrl>(*this, "ImageFileTextCtrl");
    // Emptied first, so that only an image background leaves a path in the field. ChangeValue
    // sends no text event.
    if (field)
        field->ChangeValue(wxString());
    if (auto* fade = creditsPagesControl<wxCheckBox>(*this, "FadeCreditsInOutCheckBox"))
        fade->SetValue(result.getFadeInOut());
    // GetNext needs this copy to know the type of the credits.
    m_resultCopy = CCreditsWizardResult::createCopy(result);
    // The fields are filled here at once, but the radio buttons change only when the queued event
    // is delivered. Until then getBackgroundKind still reports the option chosen before. By the
    // time onOption runs, the colour and file are in place for the new preview.
    switch (result.getBackgroundType()) {
    case CCreditsWizardResult::bt_image:
        m_imageFile = result.getBackgroundImage();
        if (field)
            field->ChangeValue(m_imageFile.GetFullPath());
        chooseOption("UseBackgroundImageRadioButton");
        break;
    case CCreditsWizardResult::bt_singlecolor:
        m_colour = result.getBackgroundColour();
        chooseOption("UseColorBackgroundRadioButton");
        break;
    case CCreditsWizardResult::bt_gradient:
        m_colour = result.getBackgroundColour();
        m_imageFile = result.getBackgroundImage();
        chooseOption("UseGradientBackgroundButton");
        break;
    default:
        chooseOption("TransparentRadioButton");
        break;
    }
}

bool CCreditsWizard::CSelectBackgroundPage::validate()
{
    // Only an image background depends on a file, so the other kinds pass without a check.
    if (getBackgroundKind() != CCreditsWizardResult::bt_image)
        return true;
    auto* field = creditsPagesControl<wxTextCtrl>(*this, "ImageFileTextCtrl");
    // The text of the field is checked and not m_imageFile, because the user may have typed a path
    // without browsing.
    const wxFileName file(field ? field->GetValue() : wxString());
    // An empty field ends here, and so does a path that names only a folder: "pictures/" has no
    // file name after the separator.
    if (file.IsOk() && !file.GetFullName().empty()) {
        // The picture the preview has read is there. Any other is asked of the file system on a thread of its own and
        // waited for no longer than a moment: a share that does not answer is taken at its word, since the picture is
        // read off the window's thread wherever it is shown.
        // (Paths are compared as text: the toolkit's comparison of file names asks the file system.)
        const bool same = file.GetFullPath() == m_imageFile.GetFullPath();
        // A picture the preview already holds for this very path needs no question to the file
        // system at all.
        const bool read = same && m_background.kept();
        if (read ||
            m_picturePresence.exists(peru::toNativePathWx(file.GetFullPath()), peru::CFilePresence::kMoment, true)) {
            // What was typed into the field is what the credits take.
            if (!same) {
                // Only a path that has passed the check is taken over. A rejected one stays in the
                // field for correction, while m_imageFile and the preview keep the earlier
                // picture.
                m_imageFile = file;
                rebuildPreview();
            }
            return true;
        }
    }
    // Reached with an empty field, with a path that has no file name, or with a file that was
    // found not to exist.
    wxMessageBox(creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.imagefilenotfound.message",
                                  u"Please select a valid background image."),
                 creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.imagefilenotfound.caption",
                                  u"Could not open image file"),
                 wxOK | wxICON_ERROR, this);
    return false;
}

wxArrayString CCreditsWizard::CSelectBackgroundPage::choosePictureFiles(const wxString& title, const wxString& filter)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // Without the application object the answer is an empty array, which onBrowse treats like a
    // cancelled dialog.
    return app ? app->runOpenFilesDialog(this, title, filter, false, wxS("slideshoweditor")) : wxArrayString();
}

void CCreditsWizard::CSelectBackgroundPage::onBrowse(wxCommandEvent&)
{
    // Stays empty when the application or its handler is not there; the dialog still opens then,
    // with whatever filter is built from an empty list.
    wxArrayString extensions;
    try {
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
            if (const peru::P<CKestrelHandler> handler = app->getKestrelHandler()) {
                std::int32_t builtIn = 0;
                handler->getFileExtensions(2, builtIn, extensions);
            }
    } catch (...) {
        extensions.clear(); // without the media handler the filter offers every file of no known kind
    }
    const wxString filter = wxString::Format(wxS("%s |%s"), creditsPagesText(u"med.filetypes.picture", u"Image files"),
                                             wxutil::buildWildcardList(extensions));
    const wxArrayString files = choosePictureFiles(
        creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.openfiledialog", u"Open image file"), filter);
    // Cancelling changes neither the field nor the remembered file.
    if (files.empty())
        return;
    // The field and m_imageFile are set to the same path, so that validate finds them equal and
    // can rely on the picture the preview has read.
    if (auto* field = creditsPagesControl<wxTextCtrl>(*this, "ImageFileTextCtrl"))
        field->ChangeValue(files[0]);
    m_imageFile = wxFileName(files[0]);
    rebuildPreview();
}

bool CCreditsWizard::CSelectBackgroundPage::chooseColour(wxColour& colour)
{
    wxColourData data;
    // The colour passed in is where the dialog starts. It is overwritten only after OK, so a
    // cancelled dialog leaves the caller's value alone.
    data.SetColour(colour);
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    colour = dialog.GetColourData().GetColour();
    return true;
}

void CCreditsWizard::CSelectBackgroundPage::onColour(wxCommandEvent&)
{
    // Both colour buttons lead here and share m_colour, so a colour picked for the single colour
    // is also the one the gradient uses.
    wxColour colour = m_colour;
    if (!chooseColour(colour))
        return;
    m_colour = colour;
    rebuildPreview();
}

wxBitmap CCreditsWizard::CSelectBackgroundPage::getBackgroundBitmap(double aspect)
{
    const int kind = getBackgroundKind();
    // The colour and the file go along for every other kind, and the kind decides what is made of
    // them.
    if (kind != CCreditsWizardResult::bt_image)
        return createBackgroundPreviewBitmap(kind, aspect, m_imageFile.GetFullPath(), m_colour);
    // Read on a thread of its own: the preview shows the picture once it has come.
    return m_background.get(m_imageFile.GetFullPath(), aspect);
}

void CCreditsWizard::CSelectBackgroundPage::rebuildPreview()
{
    if (!m_preview)
        return;
    const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    wxSize client = m_preview->GetClientSize();
    // Before the first layout the view has no size yet: its minimum stands in.
    if (client.x <= 0 || client.y <= 0)
        client = m_preview->GetMinSize();
    // If neither the view nor its minimum has a usable size, 320 by 180 stands in, which also
    // keeps the divisions below from dividing by zero.
    const double w = client.x > 0 ? client.x : 320.0;
    const double h = client.y > 0 ? client.y : 180.0;
    // The page is 100 units wide and has the proportions of the view: 320 by 180 pixels give a
    // height of 56.25, and 400 by 300 give 75.
    const graphics::CDoubleRect page(0.0, 0.0, 100.0, 100 * h / w);

    const wxBitmap picture = getBackgroundBitmap(w / h);
    // Without a valid picture, for instance while an image is still being read, the document holds
    // the sample text alone.
    if (picture.IsOk()) {
        const peru::P<graphics::CGraphicElement> image =
            peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicImage(picture, page));
        image->SetFlags(image->GetFlags() & ~std::uint32_t{0x10});
        document->AddElement(image);
    }

    wxRichTextBuffer buffer;
    wxRichTextAttr centred;
    centred.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    centred.SetTextColour(*wxWHITE);
    // Both paragraph styles start as copies of the centred white one and differ only in the font:
    // 16 points for the first line, 10 for the rest, bold in both cases.
    wxRichTextAttr first = centred;
    first.SetFont(wxFont(16, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString,
                         wxFONTENCODING_DEFAULT));
    wxRichTextAttr others = centred;
    others.SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString,
                          wxFONTENCODING_DEFAULT));
    // Gives the buffer the centred white look as its basic style; the paragraphs then bring their
    // own fonts along.
    buffer.SetBasicStyle(centred);
    buffer.AddParagraph(creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.example.line1", u"Director"),
                        &first);
    buffer.AddParagraph(creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.example.line2", u"Comment"),
                        &others);
    buffer.AddParagraph(creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.example.line3", u"Other detail"),
                        &others);
    buffer.AddParagraph(
        creditsPagesText(u"med.CCreditsWizard.CSelectBackgroundPage.example.line4", u"Movieduration or date"), &others);
    const peru::P<graphics::CGraphicElement> text = graphics::CGraphicText::Create();
    graphics::castToGraphicText(text.get())->SetRichTextBuffer(buffer);
    // The text box is 50 units high and centred on the page. On a page 56.25 high it reaches from
    // 3.125 to 53.125. On one only 40 high it would stick out by 5 above and below.
    text->SetSize(100, 50);
    text->SetCenter(graphics::CDoublePoint(50, page.height / 2));
    document->AddElement(text);

    creditsWizardFadeTo(*m_preview, document);
    // The page was given the proportions of the view, so showing exactly this rectangle fills the
    // view without a border.
    m_preview->SetVisibleRect(page);
}

} // namespace med
