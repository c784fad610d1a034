#pragma once
// Portal passwords live in the user's keyring (the desktop's Secret Service), never in the settings.
#include <wx/string.h>

namespace med {

struct IPasswordKeyring
{
    virtual ~IPasswordKeyring() = default;
    // False when no keyring took the password.
    virtual bool store(const wxString& portal, const wxString& user, const wxString& password) = 0;
    // False when the keyring has none or does not answer.
    virtual bool lookup(const wxString& portal, const wxString& user, wxString& password) = 0;
};

IPasswordKeyring& getPasswordKeyring();
// Not owned; null restores the desktop's keyring.
void setPasswordKeyring(IPasswordKeyring* keyring);

} // namespace med
