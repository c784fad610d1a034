#pragma once
// Language packs: the language files of one module, and the manager that owns the packs and the
// current language and fills the string localizer with the texts of the best file of each pack.
// Language files are outside input: a file that cannot be read is logged and left out.
#include <cstdint>
#include <vector>

#include "app/core/language/language_id.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"

namespace peru {
struct ILog;
struct IStringLocalizer;
} // namespace peru

namespace zvk_lang {

struct ILanguageManagerListener : virtual peru::IBase
{
    virtual void languageChanged(const CLanguageID& language) = 0;
};

// The description of one ".zvkLang" file, read from its header; the texts are read on activation.
class CLanguageFile : public peru::CObject
{
public:
    // Raises when the file cannot be read or is not a language resource file.
    explicit CLanguageFile(const peru::IURI& uri);

    peru::P<peru::IURI> getURI() const { return m_uri; }
    peru::String getNativePath() const { return m_path; }
    peru::String getAuthor() const { return m_author; }
    peru::String getApplicationId() const { return m_applicationId; }
    peru::String getApplicationText() const { return m_applicationText; }
    const CLanguageID& getLanguageID() const { return m_language; }
    peru::String getEnglishLanguageName() const { return m_englishLanguageName; }
    peru::String getEnglishCountryName() const { return m_englishCountryName; }
    peru::String getNativeLanguageName() const { return m_nativeLanguageName; }
    peru::String getNativeCountryName() const { return m_nativeCountryName; }
    peru::String getComment() const { return m_comment; }

private:
    peru::P<peru::IURI> m_uri;
    peru::String m_path;
    peru::String m_author;
    peru::String m_applicationId;
    peru::String m_applicationText;
    CLanguageID m_language;
    peru::String m_englishLanguageName;
    peru::String m_englishCountryName;
    peru::String m_nativeLanguageName;
    peru::String m_nativeCountryName;
    peru::String m_comment;
};

class CLanguagePack : public peru::CObject
{
public:
    // The files of the folder whose application id is the pack name (any file when the name is
    // empty), in the folder's sorted order. Errors go to the log, never out.
    CLanguagePack(const peru::String& folderPath, const peru::String& name, peru::ILog* log = nullptr,
                  peru::IStringLocalizer* localizer = nullptr);

    peru::String getName() const { return m_name; }
    std::int32_t getFileCount() const { return static_cast<std::int32_t>(m_files.size()); }
    // Null past the count.
    peru::P<CLanguageFile> getFile(std::int32_t index) const;
    // -1 when no file shares the language or the country.
    std::int32_t findBestFile(const CLanguageID& requested) const;
    // Pushes the file's texts into the localizer; -1 does nothing. False (and logged) on failure.
    bool activateFile(std::int32_t index);
    // The keys the last successful or partial activation stored.
    const std::vector<peru::String>& getActivatedKeys() const { return m_activatedKeys; }

private:
    peru::ILog& log() const;
    peru::IStringLocalizer& localizer() const;

    peru::String m_name;
    std::vector<peru::P<CLanguageFile>> m_files;
    std::vector<peru::String> m_activatedKeys;
    peru::P<peru::ILog> m_log;
    peru::P<peru::IStringLocalizer> m_localizer;
};

class CLanguageManager : public peru::CObject
{
public:
    // Without a log or localizer the process-wide ones serve.
    explicit CLanguageManager(const peru::P<peru::ILog>& log = nullptr,
                              const peru::P<peru::IStringLocalizer>& localizer = nullptr);
    ~CLanguageManager() override;

    // The process-wide manager; its creation fills the skins' language-tag hook.
    static CLanguageManager& getInstance();

    void loadPack(const peru::String& folderPath, const peru::String& name);
    peru::P<CLanguagePack> findPack(const peru::String& name) const;
    // 0 for a pack that was never loaded.
    std::int32_t getFileCount(const peru::String& name) const;
    // Null for an unknown pack or an index past the count.
    peru::P<CLanguageFile> getFile(const peru::String& name, std::int32_t index) const;
    bool setLanguage(const CLanguageID& language);
    CLanguageID getLanguage() const { return m_language; }
    // Not owned; never removed.
    void addListener(ILanguageManagerListener* listener);
    static CLanguageID getSystemLanguage();
    // The keys of the current language's texts that start with the prefix, in pack order (a key
    // of several packs once).
    std::vector<peru::String> getKeys(const peru::String& prefix) const;

private:
    peru::P<peru::ILog> m_log;
    peru::P<peru::IStringLocalizer> m_localizer;
    std::vector<peru::P<CLanguagePack>> m_packs;
    CLanguageID m_language = CLanguageID::neutral();
    std::vector<ILanguageManagerListener*> m_listeners;
    std::vector<peru::P<CLanguagePack>> m_activePacks;
};

} // namespace zvk_lang
