#pragma once
// Named Ken Burns motions and the "kenburns_effects.xml" file that holds a list of them.
#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/model/kenburns_params.h"

class wxXmlNode;

namespace med {

class CKenBurnsEffectListLoaderItem : public peru::CObject
{
public:
    // Empty texts; parameters all zero with type 4.
    static peru::P<CKenBurnsEffectListLoaderItem> create();

    wxString getTextId() const { return m_textId; }
    wxString getText() const { return m_text; }
    void setText(const wxString& text) { m_text = text; }
    wxString getImage() const { return m_image; }
    peru::P<CKenBurnsParams> getParams() const { return m_params; }

    // From and to an `effect` element.
    void read(const wxXmlNode* effect);
    void write(wxXmlNode* effect) const;

private:
    CKenBurnsEffectListLoaderItem() : m_params(CKenBurnsParams::create()) {}

    wxString m_textId;
    wxString m_text;
    wxString m_image;
    peru::P<CKenBurnsParams> m_params;
};

class CKenBurnsEffectListLoader : public peru::CObject
{
public:
    static peru::P<CKenBurnsEffectListLoader> create();

    // Replaces the list with the file's templates; false (and an empty list) when the file cannot be
    // read or is no XML document.
    bool load(const wxString& path);
    // Written to a temporary file and renamed over the old one; false when that fails.
    bool save(const wxString& path) const;

    std::size_t getCount() const { return m_items.size(); }
    peru::P<CKenBurnsEffectListLoaderItem> getItem(std::size_t index) const { return m_items.at(index); }
    void append(const peru::P<CKenBurnsEffectListLoaderItem>& item) { m_items.push_back(item); }
    void remove(std::size_t index);

private:
    CKenBurnsEffectListLoader() = default;

    std::vector<peru::P<CKenBurnsEffectListLoaderItem>> m_items;
};

// The user's own list: empty when the file is missing. A file that exists but does not load is
// renamed to "<name>.broken" so the next save cannot destroy it; the returned text then says what
// happened (empty otherwise).
wxString loadUserKenBurnsTemplates(CKenBurnsEffectListLoader& loader, const wxString& path);

} // namespace med
