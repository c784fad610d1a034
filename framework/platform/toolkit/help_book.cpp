#include "framework/platform/toolkit/help_book.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "framework/core/io/uri.h"
#include "framework/core/text/wx_string.h"
#include "framework/platform/information.h"

namespace peru::win32 {

CChmHelp::CChmHelp(const IURI& file) : m_file(file.clone()) {}

CChmHelp::~CChmHelp() = default;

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
        auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
        wxLogNull quiet;
        if (!controller->AddBook(wxFileName(book)))
            return;
        m_controller = std::move(controller);
    }
    wxLogNull quiet;
    const String page = helpTopicPage(topic);
    if (page.isEmpty())
        m_controller->DisplayContents();
    else
        m_controller->Display(toWxString(page));
}

} // namespace peru::win32
