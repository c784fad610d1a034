/*
 * Turns the XML descriptors of transitions and filters into a catalogue of eight dedicated slots
 * and one general list, which index and name lookups use. loadAll scans the animations folder and
 * then the filter folder; scan collects the matching files, lets a fresh item load each one and
 * sorts the accepted items by their special-use code. Loading an item fills its name, source,
 * pictures and parameter descriptions, and each description turns its default into named effect
 * values. Unreadable XML or pictures are passed over without a message, whereas an unreadable
 * folder or a bad parameter throws CError out of the scan.
 */
#include "app/shell/catalogues/plugin_manager.h"

#include <set>
#include <utility>

#include <sys/stat.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include "app/shell/language/wx_util.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/platform/file_object.h"
#include "framework/platform/file_system.h"

namespace med {

namespace {

const wxString kNoName = "No Transition Name";

// A picture of the descriptor's folder; null when the file is missing or no picture.
std::unique_ptr<wxBitmap> loadPicture(const wxString& folder, const wxString& name)
{
    if (name.empty())
        return nullptr;
    wxFileName file(folder, name);
    if (!file.FileExists())
        return nullptr;
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(file.GetFullPath(), wxBITMAP_TYPE_ANY) || !image.IsOk())
        return nullptr;
    return std::make_unique<wxBitmap>(image);
}

// Caps the alpha rather than scaling it: opaque pixels go from 255 to 120, while one already at 80
// stays there. InitAlpha comes first because GetAlpha is null for an image without an alpha
// channel.
std::unique_ptr<wxBitmap> dimmed(const wxBitmap& icon)
{
    wxImage image = icon.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        alpha[i] = std::min<unsigned char>(alpha[i], 120);
    return std::make_unique<wxBitmap>(image);
}

// Every file below the folder whose name matches the pattern, depth first in the listings' order.
// True the first time the real folder behind `uri` is met: links to folders are followed, each folder once.
bool firstVisit(const peru::IURI& uri, std::set<std::pair<dev_t, ino_t>>& seen)
{
    peru::String path;
    peru::uriToPath(path, uri, false);
    struct stat info
    {
    };
    // Device and inode identify a folder whatever path led to it, so a link back to a parent
    // cannot recurse for ever. A path that cannot be formed or queried counts as not new, and the
    // folder is skipped.
    return !path.isEmpty() && ::stat(path.str().c_str(), &info) == 0 && seen.insert({info.st_dev, info.st_ino}).second;
}

void collectFiles(const peru::P<peru::IFileObjectCursor>& cursor, const peru::String& pattern,
                  std::vector<wxString>& out, std::set<std::pair<dev_t, ino_t>>& seen)
{
    while (cursor->next()) {
        if (cursor->isFolder()) {
            if (firstVisit(*cursor->getURI(), seen))
                collectFiles(cursor->openChildCursor(), pattern, out, seen);
        } else if (peru::win32::matchesPattern(cursor->getName(), pattern)) {
            peru::String path;
            peru::uriToPath(path, *cursor->getURI(), false);
            out.push_back(peru::toWxString(path));
        }
    }
}

} // namespace

CPluginParams::CPluginParams() : m_values(new CExtraParamsImpl, peru::adopt) {}

peru::P<CPluginParams> CPluginParams::create()
{
    return peru::adoptPtr(new CPluginParams);
}

// The descriptor name is set first because the errors quote it. The valid values must be complete
// before the default is looked up, and the default before applyValues; range and values add to one
// list, so "1,3" with "7" allows 1, 2, 3 and 7.
void CPluginParams::readFrom(const wxString& descriptorName, const wxXmlNode& element)
{
    m_descriptorName = descriptorName;
    m_kind = element.GetNodeContent();
    (void)wxutil::getPropVal(&element, "rangefloat", "");
    addRange(wxutil::getPropVal(&element, "range", ""));
    setValidValues(wxutil::getPropVal(&element, "values", ""));
    // A missing attribute counts as 0, which must itself be a valid value. Otherwise kNoDefault is
    // stored, and applyValues throws for the kinds it knows.
    const std::int32_t wanted = wxutil::getIntAttribute(&element, "default", 0);
    m_defaultValue =
        std::find(m_validValues.begin(), m_validValues.end(), wanted) != m_validValues.end() ? wanted : kNoDefault;
    applyValues();
}

