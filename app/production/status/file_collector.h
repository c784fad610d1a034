#pragma once
// Turns dropped or chosen paths (files and folders mixed) into a flat list of media files. Folders
// are searched recursively behind a small modal dialog that names the folder being searched and
// can be cancelled; plain files are taken as they are.
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/string.h>

class wxStaticText;
class wxTimer;
class wxTimerEvent;

namespace med {

struct IDirTraverseListener
{
    virtual ~IDirTraverseListener() = default;
    virtual void onFolderEntered(const wxString& folder) = 0;
};

// Collects the files whose names end in one of the extensions. Keeps the toolkit responsive by
// dispatching pending events on every file and folder, which is where a stop request arrives.
class CExtensionsFileTraverser : public wxDirTraverser
{
public:
    explicit CExtensionsFileTraverser(IDirTraverseListener* listener) : m_listener(listener) {}
    ~CExtensionsFileTraverser() override = default;

    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString& path) override;

    void setExtensions(const wxArrayString& extensions) { m_extensions = extensions; }
    void stop() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    void appendFoundFiles(wxArrayString& out) const;

private:
    wxArrayString m_foundFiles;
    wxArrayString m_extensions;
    bool m_stopped = false;
    IDirTraverseListener* m_listener;
};

class CFileCollector
{
public:
    class CFileCollectorDialog : public wxDialog, public IDirTraverseListener
    {
    public:
        static constexpr int kTimerId = 6256;

        explicit CFileCollectorDialog(wxWindow* parent);
        ~CFileCollectorDialog() override;

        void setFolders(const wxArrayString& folders) { m_folders = folders; }
        CExtensionsFileTraverser& getTraverser() { return *m_traverser; }
        wxTimer& getTimer() { return *m_timer; }
        void onFolderEntered(const wxString& folder) override;

    private:
        void onCancel(wxCommandEvent& event);
        void onSearch(wxTimerEvent& event);

        wxArrayString m_folders;
        wxTimer* m_timer = nullptr;
        wxStaticText* m_folderLabel = nullptr;
        CExtensionsFileTraverser* m_traverser = nullptr;
        bool m_cancelled = false;

        wxDECLARE_EVENT_TABLE();
    };

    CFileCollector(wxWindow* parent, bool sort);
    ~CFileCollector();
    CFileCollector(const CFileCollector&) = delete;
    CFileCollector& operator=(const CFileCollector&) = delete;

    // The out list is emptied first; it stays empty when the search is cancelled.
    void collect(const wxArrayString& paths, const wxArrayString& extensions, wxArrayString& out);
    // The paths as zero-terminated entries ended by an empty one.
    void collectPathList(const char16_t* pathList, const wxArrayString& extensions, wxArrayString& out);

    CFileCollectorDialog* getDialog() const { return m_dialog; }

private:
    CFileCollectorDialog* m_dialog;
    wxArrayString m_files;
    wxArrayString m_folders;
    bool m_sort;
    wxArrayString m_extensions;
};

} // namespace med
