/*
 * Builds, runs and closes two modal dialogs that share one layout and one preview. A base class
 * loads the layout, fills the list from the catalogue and keeps a vector of descriptors in step
 * with the rows, so that a row number is enough to find a transition. Selecting a row writes a
 * short sample slideshow as two texts and hands them to the preview panel, which calls back to
 * have the icon painted on top. The derived classes supply the list control, the check behind OK
 * and a run method that turns rows into the result. Call init once before run, since init creates
 * the list that run reads.
 */
#include "app/production/transition_picker_dialogs.h"

#include <exception>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dc.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/preview/overlay_panel.h"
#include "render/writers/slideshow_writer.h"

namespace med {

namespace {

// These three values hang together: the first picture covers 0 to 4 s, the second 1 to 5 s, and
// the transition starts at 1 s and ends at 1 + 3 = 4 s, just as the first picture does. Changing
// one means adjusting the others, or the transition leaves the stretch where both pictures are
// present.
constexpr double kTransitionPickerPictureLength = 4.0;
constexpr double kTransitionPickerSecondStart = 1.0;
constexpr double kTransitionPickerTransitionLength = 3.0;
// 400 by 225 is 16:9, the same ratio that init sets on the preview panel; change the two together.
const wxSize kTransitionPickerPreviewSize(400, 225);

wxString transitionPickerFolderUri(const wxFileName& folder)
{
    // The path is passed with its volume and a trailing separator, so that it reads as a folder.
    // When no URI comes out of the conversion, the caller gets an empty string instead of a null
    // access.
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, peru::fromWxString(folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR)));
    return uri ? peru::toWxString(uri->toString()) : wxString();
}

void transitionPickerWriteSample(CTracklistSlideshowXmlWriter& writer, const peru::P<CPluginItem>& transition)
{
    const peru::P<CSkinManager>& skin = getSkinManager();
    const wxFileName first = skin->getSkinFilePath(wxS("preview_transition_first_image.jpg"));
    const wxFileName second = skin->getSkinFilePath(wxS("preview_transition_second_image.jpg"));
    writer.writePicture(first, kTransitionPickerPictureLength, 0.0, kTransitionPickerPictureLength, 0.0, *wxBLACK,
                        false, false, false, nullptr);
    writer.writePicture(second, kTransitionPickerPictureLength, kTransitionPickerSecondStart,
                        kTransitionPickerPictureLength, 0.0, *wxBLACK, false, false, false, nullptr);
    // The writer leaves the transition out when there is none.
    writer.writeTransition(transition, kTransitionPickerSecondStart, kTransitionPickerTransitionLength, false, false,
                           0);
}

} // namespace

CTransitionPreview makeTransitionPreview(const peru::P<CPluginItem>& transition)
{
    CTransitionPreview preview;
    // The same sample is written twice because the panel takes picture and sound as separate
    // texts. Each writer has the other kind's track list reset after the sample is written and
    // before its text is taken.
    const peru::P<CTracklistSlideshowXmlWriter> video = CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    transitionPickerWriteSample(*video, transition);
    video->resetAudioTracklist(true);
    preview.videoText = video->getInfileText();

    const peru::P<CTracklistSlideshowXmlWriter> audio = CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    transitionPickerWriteSample(*audio, transition);
    audio->resetVideoTracklist(true);
    preview.audioText = audio->getInfileText();

    preview.size = kTransitionPickerPreviewSize;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    preview.filterFolderUri = transitionPickerFolderUri(app->getFilterFolder());
    preview.animationsFolderUri = transitionPickerFolderUri(app->getAnimationsFolder());
    preview.themesFolderUri = transitionPickerFolderUri(app->getThemesFolder());
    return preview;
}

// ---- the common part ---------------------------------------------------------------------------------------------

