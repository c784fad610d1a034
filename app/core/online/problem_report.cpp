/*
 * Turns an HTML template and the program's log into a problem report page and opens it. show reads
 * both files, has fillTemplate put the localized labels, program details and log into the
 * placeholders, writes the result to a new file, adds the logo and calls the launcher. Failures
 * are passed to the log manager. A log that can't be read still gives a page, only with an empty
 * report, whereas a failure while writing or opening the page removes it again.
 */
#include "app/core/online/problem_report.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/language/app_log.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/io/stream.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"

namespace common::components::wx {

namespace {

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

peru::P<peru::IURI> fileURI(const std::string& path)
{
    return peru::pathToURIViaSystem(peru::String(path));
}

// The file's bytes as they are; invalid UTF-8 passes through to the page untouched.
std::string readAll(const std::string& path)
{
    // Errors in opening or reading are not handled here; show catches them separately for the
    // template and for the log.
    const peru::P<peru::IInStream> in = peru::openInStream(*fileURI(path), 1);
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const std::int32_t count = in->read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        // Zero marks the end of the stream, and a negative count ends the loop as well.
        if (count <= 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    in->close();
    return bytes;
}

// Goes through the text once and never searches what it has inserted, so a value containing its
// own placeholder can't cause an endless loop. what must not be empty, or the search would not
// move forward.
void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += by;
        from = at + what.size();
    }
    // Each match moves from past at least one character, so 0 means nothing was found and the text
    // stays as it is.
    if (from == 0)
        return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

std::string localized(const char* key, const char* english)
{
    return peru::localize(peru::String(key), peru::String(english)).str();
}

} // namespace

// The launcher starts out as the system's shell execute; show goes through m_launcher and never
// calls the shell directly.
CProblemReport::CProblemReport(const wxString& templatePath, const wxString& logoPath, const wxString& version,
                               const wxString& programLanguage, const wxString& applicationName,
                               const wxString& product, const wxString& systemLanguage, const wxString& pageFolder)
    : m_templatePath(templatePath), m_logoPath(logoPath), m_version(version), m_programLanguage(programLanguage),
      m_applicationName(applicationName), m_product(product), m_systemLanguage(systemLanguage),
      m_pageFolder(pageFolder), m_launcher([](const peru::IURI& page) { return peru::getSystem()->shellExecute(page); })
{}

// Works on single characters, so the "&" of an entity it has just written is not escaped again.
// Text that already holds entities is: "&lt;" becomes "&amp;lt;". Both kinds of quote are covered,
// so a value can also stand inside an attribute. Bytes outside ASCII pass through unchanged.
std::string CProblemReport::escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CProblemReport::fillTemplate(const std::string& page, const std::string& report) const
{
    // The program's name goes in before the title is escaped with the other values, so a name such
    // as "A&B" ends up as "A&amp;B" in the page.
    std::string title = localized("common.wx.CProblemReport.Title", "Problem Report: %APPNAME%");
    replaceAll(title, "%APPNAME%", utf8(m_applicationName));
    // In this order: a placeholder inside an earlier value (the log may hold any text) is
    // replaced as well.
    const std::pair<const char*, std::string> values[] = {
        {"#NAMEDESC#", localized("common.wx.CProblemReport.NameLabel", "Name:")},
        {"#EMAILDESC#", localized("common.wx.CProblemReport.EMailAddressLabel", "Email Address:")},
        {"#EMAILIMPORTANT#",
         localized("common.wx.CProblemReport.NeedEmailForAnswer",
                   "Please note that we can only answer your message if you provide your e-mail address.")},
        {"#THOUGHTSDESC#", localized("common.wx.CProblemReport.MessageLabel", "Your Message:")},
        {"#SYSTEMREPORTDESC#", localized("common.wx.CProblemReport.SystemReportLabel", "System Report:")},
        {"#REPORTTITLE#", title},
        {"#TASKDESC#",
         localized("common.wx.CProblemReport.FillOutFields", "Please fill out all fields. Thank you for your work!")},
        {"#SUBMITCONTROLTEXT#", localized("common.wx.CProblemReport.SubmitButton", "Submit")},
        {"#ERRORTEXT#", localized("common.wx.CProblemReport.ResultError", "There was a problem sending your message!")},
        {"#SUCCESSTEXT#", localized("common.wx.CProblemReport.ResultSuccess",
                                    "Thank you for your report. We will get back to you as soon as possible.")},
        {"#REPORT#", report},
        {"#THOUGHTS#", std::string()},
        {"#PRODUCT#", utf8(m_product)},
        // Our builds have no edition, and nothing posts the form.
        {"#EDITION#", std::string()},
        {"#VERSION#", utf8(m_version)},
        {"#LANG#", utf8(m_programLanguage)},
        {"#SYSLANG#", utf8(m_systemLanguage)},
        {"#ENCODING#", "UTF-8"},
        {"#FORMACTION#", std::string()},
        {"#FORMENCTYPE#", "application/x-www-form-urlencoded"},
        {"#TYPENAME#", localized("common.wx.CProblemReport.EnterName", "Please enter your name.")},
        {"#TYPEEMAIL#", localized("common.wx.CProblemReport.EnterEMail",
                                  "Please enter an email address so we can contact you if necessary.")},
        {"#INVALIDEMAIL#",
         localized("common.wx.CProblemReport.InvalidEmail", "The email address is not valid! Please enter a valid "
                                                            "email address so we can contact you if necessary.")},
        {"#TYPEMESSAGE#", localized("common.wx.CProblemReport.EnterMessage", "Please enter a message.")},
    };
    // The closing "#" is part of each placeholder, which keeps "#REPORT#" from matching inside
    // "#REPORTTITLE#". "#LOGO#" is not in the list; show deals with it once it knows whether the
    // logo exists.
    std::string text = page;
    for (const auto& [placeholder, value] : values)
        // Escaped: the log holds paths, file names and texts that would otherwise become markup
        // or script in the browser.
        replaceAll(text, placeholder, escapeHtml(value));
    return text;
}

void CProblemReport::show(wxutil::ILogManager& logManager)
{
    std::string page;
    try {
        page = readAll(utf8(m_templatePath));
    } catch (...) {
        logManager.logException(wxS("ProblemReport"), wxS("read problemreport.html"));
        page.clear();
    }
    std::string report;
    try {
        report = readAll(utf8(logManager.getLogFilePath()));
    } catch (...) {
        logManager.logException(wxS("ProblemReport"), wxS("read log.txt"));
        report.clear();
    }
    std::string text = fillTemplate(page, report);

    // Declared outside the try block so that the handler can delete the page. It is still null if
    // the failure came before the file was created.
    peru::P<peru::IURI> pageFile;
    try {
        std::string folder = utf8(m_pageFolder);
        // The slash makes the path name a folder and lets the logo's file name be appended
        // directly: "/tmp/report" becomes "/tmp/report/".
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        const peru::P<peru::IURI> folderURI = fileURI(folder);
        const peru::P<peru::ISystem>& system = peru::getSystem();
        pageFile = system->createUniqueFile(*folderURI, peru::String("cmn"), peru::String(".htm"));

        const std::string logo = utf8(m_logoPath);
        if (!logo.empty()) {
            const peru::P<peru::IURI> logoURI = fileURI(logo);
            // A missing logo is no error; the page is then written without it.
            if (system->fileExists(*logoURI)) {
                // A template with the placeholder gets the address of the original logo file, and
                // nothing is copied.
                if (text.find("#LOGO#") != std::string::npos) {
                    // The other values were escaped in fillTemplate. This one is added after that,
                    // so it needs its own escaping.
                    replaceAll(text, "#LOGO#", escapeHtml(logoURI->toASCIIString().str()));
                } else {
                    // Beside the page, so the template can name it. A link in its place is
                    // replaced, never followed.
                    const peru::P<peru::IURI> copy = fileURI(folder + logoURI->getFileName().str());
                    system->copyFile(*logoURI, *copy, true);
                }
            }
        }

        const peru::P<peru::IOutStream> out = peru::openOutStream(*pageFile, 0, 2, false);
        // write takes a 32-bit count, so the page goes out in pieces of at most 1,048,576 bytes. A
        // page of 2,500,000 bytes is written as two full pieces and one of 402,848. An empty page
        // skips the loop.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t count = std::min<std::size_t>(text.size() - at, 1 << 20);
            out->write(text.data() + at, static_cast<std::int32_t>(count));
            at += count;
        }
        // Closed before the launch, so that the browser finds the complete page.
        out->close();
        // A launcher that is missing or returns false is turned into an exception, so it takes the
        // same path of logging and deleting as a failed write. After a successful launch the page
        // stays on disk, since the browser may read it only after show has returned.
        if (!m_launcher || !m_launcher(*pageFile))
            throw std::runtime_error("the page could not be opened");
    } catch (...) {
        logManager.logException(wxS("ProblemReport"), wxS("send problem report"));
        if (pageFile) {
            // Has its own handler, so that an error while deleting is logged too and does not
            // leave show as an exception.
            try {
                peru::getSystem()->deleteFileByURI(*pageFile);
            } catch (...) {
                logManager.logException(wxS("ProblemReport"), wxS("send problem report"));
            }
        }
    }
}

} // namespace common::components::wx