void CPluginParams::addRange(const wxString& text)
{
    wxArrayString parts;
    wxutil::tokenize(text, parts, ",");
    long first = 0;
    long last = 0;
    // A malformed or descending range is ignored, unlike a bad entry in setValidValues. "2,2" adds
    // nothing either, as first must be below last.
    if (parts.size() != 2 || !parts[0].ToLong(&first, 10) || !parts[1].ToLong(&last, 10) || first >= last)
        return;
    for (long value = first; value <= last; ++value)
        m_validValues.push_back(static_cast<std::int32_t>(value));
}

void CPluginParams::setValidValues(const wxString& text)
{
    wxArrayString parts;
    wxutil::tokenize(text, parts, ",");
    for (const wxString& part : parts) {
        long value = 0;
        if (!part.ToLong(&value, 10))
            throw CError(7, wxString::Format("CPluginParams::setValidValues Animation %s Parameterstring could not "
                                             "be converted: %s",
                                             m_descriptorName, text));
        m_validValues.push_back(static_cast<std::int32_t>(value));
    }
}

std::int32_t CPluginParams::getSelectedValue() const
{
    if (m_defaultValue == kNoDefault)
        throw CError(6, wxString::Format("CPluginParams::getSelectedValue Animation %s invalid Default Parameter: %d",
                                         m_descriptorName, kNoDefault));
    return m_defaultValue;
}

// Clears and refills the same set, so a pointer taken from getValues shows the new values. An
// unknown kind leaves the set empty and never asks for the selected value, so it needs no default.
void CPluginParams::applyValues()
{
    m_values->clear();
    auto addFloats = [&](const char16_t* a, double x, const char16_t* b, double y) {
        m_values->add(CExtraParamsFloatValue::create(a, x));
        if (b)
            m_values->add(CExtraParamsFloatValue::create(b, y));
    };
    if (m_kind == "fivepoints") {
        // Values 1 to 4 select corners: 2 gives x[1] = 1 and y[1] = 1. Any other value, 5
        // included, gives the centre at 0.5, 0.5.
        const std::int32_t v = getSelectedValue();
        const double x[] = {0, 1, 0, 1};
        const double y[] = {1, 1, 0, 0};
        const bool known = v >= 1 && v <= 4;
        addFloats(u"OffsetX", known ? x[v - 1] : 0.5, u"OffsetY", known ? y[v - 1] : 0.5);
    } else if (m_kind == "turn") {
        const std::int32_t v = getSelectedValue();
        const double c[] = {1, -1, -1};
        const double h[] = {1, 0, 1};
        const bool known = v >= 1 && v <= 3;
        addFloats(u"factor_clockwise", known ? c[v - 1] : 1, u"factor_horizontal", known ? h[v - 1] : 0);
    } else if (m_kind == "move") {
        // Seven directions come from the tables, 3 giving 1 and 0; any other value gives the
        // eighth, 1 and -1, which the tables lack.
        const std::int32_t v = getSelectedValue();
        const double x[] = {0, -1, 1, -1, 1, 0, -1};
        const double y[] = {-1, -1, 0, 0, 1, 1, 1};
        const bool known = v >= 1 && v <= 7;
        addFloats(u"factorX", known ? x[v - 1] : 1, u"factorY", known ? y[v - 1] : -1);
    } else if (m_kind == "clock") {
        addFloats(u"factor_clockwise", getSelectedValue() == 1 ? -1 : 1, nullptr, 0);
    } else if (m_kind == "count") {
        m_values->add(CExtraParamsIntegerValue::create(u"countofitems", getSelectedValue()));
    } else if (m_kind == "size") {
        m_values->add(CExtraParamsIntegerValue::create(u"size", getSelectedValue()));
    } else if (m_kind == "forward") {
        m_values->add(CExtraParamsIntegerValue::create(u"forward", getSelectedValue()));
    } else if (m_kind == "fadein") {
        m_values->add(CExtraParamsStringValue::create(u"fadein", getSelectedValue() != 0 ? u"true" : u"false"));
    }
}

