/*
 * Turns a help file name into a help object through a function the toolkit registers, and topics
 * into page names of the book.
 */
#include "framework/platform/help.h"

#include <string>

#include "framework/core/io/uri.h"
#include "framework/core/object/singleton.h"

namespace peru {

void createHelpManager(P<IHelpManager>& out)
{
    createInto<win32::CHelpManager>(out);
}

P<IHelpManager>& getHelpManager()
{
    return singletonInstance<IHelpManager, &createHelpManager>();
}

namespace win32 {

HelpToolkit& helpToolkit()
{
    static constinit HelpToolkit toolkit;
    return toolkit;
}

String helpTopicPage(const String& topic)
{
    if (topic.isNull() || topic.isEmpty())
        return String();
    std::string page = topic.str();
    for (char& c : page)
        if (c == '.' || c == '/')
            c = '_';
    const auto anchor = page.find('#');
    // The dots were replaced first, so the one in ".htm" survives: "a.b#c" becomes "a_b#c", then
    // "a_b.htm#c".
    page.insert(anchor == std::string::npos ? page.size() : anchor, ".htm");
    return String(page);
}

// The output is cleared first, so a null file, another extension or an unregistered toolkit leaves
// it null.
void CHelpManager::createHelp(P<IHelp>& out, const P<IURI>& file)
{
    out.reset();
    if (!file || !file->isExtension(String(".chm")) || !helpToolkit().createBookHelp)
        return;
    helpToolkit().createBookHelp(out, *file);
}

} // namespace win32
} // namespace peru
