#include "framework/platform/toolkit/help_book.h"

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/htmlfilt.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/stream.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "framework/core/io/uri.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/platform/information.h"

namespace peru::win32 {

namespace {

// The book's pages are HTML by their names. The toolkit's viewer shows as HTML only what the system's MIME
// table calls "text/html", and some tables call ".htm" "application/xhtml+xml": the viewer would show the
// pages' source. This filter reads every ".htm" and ".html" file, whatever its MIME type, as HTML.
class CHelpPageFilter : public wxHtmlFilter
{
public:
    bool CanRead(const wxFSFile& file) const override
    {
        const wxString mime = file.GetMimeType().Lower();
        if (mime.StartsWith(wxS("text/html")) || mime.StartsWith(wxS("application/xhtml+xml")))
            return true;
        wxString location = file.GetLocation().Lower();
        location = location.BeforeFirst('#', nullptr);
        return location.EndsWith(wxS(".htm")) || location.EndsWith(wxS(".html"));
    }
    wxString ReadFile(const wxFSFile& file) const override
    {
        wxInputStream* stream = file.GetStream();
        if (!stream)
            return wxString();
        std::string bytes;
        char buffer[4096];
        while (stream->CanRead()) {
            stream->Read(buffer, sizeof buffer);
            const size_t got = stream->LastRead();
            if (got == 0)
                break;
            bytes.append(buffer, got);
        }
        // The pages are UTF-8; an older page in Latin-1 still shows its letters.
        wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
        if (text.empty() && !bytes.empty())
            text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
        return text;
    }
};

void addHelpPageFilter()
{
    static const bool added = [] {
        wxHtmlWindow::AddFilter(new CHelpPageFilter);
        return true;
    }();
    (void)added;
}

// The toolkit's help window makes itself modal when it opens over a modal dialog, in a loop of its own: the
// dialog answers nothing until the help is closed. This one stays an ordinary window; a window group of its own
// keeps it answering beside the dialog (CChmHelp::keepInFrontOf).
class CHelpFrame : public wxHtmlHelpFrame
{
public:
    explicit CHelpFrame(wxHtmlHelpData* data) : wxHtmlHelpFrame(data) {}
    void AddGrab() override {}
    void RemoveGrab() override {}
};

class CHelpController : public wxHtmlHelpController
{
public:
    explicit CHelpController(int style) : wxHtmlHelpController(style) {}
    // The window the next help window is centred on when it is made.
    void setOwner(wxTopLevelWindow* owner) { m_owner = owner; }

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override
    {
        auto* frame = new CHelpFrame(data);
        frame->SetController(this);
        frame->SetTitleFormat(m_titleFormat);
        frame->Create(GetParentWindow(), wxID_ANY, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
        frame->SetShouldPreventAppExit(m_shouldPreventAppExit);
        // Centred on the window asked from, as far as the screen lets it, and made there: left to the toolkit, it
        // comes up at the screen's corner, and a window manager keeps it there.
        if (wxTopLevelWindow* owner = m_owner.get(); owner && owner->IsShown()) {
            frame->SetSize(fitSizeInto(frame->GetSize(), displayAreaOf(*owner)));
            centreOnOwner(*frame, owner);
        }
        makeWindowAtItsPlace(*frame);
        m_helpFrame = frame;
        return frame;
    }

private:
    wxWeakRef<wxTopLevelWindow> m_owner;
};

bool isHelpWindow(const wxWindow* window)
{
    return dynamic_cast<const wxHtmlHelpFrame*>(window) != nullptr;
}

// The window the user asked for help from: the one with the focus, else a running modal dialog (the only one
// that answers), else the active window, else the program's main window.
wxTopLevelWindow* helpOwner()
{
    const auto usable = [](wxWindow* window) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
        return top && top->IsShown() && top->IsEnabled() && !isHelpWindow(top) ? top : nullptr;
    };
    if (wxTopLevelWindow* focused = usable(wxWindow::FindFocus()))
        return focused;
    wxTopLevelWindow* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && usable(dialog))
            modal = dialog;
    if (modal)
        return modal;
    if (wxTopLevelWindow* active = usable(wxGetActiveWindow()))
        return active;
    return usable(wxTheApp->GetTopWindow());
}

} // namespace