CPluginItem::~CPluginItem() = default;

peru::P<IExtraParams> CPluginItem::createDefaultParams() const
{
    peru::P<CExtraParamsImpl> set = peru::adoptPtr(new CExtraParamsImpl);
    for (const peru::P<CPluginParams>& description : m_params)
        set->appendAllFrom(*description->getValues());
    return set;
}

// True only for a readable file that names a source and is not hidden. m_hidden starts true and
// only a params element with hide set to false clears it, so a descriptor without params is
// refused.
bool CPluginItem::loadDescriptor(const wxString& path, const char* rootName, const char* sourceElement)
{
    m_folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    m_name = kNoName;
    m_source.clear();
    wxXmlDocument document;
    bool rootAccepted = false;
    {
        // A bad file is dropped quietly, never with a message box.
        wxLogNull quiet;
        rootAccepted = peru::loadXmlFileWithinNesting(document, path) && document.GetRoot();
    }
    if (rootAccepted) {
        const wxXmlNode* root = document.GetRoot();
        if (root->GetName() != rootName)
            return false;
        if (const wxXmlNode* name = wxutil::findChildElement(root, "name")) {
            m_specialUse = wxutil::getIntAttribute(name, "specialuse", 0);
            m_useOnly = wxutil::getIntAttribute(name, "useonly", 0);
            m_textId = wxutil::getPropVal(name, "textid", "");
            m_defaultDuration =
                peru::number_rule::duration(wxutil::getDoubleAttribute(name, "defaultduration", 4.0), 4.0);
            const wxString text = wxutil::getPropVal(name, "text", "");
            if (!m_textId.empty() && !text.empty())
                m_name = peru::toWxString(peru::localize(peru::fromWxString(m_textId), peru::fromWxString(text)));
            else if (m_textId.empty() && !text.empty())
                m_name = text;
        }
        if (const wxXmlNode* source = wxutil::findChildElement(root, sourceElement))
            m_source = wxutil::getPropVal(source, "src", "");
        if (const wxXmlNode* icon = wxutil::findChildElement(root, "icon")) {
            m_icon = loadPicture(m_folder, wxutil::getPropVal(icon, "src", ""));
            if (m_icon)
                m_dimmedIcon = dimmed(*m_icon);
        }
        // Without the element a 24 by 24 bitmap is made instead; an element whose picture fails to
        // load leaves the icon null.
        if (const wxXmlNode* menu = wxutil::findChildElement(root, "icon-menu"))
            m_menuIcon = loadPicture(m_folder, wxutil::getPropVal(menu, "src", ""));
        else
            m_menuIcon = std::make_unique<wxBitmap>(24, 24);
        if (const wxXmlNode* params = wxutil::findChildElement(root, "params")) {
            m_hidden = wxutil::getBoolAttribute(params, "hide", true);
            if (!m_hidden) {
                std::vector<wxXmlNode*> children;
                wxutil::findChildElements(params, "param", children);
                for (const wxXmlNode* child : children) {
                    peru::P<CPluginParams> description = CPluginParams::create();
                    description->readFrom(m_name, *child);
                    m_params.push_back(description);
                }
            }
        }
    }
    m_sourceFile = wxFileName(m_folder, m_source);
    return rootAccepted && !m_source.empty() && !m_hidden;
}

bool CAnimationItem::load(const wxString& path)
{
    return loadDescriptor(path, "transitionfile", "sequence");
}

bool CFilterItem::load(const wxString& path)
{
    // On a fresh item the special use is still 0 when the file is unreadable or has another root,
    // so such a file is refused here too.
    const bool usable = loadDescriptor(path, "filterfile", "filter");
    // The fade filter is taken whatever its source and hidden flag.
    return usable || getSpecialUse() == 100;
}

CPluginManager::CPluginManager() = default;

CPluginManager::CPluginManager(const wxFileName& animationsFolder, const wxFileName& filterFolder)
    : m_useAppFolders(false), m_animationsFolder(animationsFolder), m_filterFolder(filterFolder)
{}

