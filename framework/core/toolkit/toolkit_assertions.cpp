#include "framework/core/toolkit/toolkit_assertions.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <wx/debug.h>
#include <wx/string.h>

#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"

namespace wxutil {

namespace {

// An assertion on every idle turn would fill the log: a line for each distinct place and text is enough.
constexpr std::size_t kRememberedAssertionTexts = 1000;

// Kept for the life of the process: a worker thread may still assert while the program ends.
std::mutex g_assertionsLock;
std::set<std::string>* g_assertionsSeen = nullptr;

void logAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    // An assertion inside the log's own work is dropped rather than logged without end.
    thread_local bool logging = false;
    if (logging)
        return;
    logging = true;
    struct Done
    {
        ~Done() { logging = false; }
    } done;
    std::string text = "Toolkit assertion \"" + condition.utf8_string() + "\" failed in " + function.utf8_string() +
                       " (" + file.utf8_string() + ":" + std::to_string(line) + ")";
    if (!message.empty())
        text += ": " + message.utf8_string();
    {
        const std::lock_guard<std::mutex> hold(g_assertionsLock);
        if (!g_assertionsSeen)
            g_assertionsSeen = new std::set<std::string>();
        if (g_assertionsSeen->count(text))
            return;
        if (g_assertionsSeen->size() < kRememberedAssertionTexts)
            g_assertionsSeen->insert(text);
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    try {
        if (const peru::P<peru::ILogManager>& log = peru::getLogManager())
            log->error(peru::String("med"), peru::String(text));
    } catch (...) {
    }
}

} // namespace

void logToolkitAssertions()
{
    wxSetAssertHandler(&logAssertion);
}

} // namespace wxutil
