#pragma once
// The transition and filter descriptors: small XML files in the animations and filter folders that
// name a render sequence or a filter source, a display name, pictures, a default duration and the
// parameter descriptions their default effect parameters come from.
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "render/model/extra_params.h"

namespace med {

class CPluginParams : public peru::CObject
{
public:
    static constexpr std::int32_t kNoDefault = INT_MAX;

    static peru::P<CPluginParams> create();

    // Reads kind, valid values and default from a "param" element; med::CError code 7 for a bad
    // "values" text, code 6 for a known kind without a valid default.
    void readFrom(const wxString& descriptorName, const wxXmlNode& element);
    // "first,last" adds first to last when first < last.
    void addRange(const wxString& text);
    // Comma-separated integers; med::CError code 7 at the first that is none.
    void setValidValues(const wxString& text);
    // med::CError code 6 when there is no valid default.
    std::int32_t getSelectedValue() const;
    // The default values of the kind into the value set.
    void applyValues();

    wxString getKind() const { return m_kind; }
    void setKind(const wxString& kind) { m_kind = kind; }
    void setDefaultValue(std::int32_t value) { m_defaultValue = value; }
    const std::vector<std::int32_t>& getValidValues() const { return m_validValues; }
    const peru::P<CExtraParamsImpl>& getValues() const { return m_values; }

private:
    CPluginParams();

    wxString m_kind;
    peru::P<CExtraParamsImpl> m_values;
    std::int32_t m_defaultValue = kNoDefault;
    std::vector<std::int32_t> m_validValues;
    wxString m_descriptorName;
};

class CPluginItem : public peru::CObject
{
public:
    ~CPluginItem() override;

    // False when the file is no descriptor of this kind, names no source or is hidden.
    virtual bool load(const wxString& path) = 0;

    wxString getName() const { return m_name; }
    wxString getTextId() const { return m_textId; }
    std::int32_t getSpecialUse() const { return m_specialUse; }
    std::int32_t getUseOnly() const { return m_useOnly; }
    double getDefaultDuration() const { return m_defaultDuration; }
    bool isHidden() const { return m_hidden; }
    bool hasSource() const { return !m_source.empty(); }
    wxFileName getSourceFile() const { return m_sourceFile; }
    // Owned by the descriptor; null when there is none.
    wxBitmap* getIcon() const { return m_icon.get(); }
    wxBitmap* getDimmedIcon() const { return m_dimmedIcon.get(); }
    wxBitmap* getMenuIcon() const { return m_menuIcon.get(); }
    const std::vector<peru::P<CPluginParams>>& getParamDescriptions() const { return m_params; }
    // The values of every parameter description, in order, shared with the descriptor.
    peru::P<IExtraParams> createDefaultParams() const;

protected:
    // rootName "transitionfile" or "filterfile", sourceElement "sequence" or "filter".
    bool loadDescriptor(const wxString& path, const char* rootName, const char* sourceElement);

private:
    wxString m_folder;
    wxString m_textId;
    wxString m_name;
    wxString m_source;
    double m_defaultDuration = 4.0;
    std::int32_t m_specialUse = 0;
    std::int32_t m_useOnly = 0;
    bool m_hidden = true;
    std::vector<peru::P<CPluginParams>> m_params;
    wxFileName m_sourceFile;
    std::unique_ptr<wxBitmap> m_icon;
    std::unique_ptr<wxBitmap> m_dimmedIcon;
    std::unique_ptr<wxBitmap> m_menuIcon;
};

class CAnimationItem : public CPluginItem
{
public:
    bool load(const wxString& path) override;
};

class CFilterItem : public CPluginItem
{
public:
    // The fade filter (special use 100) is taken whatever its source and hidden flag.
    bool load(const wxString& path) override;
};

// What the description writers need of the catalogue: the descriptors dedicated to a special use.
struct IPluginCatalogue : virtual peru::IBase
{
    // The descriptor of special use 2, 3 (the Ken Burns sequence), 100 (fade), 101 or 102; null for any
    // other use or when the catalogue has none.
    virtual peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse) const = 0;
};

} // namespace med
