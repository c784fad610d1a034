#pragma once
// Named Ken Burns motions and the "kenburns_effects.xml" file that holds a list of them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/model/kenburns_params.h"

class wxXmlNode;

namespace med {

// What one template file may make the program read and show. A template is added one click at a time and its
// element takes about 330 bytes, so a user's own list stays far below both; the list shows every template as an
// icon, built and laid out each time the dialog opens.
inline constexpr std::uint64_t kMaxKenBurnsTemplateFileBytes = std::uint64_t(1) << 20;
inline constexpr std::size_t kMaxKenBurnsTemplates = 1000;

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

    // Replaces the list with the file's templates, the first kMaxKenBurnsTemplates of them; false (and an empty
    // list) when the file cannot be read, is no XML document or is larger than kMaxKenBurnsTemplateFileBytes (read
    // no further than its size).
    bool load(const wxString& path);
    // Whether the file last loaded holds more than the list: templates beyond the first kMaxKenBurnsTemplates, or
    // all of them in a file beyond kMaxKenBurnsTemplateFileBytes. Saving the list over it would lose them.
    bool isPartial() const { return m_partial; }
    // Written to a temporary file and renamed over the old one; false when that fails.
    bool save(const wxString& path) const;

    std::size_t getCount() const { return m_items.size(); }
    peru::P<CKenBurnsEffectListLoaderItem> getItem(std::size_t index) const { return m_items.at(index); }
    void append(const peru::P<CKenBurnsEffectListLoaderItem>& item) { m_items.push_back(item); }
    void remove(std::size_t index);

private:
    CKenBurnsEffectListLoader() = default;

    std::vector<peru::P<CKenBurnsEffectListLoaderItem>> m_items;
    bool m_partial = false;
};

// The user's own list: empty when the file is missing. A file that exists but does not load is
// renamed to "<name>.broken" so the next save cannot destroy it; a file that holds more than the list
// (CKenBurnsEffectListLoader::isPartial) stays as it is and must not be saved over. The returned text
// then says what happened (empty otherwise).
wxString loadUserKenBurnsTemplates(CKenBurnsEffectListLoader& loader, const wxString& path);

} // namespace med