CChmHelp::CChmHelp(const IURI& file) : m_file(file.clone()) {}

CChmHelp::~CChmHelp()
{
    // An open help window is destroyed with its controller, but only later, and on its way it would still call the
    // controller this frees now: it lets go of it first, as it does when the user closes it.
    if (m_controller)
        if (wxHtmlHelpFrame* frame = m_controller->GetFrame())
            frame->SetController(nullptr);
}

std::string CChmHelp::getBookPath() const
{
    std::string path = nativePath(*m_file);
    if (path.size() >= 4)
        path.replace(path.size() - 4, 4, ".htb");
    return path;
}

void CChmHelp::showTopic(const String& topic)
{
    if (!wxTheApp || !wxThread::IsMain())
        return;
    const wxString book = wxString::FromUTF8(getBookPath().c_str());
    if (!m_controller) {
        if (book.empty() || !wxFileName::FileExists(book))
            return;
        // Books are zip archives.
        static const bool archives = [] {
            wxFileSystem::AddHandler(new wxArchiveFSHandler);
            return true;
        }();
        (void)archives;
        std::unique_ptr<wxHtmlHelpController> controller = std::make_unique<CHelpController>(wxHF_DEFAULT_STYLE);
        wxLogNull quiet;
        if (!controller->AddBook(wxFileName(book)))
            return;
        m_controller = std::move(controller);
    }
    addHelpPageFilter();
    wxTopLevelWindow* owner = helpOwner();
    static_cast<CHelpController&>(*m_controller).setOwner(owner);
    {
        wxLogNull quiet;
        const String page = helpTopicPage(topic);
        if (page.isEmpty())
            m_controller->DisplayContents();
        else
            m_controller->Display(toWxString(page));
    }
    if (wxHtmlHelpFrame* frame = m_controller->GetFrame(); frame && owner != frame)
        keepInFrontOf(*frame, owner);
}

void CChmHelp::keepInFrontOf(wxTopLevelWindow& help, wxTopLevelWindow* owner)
{
    // The help window has no parent, so that it outlives the dialog it was asked from. The window manager keeps
    // it in front of that window all the same. A window group of its own keeps it answering while a modal dialog
    // holds the input of the program's other windows, and the toolkit's modal run left it enabled.
    using SetTransient = void (*)(void*, void*);
    using NewGroup = void* (*)();
    using AddToGroup = void (*)(void*, void*);
    using Unref = void (*)(void*);
    using HasGroup = int (*)(void*);
    static const auto setTransient =
        reinterpret_cast<SetTransient>(::dlsym(RTLD_DEFAULT, "gtk_window_set_transient_for"));
    static const auto newGroup = reinterpret_cast<NewGroup>(::dlsym(RTLD_DEFAULT, "gtk_window_group_new"));
    static const auto addToGroup = reinterpret_cast<AddToGroup>(::dlsym(RTLD_DEFAULT, "gtk_window_group_add_window"));
    static const auto unref = reinterpret_cast<Unref>(::dlsym(RTLD_DEFAULT, "g_object_unref"));
    static const auto hasGroup = reinterpret_cast<HasGroup>(::dlsym(RTLD_DEFAULT, "gtk_window_has_group"));
    void* widget = help.GetHandle();
    if (!widget)
        return;
    if (hasGroup && newGroup && addToGroup && unref && !hasGroup(widget)) {
        void* group = newGroup();
        addToGroup(group, widget);
        // The window keeps its group alive.
        unref(group);
    }
    if (setTransient)
        setTransient(widget, owner && owner->GetHandle() && owner->IsShown() ? owner->GetHandle() : nullptr);
    help.Enable();
    help.Raise();
}

} // namespace peru::win32
