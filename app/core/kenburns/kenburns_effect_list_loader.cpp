/*
 * Turns an XML file of Ken Burns templates into a list of items in memory, and back again. Loading
 * finds the "effects" element below the root and lets each item read its own attributes and
 * parameters; saving builds the same tree from the items and writes it through a file replacement.
 * The partial flag that load() leaves behind ties the pieces together: loadUserKenBurnsTemplates()
 * consults it before deciding whether a file that did not load may be renamed out of the way.
 */
#include "app/core/kenburns/kenburns_effect_list_loader.h"

#include <cstdio>
#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/io/file_replacement.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"

namespace med {

peru::P<CKenBurnsEffectListLoaderItem> CKenBurnsEffectListLoaderItem::create()
{
    return peru::adoptPtr(new CKenBurnsEffectListLoaderItem);
}

void CKenBurnsEffectListLoaderItem::read(const wxXmlNode* effect)
{
    m_textId = effect->GetAttribute("textid", wxString());
    m_text = effect->GetAttribute("text", wxString());
    m_image = effect->GetAttribute("img", wxString());
    m_params->readXml(effect);
}

void CKenBurnsEffectListLoaderItem::write(wxXmlNode* effect) const
{
    // Empty texts are left out of the element; read() gives an absent attribute the empty string,
    // so the item comes back the same.
    wxutil::addPropertyIfNotEmpty(effect, "textid", m_textId);
    wxutil::addPropertyIfNotEmpty(effect, "text", m_text);
    wxutil::addPropertyIfNotEmpty(effect, "img", m_image);
    m_params->writeXml(effect);
}

peru::P<CKenBurnsEffectListLoader> CKenBurnsEffectListLoader::create()
{
    return peru::adoptPtr(new CKenBurnsEffectListLoader);
}

// An index at or past the end is ignored, so an empty list needs no check by the caller.
void CKenBurnsEffectListLoader::remove(std::size_t index)
{
    if (index < m_items.size())
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CKenBurnsEffectListLoader::load(const wxString& path)
{
    // Both are reset before the first return, so a failed load leaves nothing of the previous file
    // behind.
    m_items.clear();
    m_partial = false;
    if (!wxFileName::FileExists(path))
        return false;
    // Silences wxWidgets' own log messages until the function returns; callers learn of a failure
    // from the result alone.
    wxLogNull quiet;
    wxXmlDocument document;
    if (!peru::loadXmlFileWithinNesting(document, path, kMaxKenBurnsTemplateFileBytes, &m_partial) ||
        !document.GetRoot())
        return false;
    const wxXmlNode* effects = wxutil::findChildElement(document.GetRoot(), "effects");
    // A document without an "effects" element counts as an empty list, not as a failure, so
    // loadUserKenBurnsTemplates() does not set it aside.
    if (!effects)
        return true;
    std::vector<wxXmlNode*> elements;
    wxutil::findChildElements(effects, "effect", elements);
    // The flag must be taken before the list is cut: with 1003 elements it becomes true and the
    // first 1000 are kept.
    m_partial = elements.size() > kMaxKenBurnsTemplates;
    if (m_partial)
        elements.resize(kMaxKenBurnsTemplates);
    m_items.reserve(elements.size());
    for (const wxXmlNode* element : elements) {
        peru::P<CKenBurnsEffectListLoaderItem> item = CKenBurnsEffectListLoaderItem::create();
        item->read(element);
        m_items.push_back(item);
    }
    return true;
}

bool CKenBurnsEffectListLoader::save(const wxString& path) const
{
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "movieeditor");
    auto* effects = new wxXmlNode(wxXML_ELEMENT_NODE, "effects");
    wxutil::appendChild(root, effects);
    for (const peru::P<CKenBurnsEffectListLoaderItem>& item : m_items) {
        auto* effect = new wxXmlNode(wxXML_ELEMENT_NODE, "effect");
        item->write(effect);
        wxutil::appendChild(effects, effect);
    }
    wxXmlDocument document;
    // The document takes ownership of the root and so of the whole tree below it, which is freed
    // with it on every return.
    document.SetRoot(root);
    document.SetFileEncoding("UTF-8");
    wxLogNull quiet;
    wxMemoryOutputStream out;
    // The XML goes to memory first, so a failure to produce it is found before the file on disk is
    // touched.
    if (!document.Save(out, 1))
        return false;
    std::string bytes(std::size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    // A half-written file must never replace the user's templates, which are theirs alone like the rest of the
    // settings.
    peru::CFileReplacement replacement;
    // The steps run in this order and stop at the first failure, so commit() is reached only after
    // all bytes were written.
    return replacement.beginOwn(peru::toNativePathWx(path), 0600) && replacement.write(bytes) && replacement.commit();
}

wxString loadUserKenBurnsTemplates(CKenBurnsEffectListLoader& loader, const wxString& path)
{
    if (!wxFileName::FileExists(path)) {
        // Loading an empty path fails at once, but it clears the list and the partial flag on the
        // way.
        loader.load(wxString());
        return wxString();
    }
    const bool loaded = loader.load(path);
    // Asked before the result of load(), because a partial file can give either: 1003 templates
    // load with true, a file over the byte limit with false. Neither may reach the rename below.
    if (loader.isPartial())
        return wxString::Format("The Ken Burns templates in \"%s\" are more than the list can show (at most %zu "
                                "templates in %llu KB); the list shows %zu of them, and the file is kept as it is: "
                                "templates cannot be added or removed until it holds fewer.",
                                path, kMaxKenBurnsTemplates,
                                static_cast<unsigned long long>(kMaxKenBurnsTemplateFileBytes >> 10),
                                loader.getCount());
    if (loaded)
        return wxString();
    const wxString kept = path + ".broken";
    if (std::rename(path.fn_str(), kept.fn_str()) != 0)
        return wxString::Format("The Ken Burns templates in \"%s\" could not be read nor set aside.", path);
    return wxString::Format("The Ken Burns templates in \"%s\" could not be read; the file was kept as \"%s\".", path,
                            kept);
}

} // namespace med