CSelectTransitionsDialogBase::CSelectTransitionsDialogBase(wxWindow* parent)
{
    // Only the layout is loaded here. The list comes from createListControl, which is still pure
    // virtual while this constructor runs, so building the content has to wait for init.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.SelectRandomTransitionsDialog"));
    Bind(wxEVT_BUTTON, &CSelectTransitionsDialogBase::onOk, this, XRCID("OkButton"));
    Bind(wxEVT_BUTTON, &CSelectTransitionsDialogBase::onAbort, this, XRCID("AbortButton"));
    // Escape clicks Abort: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("AbortButton"));
    // The list does not exist yet; the binding works because command events travel up from the
    // child to the dialog. It depends on createListControl giving its control the id it is passed.
    Bind(wxEVT_LISTBOX, &CSelectTransitionsDialogBase::onSelection, this, kListId);
}

// The toolkit destroys child windows in its own base destructor, after this body has run and the
// members are gone, so the panel briefly outlives the object it paints through.
CSelectTransitionsDialogBase::~CSelectTransitionsDialogBase()
{
    // The panel paints through this dialog until it is gone.
    if (m_previewPanel)
        m_previewPanel->setOverlayPainter(nullptr);
}

void CSelectTransitionsDialogBase::init()
{
    m_icon = nullptr;
    // Each control is looked up by name and may be absent from the layout. Without this panel
    // m_list stays null, which the code that uses the list checks for.
    if (auto* listPanel = XRCCTRL(*this, "ListboxPanel", wxPanel)) {
        m_list = createListControl(listPanel, kListId);
        if (!listPanel->GetSizer())
            listPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
        listPanel->GetSizer()->Add(m_list, 1, wxEXPAND);
    }
    if (auto* previewParent = XRCCTRL(*this, "PreviewPanel", wxPanel)) {
        m_previewPanel = new kestrel::wx::preview::CwxOverlayPreviewPanel(previewParent, wxID_ANY);
        m_previewPanel->initialize(false);
        m_previewPanel->setBorderWidth(2);
        m_previewPanel->setControlsAlwaysVisible(true);
        m_previewPanel->setAdaptiveFrameDrop(false);
        m_previewPanel->setOverlayPainter(this);
        m_previewPanel->setAspectRatio(16.0 / 9.0);
        if (!previewParent->GetSizer())
            previewParent->SetSizer(new wxBoxSizer(wxVERTICAL));
        previewParent->GetSizer()->Add(m_previewPanel, 1, wxEXPAND);
    }
    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap))
        icon->SetBitmap(*getSkinManager()->getBitmap(wxS("32x32_slideshow_settings.png"))->getBitmap());
    // Filling needs the list created above. Layout has to come before the wrapping below, because
    // the wrap width is taken from the laid-out panel: 500 pixels wide gives lines of at most 480.
    fill();
    Layout();
    auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText);
    auto* top = XRCCTRL(*this, "TopStatusPanel", wxWindow);
    if (second && top)
        second->Wrap(top->GetSize().x - 20);
    if (GetParent())
        centreWindowOn(*GetParent(), *this);
    else
        CentreOnScreen();
}

std::vector<CPickableTransition> listPickableTransitions()
{
    std::vector<CPickableTransition> out;
    const peru::P<CPluginManager> manager = getMovieEditorApp()->getPluginManager();
    if (!manager)
        return out;
    // The name is fetched by catalogue index, not by position in the result, as skipped entries
    // make the two differ: use-only values 0, 1, 2 give two results, from catalogue indexes 0 and
    // 2.
    for (std::int32_t index = 0; index < manager->getTransitionCount(); ++index) {
        const peru::P<CPluginItem> transition = manager->getTransition(index);
        const std::int32_t useOnly = transition->getUseOnly();
        if (useOnly == 0 || useOnly == 2)
            out.push_back({manager->getTransitionName(index), transition});
    }
    return out;
}

void CSelectTransitionsDialogBase::fill()
{
    if (m_list)
        m_list->Clear();
    // Names and descriptors are added in the same order and from the same source, so row n of the
    // list is m_transitions[n]. A list control that sorts its rows would break this and make picks
    // return the wrong transition.
    m_transitions.clear();
    for (const CPickableTransition& transition : listPickableTransitions()) {
        if (m_list)
            m_list->Append(transition.name);
        m_transitions.push_back(transition.item);
    }
}

