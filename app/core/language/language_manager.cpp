/*
 * Finds the language files in a folder, reads their headers into packs, and on a language change
 * loads the texts of each pack's best match into the string localizer. Loading a pack only makes
 * its files known; their texts arrive with the next setLanguage call, so packs should be loaded
 * before it. Choosing a file rests on the scores of the language identifiers. Exceptions raised
 * while scanning or loading are logged at the pack level, so one bad file does not stop the
 * others.
 */
#include "app/core/language/language_manager.h"

#include <set>

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/resource_file.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "framework/platform/file_system.h"
#include "graphics/document/skin_manager.h"

namespace zvk_lang {

namespace {

const char* const kArea = "zvk_lang::manager";

bool sameNameNoCase(const peru::String& a, const peru::String& b)
{
    return a.toLowerCase() == b.toLowerCase();
}

// The exception entry of a file that could not be read; the cause follows on its own line.
void logLoadError(peru::ILog& log, const peru::String& path, const peru::String& type, const peru::String& cause)
{
    peru::String text = peru::String("error while loading '") + path + "'";
    if (!cause.isEmpty())
        text += peru::String("\n") + cause;
    log.logException(peru::String(kArea), peru::CException(text, type));
}

// Logs a CException or std::exception against the path and returns false; other thrown types pass
// through. Whatever the work did before it threw stays done, so callers must be able to live with
// a partial result.
template <class Work> bool guarded(peru::ILog& log, const peru::String& path, Work work)
{
    try {
        work();
        return true;
    } catch (const peru::CException& error) {
        logLoadError(log, path, error.getType(), error.getText());
    } catch (const std::exception& error) {
        logLoadError(log, path, peru::String("std::exception"), peru::String(std::string(error.what())));
    }
    return false;
}

peru::String nativePath(const peru::IURI& uri)
{
    peru::String path;
    peru::uriToPath(path, uri, false);
    return path;
}

// Reads the manager on each call, so the skins follow later language changes. It must not run
// before getInstance has finished its first call, because that would re-enter the initializer of
// the static there.
wxString currentLanguageTag()
{
    return wxString(peru::toWideText(CLanguageManager::getInstance().getLanguage().toTag()));
}

} // namespace

// --- file ---

CLanguageFile::CLanguageFile(const peru::IURI& uri) : m_uri(peru::cloneURI(uri)), m_path(nativePath(uri))
{
    peru::CResourceFile file;
    // Comes first because it raises on an unreadable file, which ends the construction before any
    // field is taken from it.
    file.loadHeader(m_path);
    m_author = file.getAuthor();
    m_applicationId = file.getApidText1();
    m_applicationText = file.getApidText2();
    // A tag that cannot be resolved does not raise: the identifier then has no language and the
    // English names below stay empty. The native names come from the file itself, not from the
    // tables.
    m_language = CLanguageID::fromText(file.getTagText(), CLanguageID::kTag);
    if (m_language.hasLanguageName())
        m_englishLanguageName = m_language.getLanguageName();
    if (m_language.hasCountryName())
        m_englishCountryName = m_language.getCountryName();
    m_nativeLanguageName = file.getLanguageText2();
    m_nativeCountryName = file.getLanguageText3();
    m_comment = file.getComment();
}

// --- pack ---

CLanguagePack::CLanguagePack(const peru::String& folderPath, const peru::String& name, peru::ILog* log,
                             peru::IStringLocalizer* localizer)
    : m_name(name), m_log(log), m_localizer(localizer)
{
    peru::String folder = folderPath;
    if (folder.isEmpty() || !folder.str().ends_with('/'))
        folder += "/";
    // Two guards are nested: this one ends the scan when the folder fails and keeps the files
    // found so far, while the inner one covers a single file and lets the loop go on.
    guarded(this->log(), folder, [&] {
        peru::P<peru::IURI> uri;
        peru::pathToURI(uri, folder);
        peru::P<peru::IFileObjectCursor> cursor =
            peru::getFileSystemManager()->createFolderCursor(*uri, peru::String("*.zvkLang"));
        while (cursor && cursor->next()) {
            if (cursor->isFolder())
                continue;
            peru::P<peru::IURI> fileURI = cursor->getURI();
            peru::P<CLanguageFile> file;
            guarded(this->log(), nativePath(*fileURI), [&] { file = peru::adoptPtr(new CLanguageFile(*fileURI)); });
            // The pointer is still null if the constructor raised. The order of insertion fixes
            // the file indexes and also decides ties in findBestFile.
            if (file && (m_name.isEmpty() || sameNameNoCase(file->getApplicationId(), m_name)))
                m_files.push_back(file);
        }
    });
}

peru::ILog& CLanguagePack::log() const
{
    // Looked up at each use rather than stored, so a pack made without a log uses whatever the
    // process-wide one is at that moment. The localizer works the same way.
    return m_log ? *m_log : *peru::getLogManager();
}

peru::IStringLocalizer& CLanguagePack::localizer() const
{
    return m_localizer ? *m_localizer : *peru::getStringLocalizer();
}

peru::P<CLanguageFile> CLanguagePack::getFile(std::int32_t index) const
{
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return m_files[static_cast<std::size_t>(index)];
}

std::int32_t CLanguagePack::findBestFile(const CLanguageID& requested) const
{
    std::int32_t best = -1;
    std::int32_t bestScore = 0;
    for (std::int32_t i = 0; i < getFileCount(); ++i) {
        const CLanguageID& candidate = m_files[static_cast<std::size_t>(i)]->getLanguageID();
        const std::int32_t score = requested.score(candidate);
        // Besides dropping files that match nothing, this keeps the tie test below from running
        // while best is still -1, since a score of 0 would equal the starting bestScore.
        if (score == 0)
            continue;
        // Of two equally good files the later wins only when the two differ more from each
        // other than they match the request (one matches the language, the other the country).
        if (score > bestScore ||
            (score == bestScore && candidate.score(m_files[static_cast<std::size_t>(best)]->getLanguageID()) < bestScore)) {
            // For a request of "de-AT", "de-DE" scores 1 and is taken first. A following "fr-AT"
            // also scores 1 but has 0 in common with "de-DE", so it replaces it; a following
            // "de-CH" shares the language, scores 1 against it and does not.
            best = i;
            bestScore = score;
        }
    }
    return best;
}

bool CLanguagePack::activateFile(std::int32_t index)
{
    // The "no match" result of findBestFile can be passed straight in and counts as success.
    if (index == -1)
        return true;
    peru::P<CLanguageFile> file = getFile(index);
    if (!file)
        return false;
    // Cleared only once the index is known to be good, so a bad index leaves the earlier key list
    // alone.
    m_activatedKeys.clear();
    return guarded(log(), file->getNativePath(), [&] {
        peru::CResourceFile resources;
        resources.load(file->getNativePath());
        peru::IStringLocalizer& texts = localizer();
        for (auto cursor = resources.begin(); resources.next(cursor);) {
            texts.set(cursor.entry->key, cursor.entry->text);
            // Recorded after the text is stored, so if a later entry raises, the list still names
            // just the keys that reached the localizer.
            m_activatedKeys.push_back(cursor.entry->key);
        }
    });
}

// --- manager ---

CLanguageManager::CLanguageManager(const peru::P<peru::ILog>& log, const peru::P<peru::IStringLocalizer>& localizer)
    : m_log(log), m_localizer(localizer)
{
}

CLanguageManager::~CLanguageManager() = default;

CLanguageManager& CLanguageManager::getInstance()
{
    // Created once, on first use. The extra reference is never given back, so the manager outlives
    // static destruction and the hook never meets a destroyed one.
    static CLanguageManager* instance = [] {
        auto* manager = new CLanguageManager;
        manager->addRef();
        graphics::SetLanguageTagHook(&currentLanguageTag);
        return manager;
    }();
    return *instance;
}

void CLanguageManager::loadPack(const peru::String& folderPath, const peru::String& name)
{
    // Names are unique apart from case: a second load under a known name does nothing, even with
    // another folder. findPack relies on this when it returns the first match.
    if (findPack(name))
        return;
    peru::ILog& log = m_log ? *m_log : *peru::getLogManager();
    // Either pointer may be null here; the pack then falls back to the process-wide service
    // itself.
    peru::P<CLanguagePack> pack = peru::adoptPtr(new CLanguagePack(folderPath, name, m_log.get(), m_localizer.get()));
    log.info(peru::String(kArea),
             peru::String("Added '") + name + "' (files=" + peru::String(std::to_string(pack->getFileCount())) + ")");
    m_packs.push_back(pack);
}

peru::P<CLanguagePack> CLanguageManager::findPack(const peru::String& name) const
{
    for (const peru::P<CLanguagePack>& pack : m_packs) {
        if (sameNameNoCase(pack->getName(), name))
            return pack;
    }
    return nullptr;
}

std::int32_t CLanguageManager::getFileCount(const peru::String& name) const
{
    peru::P<CLanguagePack> pack = findPack(name);
    return pack ? pack->getFileCount() : 0;
}

peru::P<CLanguageFile> CLanguageManager::getFile(const peru::String& name, std::int32_t index) const
{
    peru::P<CLanguagePack> pack = findPack(name);
    return pack ? pack->getFile(index) : nullptr;
}

bool CLanguageManager::setLanguage(const CLanguageID& language)
{
    // Stored before the listeners are called, so getLanguage and the skins' tag hook already give
    // the new language inside languageChanged. The localizer is emptied next, before any pack is
    // activated, so texts of the old language don't linger.
    m_language = language;
    (m_localizer ? *m_localizer : *peru::getStringLocalizer()).clear();
    m_activePacks.clear();
    bool found = false;
    for (const peru::P<CLanguagePack>& pack : m_packs) {
        const std::int32_t index = pack->findBestFile(language);
        if (index >= 0) {
            pack->activateFile(index);
            m_activePacks.push_back(pack);
            found = true;
        }
    }
    // Called after the localizer has been filled, and also when no pack had a match. A listener
    // must not add another one from its callback, as growing the vector would invalidate this
    // loop.
    for (ILanguageManagerListener* listener : m_listeners)
        listener->languageChanged(language);
    return found;
}

void CLanguageManager::addListener(ILanguageManagerListener* listener)
{
    // Null is ignored, but duplicates are not filtered: a listener added twice is called twice. It
    // has to live as long as languages can change.
    if (listener)
        m_listeners.push_back(listener);
}

std::vector<peru::String> CLanguageManager::getKeys(const peru::String& prefix) const
{
    std::vector<peru::String> keys;
    std::set<peru::String> seen;
    const std::string start = prefix.str();
    for (const peru::P<CLanguagePack>& pack : m_activePacks) {
        for (const peru::String& key : pack->getActivatedKeys()) {
            // The set filters repeats while the vector keeps the order of first appearance. The
            // prefix is case-sensitive, an empty one matches all keys, and before the first
            // setLanguage there are no active packs and so no keys.
            if (key.str().starts_with(start) && seen.insert(key).second)
                keys.push_back(key);
        }
    }
    return keys;
}

CLanguageID CLanguageManager::getSystemLanguage()
{
    // Only reports the language; the current one changes when a caller passes the result to
    // setLanguage.
    return CLanguageID::fromUserDefaultLocale();
}

} // namespace zvk_lang
