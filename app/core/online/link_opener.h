#pragma once
// How the program opens the addresses of its links (online-services link targets, the About
// dialog's address): a help book ("file" URI of a ".htb") shows its start page in the program's
// own help viewer, never in a browser; http and https addresses go to the desktop's browser;
// anything else is refused.
#include <functional>

#include "framework/core/object/object.h"

namespace peru {
struct IURI;
}

namespace zvk_manager2 {

struct LinkOpeners
{
    // Shows the start page of the help book; true when it is shown.
    std::function<bool(const peru::IURI& book)> showHelpBook;
    // Hands a web address or an existing file to the desktop; true when handed over.
    std::function<bool(const peru::IURI& address)> launch;
};

// The help viewer and the system's shell execute.
LinkOpeners defaultLinkOpeners();
// The process-wide openers, replaced in tests.
LinkOpeners& linkOpeners();

// A "file" URI of a ".htb" book (any letter case).
bool isHelpBookAddress(const peru::IURI& address);
// False for a refused address and when the opener fails. GUI thread.
bool openLinkAddress(const peru::IURI& address);

} // namespace zvk_manager2
