#pragma once
#include <cstdint>
#include <map>
#include <utility>

#include <wx/bitmap.h>
#include <wx/filename.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/resource_store.h"

namespace graphics {

// Owned bitmaps keyed by painting target; cleared (and freed) on demand and on destruction.
template <class T, class Tag> class TResourceBuffer : public peru::CObject
{
public:
    using Key = std::pair<const void*, std::uint8_t>;
    ~TResourceBuffer() override { Clear(); }
    void Clear()
    {
        for (auto& entry : m_items)
            delete entry.second;
        m_items.clear();
    }
    T* Find(const Key& key) const
    {
        auto it = m_items.find(key);
        return it == m_items.end() ? nullptr : it->second;
    }
    // Takes ownership; an item stored before under the key is deleted.
    void Put(const Key& key, T* item)
    {
        T*& slot = m_items[key];
        delete slot;
        slot = item;
    }
    std::size_t Size() const { return m_items.size(); }

private:
    std::map<Key, T*> m_items;
};

class CGraphicImage : public CGraphicElement
{
public:
    CGraphicImage();
    CGraphicImage(const wxBitmap& bitmap, const CDoubleRect& rect);
    ~CGraphicImage() override;
    static peru::P<CGraphicElement> Create();

    wxBitmap* GetBitmap() const { return m_bitmap; }
    void SetBitmap(const wxBitmap& bitmap);
    // The picture with the bytes it was decoded from (picture_file.h): while the element shows it, a save writes
    // those bytes as they are. Empty bytes are SetBitmap.
    void SetBitmapAsRead(const wxBitmap& bitmap, const CPictureBytes& read);
    // The bytes a save writes for the picture shown; empty when it is encoded anew.
    CPictureBytes GetBytesAsRead() const;
    wxFileName GetFileName() const { return m_fileName; }
    void SetFileName(const wxFileName& name) { m_fileName = name; }
    CMargins GetScaleMargins() const { return m_scaleMargins; }
    // Also empties the variant cache: variants rendered with the old margins must not be reused.
    void SetScaleMargins(const CMargins& margins);
    bool GetNoScale() const { return m_noScale; }
    void SetNoScale(bool on) { m_noScale = on; }
    void FitSizeToBitmap();
    std::size_t GetVariantCount() const { return m_cache->Size(); }

    void SetRotation(double degrees) override;
    void SetFlagByte(int index, bool value) override;
    void Paint(CPaintContext& context) override;
    bool IsEmpty() const override { return m_bitmap == nullptr; }
    wxString GetHint() const override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 2; }
    void SetColoured(bool coloured) override;
    void ClearContent() override;
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

    wxBitmap* RenderVariant(const TResourceBuffer<wxBitmap, bool>::Key& key, int width, int height);
    void DrawTransformed(const wxBitmap& bitmap, const CDoubleRect& pivot, const CDoubleRect& target,
                         CPaintContext& context);

private:
    void dropCaches();

    wxBitmap* m_bitmap = nullptr;
    // The bytes the picture was read from, and the bitmap they gave: while the element shows that very bitmap, a
    // save writes them back as they were.
    CPictureBytes m_readBytes;
    wxBitmap m_readBitmap;
    peru::P<TResourceBuffer<wxBitmap, bool>> m_cache;
    wxFileName m_fileName;
    CMargins m_scaleMargins;
    bool m_noScale = false;
};

// The object as an image element; null when it is another kind.
CGraphicImage* AsGraphicImage(peru::IBase* object);

} // namespace graphics