// codes lists the special uses this scan may put in slots. An accepted item with another code
// joins m_general, so a transition marked 100 does not take the fade filter's slot.
template <class Item>
void CPluginManager::scan(const wxFileName& folder, const char* pattern, const char* unreadable, const char* unlistable,
                          std::initializer_list<std::int32_t> codes)
{
    const wxString path = folder.GetFullPath();
    if (!folder.IsDirReadable())
        throw CError(8, wxString::Format(unreadable, path));
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, peru::fromWxString(folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR)));
    peru::P<peru::IFileObjectCursor> cursor;
    try {
        cursor = peru::getFileSystemManager()->createFolderCursor(*uri, peru::String());
    } catch (const peru::CException&) {
        throw CError(8, wxString::Format(unlistable, path));
    }
    std::vector<wxString> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    // The start folder is recorded too, or a link back to it would have it scanned twice.
    firstVisit(*uri, seen);
    collectFiles(cursor, peru::String(pattern), files, seen);
    for (const wxString& file : files) {
        peru::P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new Item);
        // A descriptor's own error ends the scan and names the descriptor and its bad value.
        if (!item->load(file))
            continue;
        // The position is the slot index the header's getters use: code 1 is at index 2, so
        // getSpecialTransition1 returns m_slots[2]. Change both together.
        static const std::int32_t kSlotCodes[] = {2, 3, 1, 100, 101, 102, 103, 105};
        const std::int32_t code = item->getSpecialUse();
        bool placed = false;
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            for (int slot = 0; slot < 8; ++slot)
                if (kSlotCodes[slot] == code) {
                    // With two descriptors of one code, the later in the file order wins.
                    m_slots[slot] = item;
                    placed = true;
                }
        }
        if (!placed)
            m_general.push_back(item);
    }
}

// The result is true whenever it returns; failure comes as an exception. Entries are appended, so
// a second call without loadAll's clearing repeats them.
bool CPluginManager::loadTransitions()
{
    const wxFileName folder = m_useAppFolders ? getMovieEditorApp()->getAnimationsFolder() : m_animationsFolder;
    scan<CAnimationItem>(folder, "transition*.xml", "transition directory not readable: \"%s\"",
                         "could not open transitions directory \"%s\"", {1, 2, 3});
    return true;
}

bool CPluginManager::loadFilters()
{
    const wxFileName folder = m_useAppFolders ? getMovieEditorApp()->getFilterFolder() : m_filterFolder;
    scan<CFilterItem>(folder, "filter*.xml", "plugin directory not readable \"%s\"",
                      "plugin directory not readable \"%s\"", {100, 101, 102, 103, 105});
    return true;
}

// Transitions are scanned first, so their general entries have the lower indexes. m_loaded covers
// just the slots: with all eight filled and no general entry, isLoaded is true while the result is
// false.
bool CPluginManager::loadAll()
{
    m_general.clear();
    loadTransitions();
    loadFilters();
    m_loaded = true;
    // The fade filter may be accepted without a source, but its slot then fails this test.
    for (const peru::P<CPluginItem>& slot : m_slots)
        if (!slot || !slot->hasSource())
            m_loaded = false;
    return m_loaded && !m_general.empty();
}

wxString CPluginManager::getTransitionName(std::int32_t index) const
{
    // Also covers the -1 and -2 of findByName, for which getTransition's at() would throw.
    if (index < 0 || index >= getTransitionCount())
        return wxString();
    return m_general[std::size_t(index)]->getName();
}

std::int32_t CPluginManager::findByName(const wxString& text) const
{
    // The slot is checked by name only and before the list, so it wins over a general entry of the
    // same name. In the loop below, an empty text matches an entry that has no text id.
    if (m_slots[2] && text.IsSameAs(m_slots[2]->getName(), false))
        return -2;
    for (std::size_t i = 0; i < m_general.size(); ++i)
        if (text.IsSameAs(m_general[i]->getName(), false) || text.IsSameAs(m_general[i]->getTextId(), false))
            return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace med
