#pragma once
// Named extra values that travel with a document through its XML form and its copies.
#include <cstdint>
#include <map>

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"

namespace graphics {

struct IResourceOutputStore;
struct IResourceInputStore;

class CXData : public peru::CObject
{
public:
    virtual void SaveXml(wxXmlNode* node, IResourceOutputStore* store) const = 0;
    virtual void LoadXml(wxXmlNode* node, IResourceInputStore* store) = 0;
    virtual wxString GetTypeName() const = 0;
    virtual peru::P<CXData> Clone() const = 0;
    virtual bool IsEmpty() const = 0;
};

class CStringXData : public CXData
{
public:
    explicit CStringXData(const wxString& text = wxString()) : m_value(text) {}
    void SaveXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    void LoadXml(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "string"; }
    peru::P<CXData> Clone() const override;
    bool IsEmpty() const override { return m_value.empty(); }
    const wxString& GetValue() const { return m_value; }

private:
    wxString m_value;
};

// Empty when any component is 0, so a rectangle at the origin counts as empty.
class CRectXData : public CXData
{
public:
    explicit CRectXData(const CDoubleRect& rect = CDoubleRect()) : m_value(rect) {}
    void SaveXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    void LoadXml(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "rect"; }
    peru::P<CXData> Clone() const override;
    bool IsEmpty() const override;
    const CDoubleRect& GetValue() const { return m_value; }

private:
    CDoubleRect m_value;
};

class CIntXData : public CXData
{
public:
    explicit CIntXData(std::int32_t value = 0) : m_value(value) {}
    void SaveXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    void LoadXml(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "int"; }
    peru::P<CXData> Clone() const override;
    bool IsEmpty() const override { return false; }
    std::int32_t GetValue() const { return m_value; }

private:
    std::int32_t m_value;
};

// "string", "rect" or "int", matched exactly; null for any other name.
peru::P<CXData> NewXDataByTypeName(const wxString& typeName);

class CXDatas : public peru::CObject
{
public:
    static peru::P<CXDatas> Create();

    // Each held value becomes a child named by its key; a key that is no XML name is skipped.
    virtual void SaveXml(wxXmlNode* node, IResourceOutputStore* store) const;
    // Adds to what is held; children of unknown types are skipped.
    virtual void LoadXml(wxXmlNode* node, IResourceInputStore* store);

    // An empty value clears the entry; the key stays.
    void Set(const wxString& key, const peru::P<CXData>& value);
    void SetString(const wxString& key, const wxString& text);
    void SetInt(const wxString& key, std::int32_t number);
    // May be null; a missing key is entered with null.
    peru::P<CXData> Get(const wxString& key);
    std::int32_t GetInt(const wxString& key);
    bool IsEmpty() const;
    // Empty values are not carried over.
    peru::P<CXDatas> Clone() const;

    const std::map<wxString, peru::P<CXData>>& GetEntries() const { return m_entries; }

private:
    std::map<wxString, peru::P<CXData>> m_entries;
};

} // namespace graphics
