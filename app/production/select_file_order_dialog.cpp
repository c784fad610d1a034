#include "app/production/select_file_order_dialog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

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
#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/util/random.h"
#include "framework/platform/thread.h"
#include "graphics/document/toolkit_helpers.h"

namespace med {

namespace {

wxDateTime fromTimestamp(const struct statx_timestamp& stamp)
{
    return wxDateTime(wxLongLong(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000);
}

// As the file name's full name, without making one: it is asked for every file of a long list.
wxString nameOf(const wxString& path)
{
    return path.AfterLast(wxFileName::GetPathSeparator());
}

// A file's time is waited for no longer than this: any share that answers does so sooner, and the window does not
// feel it.
constexpr std::chrono::milliseconds kTimeWait{250};
// Readers a hung share holds, in the whole program, past which a file's time is taken as unknown without asking: no
// thread piles up behind one held for good.
constexpr int kMostHeldReaders = 4;
std::atomic<int> g_heldReaders{0};
// How often the progress of the picture dates is brought up to date.
constexpr std::chrono::milliseconds kDateRound{20};

// Times of files read on a thread of their own: a network share may hold a stat or a read for good.
struct Readings
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<wxString> files;
    std::vector<wxDateTime> times;
    std::vector<bool> read;
    std::size_t answered = 0;
};

// One thread's walk through the files; once given up on it reads no further, and counts as held until it ends.
struct Walk
{
    std::size_t reading = 0;
    bool givenUp = false;
    bool ended = false;
};

std::shared_ptr<Walk> startWalk(const std::shared_ptr<Readings>& readings,
                                const CSelectFileOrderDialog::DateReader& reader, std::size_t first)
{
    auto walk = std::make_shared<Walk>();
    walk->reading = first;
    std::thread([readings, reader, walk] {
        peru::win32::prepareStartedThread();
        // The program's end does not wait for a read the share holds.
        const peru::CReadingThreadMark held;
        std::unique_lock<std::mutex> lock(readings->lock);
        for (; walk->reading < readings->files.size() && !walk->givenUp; ++walk->reading) {
            const wxString path = readings->files[walk->reading];
            lock.unlock();
            wxDateTime time;
            try {
                time = reader(path);
            } catch (...) {
            }
            lock.lock();
            readings->times[walk->reading] = time;
            readings->read[walk->reading] = true;
            ++readings->answered;
            readings->changed.notify_all();
        }
        walk->ended = true;
        if (walk->givenUp)
            --g_heldReaders;
        readings->changed.notify_all();
    }).detach();
    return walk;
}

std::shared_ptr<Readings> readingsOf(const wxArrayString& files)
{
    auto readings = std::make_shared<Readings>();
    for (const wxString& file : files)
        readings->files.push_back(wxString(file.wc_str()));
    readings->times.resize(files.size());
    readings->read.resize(files.size(), false);
    return readings;
}

// Stops waiting for the walk; the caller holds the readings' lock.
void giveUp(Walk& walk)
{
    if (walk.ended || walk.givenUp)
        return;
    walk.givenUp = true;
    ++g_heldReaders;
}

// Each file's time, the invalid date for one whose reader did not answer within kTimeWait: past it the walk goes on
// from the next file on a new thread, while the program has few held.
std::vector<wxDateTime> readTimesWithin(const wxArrayString& files, const CSelectFileOrderDialog::DateReader& reader)
{
    const std::shared_ptr<Readings> readings = readingsOf(files);
    std::size_t next = 0;
    while (next < files.size() && g_heldReaders < kMostHeldReaders) {
        std::shared_ptr<Walk> walk;
        try {
            walk = startWalk(readings, reader, next);
        } catch (...) {
            break;
        }
        std::unique_lock<std::mutex> lock(readings->lock);
        for (;;) {
            const std::size_t seen = readings->answered;
            if (readings->changed.wait_for(lock, kTimeWait,
                                           [&] { return walk->ended || readings->answered != seen; })) {
                if (!walk->ended)
                    continue;
                next = files.size();
                break;
            }
            next = walk->reading + 1;
            giveUp(*walk);
            break;
        }
    }
    const std::lock_guard<std::mutex> lock(readings->lock);
    std::vector<wxDateTime> times(files.size());
    for (std::size_t index = 0; index < files.size(); ++index)
        if (readings->read[index])
            times[index] = readings->times[index];
    return times;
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
    // Each name's key is made once: a drop of a hundred thousand files makes millions of comparisons.
    std::vector<wxString> names;
    std::vector<peru::CNaturalOrderKey> keys;
    if (natural) {
        keys.reserve(files.size());
        for (const wxString& file : files)
            keys.emplace_back(peru::fromWxString(nameOf(file)), true);
    } else {
        names.reserve(files.size());
        for (const wxString& file : files)
            names.push_back(nameOf(file));
    }
    const auto compare = [&](std::size_t a, std::size_t b) {
        return natural ? keys[a].compare(keys[b]) : names[a].compare(names[b]);
    };
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ascending ? compare(a, b) < 0 : compare(b, a) < 0; });
    wxArrayString sorted;
    sorted.reserve(files.size());
    for (const std::size_t index : order)
        sorted.Add(files[index]);
    files.swap(sorted);
}

