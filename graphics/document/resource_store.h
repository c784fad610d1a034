#pragma once
// What element kinds save and load through: a store keeps pictures, rich texts, byte blocks and
// shared objects where it wants and leaves a small reference node in the XML.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/buffer.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"

class wxRichTextBuffer;

namespace graphics {

struct IResourceOutputStore;
struct IResourceInputStore;

// An object that may be shared by several elements and is stored once, by its identity.
struct IReusableResource : public virtual peru::IBase
{
    virtual void Save(wxXmlNode* node, IResourceOutputStore* store) = 0;
    virtual void Load(wxXmlNode* node, IResourceInputStore* store) = 0;
    virtual std::int64_t GetObject() const = 0;
    // False for an identity that is no more than the object's place in memory: a store then writes, instead of
    // it, a number in the order in which it first wrote such objects, so that a document writes the same text
    // every time it is saved.
    virtual bool HasLastingIdentity() const { return true; }
};

struct IResourceStore : public virtual peru::IBase
{
};

// The encoded bytes a picture was decoded from and their format. Handed back to the store that gave them, they let a
// picture nobody changed be written as it was read instead of being encoded again, which for a JPEG loses a little
// more on every save.
struct CPictureBytes
{
    std::vector<unsigned char> data;
    wxBitmapType type = wxBITMAP_TYPE_INVALID;
    bool empty() const { return data.empty(); }
    // The file extension the bytes are kept under, for the formats kept as read; nullptr for the others (and none).
    const char* keptExtension() const
    {
        return empty()                      ? nullptr
               : type == wxBITMAP_TYPE_JPEG ? "jpg"
               : type == wxBITMAP_TYPE_PNG  ? "png"
               : type == wxBITMAP_TYPE_BMP  ? "bmp"
                                            : nullptr;
    }
};

struct IResourceOutputStore : public IResourceStore
{
    virtual void AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer) = 0;
    virtual void AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file) = 0;
    virtual void AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object) = 0;
    virtual void AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer) = 0;
    virtual void SetForcePng(bool on) = 0;
    virtual bool IsForcePng() const = 0;
    // AddBitmap of a picture that is still what `read` decodes to: a store that keeps the bytes of its pictures may
    // write those. The others store the picture as AddBitmap does.
    virtual void AddBitmapAsRead(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file,
                                 const CPictureBytes&)
    {
        AddBitmap(node, name, bitmap, file);
    }
};

// Every "new" result belongs to the caller.
struct IResourceInputStore : public IResourceStore
{
    virtual wxRichTextBuffer* GetRichText(wxXmlNode* node, const wxString& name) = 0;
    virtual wxBitmap* GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file) = 0;
    virtual wxBitmap* GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file) = 0;
    virtual wxMemoryBuffer* GetMemory(wxXmlNode* node, const wxString& name) = 0;
    virtual wxString GetTypeName(wxXmlNode* node) = 0;
    virtual peru::P<IReusableResource> GetReusable(wxXmlNode* node, const wxString& typeName,
                                                   const peru::P<IReusableResource>& fresh) = 0;
    // GetBitmap that also hands back the bytes the picture was decoded from, when the store kept them; `read` stays
    // empty for a picture read from its file or from a store that keeps no such bytes.
    virtual wxBitmap* GetBitmapAsRead(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes&)
    {
        return GetBitmap(node, name, file);
    }
};

// What a store keeps of the shared objects it writes: each identity is written once, under one type.
class CReusableWriteTable
{
public:
    void Add(wxXmlNode* node, const wxString& typeName, IReusableResource* object, IResourceOutputStore* store);
    void Clear()
    {
        m_types.clear();
        m_numbers.clear();
    }

private:
    std::map<std::int64_t, wxString> m_types;
    // The numbers written for identities that do not last, from above the range of lasting ones.
    std::map<std::int64_t, std::int64_t> m_numbers;
};

// What a store keeps of the shared objects it reads: a second reference to an identity gets the same object.
class CReusableReadTable
{
public:
    peru::P<IReusableResource> Get(wxXmlNode* node, const wxString& typeName, const peru::P<IReusableResource>& fresh,
                                   IResourceInputStore* store);

private:
    std::map<std::int64_t, wxString> m_types;
    std::map<std::int64_t, wxXmlNode*> m_nodes;
    std::map<std::int64_t, peru::P<IReusableResource>> m_objects;
};

} // namespace graphics
