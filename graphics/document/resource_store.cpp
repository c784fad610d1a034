/*
 * Writes and reads objects that several XML nodes may share, so that a node after the first
 * carries only a reference. Both tables record an object under its number before its own content
 * is saved or loaded, so a reference met inside that content finds the entry already there. A
 * number that comes back under another type name, letter case aside, throws.
 */
#include "graphics/document/resource_store.h"

#include "framework/core/error/error.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

void CReusableWriteTable::Add(wxXmlNode* node, const wxString& typeName, IReusableResource* object,
                              IResourceOutputStore* store)
{
    if (!object)
        return;
    const std::int64_t id = object->GetObject();
    const auto found = m_types.find(id);
    const wxString recorded = found != m_types.end() ? found->second : wxString();
    // Checked before the node is touched, so a clash of types leaves no half-written reference.
    if (!recorded.empty() && recorded.CmpNoCase(typeName) != 0)
        throw peru::CException("Error adding unique resource. Type not equal", peru::String());
    std::int64_t written = id;
    if (!object->HasLastingIdentity()) {
        // Lasting identities (skins') lie below 10^10; readers only match numbers within one store.
        constexpr std::int64_t kFirstNumber = 10000000000;
        // An identity met before keeps its number, as emplace does not replace an entry; the first
        // new one gets 10000000000, the next 10000000001.
        const auto number = m_numbers.emplace(id, kFirstNumber + static_cast<std::int64_t>(m_numbers.size()));
        written = number.first->second;
    }
    SetXmlLong(node, "unique", written);
    if (!typeName.empty())
        SetXmlProperty(node, "type", typeName);
    if (recorded.empty()) {
        m_types[id] = typeName;
        object->Save(node, store);
    }
}

peru::P<IReusableResource> CReusableReadTable::Get(wxXmlNode* node, const wxString& typeName,
                                                   const peru::P<IReusableResource>& fresh, IResourceInputStore* store)
{
    std::int64_t id = -1;
    GetXmlLong(node, "unique", id);
    // Without a positive number there is nothing to share by, so the object is loaded and left out
    // of the tables.
    if (id <= 0) {
        fresh->Load(node, store);
        return fresh;
    }
    const auto type = m_types.find(id);
    if (type != m_types.end() && !type->second.empty() && type->second.CmpNoCase(typeName) != 0)
        throw peru::CException("Error get reuseable resource. Type different", peru::String());
    const auto known = m_objects.find(id);
    // The object from the first reference is returned as it is; `fresh` is neither loaded nor
    // kept.
    if (known != m_objects.end())
        return known->second;
    m_nodes[id] = node;
    m_objects[id] = fresh;
    m_types[id] = typeName;
    fresh->Load(node, store);
    return fresh;
}

} // namespace graphics