namespace {

// The preview's rows are drawn as they come into view: a list of a hundred thousand files makes no row for each.
class CFileOrderPreview : public wxListCtrl
{
public:
    CFileOrderPreview(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                      const wxArrayString& files)
        : wxListCtrl(parent, id, position, size,
                     (style & ~wxLC_LIST & ~wxLC_ICON & ~wxLC_SMALL_ICON) | wxLC_REPORT | wxLC_VIRTUAL),
          m_files(files)
    {}

protected:
    wxString OnGetItemText(long item, long) const override
    {
        return item >= 0 && static_cast<std::size_t>(item) < m_files.size() ? nameOf(m_files[item]) : wxString();
    }

private:
    const wxArrayString& m_files;
};

} // namespace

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
    // In the layout's place, of its size, style and name.
    if (auto* laid = XRCCTRL(*this, "SortPreviewList", wxListCtrl)) {
        auto* preview = new CFileOrderPreview(laid->GetParent(), laid->GetId(), laid->GetPosition(), laid->GetSize(),
                                              laid->GetWindowStyleFlag(), m_files);
        preview->SetName(laid->GetName());
        preview->SetMinSize(laid->GetMinSize());
        if (wxSizer* sizer = laid->GetContainingSizer())
            sizer->Replace(laid, preview);
        laid->Destroy();
    }
    if (auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText)) {
        second->SetLabel(
            peru::localizeWx("med.CSelectFileOrderDialog.secondlabel",
                             "In this window you can select the order of the files to be added to your slideshow."));
        second->Wrap(GetSize().x - 16);
    }
}

bool CSelectFileOrderDialog::run(wxArrayString& files, bool inNaturalOrder)
{
    Fit();
    SetSize(GetSize() + wxSize(20, 20));
    Layout();
    m_files = files;
    peru::centreOnOwner(*this);
    peru::makeWindowAtItsPlace(*this);
    const auto* key = XRCCTRL(*this, "SortOrderRadioBox", wxRadioBox);
    const auto* sequence = XRCCTRL(*this, "SequenceRadioBox", wxRadioBox);
    if (inNaturalOrder && (!key || key->GetSelection() == 0) && (!sequence || sequence->GetSelection() == 0))
        fillPreview();
    else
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
        sortFilesByTime(m_files, readTimesWithin(m_files, m_creationTimeReader), ascending);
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

    // Read aside: a picture on a hung share holds its reader, and Abort answers at once.
    const std::shared_ptr<Readings> readings = readingsOf(m_files);
    std::shared_ptr<Walk> walk;
    bool aborted = false;
    try {
        walk = startWalk(readings, m_pictureDateReader, 0);
    } catch (...) {
        aborted = true;
    }
    std::vector<wxDateTime> dates;
    while (walk) {
        std::size_t answered = 0;
        {
            std::unique_lock<std::mutex> lock(readings->lock);
            readings->changed.wait_for(lock, kDateRound);
            answered = readings->answered;
            if (walk->ended) {
                dates = readings->times;
                walk = nullptr;
            }
        }
        status->setProgress(static_cast<int>(answered));
        graphics::DispatchPendingEvents();
        if (abort && abort->isSet()) {
            aborted = true;
            if (walk) {
                const std::lock_guard<std::mutex> lock(readings->lock);
                giveUp(*walk);
            }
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
    if (list->GetColumnCount() == 0)
        list->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, std::max(list->GetClientSize().x, 100));
    list->SetItemCount(static_cast<long>(std::min<std::size_t>(m_files.size(), LONG_MAX)));
    list->Refresh();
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
