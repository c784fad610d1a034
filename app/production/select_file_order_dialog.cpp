#include "app/production/select_file_order_dialog.h"

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/radiobox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/dialogs/status_windows.h"
#include "app/shell/media_file_helpers.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/util/random.h"
#include "graphics/document/toolkit_helpers.h"

namespace med {

namespace {

wxDateTime fromTimestamp(const struct statx_timestamp& stamp)
{
    return wxDateTime(wxLongLong(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000);
}

wxString nameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

} // namespace

wxDateTime readFileCreationTime(const wxString& path)
{
    struct statx info = {};
    if (statx(AT_FDCWD, path.fn_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return wxDateTime();
    if (info.stx_mask & STATX_BTIME)
        return fromTimestamp(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        return fromTimestamp(info.stx_mtime);
    return wxDateTime();
}

void sortFilesByTime(wxArrayString& files, const std::vector<wxDateTime>& times, bool ascending)
{
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const wxDateTime& ta = times[a];
        const wxDateTime& tb = times[b];
        if (ta.IsValid() != tb.IsValid())
            return ascending ? ta.IsValid() : tb.IsValid();
        if (!ta.IsValid())
            return false;
        return ascending ? ta.IsEarlierThan(tb) : tb.IsEarlierThan(ta);
    });
    wxArrayString sorted;
    sorted.reserve(files.size());
    for (const std::size_t index : order)
        sorted.Add(files[index]);
    files = sorted;
}

void sortFilesByName(wxArrayString& files, bool natural, bool ascending)
{
    auto& comparer = peru::getNaturalNoCaseComparer();
    const auto compare = [&](const wxString& a, const wxString& b) {
        const wxString nameA = nameOf(a);
        const wxString nameB = nameOf(b);
        return natural ? comparer.compare(peru::fromWxString(nameA), peru::fromWxString(nameB)) : nameA.compare(nameB);
    };
    std::stable_sort(files.begin(), files.end(), [&](const wxString& a, const wxString& b) {
        return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
    });
}

// clang-format off
wxBEGIN_EVENT_TABLE(CSelectFileOrderDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CSelectFileOrderDialog::onOk)
    EVT_BUTTON(XRCID("CancelButton"), CSelectFileOrderDialog::onCancel)
    EVT_RADIOBOX(XRCID("SortOrderRadioBox"), CSelectFileOrderDialog::onSelection)
    EVT_RADIOBOX(XRCID("SequenceRadioBox"), CSelectFileOrderDialog::onSelection)
wxEND_EVENT_TABLE()
// clang-format on

CSelectFileOrderDialog::CSelectFileOrderDialog(wxWindow* parent)
    : m_creationTimeReader(&readFileCreationTime), m_pictureDateReader(&readPictureCreationDate)
{
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.SelectFileOrderDialog"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("CancelButton"));
    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap)) {
        const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(wxS("32x32_selectfileorder.png"));
        icon->SetBitmap(*bitmap->getBitmap());
    }
    if (auto* first = XRCCTRL(*this, "FirstTextLabel", wxStaticText))
        first->SetLabel(peru::localizeWx("med.CSelectFileOrderDialog.firstlabel", "Select file order for opening"));
    if (auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText)) {
        second->SetLabel(
            peru::localizeWx("med.CSelectFileOrderDialog.secondlabel",
                             "In this window you can select the order of the files to be added to your slideshow."));
        second->Wrap(GetSize().x - 16);
    }
}

bool CSelectFileOrderDialog::run(wxArrayString& files)
{
    Fit();
    SetSize(GetSize() + wxSize(20, 20));
    Layout();
    m_files = files;
    CentreOnParent(wxBOTH);
    peru::makeWindowAtItsPlace(*this);
    sort();
    if (ShowModal() != wxID_OK)
        return false;
    files = m_files;
    return true;
}

void CSelectFileOrderDialog::sort()
{
    auto* key = XRCCTRL(*this, "SortOrderRadioBox", wxRadioBox);
    auto* sequence = XRCCTRL(*this, "SequenceRadioBox", wxRadioBox);
    const bool ascending = !sequence || sequence->GetSelection() == 0;
    switch (key ? key->GetSelection() : 0) {
    case 0:
        sortFilesByName(m_files, true, ascending);
        break;
    case 1:
        sortFilesByName(m_files, false, ascending);
        break;
    case 2: {
        std::vector<wxDateTime> times;
        times.reserve(m_files.size());
        for (const wxString& file : m_files)
            times.push_back(m_creationTimeReader(file));
        sortFilesByTime(m_files, times, ascending);
        break;
    }
    case 3:
        sortByPictureDate(ascending);
        return; // an abort sorts again by name and fills the preview itself
    default:
        break;
    }
    fillPreview();
}

void CSelectFileOrderDialog::sortByPictureDate(bool ascending)
{
    auto* status = new common::dialog::wx::CStatusDialog(this, true, true);
    status->setStatusText(
        peru::localizeWx("med.CSelectFileOrderDialog.readcreationdates", "Reading image creation dates.."));
    status->setRange(static_cast<int>(m_files.size()));
    status->setProgress(0);
    status->Show();
    const peru::P<peru::ISignal> abort = status->getAbortSignal();

    std::vector<wxDateTime> dates;
    dates.reserve(m_files.size());
    bool aborted = false;
    for (std::size_t index = 0; index < m_files.size(); ++index) {
        status->setProgress(static_cast<int>(index));
        graphics::DispatchPendingEvents();
        dates.push_back(m_pictureDateReader(m_files[index]));
        if (abort && abort->isSet()) {
            aborted = true;
            break;
        }
    }
    status->Show(false);
    status->Destroy();
    if (aborted) {
        if (auto* key = XRCCTRL(*this, "SortOrderRadioBox", wxRadioBox))
            key->SetSelection(0);
        sort();
        return;
    }
    sortFilesByTime(m_files, dates, ascending);
    fillPreview();
}

void CSelectFileOrderDialog::fillPreview()
{
    auto* list = XRCCTRL(*this, "SortPreviewList", wxListCtrl);
    if (!list)
        return;
    list->Freeze();
    list->ClearAll();
    list->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, std::max(list->GetClientSize().x, 100));
    for (std::size_t index = 0; index < m_files.size(); ++index)
        list->InsertItem(static_cast<long>(index), nameOf(m_files[index]));
    list->Thaw();
}

void CSelectFileOrderDialog::onOk(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void CSelectFileOrderDialog::onCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CSelectFileOrderDialog::onSelection(wxCommandEvent&)
{
    sort();
}

} // namespace med
