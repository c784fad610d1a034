#pragma once
// The media files of dropped or chosen paths (files and folders mixed), gathered off the window's thread: a name on a
// network share that hangs holds its look-up in the kernel for as long as the share hangs. Each name is looked up,
// and each folder walked, on a thread of its own that is waited for no longer than a time limit; a name that gives no
// answer within it is left out and named, and the gathering goes on with the next.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

namespace med {

class CKestrelStatusFrame;

class CFileGathering
{
public:
    // Plain files are taken as they are; of a folder's files (its sub-folders' too, links to folders not entered)
    // those whose names end in one of the extensions.
    CFileGathering(const wxArrayString& paths, const wxArrayString& extensions, std::chrono::milliseconds limit);
    // The files found are put in this order on the gathering's thread, before run returns: a hundred thousand names
    // take the window's thread too long to sort.
    void setOrder(std::function<void(wxArrayString& files)> order) { m_order = std::move(order); }
    ~CFileGathering();
    CFileGathering(const CFileGathering&) = delete;
    CFileGathering& operator=(const CFileGathering&) = delete;

    // Gathers on the caller's thread (a run beside the window), until every name has answered or been given up on, or
    // stop was asked.
    void run();
    // From any thread: the run ends soon, the threads still held left to end on their own.
    void stop();

    // From any thread, for a progress: how many names and folder entries have answered, and the folder being walked.
    std::size_t answered() const;
    wxString current() const;

    // Read once run has returned: the files of the folders first, in the order of the paths, then the plain files;
    // and the paths that gave no answer in time.
    const wxArrayString& files() const { return m_files; }
    // The files, taken out without a copy.
    void takeFiles(wxArrayString& files)
    {
        files.clear();
        files.swap(m_files);
    }
    const wxArrayString& notInTime() const { return m_notInTime; }

private:
    struct Shared;
    struct Walk;
    static std::shared_ptr<Walk> startWalk(const std::shared_ptr<Shared>& shared, std::size_t first);

    std::shared_ptr<Shared> m_shared;
    std::chrono::milliseconds m_limit;
    std::function<void(wxArrayString& files)> m_order;
    wxArrayString m_files;
    wxArrayString m_notInTime;
};

// What the window asks of a gathering run behind it.
struct CGatheringBeside
{
    // Asked between waits: false stops the gathering (the window is asked to go, or its run was ended).
    std::function<bool()> goOn;
    // Told of the progress when it comes up, and with null before it goes.
    std::function<void(CKestrelStatusFrame* progress)> progress;
    // The order of the files found, put on the gathering's thread.
    std::function<void(wxArrayString& files)> order;
};

// The files of the paths gathered while the window, disabled meanwhile, goes on drawing and answering: once the
// gathering is felt a progress comes up, naming the folder walked, with its Abort, and takes the window's keys. False
// when it was stopped (Abort, or goOn) or could not run; otherwise the files found, and the names that did not answer
// in time.
bool gatherFilesBeside(wxWindow& window, const wxArrayString& paths, const wxArrayString& extensions,
                       std::chrono::milliseconds limit, const CGatheringBeside& beside, wxArrayString& files,
                       wxArrayString& notInTime);
// The box over the window that names them, when there are any.
void tellFilesNotInTime(wxWindow& window, const wxArrayString& notInTime);

} // namespace med
