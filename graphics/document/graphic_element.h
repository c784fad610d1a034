#pragma once
// The geometry and state of anything placed on a document (centre, unrotated size, rotation in
// degrees, flags, tags, listeners) and the element base of every document kind (groups, content
// ids, hint, hit tests, copying, and the common part of the XML form). Lengths are millimetres.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/matrix.h"
#include "graphics/document/resource_store.h"

namespace graphics {

class CGraphicBase;
class CPaintContext;

class IGraphicListener : public peru::CObject
{
public:
    virtual void OnElementChanged(CGraphicBase* element) = 0;
};

// Flag word bits.
enum : std::uint32_t {
    kFlagElement = 0x1,
    kFlagRemove = 0x2,
    kFlagHot = 0x4,
    kFlagRightClick = 0x8,
    kFlagPlaceholder = 0x10,
    kFlagClickToEdit = 0x20,
    kFlagPressed = 0x100,
    kFlagSelectionMask = 0x1000,
};

class CGraphicBase : public peru::CObject
{
public:
    virtual wxString GetName() const { return m_name; }
    virtual wxString GetDisplayName() const { return m_name; }
    virtual CDoublePoint GetTopLeft() const;
    virtual void SetTopLeft(double x, double y);
    virtual CDoublePoint GetCenter() const { return m_centre; }
    virtual void SetCenter(const CDoublePoint& centre);
    virtual CDoubleSize GetSize() const { return m_size; }
    virtual void SetSize(double width, double height);
    // A size whose rotated extent is the given one, keeping the rotation.
    virtual void SetExtent(const CDoubleSize& extent);
    virtual CDoubleSize GetRotatedExtent() const;
    // Whole degrees wrapped into 0..360 (360 stays).
    virtual void SetRotation(double degrees);
    virtual double GetRotation() const { return m_rotation; }
    virtual void SetFlagByte(int index, bool value);
    virtual bool GetFlagByte(int index) const;
    virtual CDoubleRect GetBoundingRect() const;
    // Axis-parallel points of the bounding rectangle.
    virtual CNinePointBox GetBox() const;
    // The true outline, with its point meanings.
    virtual CNinePointBox GetRotatedBox() const;
    virtual void Paint(CPaintContext& context);
    virtual void SetFlags(std::uint32_t flags) { m_flags = flags; }
    virtual std::uint32_t GetFlags() const { return m_flags; }
    virtual bool GetFlagBit1() const { return (GetFlags() & kFlagRemove) != 0; }
    virtual void SetFlagBit1(bool on) { setBit(kFlagRemove, on); }
    virtual int GetCursor() const { return -1; }
    virtual bool IsEmpty() const { return false; }
    // Moves and sizes the element to the mapped bounding rectangle (never mirrors it).
    virtual void ApplyTransform(const CMatrix& m);
    virtual wxString GetHint() const { return wxString(); }

    void SetName(const wxString& name) { m_name = name; }
    bool IsRotatedOffAxis() const;
    void AddFlags(std::uint32_t bits) { SetFlags(GetFlags() | bits); }
    bool GetFlagBit2() const { return (GetFlags() & kFlagHot) != 0; }
    void SetFlagBit2(bool on) { setBit(kFlagHot, on); }
    bool GetFlagBit3() const { return (GetFlags() & kFlagRightClick) != 0; }
    bool GetFlagBit4() const { return (GetFlags() & kFlagPlaceholder) != 0; }
    void SetFlagBit4(bool on) { setBit(kFlagPlaceholder, on); }
    bool GetFlagBit5() const { return (GetFlags() & kFlagClickToEdit) != 0; }
    void SetFlagBit8(bool on) { setBit(kFlagPressed, on); }
    bool IsVisible() const { return m_flagBytes[2]; }
    void SetVisible(bool visible);

    // Listeners are not owned; the same one may stand twice.
    void AddListener(IGraphicListener* listener) { m_listeners.push_back(listener); }
    void RemoveListener(IGraphicListener* listener);
    bool HasListener(IGraphicListener* listener) const;
    void NotifyListeners();

    // A tag counts only when its entry is true.
    void AddTag(const wxString& tag) { m_tags[tag] = true; }
    void RemoveTag(const wxString& tag) { m_tags[tag] = false; }
    // Enters a false entry for a missing tag.
    bool HasTag(const wxString& tag) { return m_tags[tag]; }
    std::vector<wxString> GetTags() const;
    wxString GetTagsText() const;

protected:
    CGraphicBase() = default;
    void setBit(std::uint32_t bit, bool on) { SetFlags(on ? (GetFlags() | bit) : (GetFlags() & ~bit)); }

    std::vector<IGraphicListener*> m_listeners;
    CDoublePoint m_centre;
    CDoubleSize m_size;
    wxString m_name;
    double m_rotation = 0;
    std::uint32_t m_flags = kFlagElement;
    bool m_flagBytes[3] = {false, false, true};
    std::map<wxString, bool> m_tags;
};

class CGraphicElement : public CGraphicBase, public IReusableResource
{
public:
    wxString GetDisplayName() const override;
    wxString GetHint() const override;

    virtual bool HitTest(double x, double y);
    // True where the element is transparent at the document point (painted once into a cached mask).
    virtual bool HitTestPixel(double x, double y, const CPaintContext& context);
    void DropHitCache();
    virtual peru::P<CGraphicElement> Clone() const = 0;
    // Copies the element base when the other is an element; kinds add their own fields.
    virtual void Assign(const CGraphicElement* other);
    virtual int GetType() const = 0;
    virtual wxString GetCustomTypeName() const { return wxString(); }
    virtual void SetColoured(bool coloured) { m_coloured = coloured; }
    virtual bool IsColoured() const { return m_coloured; }
    virtual void SetHint(const wxString& hint) { m_hint = hint; }
    virtual void ClearContent() {}
    virtual bool Intersects(CGraphicElement* other);

    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;
    std::int64_t GetObject() const override;
    // The identity is the element's address.
    bool HasLastingIdentity() const override { return false; }

    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    const wxString& GetContentId() const { return m_contentId; }
    void SetContentId(const wxString& id) { m_contentId = id; }
    std::int32_t GetContentIndex() const { return m_contentIndex; }
    void SetContentIndex(std::int32_t index) { m_contentIndex = index; }
    const wxString& GetTextId() const { return m_textId; }
    void SetTextId(const wxString& id) { m_textId = id; }

    void AddToGroup(int number) { m_groups[number] = true; }
    void RemoveFromGroup(int number) { m_groups[number] = false; }
    bool IsInGroup(int number) { return m_groups[number]; }
    std::vector<int> GetGroups() const;
    void SetGroups(const std::vector<int>& numbers);
    bool HasAnyGroup() const;
    bool SharesGroupWith(CGraphicElement* other) const;

    // The element's owner outside the document (a subtitle item, say), not counted: an owner that
    // dies before the element unsets itself first.
    void setOwnerItem(peru::IBase* owner) { m_owner = peru::PFrail<peru::IBase>(owner, false); }
    peru::IBase* getOwnerItem() const { return m_owner.get(); }

protected:
    CGraphicElement() = default;
    const wxString& GetOwnHint() const { return m_hint; }

private:
    bool m_coloured = true;
    bool m_modified = false;
    std::map<int, bool> m_groups;
    wxString m_contentId;
    std::int32_t m_contentIndex = 0;
    wxString m_textId;
    wxString m_hint;
    peru::PFrail<peru::IBase> m_owner;
    std::vector<unsigned char> m_hitMask;
    CDoubleRect m_hitMaskRect;
};

} // namespace graphics
