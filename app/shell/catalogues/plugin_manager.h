#pragma once
// The transition and filter descriptors: small XML files in the animations and filter folders that
// name a render sequence or a filter source, a display name, pictures, a default duration and the
// parameter descriptions their default effect parameters come from; and the catalogue of them all.
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "app/shell/catalogues/extra_params.h"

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

class CPluginManager : public peru::CObject
{
public:
    // Scans the application object's animations and filter folders.
    CPluginManager();
    // Scans the given folders.
    CPluginManager(const wxFileName& animationsFolder, const wxFileName& filterFolder);

    // Usable: every dedicated descriptor loaded with a source, and a general list.
    bool loadAll();
    // med::CError code 8 for a folder that cannot be read; a descriptor's own error ends the scan.
    bool loadTransitions();
    bool loadFilters();
    bool isLoaded() const { return m_loaded; }

    std::int32_t getTransitionCount() const { return static_cast<std::int32_t>(m_general.size()); }
    // "" outside the list.
    wxString getTransitionName(std::int32_t index) const;
    peru::P<CPluginItem> getTransition(std::int32_t index) const { return m_general.at(std::size_t(index)); }
    // -2 for the no-transition descriptor, else the first general entry whose name or text id
    // matches ignoring case, else -1.
    std::int32_t findByName(const wxString& text) const;

    peru::P<CPluginItem> getSpecialTransition1() const { return m_slots[2]; }
    peru::P<CPluginItem> getSpecialTransition2() const { return m_slots[0]; }
    peru::P<CPluginItem> getSpecialTransition3() const { return m_slots[1]; }
    peru::P<CPluginItem> getSpecialFilter100() const { return m_slots[3]; }
    peru::P<CPluginItem> getSpecialFilter101() const { return m_slots[4]; }
    peru::P<CPluginItem> getSpecialFilter102() const { return m_slots[5]; }

private:
    template <class Item>
    void scan(const wxFileName& folder, const char* pattern, const char* unreadable, const char* unlistable,
              std::initializer_list<std::int32_t> codes);

    bool m_useAppFolders = true;
    wxFileName m_animationsFolder;
    wxFileName m_filterFolder;
    bool m_loaded = false;
    std::vector<peru::P<CPluginItem>> m_general;
    // Codes 2, 3, 1, 100, 101, 102, 103, 105.
    peru::P<CPluginItem> m_slots[8];
};

} // namespace med
