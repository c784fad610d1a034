#pragma once
// The problem report after an error: the "problemreport.html" template filled with the labels,
// the product data and the whole application log, written as a new page in the work folder and
// opened in the user's browser. Nothing is sent: the page lets the user copy the report.
#include <functional>
#include <string>

#include <wx/string.h>

#include "framework/core/object/object.h"

namespace peru {
struct IURI;
}

namespace wxutil {
struct ILogManager;
}

namespace common::components::wx {

class CProblemReport : public peru::CObject
{
public:
    CProblemReport(const wxString& templatePath, const wxString& logoPath, const wxString& version,
                   const wxString& programLanguage, const wxString& applicationName, const wxString& product,
                   const wxString& systemLanguage, const wxString& pageFolder);

    // Builds, writes and opens the page; errors go to the log manager, none leaves.
    void show(wxutil::ILogManager& logManager);

    // What opens the written page; the system's shell execute unless replaced. False is a failure.
    void setLauncher(std::function<bool(const peru::IURI& page)> launcher) { m_launcher = std::move(launcher); }

    // The template text with every placeholder but "#LOGO#" replaced, each value HTML-escaped.
    std::string fillTemplate(const std::string& page, const std::string& report) const;

    static std::string escapeHtml(const std::string& text);

private:
    wxString m_templatePath;
    wxString m_logoPath;
    wxString m_version;
    wxString m_programLanguage;
    wxString m_applicationName;
    wxString m_product;
    wxString m_systemLanguage;
    wxString m_pageFolder;
    std::function<bool(const peru::IURI& page)> m_launcher;
};

} // namespace common::components::wx
