#pragma once
// Elements in z-order (index 0 at the bottom) with a cached bounding box, an optional content
// box, an update lock and extra data; painting, hit searches, copying, the XML form and
// rendering into bitmaps with transparency. Documents are containers.
#include <vector>

#include <wx/bitmap.h>
#include <wx/xml/xml.h>

#include "graphics/document/extra_data.h"
#include "graphics/document/graphic_element.h"

namespace graphics {

class CGraphicDocumentMask;

class CGraphicContainer : public IGraphicListener
{
public:
    ~CGraphicContainer() override;

    void OnElementChanged(CGraphicBase* element) override;
    virtual void BeginUpdate() { ++m_updateLock; }
    virtual void EndUpdate();
    virtual void CalcBoundingBox();
    // Empties the list and unsets the content box; the extra data stays.
    virtual void Clear();
    // Every visible element, bottom to top.
    virtual void Paint(CPaintContext& context);

    int GetCount() const { return static_cast<int>(m_elements.size()); }
    bool IsEmpty() const { return m_elements.empty(); }
    peru::P<CGraphicElement> GetElement(int index) const;
    int IndexOf(const CGraphicElement* element) const;

    void AddElement(const peru::P<CGraphicElement>& element);
    void AppendElementsOf(const CGraphicContainer& other);
    void AppendDragInfos(const std::vector<peru::P<CGraphicElement>>& elements);
    // Removals leave the cached bounding box as it was; wrap them in an update for a fresh one.
    bool RemoveElement(const CGraphicElement* element);
    bool RemoveElementsWithTag(const wxString& tag);
    bool RemoveFlaggedElements();
    void ReplaceElement(const CGraphicElement* oldElement, const peru::P<CGraphicElement>& newElement);
    void ReplaceElementDeep(const CGraphicElement* oldElement, const peru::P<CGraphicElement>& newElement);
    void MoveElement(const CGraphicElement* element, int newIndex);

    bool HasElementWithTag(const wxString& tag) const;
    peru::P<CGraphicElement> FindFirstElementWithTag(const wxString& tag) const;
    void AddTagToAll(const wxString& tag);
    void SetAllVisible(bool visible);
    std::vector<wxString> GetAllTags() const;

    CDoubleRect GetBoundingBox();
    void SetContentBox(const CDoubleRect& box);
    bool HasContentBox() const { return m_hasContentBox; }
    CDoubleRect GetContentBox();
    void Transform(const CMatrix& m);
    // Stretches the content box (or bounding box) onto the target; nothing for an empty source.
    void FitInto(const CDoubleRect& target);

    peru::P<CGraphicElement> ElementAt(double x, double y, const CPaintContext& context, std::uint32_t mask);
    std::vector<peru::P<CGraphicElement>> GetElementsInRect(double x, double y, double width, double height,
                                                            std::uint32_t mask) const;
    void PaintInRect(CPaintContext& context, const CDoubleRect& rect);
    // Shown only where the mask painted; without a mask (or an empty one) a plain Paint.
    void PaintMasked(CPaintContext& context, CGraphicDocumentMask* mask);

    // Shares the other's elements (without listening to them) and its extra data.
    void Assign(const CGraphicContainer& other);
    // Appends deep copies of the source's elements.
    void CopyFrom(const CGraphicContainer& source);
    peru::P<CGraphicContainer> Clone() const;
    const peru::P<CXDatas>& GetXDatas() const { return m_xdatas; }

    // Puts this container on the system clipboard as one graphic document.
    void CopyToClipboard();

    void SaveXml(wxXmlNode* node, IResourceOutputStore* store);
    // A failing element ends the load with its error; the elements loaded before it stay.
    void LoadXml(wxXmlNode* node, IResourceInputStore* store);

protected:
    CGraphicContainer();

private:
    std::vector<peru::P<CGraphicElement>> m_elements;
    int m_updateLock = 0;
    bool m_boundingBoxValid = false;
    CDoubleRect m_boundingBox;
    bool m_hasContentBox = false;
    CDoubleRect m_contentBox;
    peru::P<CXDatas> m_xdatas;
};

class CGraphicDocument : public CGraphicContainer
{
public:
    static peru::P<CGraphicDocument> Create();

protected:
    CGraphicDocument() = default;
};

// Documents drawn into a new 32-bit bitmap whose pixels nothing covers are transparent. The
// source area is fitted with one scale, leaving a pixel on each side.
wxBitmap RenderToBitmap(double width, double height, const CDoubleRect& source,
                        const std::vector<CGraphicContainer*>& documents, bool centre, const CDoublePoint& offset,
                        int paintMode);
wxBitmap RenderRectToBitmap(const CDoubleRect& source, CGraphicContainer* document, double width, double height,
                            bool centre, const CDoublePoint& offset, int paintMode);
wxBitmap RenderDocumentToBitmap(double width, double height, CGraphicContainer* document, bool centre,
                                const CDoublePoint& offset, int paintMode);

} // namespace graphics
