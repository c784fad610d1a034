#pragma once
// Skin packages (".grskn"): zip archives whose "package.xml" describes skins and whose other
// entries hold their pictures; and the list of packages through which themes find skins by id.
#include <set>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/resource_store.h"
#include "graphics/document/skin/skin.h"

namespace graphics::skin {

class CPackage : public peru::CObject
{
public:
    static peru::P<CPackage> Create();

    virtual void WriteContent(wxXmlNode* node, IResourceOutputStore* store);
    virtual void ReadContent(wxXmlNode* node, IResourceInputStore* store);
    // A file that is no package leaves the package without skins (logged); nothing is raised.
    virtual void Load(const wxFileName& file);
    // Throws wxutil::CWXError when the file cannot be written.
    virtual void Save(const wxFileName& file);
    virtual void Clear() { m_skins.clear(); }

    // The first skin whose id equals the given one ignoring case; null when none.
    peru::P<CSkin> FindSkin(const wxString& id) const;
    int GetSkinCount() const { return static_cast<int>(m_skins.size()); }
    peru::P<CSkin> GetSkin(int index) const;
    void AddSkin(const peru::P<CSkin>& skin) { m_skins.push_back(skin); }

protected:
    CPackage() = default;

private:
    std::vector<peru::P<CSkin>> m_skins;
};

class CPackages : public peru::CObject
{
public:
    static peru::P<CPackages> Create();

    // Every file of the folder that matches the pattern, in sorted order; a missing folder loads
    // nothing. A duplicate skin id stops the scan with AddPackage's error.
    void LoadDirectory(const wxFileName& folder, const wxString& pattern);
    // Throws wxutil::CWXError "Could not add package. Skin added twice? : " and the id when a skin id
    // (compared exactly) was added before; the package is then not added.
    void AddPackage(const peru::P<CPackage>& package);
    // Throws peru::CError "Could not find skin" when no package has it.
    peru::P<CSkin> FindSkin(const wxString& id) const;
    int GetPackageCount() const { return static_cast<int>(m_packages.size()); }
    peru::P<CPackage> GetPackage(int index) const;

private:
    CPackages() = default;

    std::vector<peru::P<CPackage>> m_packages;
    std::set<wxString> m_ids;
};

} // namespace graphics::skin
