/*
 * Sorts link addresses by kind and passes each to a replaceable opener. openLinkAddress tests for
 * a help book first, then for a web address, and refuses the rest. The default openers show books
 * through the help service and pass web addresses to the system shell; book objects are kept by
 * path, so a second click reuses the first viewer.
 */
#include "app/core/online/link_opener.h"

#include <map>
#include <string>
#include <sys/stat.h>

#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/help.h"
#include "framework/platform/information.h"

namespace zvk_manager2 {

namespace {

// The books shown so far: a help object closes its viewer when it goes.
std::map<std::string, peru::P<peru::IHelp>>& shownBooks()
{
    static std::map<std::string, peru::P<peru::IHelp>> books;
    return books;
}

bool showBookInViewer(const peru::IURI& book)
{
    std::string path = peru::win32::nativePath(book);
    struct stat info
    {
    };
    // Four characters are needed for the extension swap below. Directories and missing files are
    // refused.
    if (path.size() < 4 || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    auto& books = shownBooks();
    auto found = books.find(path);
    if (found == books.end()) {
        // The help service names books by their ".chm" name and opens the ".htb" beside it.
        std::string chm = path;
        // "/help/med.htb" becomes "/help/med.chm".
        chm.replace(chm.size() - 4, 4, ".chm");
        peru::P<peru::IHelp> help;
        peru::getHelpManager()->createHelp(help, peru::pathToURIViaSystem(peru::String(chm)));
        // Nothing is stored on failure, so the next click tries again.
        if (!help)
            return false;
        found = books.emplace(path, help).first;
    }
    // The empty topic stands for the start page.
    found->second->showTopic(peru::String());
    return true;
}

bool launchViaShell(const peru::IURI& address)
{
    return peru::getSystem()->shellExecute(address);
}

} // namespace

LinkOpeners defaultLinkOpeners()
{
    return LinkOpeners{&showBookInViewer, &launchViaShell};
}

LinkOpeners& linkOpeners()
{
    static LinkOpeners openers = defaultLinkOpeners();
    return openers;
}

bool isHelpBookAddress(const peru::IURI& address)
{
    return address.isScheme(peru::String("file")) && address.isExtension(peru::String(".htb"));
}

bool openLinkAddress(const peru::IURI& address)
{
    // An opener left empty counts as a failure instead of throwing when called.
    const LinkOpeners& openers = linkOpeners();
    if (isHelpBookAddress(address))
        return openers.showHelpBook && openers.showHelpBook(address);
    if (address.isScheme(peru::String("http")) || address.isScheme(peru::String("https")))
        return openers.launch && openers.launch(address);
    return false;
}

} // namespace zvk_manager2