int CSelectTransitionsDialogBase::rowOf(const peru::P<CPluginItem>& transition) const
{
    // Compares addresses, not names, so an equal descriptor held in another object is not found. A
    // null transition matches nothing and gives -1.
    for (std::size_t row = 0; row < m_transitions.size(); ++row)
        if (transition && m_transitions[row].get() == transition.get())
            return static_cast<int>(row);
    return -1;
}

void CSelectTransitionsDialogBase::shrinkByOnePixel()
{
    // Both run methods call this just before showing the dialog, so each run takes one pixel off
    // both sides: 600 by 400 becomes 599 by 399, and a second run on the same object 598 by 398.
    const wxSize size = GetSize();
    SetSize(size.x - 1, size.y - 1);
}

void CSelectTransitionsDialogBase::showPreview(const peru::P<CPluginItem>& transition)
{
    // Building the sample and starting playback are both covered, so a failure ends in the log and
    // the dialog stays usable. The three handlers differ in how the message text is obtained. A
    // null transition is allowed here and shows the pictures alone.
    try {
        playPreview(makeTransitionPreview(transition));
    } catch (const IError& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.getMessage()));
    } catch (const peru::CException& error) {
        getMovieEditorApp()->logError(peru::toWxString(error.getText()));
    } catch (const std::exception& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.what()));
    }
}

void CSelectTransitionsDialogBase::playPreview(const CTransitionPreview& preview)
{
    if (m_previewPanel)
        m_previewPanel->playInfile(preview.videoText, preview.audioText, preview.size, preview.filterFolderUri,
                                   preview.animationsFolderUri, preview.themesFolderUri);
}

void CSelectTransitionsDialogBase::paintOverPreview(wxDC& dc, const wxRect& area, bool)
{
    // With no row selected, or a descriptor without a usable icon, the preview is left unpainted.
    // Otherwise the icon sits 10 pixels from the bottom right corner: a 32 by 32 icon in a 400 by
    // 225 area at the origin is drawn at 358, 183.
    if (!m_icon || !m_icon->IsOk())
        return;
    dc.DrawBitmap(*m_icon, area.x + area.width - m_icon->GetWidth() - 10,
                  area.y + area.height - m_icon->GetHeight() - 10, true);
}

void CSelectTransitionsDialogBase::onOk(wxCommandEvent&)
{
    // The derived validate shows its own message on failure, so nothing more is said here and the
    // dialog just stays open.
    if (validate())
        EndModal(wxID_OK);
}

void CSelectTransitionsDialogBase::onAbort(wxCommandEvent&)
{
    EndModal(wxID_ABORT);
}

void CSelectTransitionsDialogBase::onSelection(wxCommandEvent&)
{
    // In the check list this is the highlighted row, which is independent of the ticks, so a
    // transition can be previewed without being chosen.
    const int row = m_list ? m_list->GetSelection() : wxNOT_FOUND;
    if (row == wxNOT_FOUND || row >= static_cast<int>(m_transitions.size())) {
        m_icon = nullptr;
        return;
    }
    const peru::P<CPluginItem> transition = m_transitions[std::size_t(row)];
    // The icon is set before playback starts, so that a repaint during playback already draws the
    // new one. The Refresh below covers the case where playback fails and nothing else repaints
    // the panel.
    m_icon = transition->getIcon();
    showPreview(transition);
    if (m_previewPanel)
        m_previewPanel->Refresh(false);
}

// ---- the random set ----------------------------------------------------------------------------------------------

CSelectRandomTransitionsDialog::CSelectRandomTransitionsDialog(wxWindow* parent) : CSelectTransitionsDialogBase(parent)
{}

wxControlWithItems* CSelectRandomTransitionsDialog::createListControl(wxWindow* parent, int id)
{
    // Kept a second time under its real type, because the base class holds it as a plain item
    // control that has no tick functions. The parent window owns it.
    m_checkList = new wxCheckListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    return m_checkList;
}

