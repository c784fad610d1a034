#pragma once
// The file tree of a disc: a root folder holding folders and files, each remembering where on the
// user's disk it comes from. The tree writes itself as nested XML elements and copies deeply.
#include <cstdint>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"

namespace authed::data {

class CVolumeFolder;

class CVolumeItem : public peru::CObject
{
public:
    virtual void write(wxXmlNode* node) const;
    virtual void read(wxXmlNode* node);
    virtual bool isFolder() const = 0;
    virtual void assign(const CVolumeItem& other);

    const wxString& getName() const { return m_name; }
    void setName(const wxString& name) { m_name = name; }
    const wxFileName& getOrigin() const { return m_origin; }
    void setOrigin(const wxFileName& origin) { m_origin = origin; }
    // The folder holding the item; not owned, null for a root or a loose item.
    CVolumeFolder* getParent() const { return m_parent; }
    void setParent(CVolumeFolder* parent) { m_parent = parent; }

protected:
    CVolumeItem() = default;
    CVolumeItem(const wxString& name, const wxFileName& origin) : m_name(name), m_origin(origin) {}

    wxString m_name;
    wxFileName m_origin;

private:
    CVolumeFolder* m_parent = nullptr;
};

class CVolumeFolder : public CVolumeItem
{
public:
    static peru::P<CVolumeFolder> create();
    static peru::P<CVolumeFolder> create(const wxString& name, const wxFileName& origin);
    ~CVolumeFolder() override;

    void write(wxXmlNode* node) const override;
    // Appends what it reads to the children already there.
    void read(wxXmlNode* node) override;
    bool isFolder() const override { return true; }
    // The other must be a folder (peru::CCastError otherwise); its children are copied and appended.
    void assign(const CVolumeItem& other) override;

    virtual void clear() { removeAll(); }
    virtual void removeAll();
    virtual void add(const peru::P<CVolumeItem>& item);
    // Looked up by identity; nothing happens for an item the folder does not hold.
    virtual void remove(const CVolumeItem* item);

    const std::vector<peru::P<CVolumeItem>>& getChildren() const { return m_children; }

protected:
    CVolumeFolder() = default;
    CVolumeFolder(const wxString& name, const wxFileName& origin) : CVolumeItem(name, origin) {}

private:
    std::vector<peru::P<CVolumeItem>> m_children;
};

class CVolumeFile : public CVolumeItem
{
public:
    static peru::P<CVolumeFile> create();

    void write(wxXmlNode* node) const override;
    void read(wxXmlNode* node) override;
    bool isFolder() const override { return false; }
    // The other must be a file (peru::CCastError otherwise).
    void assign(const CVolumeItem& other) override;

    std::int64_t getSize() const { return m_size; }
    void setSize(std::int64_t bytes) { m_size = bytes; }

private:
    CVolumeFile() = default;

    std::int64_t m_size = 0;
};

// The disc's root folder, named by the language ("Root").
class CVolume : public CVolumeFolder
{
public:
    static peru::P<CVolume> create();

private:
    CVolume();
};

} // namespace authed::data
