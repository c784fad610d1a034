/*
 * Stores portal passwords through libsecret and reads them back by portal and user. Callers go
 * through getPasswordKeyring(), which hands out an installed replacement or else the built-in
 * keyring. Both of its calls block until the Secret Service answers and share one schema, so
 * lookup() matches what store() wrote.
 */
#include "app/shell/keyring.h"

#include <libsecret/secret.h>

namespace med {

namespace {

const SecretSchema* portalSchema()
{
    // The schema name and the attribute names are part of what a search matches: change one and
    // passwords already stored are no longer found. The null name ends the list.
    static const SecretSchema schema = {"com.tarvolen.lumetta2013.Portal",
                                        SECRET_SCHEMA_NONE,
                                        {{"portal", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

class CSecretServiceKeyring : public IPasswordKeyring
{
public:
    bool store(const wxString& portal, const wxString& user, const wxString& password) override
    {
        GError* error = nullptr;
        const wxString label = "Tarvolen Lumetta 2013: " + portal;
        // The casts are needed because a variadic call does not convert wx's string buffers to
        // pointers; the final null ends the name and value pairs.
        const bool stored = secret_password_store_sync(portalSchema(), SECRET_COLLECTION_DEFAULT, label.utf8_str(),
                                                       password.utf8_str(), nullptr, &error, "portal",
                                                       static_cast<const char*>(portal.utf8_str()), "user",
                                                       static_cast<const char*>(user.utf8_str()), nullptr);
        if (error)
            g_error_free(error);
        return stored;
    }
    bool lookup(const wxString& portal, const wxString& user, wxString& password) override
    {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(portalSchema(), nullptr, &error, "portal",
                                                   static_cast<const char*>(portal.utf8_str()), "user",
                                                   static_cast<const char*>(user.utf8_str()), nullptr);
        if (error)
            g_error_free(error);
        // Null means either no match or an error; `password` is left as it was.
        if (!found)
            return false;
        password = wxString::FromUTF8(found);
        secret_password_free(found);
        return true;
    }
};

IPasswordKeyring* g_keyring = nullptr;

} // namespace

IPasswordKeyring& getPasswordKeyring()
{
    static CSecretServiceKeyring desktop;
    return g_keyring ? *g_keyring : desktop;
}

void setPasswordKeyring(IPasswordKeyring* keyring)
{
    g_keyring = keyring;
}

} // namespace med