bool CSelectRandomTransitionsDialog::validate()
{
    // One tick is enough. Without a check list this falls through to the message, so OK cannot
    // close the dialog.
    if (m_checkList)
        for (unsigned row = 0; row < m_checkList->GetCount(); ++row)
            if (m_checkList->IsChecked(row))
                return true;
    wxMessageBox(
        peru::localizeWx("med.CSelectRandomTransitions.notransitionselected", "Please select at least one transition."),
        peru::localizeWx("med.CSelectRandomTransitions.error", "Error"), wxOK, this);
    return false;
}

bool CSelectRandomTransitionsDialog::run(std::vector<peru::P<CPluginItem>>& transitions)
{
    const auto& listed = getTransitions();
    if (m_checkList) {
        // The first pass sets every row to one state, which also wipes ticks left from an earlier
        // run. Given transitions that are not in the list are skipped, so they are missing from
        // the result after OK; if none is found, nothing is ticked and the user has to pick.
        for (unsigned row = 0; row < m_checkList->GetCount(); ++row)
            m_checkList->Check(row, transitions.empty());
        for (const peru::P<CPluginItem>& transition : transitions) {
            const int row = rowOf(transition);
            if (row >= 0)
                m_checkList->Check(static_cast<unsigned>(row), true);
        }
    }
    shrinkByOnePixel();
    if (ShowModal() != wxID_OK)
        return false;
    // The caller's list is touched only from here on, after OK. It is rebuilt from the rows, so a
    // transition given twice comes back once.
    transitions.clear();
    if (m_checkList)
        for (unsigned row = 0; row < m_checkList->GetCount() && row < listed.size(); ++row)
            if (m_checkList->IsChecked(row))
                transitions.push_back(listed[row]);
    return true;
}

// ---- the single transition ---------------------------------------------------------------------------------------

CSelectSingleTransitionsDialog::CSelectSingleTransitionsDialog(wxWindow* parent) : CSelectTransitionsDialogBase(parent)
{}

wxControlWithItems* CSelectSingleTransitionsDialog::createListControl(wxWindow* parent, int id)
{
    return new wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
}

void CSelectSingleTransitionsDialog::init()
{
    // The base goes first, because it sets the icon for the random set, which would otherwise
    // overwrite the one set below.
    CSelectTransitionsDialogBase::init();
    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap))
        icon->SetBitmap(*getSkinManager()->getBitmap(wxS("32x32_transition_settings.png"))->getBitmap());
    if (auto* first = XRCCTRL(*this, "FirstTextLabel", wxStaticText))
        first->SetLabel(
            peru::localizeWx("med.CSelectSingleTransitionsDialog.selecttransition.title", "Select transition"));
    if (auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText))
        second->SetLabel(peru::localizeWx("med.CSelectSingleTransitionsDialog.selecttransition.description",
                                          "Please select a new transition from the list."));
}

bool CSelectSingleTransitionsDialog::validate()
{
    const int row = getListControl() ? getListControl()->GetSelection() : wxNOT_FOUND;
    if (row != wxNOT_FOUND && row < static_cast<int>(getTransitions().size()))
        return true;
    wxMessageBox(
        peru::localizeWx("med.CSelectSingleTransitionsDialog.notransitionselected", "Please select a transition."),
        peru::localizeWx("med.CSelectSingleTransitionsDialog.error", "Error"), wxOK, this);
    return false;
}

peru::P<CPluginItem> CSelectSingleTransitionsDialog::run(const peru::P<CPluginItem>& current)
{
    // A current transition that is null or not in the list leaves no row selected, and OK is then
    // refused until the user picks one.
    const int row = rowOf(current);
    if (row >= 0 && getListControl())
        getListControl()->SetSelection(row);
    shrinkByOnePixel();
    // Selecting a row from code sends no selection event in wxWidgets, so onSelection does not run
    // and the first preview has to be started here.
    showPreview(current);
    if (ShowModal() != wxID_OK)
        return current;
    const int chosen = getListControl() ? getListControl()->GetSelection() : wxNOT_FOUND;
    if (chosen == wxNOT_FOUND || chosen >= static_cast<int>(getTransitions().size()))
        return current;
    return getTransitions()[std::size_t(chosen)];
}

} // namespace med
