/*
 * Reads and writes skins as zip archives and finds them by id across a list of loaded archives.
 * LoadDirectory sorts the matching file names, has a fresh CPackage load each one and passes it to
 * AddPackage, which registers the skin ids before it keeps the package. Order matters because both
 * FindSkin methods return the first match. Load reports a bad archive with a log warning, while
 * Save and AddPackage throw.
 */
#include "graphics/document/skin/skin_packages.h"

#include <algorithm>
#include <vector>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/file_input.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

namespace graphics::skin {

namespace {

// Load and Save share this name; after a change, archives written earlier would be rejected as "no
// skin package".
const char* const kPackageEntry = "package.xml";

// Folder listings in one order on every machine: ignoring case by code point, ties by exact code point.
bool listingOrder(const wxString& a, const wxString& b)
{
    const int folded = a.CmpNoCase(b);
    return folded != 0 ? folded < 0 : a.Cmp(b) < 0;
}

} // namespace

// One package

peru::P<CPackage> CPackage::Create()
{
    return peru::adoptPtr(new CPackage());
}

peru::P<CSkin> CPackage::GetSkin(int index) const
{
    return index >= 0 && index < GetSkinCount() ? m_skins[index] : peru::P<CSkin>();
}

peru::P<CSkin> CPackage::FindSkin(const wxString& id) const
{
    for (const auto& skin : m_skins)
        if (skin->GetId().CmpNoCase(id) == 0)
            return skin;
    return {};
}

void CPackage::WriteContent(wxXmlNode* node, IResourceOutputStore* store)
{
    // The kind name becomes the element name, which ReadContent later hands to CreateSkin to make
    // the same kind of skin again.
    for (const auto& skin : m_skins)
        skin->Save(NewXmlChild(node, skin->GetKindName()), store);
}

void CPackage::ReadContent(wxXmlNode* node, IResourceInputStore* store)
{
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        // An element for which CreateSkin gives null is skipped, so it does not stop the ones
        // after it. Skins are appended: a second Load without Clear keeps the earlier ones.
        if (peru::P<CSkin> skin = CreateSkin(child->GetName())) {
            skin->Load(child, store);
            m_skins.push_back(skin);
        }
    }
}

void CPackage::Load(const wxFileName& file)
{
    const wxString path = file.GetFullPath();
    // The reason is only collected inside the block and logged after it, because wxLogNull would
    // swallow the warning as well.
    wxString problem;
    {
        // A broken file must show no message box.
        wxLogNull quiet;
        const std::unique_ptr<wxInputStream> stream = peru::openRegularFileInput(path);
        if (!stream) {
            problem = "it cannot be opened";
        } else {
            wxZipInputStream zip(*stream, wxConvUTF8);
            const peru::P<CZipCatalogue> catalogue = CZipCatalogue::CreateForPackage(&zip);
            std::vector<char> bytes;
            wxXmlDocument document;
            if (!catalogue->OpenEntry(kPackageEntry))
                problem = "it is no skin package";
            else if (!catalogue->ReadXmlEntry(kPackageEntry, bytes))
                problem = "its description cannot be read or is too large";
            else if (wxMemoryInputStream xml(bytes.data(), bytes.size());
                     !peru::loadXmlWithinNesting(document, xml, kMaxArchiveXmlBytes))
                problem = "its description is no XML";
            else
                ReadContent(document.GetRoot(), catalogue.get());
        }
    }
    if (!problem.empty())
        wxLogWarning("The skin package \"%s\" has no skins: %s.", path, problem);
}

void CPackage::Save(const wxFileName& file)
{
    const wxString path = file.GetFullPath();
    wxFileOutputStream stream(path);
    if (!stream.IsOk())
        throw wxutil::CWXError("Could not save skin package: " + path);
    bool written = false;
    {
        wxZipOutputStream zip(stream, -1, wxConvUTF8);
        {
            const peru::P<CZipResources> store = CZipResources::Create(&zip);
            auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "project");
            wxXmlDocument document;
            document.SetRoot(root);
            SetXmlInt(root, "version", 1);
            WriteContent(root, store.get());
            // The description goes in last: a zip stream has one open entry at a time, and the
            // skins may write entries of their own through the store during WriteContent. The zip
            // stream takes ownership of the entry.
            zip.PutNextEntry(new wxZipEntry(kPackageEntry, wxDateTime::Now()));
            written = document.Save(zip, 1);
        }
        // Close stands on the left so that it runs even when the document could not be saved.
        written = zip.Close() && written;
    }
    if (!written || !stream.Close())
        throw wxutil::CWXError("Could not save skin package: " + path);
}

// The packages of the program

peru::P<CPackages> CPackages::Create()
{
    return peru::adoptPtr(new CPackages());
}

peru::P<CPackage> CPackages::GetPackage(int index) const
{
    return index >= 0 && index < GetPackageCount() ? m_packages[index] : peru::P<CPackage>();
}

// Ids are compared exactly here but without case in FindSkin. "Blue" and "blue" can therefore both
// be added, and a search for "BLUE" gives the one added first.
void CPackages::AddPackage(const peru::P<CPackage>& package)
{
    for (int i = 0; i < package->GetSkinCount(); ++i) {
        const wxString id = package->GetSkin(i)->GetId();
        if (!m_ids.insert(id).second)
            throw wxutil::CWXError("Could not add package. Skin added twice? : " + id);
    }
    m_packages.push_back(package);
}

peru::P<CSkin> CPackages::FindSkin(const wxString& id) const
{
    for (const auto& package : m_packages)
        if (peru::P<CSkin> skin = package->FindSkin(id))
            return skin;
    throw peru::CError(peru::String("Could not find skin"), peru::String());
}

void CPackages::LoadDirectory(const wxFileName& folder, const wxString& pattern)
{
    const wxString path = folder.GetFullPath();
    std::vector<wxString> names;
    {
        wxLogNull quiet;
        if (!wxDir::Exists(path))
            return;
        wxDir dir(path);
        if (!dir.IsOpened())
            return;
        wxString name;
        for (bool more = dir.GetFirst(&name, pattern, wxDIR_FILES); more; more = dir.GetNext(&name))
            names.push_back(name);
    }
    // Sorting makes the result independent of the file system: it settles which package wins a
    // lookup and which one raises the duplicate error. For example "b", "a", "A" become "A", "a",
    // "b".
    std::sort(names.begin(), names.end(), listingOrder);
    for (const wxString& name : names) {
        const peru::P<CPackage> package = CPackage::Create();
        package->Load(wxFileName(path, name));
        // A file that could not be read is added too, as an empty package, so GetPackageCount
        // includes it.
        AddPackage(package);
    }
}

} // namespace graphics::skin
