#pragma once
// Help for a ".chm" name: the wxHTML book of the same name with ".htb" beside it, shown by the
// toolkit's help viewer.
#include <memory>
#include <string>

#include "framework/platform/help.h"

class wxHtmlHelpController;
class wxTopLevelWindow;

namespace peru::win32 {

class CChmHelp : public CObject, public virtual IHelp
{
public:
    explicit CChmHelp(const IURI& file);
    ~CChmHelp() override;

    // On the GUI thread; a missing book or page shows nothing and raises nothing.
    void showTopic(const String& topic) override;

    // The ".htb" book's native path.
    std::string getBookPath() const;
    // Null until a topic was shown.
    wxHtmlHelpController* getController() const { return m_controller.get(); }

private:
    // Makes the help window transient for the window the user asked from.
    void keepInFrontOf(wxTopLevelWindow& help, wxTopLevelWindow* owner);

    P<IURI> m_file;
    std::unique_ptr<wxHtmlHelpController> m_controller;
};

} // namespace peru::win32
