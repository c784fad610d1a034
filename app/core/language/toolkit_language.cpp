/*
 * Carries a change of language into wxWidgets. languageChanged empties the text cache, names the
 * new locale, has installCatalogue turn the "id:" texts into an in-memory message catalogue, and
 * then relabels the stock buttons of the open windows. That order matters: the catalogue is filled
 * through getText, and the relabelling reads stock labels through the catalogue just installed.
 * The cache is shared between threads under m_lock, while the stock labels seen so far are kept in
 * a static map for the whole run.
 */
#include "app/core/language/toolkit_language.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/log.h>
#include <wx/stockitem.h>
#include <wx/toplevel.h>
#include <wx/translation.h>

#include "app/core/language/gtk_button.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"

namespace wxutil {

namespace {

const char* const kDomain = "lumetta";
// The language name the catalogue is offered under; the toolkit only matches it with itself.
const char* const kCatalogueLanguage = "zz_ZZ";

wxString toolkitLanguageToWx(const peru::String& text)
{
    return wxString(peru::toWideText(text));
}

peru::String toolkitLanguageFromWx(const wxString& text)
{
    const std::wstring wide = text.ToStdWstring();
    return peru::fromWideText(wide.c_str(), wide.size());
}

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// "&OK" gives "OK"; "&&" stays a literal "&".
std::string withoutMnemonic(const std::string& text)
{
    // A single "&" is dropped, also at the end of the text: "A&&B &C" gives "A&B C".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// The toolkit's "&" mnemonics in GTK's "_" form.
std::string gtkMnemonics(const std::string& text)
{
    // A literal "_" has to be doubled, or GTK would take it for a mnemonic: "&Save_As && Co" gives
    // "_Save__As & Co".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += "__";
        } else if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += text[++i];
            else
                out += '_';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The printf fields of a text, each as its position (its place when it names none), its "*" arguments and its length
// and conversion; what is no field ends the list with "?". The toolkit formats some of its texts with arguments of its
// own (a message box's title with the program's name), so a translation whose fields differ would read arguments that
// were never passed.
std::vector<std::string> printfFields(const std::string& text)
{
    // Width, precision and flags are read but not kept, as they take no argument: "%-5ld" gives
    // "1:ld". A "*" does take one and is kept: "%.*f" gives "1:*f".
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::string field;
        std::size_t at = i + 1;
        const auto digits = [&] {
            const std::size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            return text.substr(start, at - start);
        };
        // Digits are a position only when "$" follows: "%2$s" gives "2:s", while in "%5d" the 5 is
        // read again as a width and the field becomes "1:d".
        const std::size_t start = at;
        std::string position = digits();
        if (position.empty() || at >= text.size() || text[at] != '$') {
            at = start; // a width, read below
            position = std::to_string(fields.size() + 1);
        } else {
            ++at;
        }
        field += position + ":";
        while (at < text.size() && std::strchr("-+ #0'", text[at]))
            ++at;
        // The first round reads the width, the second the precision, which is reached only after a
        // ".".
        for (int part = 0; part < 2; ++part) {
            if (at < text.size() && text[at] == '*') {
                field += '*';
                ++at;
                if (!digits().empty() && at < text.size() && text[at] == '$')
                    ++at;
            } else {
                digits();
            }
            if (part == 0 && at < text.size() && text[at] == '.')
                ++at;
            else
                break;
        }
        while (at < text.size() && std::strchr("hlLqjzt", text[at]))
            field += text[at++];
        // A "%" at the end of the text lands here too, so "100%" gives "?". In "50% off" the space
        // counts as a flag and the "o" as the conversion, which gives "1:o".
        if (at >= text.size() || !std::strchr("diouxXeEfFgGaAcspnCS", text[at])) {
            fields.push_back("?");
            return fields;
        }
        field += text[at];
        fields.push_back(field);
        i = at;
    }
    // Fields that name their argument may stand in any order.
    std::sort(fields.begin(), fields.end());
    return fields;
}

// Serves the catalogue bytes from memory instead of from files on disk. It keeps its own copy, so
// the catalogue can be loaded more than once.
class CCatalogueLoader : public wxTranslationsLoader
{
public:
    explicit CCatalogueLoader(std::string data) : m_data(std::move(data)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
    {
        if (domain != kDomain)
            return nullptr;
        // The buffer made by CreateOwned releases its memory with free(), so the copy has to come
        // from malloc.
        char* copy = static_cast<char*>(std::malloc(m_data.size()));
        std::memcpy(copy, m_data.data(), m_data.size());
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateOwned(copy, m_data.size()), domain);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString languages;
        if (domain == kDomain)
            languages.push_back(kCatalogueLanguage);
        return languages;
    }

private:
    std::string m_data;
};

// Every stock label any language gave each stock id, so that a button still showing an
// earlier language's stock text is known as a stock button.
std::map<int, std::set<wxString>>& seenStockLabels()
{
    static std::map<int, std::set<wxString>> labels;
    return labels;
}

// Notes each stock label with and without its mnemonic, in whatever translations are installed at
// the time of the call. The sets drop repeats, so calling it again does no harm.
void recordStockLabels()
{
    for (int id = wxID_LOWEST; id <= wxID_HIGHEST; ++id) {
        if (!wxIsStockID(id))
            continue;
        std::set<wxString>& labels = seenStockLabels()[id];
        labels.insert(wxGetStockLabel(id));
        labels.insert(wxGetStockLabel(id, wxSTOCK_NOFLAGS));
    }
}

// Walks the window and all its descendants. A button with a stock id is changed only if its label
// is empty, is the current stock label or was one in an earlier language; a text the program chose
// itself stays.
void relabelTree(wxWindow* window)
{
    if (auto* button = dynamic_cast<wxButton*>(window)) {
        const int id = button->GetId();
        const wxString label = button->GetLabel();
        if (wxIsStockID(id) && (label.empty() || wxIsStockLabel(id, label) || seenStockLabels()[id].count(label))) {
            const wxString text = wxGetStockLabel(id);
            button->SetLabel(text);
            // Has to follow SetLabel, which may switch the widget back to GTK's stock item. With
            // use_stock off and use_underline on, GTK shows the given text and reads "_" as the
            // mnemonic.
            if (void* widget = button->GetHandle()) {
                gtk_button_set_use_stock(widget, 0);
                gtk_button_set_use_underline(widget, 1);
                gtk_button_set_label(widget, gtkMnemonics(utf8(text)).c_str());
            }
        }
    }
    for (wxWindow* child : window->GetChildren())
        relabelTree(child);
}

} // namespace

// --- locale ---

CLocale::CLocale(int languageNumber, const wxString& localeName)
    : m_languageNumber(languageNumber), m_localeName(localeName)
{}

// The domain is ignored: the process-wide manager answers for all of them, whichever manager
// created this locale.
wxString CLocale::GetString(const wxString& text, const wxString&) const
{
    return CLanguageManager::getInstance().getText(text);
}

// --- manager ---

CLanguageManager::CLanguageManager(zvk_lang::CLanguageManager* source, const peru::P<peru::IStringLocalizer>& localizer)
    : m_source(source), m_localizer(localizer), m_locale(peru::adoptPtr(new CLocale(0, wxString())))
{}

CLanguageManager::~CLanguageManager() = default;

CLanguageManager& CLanguageManager::getInstance()
{
    // Created on the first call. The extra reference is never released, so the manager lives until
    // the process ends and can stay registered as a listener.
    static CLanguageManager* instance = [] {
        auto* manager = new CLanguageManager;
        manager->addRef();
        return manager;
    }();
    return *instance;
}

wxString CLanguageManager::getText(const wxString& text)
{
    const peru::String key = peru::String("id:") + toolkitLanguageFromWx(text);
    // Held during the localizer call as well, so a text missing from the cache is looked up by one
    // thread at a time. A caller that already holds m_lock should not come here.
    wxCriticalSectionLocker lock(m_lock);
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return it->second;
    peru::IStringLocalizer& localizer = m_localizer ? *m_localizer : *peru::getStringLocalizer();
    wxString answer = toolkitLanguageToWx(localizer.localize(key, toolkitLanguageFromWx(text)));
    // With "%s: %d" as the text, "%2$d: %1$s" is accepted, as both give "1:s" and "2:d"; "%s: %s"
    // is refused and the original text is used. The fallback is cached like any other answer.
    if (printfFields(utf8(answer)) != printfFields(utf8(text)))
        answer = text;
    m_cache.emplace(key, answer);
    return answer;
}

wxString CLanguageManager::toLocaleName(const zvk_lang::CLanguageID& language)
{
    std::string name = language.toTag().str();
    // Looked up before the hyphens are replaced. Everything after the first one is put in upper
    // case, so "zh-hans-cn" gives "zh_HANS_CN".
    const std::size_t first = name.find('-');
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    if (first != std::string::npos) {
        for (std::size_t i = first + 1; i < name.size(); ++i)
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    return wxString::FromUTF8(name);
}

void CLanguageManager::languageChanged(const zvk_lang::CLanguageID& language)
{
    {
        // Released before installCatalogue runs, because getText takes the same lock. The cache
        // must be empty by then, or the new catalogue would be filled with the previous language's
        // texts.
        wxCriticalSectionLocker lock(m_lock);
        m_cache.clear();
    }
    const wxString name = toLocaleName(language);
    // An empty name is not looked up; like an unknown language it gives the number 0.
    const wxLanguageInfo* info = name.empty() ? nullptr : wxLocale::FindLanguageInfo(name);
    m_locale = peru::adoptPtr(new CLocale(info ? info->Language : 0, name));
    installCatalogue();
    for (wxWindow* window : wxTopLevelWindows)
        relabelStockButtons(window);
}

void CLanguageManager::installCatalogue()
{
    // Taken before the swap, while the old translations still answer, so that labels already on
    // buttons can be recognised later.
    recordStockLabels();
    zvk_lang::CLanguageManager& source = m_source ? *m_source : zvk_lang::CLanguageManager::getInstance();
    std::map<std::string, std::string> explicitTexts;
    for (const peru::String& key : source.getKeys(peru::String("id:"))) {
        // Cuts off the three characters of "id:"; the rest of the key is the original text.
        const wxString original = toolkitLanguageToWx(key.subString(3, key.length()));
        explicitTexts[utf8(original)] = utf8(getText(original));
    }
    // Stock texts are asked for with and without their mnemonic; a pack may give either form.
    std::map<std::string, std::string> texts = explicitTexts;
    // "Cancel" with "Abbrechen" also adds "&Cancel" with "&Abbrechen", and "&Open" with "&Auf"
    // also adds "Open" with "Auf". emplace leaves an existing entry alone, so a form the pack
    // gives itself wins over a derived one.
    for (const auto& [original, translated] : explicitTexts) {
        if (original.find('&') == std::string::npos) {
            const std::string marked = translated.find('&') == std::string::npos ? "&" + translated : translated;
            texts.emplace("&" + original, marked);
        } else {
            texts.emplace(withoutMnemonic(original), withoutMnemonic(translated));
        }
    }
    // A key of just "id:", or an original of "&" alone, leads to an empty original, which a ".mo"
    // catalogue reserves for its header entry.
    texts.erase("");
    auto* translations = new wxTranslations;
    // The loader belongs to the translations object from here on. Loader and language must both be
    // set before AddCatalog, which uses them to find the catalogue.
    translations->SetLoader(new CCatalogueLoader(buildMessageCatalogue(texts)));
    translations->SetLanguage(kCatalogueLanguage);
    {
        // Silences the toolkit's log messages until the end of this block.
        wxLogNull quiet;
        translations->AddCatalog(kDomain);
    }
    // Takes ownership and deletes the translations installed before.
    wxTranslations::Set(translations);
    recordStockLabels();
}

bool registerToolkitLanguageManager()
{
    static std::atomic<bool> registered{false};
    // exchange sets the flag and returns its old value in one step, so of several threads calling
    // at once only one adds the listener.
    if (registered.exchange(true))
        return false;
    zvk_lang::CLanguageManager::getInstance().addListener(&CLanguageManager::getInstance());
    return true;
}

void relabelStockButtons(wxWindow* root)
{
    if (root)
        relabelTree(root);
}

std::string buildMessageCatalogue(const std::map<std::string, std::string>& texts)
{
    // The map keeps the originals in byte order, which readers of the format need for their binary
    // search. The header entry under "" sorts first and tells them the texts are UTF-8.
    std::map<std::string, std::string> entries = texts;
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    // Seven 32-bit numbers come first, then two tables with 8 bytes per entry, then the strings.
    // One text plus the header entry makes count 2, so the tables start at 28 and 44 and the
    // strings at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t offset = translations + 8 * count;
    std::string tables;
    std::string strings;
    auto put = [](std::string& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(value >> (8 * i)));
    };
    std::string originalTable;
    std::string translationTable;
    for (const auto& [original, translated] : entries) {
        // The length leaves out the closing zero byte, though that byte is stored. Offsets count
        // from the start of the catalogue.
        put(originalTable, static_cast<std::uint32_t>(original.size()));
        put(originalTable, offset + static_cast<std::uint32_t>(strings.size()));
        strings += original;
        strings.push_back('\0');
    }
    for (const auto& [original, translated] : entries) {
        put(translationTable, static_cast<std::uint32_t>(translated.size()));
        put(translationTable, offset + static_cast<std::uint32_t>(strings.size()));
        strings += translated;
        strings.push_back('\0');
    }
    std::string out;
    put(out, 0x950412de);
    put(out, 0);
    put(out, count);
    put(out, originals);
    put(out, translations);
    // A hash table of size 0, so readers fall back to searching the sorted originals.
    put(out, 0);
    put(out, offset);
    return out + originalTable + translationTable + strings;
}

} // namespace wxutil
