#pragma once
// Help files (getHelpManager()). The program names its help as a ".chm" file in "lang"; the
// toolkit shows the wxHTML book of the same name with ".htb" beside it, and registers itself
// here. Without the toolkit there is no help.
#include "framework/core/object/object.h"

namespace peru {

struct IURI;

struct IHelp : virtual IBase
{
    // topic: "med_" and a class name, or empty for the book's first page. Nothing is raised for
    // a missing book or topic.
    virtual void showTopic(const String& topic) = 0;
};

struct IHelpManager : virtual IBase
{
    // Null for anything but a ".chm" file (any letter case).
    virtual void createHelp(P<IHelp>& out, const P<IURI>& file) = 0;
};

P<IHelpManager>& getHelpManager();
void createHelpManager(P<IHelpManager>& out);

namespace win32 {

struct HelpToolkit
{
    // The help object for a ".chm" name; the toolkit opens its ".htb" book.
    void (*createBookHelp)(P<IHelp>& out, const IURI& file) = nullptr;
};

HelpToolkit& helpToolkit();

// The page of a topic inside the book: "." and "/" become "_", and ".htm" goes before the first
// "#" (an anchor) or at the end. Empty for an empty topic.
String helpTopicPage(const String& topic);

class CHelpManager : public CObject, public virtual IHelpManager
{
public:
    void createHelp(P<IHelp>& out, const P<IURI>& file) override;
};

} // namespace win32
} // namespace peru
