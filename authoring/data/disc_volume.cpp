/*
 * Builds, saves, loads and copies a tree of folders and files. A folder holds counted references
 * to its children, while a child points back through a plain parent pointer that add, remove and
 * removeAll keep in step. Reading and copying recurse in the same way: the folder creates an empty
 * item of the right kind, lets it fill itself and then adds it, so neither clears the children
 * already there.
 */
#include "authoring/data/disc_volume.h"

#include "framework/core/toolkit/glue.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

void CVolumeItem::write(wxXmlNode* node) const
{
    graphics::SetXmlProperty(node, "name", m_name);
    // An origin that is not set writes no attribute at all.
    if (m_origin.IsOk())
        graphics::SetXmlProperty(node, "origin", m_origin.GetFullPath());
}

void CVolumeItem::read(wxXmlNode* node)
{
    // The origin is left to the derived classes, because its text must be parsed as a directory
    // for a folder and as a file path for a file.
    graphics::GetXmlProperty(node, "name", m_name);
}

void CVolumeItem::assign(const CVolumeItem& other)
{
    // The parent is not taken over; it is set by the folder that adds the copy.
    m_name = other.m_name;
    m_origin = other.m_origin;
}

peru::P<CVolumeFolder> CVolumeFolder::create()
{
    return peru::adoptPtr(new CVolumeFolder());
}

peru::P<CVolumeFolder> CVolumeFolder::create(const wxString& name, const wxFileName& origin)
{
    return peru::adoptPtr(new CVolumeFolder(name, origin));
}

CVolumeFolder::~CVolumeFolder()
{
    // Children that others still hold must not point at a folder that is gone.
    removeAll();
}

void CVolumeFolder::write(wxXmlNode* node) const
{
    CVolumeItem::write(node);
    for (const peru::P<CVolumeItem>& child : m_children)
        child->write(graphics::NewXmlChild(node, child->isFolder() ? "folder" : "file"));
}

void CVolumeFolder::read(wxXmlNode* node)
{
    CVolumeItem::read(node);
    wxString origin;
    if (graphics::GetXmlProperty(node, "origin", origin) && !origin.empty()) {
        m_origin.Clear();
        // AssignDir takes the whole path as directories, where Assign would take the "b" of "/a/b"
        // as a file name.
        m_origin.AssignDir(origin);
    }
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        peru::P<CVolumeItem> item;
        if (child->GetName().CmpNoCase("folder") == 0)
            item = create();
        else if (child->GetName().CmpNoCase("file") == 0)
            item = CVolumeFile::create();
        else
            continue;
        item->read(child);
        add(item);
    }
}

void CVolumeFolder::assign(const CVolumeItem& other)
{
    // The cast comes before any copying, so a wrong kind throws with this folder unchanged.
    const auto& folder = *peru::checkedInterfaceCast<CVolumeFolder>(&other);
    CVolumeItem::assign(folder);
    // A copy of the list: assigning a folder from itself must not walk what it appends.
    const std::vector<peru::P<CVolumeItem>> children = folder.m_children;
    for (const peru::P<CVolumeItem>& child : children) {
        peru::P<CVolumeItem> copy;
        if (child->isFolder())
            copy = create();
        else
            copy = CVolumeFile::create();
        copy->assign(*child);
        add(copy);
    }
}

void CVolumeFolder::removeAll()
{
    // A child that was added to another folder later names that one as its parent, and this link
    // must survive here.
    for (const peru::P<CVolumeItem>& child : m_children)
        if (child->getParent() == this)
            child->setParent(nullptr);
    m_children.clear();
}

void CVolumeFolder::add(const peru::P<CVolumeItem>& item)
{
    if (!item)
        return;
    item->setParent(this);
    m_children.push_back(item);
}

void CVolumeFolder::remove(const CVolumeItem* item)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->get() == item) {
            // The extra reference keeps the item alive until the return, even when the list held
            // the last one.
            const peru::P<CVolumeItem> held = *it;
            held->setParent(nullptr);
            m_children.erase(it);
            return;
        }
}

peru::P<CVolumeFile> CVolumeFile::create()
{
    return peru::adoptPtr(new CVolumeFile());
}

void CVolumeFile::write(wxXmlNode* node) const
{
    CVolumeItem::write(node);
    graphics::SetXmlLong(node, "size", m_size);
}

void CVolumeFile::read(wxXmlNode* node)
{
    CVolumeItem::read(node);
    wxString origin;
    if (graphics::GetXmlProperty(node, "origin", origin) && !origin.empty())
        m_origin.Assign(origin);
    graphics::GetXmlLong(node, "size", m_size);
}

void CVolumeFile::assign(const CVolumeItem& other)
{
    const auto& file = *peru::checkedInterfaceCast<CVolumeFile>(&other);
    CVolumeItem::assign(file);
    m_size = file.m_size;
}

peru::P<CVolume> CVolume::create()
{
    return peru::adoptPtr(new CVolume());
}

CVolume::CVolume() : CVolumeFolder(peru::localizeWx(u"aed.CVolume.Root", u"Root"), wxFileName()) {}

} // namespace authed::data
