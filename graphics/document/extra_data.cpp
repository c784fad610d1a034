/*
 * Stores typed extra values under string keys and carries them through XML and copies. CXDatas
 * owns the map and handles keys and types, while each CXData writes and reads its own "value"
 * attribute. On saving, the type name goes into a "type" attribute, and on loading that name picks
 * the class to create. A null entry stands for no value: saving, cloning and the emptiness test
 * pass over it.
 */
#include "graphics/document/extra_data.h"

#include <wx/log.h>

#include "graphics/document/xml_helpers.h"

namespace graphics {

void CStringXData::SaveXml(wxXmlNode* node, IResourceOutputStore*) const
{
    SetXmlProperty(node, "value", m_value);
}

void CStringXData::LoadXml(wxXmlNode* node, IResourceInputStore*)
{
    // Reset first, so that nothing of the old text stays when the node has no value to give.
    m_value.clear();
    GetXmlProperty(node, "value", m_value);
}

peru::P<CXData> CStringXData::Clone() const
{
    return peru::adoptPtr<CXData>(new CStringXData(m_value));
}

void CRectXData::SaveXml(wxXmlNode* node, IResourceOutputStore*) const
{
    SetXmlRect(node, "value", m_value);
}

void CRectXData::LoadXml(wxXmlNode* node, IResourceInputStore*)
{
    m_value = CDoubleRect();
    GetXmlRect(node, "value", m_value);
}

peru::P<CXData> CRectXData::Clone() const
{
    return peru::adoptPtr<CXData>(new CRectXData(m_value));
}

bool CRectXData::IsEmpty() const
{
    return m_value.x == 0 || m_value.y == 0 || m_value.width == 0 || m_value.height == 0;
}

void CIntXData::SaveXml(wxXmlNode* node, IResourceOutputStore*) const
{
    SetXmlInt(node, "value", m_value);
}

void CIntXData::LoadXml(wxXmlNode* node, IResourceInputStore*)
{
    int value = 0;
    if (!GetXmlInt(node, "value", value))
        value = 0;
    m_value = value;
}

peru::P<CXData> CIntXData::Clone() const
{
    return peru::adoptPtr<CXData>(new CIntXData(m_value));
}

// The names must match what GetTypeName returns, since SaveXml writes that name and LoadXml looks
// it up here. A new type that is missing here is saved but skipped on loading.
peru::P<CXData> NewXDataByTypeName(const wxString& typeName)
{
    if (typeName == "string")
        return peru::adoptPtr<CXData>(new CStringXData());
    if (typeName == "rect")
        return peru::adoptPtr<CXData>(new CRectXData());
    if (typeName == "int")
        return peru::adoptPtr<CXData>(new CIntXData());
    return {};
}

peru::P<CXDatas> CXDatas::Create()
{
    return peru::adoptPtr(new CXDatas());
}

void CXDatas::SaveXml(wxXmlNode* node, IResourceOutputStore* store) const
{
    for (const auto& [key, value] : m_entries) {
        if (!value)
            continue;
        if (!IsValidXmlName(key)) {
            wxLogWarning("Extra data \"%s\" is not saved: its name cannot be an XML element name.", key);
            continue;
        }
        wxXmlNode* child = NewXmlChild(node, key);
        SetXmlProperty(child, "type", value->GetTypeName());
        value->SaveXml(child, store);
    }
}

void CXDatas::LoadXml(wxXmlNode* node, IResourceInputStore* store)
{
    for (wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        peru::P<CXData> value = NewXDataByTypeName(child->GetAttribute("type"));
        if (!value)
            continue;
        value->LoadXml(child, store);
        // The element name becomes the key, and a value already held under it is replaced. This
        // bypasses Set, so a loaded value is kept even when it is empty.
        m_entries[child->GetName()] = value;
    }
}

void CXDatas::Set(const wxString& key, const peru::P<CXData>& value)
{
    // Null and empty values are both stored as null, so setting an empty string clears an entry.
    // SetInt with 0 does hold a value, because an integer never counts as empty.
    m_entries[key] = (value && !value->IsEmpty()) ? value : peru::P<CXData>();
}

void CXDatas::SetString(const wxString& key, const wxString& text)
{
    Set(key, peru::adoptPtr<CXData>(new CStringXData(text)));
}

void CXDatas::SetInt(const wxString& key, std::int32_t number)
{
    Set(key, peru::adoptPtr<CXData>(new CIntXData(number)));
}

peru::P<CXData> CXDatas::Get(const wxString& key)
{
    // The index operator adds a missing key, which is why Get and GetInt are not const.
    return m_entries[key];
}

std::int32_t CXDatas::GetInt(const wxString& key)
{
    peru::P<CXData> value = Get(key);
    // A missing value and one of another type both give 0, the same as a stored 0.
    const CIntXData* number = peru::interfaceCast<CIntXData>(value.get());
    return number ? number->GetValue() : 0;
}

bool CXDatas::IsEmpty() const
{
    for (const auto& entry : m_entries)
        if (entry.second)
            return false;
    return true;
}

// The values are cloned too, so the copy shares no value objects with the original.
peru::P<CXDatas> CXDatas::Clone() const
{
    peru::P<CXDatas> copy = Create();
    for (const auto& [key, value] : m_entries)
        if (value)
            copy->Set(key, value->Clone());
    return copy;
}

} // namespace graphics
