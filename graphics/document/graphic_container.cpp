/*
 * Keeps the element list behind graphic documents and does the work on it: editing, searching,
 * transforming, deep copying, XML and rendering to bitmaps. The container listens to the elements
 * it adds; a change reported by one marks the cached bounding box stale, and the next
 * GetBoundingBox computes it anew. Bulk work runs inside an update, whose outermost end also marks
 * the box stale. Several loops that call into elements walk a copy of the list, so such a call may
 * alter the list meanwhile. Rendering paints the documents twice with one matrix, for colour and
 * for coverage, and joins both into alpha.
 */
#include "graphics/document/graphic_container.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <set>

#include "graphics/document/clipboard.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

// Ends an update however the work in it ends.
class CUpdateScope
{
public:
    explicit CUpdateScope(CGraphicContainer& container) : m_container(container) { m_container.BeginUpdate(); }
    ~CUpdateScope() { m_container.EndUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate and so close an enclosing
    // update too early.
    CUpdateScope(const CUpdateScope&) = delete;
    CUpdateScope& operator=(const CUpdateScope&) = delete;

private:
    CGraphicContainer& m_container;
};

// Guards the divisions in FitInto and RenderToBitmap, so one zero side is enough: 0 by 50 counts
// as empty. A negative side does not.
bool isEmptyExtent(const CDoubleRect& r)
{
    return r.width == 0 || r.height == 0;
}

} // namespace

CGraphicContainer::CGraphicContainer() : m_xdatas(CXDatas::Create()) {}

CGraphicContainer::~CGraphicContainer()
{
    ++m_updateLock;
    // Elements are shared and may outlive the container; one that kept this listener would later
    // notify a destroyed object.
    for (const auto& element : m_elements)
        element->RemoveListener(this);
}

void CGraphicContainer::OnElementChanged(CGraphicBase*)
{
    // Nothing is computed here, so a hundred changes in a row cost one recalculation at the next
    // GetBoundingBox.
    m_boundingBoxValid = false;
}

void CGraphicContainer::EndUpdate()
{
    // Nested updates count down: going from 2 to 1 does nothing, going from 1 to 0 makes the box
    // stale. An unmatched end reaches -1 and is put back to 0, so the next BeginUpdate counts from
    // 1 again.
    if (--m_updateLock < 1) {
        m_updateLock = 0;
        m_boundingBoxValid = false;
    }
}

void CGraphicContainer::CalcBoundingBox()
{
    if (m_elements.empty()) {
        m_boundingBox = CDoubleRect();
    } else {
        // Starting from the first element instead of an empty rectangle keeps the origin out of
        // the result: a single element from (10, 10) to (20, 20) must not yield a box that begins
        // at (0, 0).
        const CDoubleRect first = m_elements.front()->GetBoundingRect();
        CDoublePoint low = first.getPoint(0), high = first.getPoint(1);
        for (const auto& element : m_elements) {
            const CDoubleRect r = element->GetBoundingRect();
            // Both points enter the minimum and the maximum, so their order does not matter: (10,
            // 5) and (0, 20) give low (0, 5) and high (10, 20). Hidden elements count as well.
            low = CDoublePoint::componentMin(low, CDoublePoint::componentMin(r.getPoint(0), r.getPoint(1)));
            high = CDoublePoint::componentMax(high, CDoublePoint::componentMax(r.getPoint(0), r.getPoint(1)));
        }
        m_boundingBox = CDoubleRect::fromCorners(low.x, low.y, high.x, high.y);
    }
    m_boundingBoxValid = true;
}

void CGraphicContainer::Clear()
{
    // Must come before the list is emptied, as the list is the only way to reach the elements
    // here.
    for (const auto& element : m_elements)
        element->RemoveListener(this);
    m_elements.clear();
    m_boundingBoxValid = false;
    m_hasContentBox = false;
}

void CGraphicContainer::Paint(CPaintContext& context)
{
    // The copy holds a reference to each element, so painting may add or remove elements without
    // upsetting the loop or destroying the one being painted.
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(m_elements))
        if (element->IsVisible())
            element->Paint(context);
}

peru::P<CGraphicElement> CGraphicContainer::GetElement(int index) const
{
    // Checked in debug builds only. A -1 from IndexOf must be caught by the caller, since the cast
    // would turn it into a huge index.
    assert(index >= 0 && index < GetCount());
    return m_elements[static_cast<std::size_t>(index)];
}

// Compares addresses, not contents. Returns the lowest position if the element is listed more than
// once, and -1 if it is absent.
int CGraphicContainer::IndexOf(const CGraphicElement* element) const
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].get() == element)
            return static_cast<int>(i);
    return -1;
}

// The element must not be null, as it is used right after being stored. Duplicates are not
// filtered: an element added twice is painted and transformed twice.
void CGraphicContainer::AddElement(const peru::P<CGraphicElement>& element)
{
    m_elements.push_back(element);
    element->AddListener(this);
    OnElementChanged(element.get());
}

void CGraphicContainer::AppendElementsOf(const CGraphicContainer& other)
{
    CUpdateScope update(*this);
    // The copy matters when a container is appended to itself; AddElement would otherwise grow the
    // very list being walked.
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(other.m_elements))
        AddElement(element);
}

void CGraphicContainer::AppendDragInfos(const std::vector<peru::P<CGraphicElement>>& elements)
{
    CUpdateScope update(*this);
    for (const auto& element : elements)
        AddElement(element);
}

bool CGraphicContainer::RemoveElement(const CGraphicElement* element)
{
    // Searches from the top, so of several entries for one element only the topmost goes.
    for (std::size_t i = m_elements.size(); i-- > 0;)
        if (m_elements[i].get() == element) {
            // Keeps the element alive until the work is done, even if the list held the last
            // reference.
            peru::P<CGraphicElement> held = m_elements[i];
            held->RemoveListener(this);
            m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool CGraphicContainer::RemoveElementsWithTag(const wxString& tag)
{
    bool removed = false;
    // Going backwards means an erase shifts only entries already checked; a forward loop would
    // skip the one after each removal.
    for (std::size_t i = m_elements.size(); i-- > 0;)
        if (m_elements[i]->HasTag(tag)) {
            m_elements[i]->RemoveListener(this);
            m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    return removed;
}

// Callers mark elements with the flag first and then sweep them out here in one pass, back to
// front like the removal by tag.
bool CGraphicContainer::RemoveFlaggedElements()
{
    bool removed = false;
    for (std::size_t i = m_elements.size(); i-- > 0;)
        if (m_elements[i]->GetFlagBit1()) {
            m_elements[i]->RemoveListener(this);
            m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    return removed;
}

// The new element takes over the slot and with it the z-order. Nothing happens if the old element
// is not listed, and newElement must not be null.
void CGraphicContainer::ReplaceElement(const CGraphicElement* oldElement, const peru::P<CGraphicElement>& newElement)
{
    const int index = IndexOf(oldElement);
    if (index < 0)
        return;
    m_elements[static_cast<std::size_t>(index)]->RemoveListener(this);
    m_elements[static_cast<std::size_t>(index)] = newElement;
    newElement->AddListener(this);
}

namespace {

// Each document once: a mirror may show the document that holds it.
void replaceDeep(CGraphicContainer& container, const CGraphicElement* oldElement,
                 const peru::P<CGraphicElement>& newElement, std::set<const CGraphicContainer*>& visited)
{
    // The insert fails for a container already handled, which ends the recursion when A shows B
    // and B shows A.
    if (!visited.insert(&container).second)
        return;
    // Done before the search for mirrors, so a new element that is itself a mirror has its
    // document visited too.
    container.ReplaceElement(oldElement, newElement);
    for (int i = 0; i < container.GetCount(); ++i) {
        const peru::P<CGraphicElement> element = container.GetElement(i);
        if (element->GetType() != kTypeMirror)
            continue;
        if (const peru::P<CGraphicDocument> nested = AsGraphicMirror(element.get())->GetDocument())
            replaceDeep(*nested, oldElement, newElement, visited);
    }
}

} // namespace

void CGraphicContainer::ReplaceElementDeep(const CGraphicElement* oldElement,
                                           const peru::P<CGraphicElement>& newElement)
{
    // Shared by the whole recursion and fresh for each call. The old element is only compared by
    // address along the way.
    std::set<const CGraphicContainer*> visited;
    replaceDeep(*this, oldElement, newElement, visited);
}

void CGraphicContainer::MoveElement(const CGraphicElement* element, int newIndex)
{
    assert(newIndex >= 0 && newIndex < GetCount());
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        // An entry already at the target position is left alone, so moving an element to where it
        // is changes nothing.
        if (m_elements[i].get() != element || static_cast<int>(i) == newIndex)
            continue;
        peru::P<CGraphicElement> held = m_elements[i];
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        // The rotation makes newIndex the final position. Moving A to 2 in A B C D: the erase
        // leaves B C D, the append gives B C D A, and rotating the part from index 2 gives B C A
        // D.
        m_elements.push_back(held);
        std::rotate(m_elements.begin() + newIndex, m_elements.end() - 1, m_elements.end());
        return;
    }
}

bool CGraphicContainer::HasElementWithTag(const wxString& tag) const
{
    return FindFirstElementWithTag(tag) != nullptr;
}

peru::P<CGraphicElement> CGraphicContainer::FindFirstElementWithTag(const wxString& tag) const
{
    // Walks from the bottom up, so among several matches the lowest in z-order wins.
    for (const auto& element : m_elements)
        if (element->HasTag(tag))
            return element;
    return {};
}

void CGraphicContainer::AddTagToAll(const wxString& tag)
{
    CUpdateScope update(*this);
    for (const auto& element : m_elements)
        element->AddTag(tag);
}

void CGraphicContainer::SetAllVisible(bool visible)
{
    CUpdateScope update(*this);
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(m_elements))
        element->SetVisible(visible);
}

std::vector<wxString> CGraphicContainer::GetAllTags() const
{
    // The set drops duplicates and sorts, so the result does not depend on element order.
    std::set<wxString> tags;
    for (const auto& element : m_elements)
        for (const wxString& tag : element->GetTags())
            tags.insert(tag);
    return {tags.begin(), tags.end()};
}

CDoubleRect CGraphicContainer::GetBoundingBox()
{
    if (!m_boundingBoxValid)
        CalcBoundingBox();
    return m_boundingBox;
}

// The box is independent of the elements: adding, moving or removing them leaves it as set, and
// GetContentBox prefers it to the computed bounding box.
void CGraphicContainer::SetContentBox(const CDoubleRect& box)
{
    m_contentBox = box;
    m_hasContentBox = true;
}

CDoubleRect CGraphicContainer::GetContentBox()
{
    return m_hasContentBox ? m_contentBox : GetBoundingBox();
}

void CGraphicContainer::Transform(const CMatrix& m)
{
    CUpdateScope update(*this);
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(m_elements))
        element->ApplyTransform(m);
}

void CGraphicContainer::FitInto(const CDoubleRect& target)
{
    const CDoubleRect s = GetContentBox();
    // An empty source has no scale; stretching it would make every element's geometry NaN.
    if (isEmptyExtent(s))
        return;
    CMatrixStack stack;
    // The factor pushed last acts on a point first: move the source centre to the origin, scale,
    // then move to the target centre. With a source of 100 by 50 at (0, 0) and a target of 200 by
    // 200 at (200, 100), the factors are 2 and 4, and (0, 0) goes to (-50, -25), (-100, -100) and
    // finally (200, 100).
    stack.PushMultiply(CMatrix::FromTranslation(target.getCenter()));
    stack.PushMultiply(CMatrix::Scale(target.width / s.width, target.height / s.height));
    stack.PushMultiply(CMatrix::FromTranslation(-s.getCenter()));
    Transform(stack.current);
}

peru::P<CGraphicElement> CGraphicContainer::ElementAt(double x, double y, const CPaintContext& context,
                                                      std::uint32_t mask)
{
    // Top to bottom, so the frontmost match is returned.
    for (std::size_t i = m_elements.size(); i-- > 0;) {
        const peru::P<CGraphicElement> element = m_elements[i];
        // One shared bit between flags and mask is enough, and a mask of 0 finds nothing. The
        // cheap checks come before the hit test.
        if (!element->IsVisible() || (element->GetFlags() & mask) == 0 || !element->HitTest(x, y))
            continue;
        if (element->HasTag("transparent-hit") && element->HitTestPixel(x, y, context))
            continue;
        return element;
    }
    return {};
}

std::vector<peru::P<CGraphicElement>> CGraphicContainer::GetElementsInRect(double x, double y, double width,
                                                                           double height, std::uint32_t mask) const
{
    std::vector<peru::P<CGraphicElement>> found;
    const CDoubleRect area(x, y, width, height);
    // The result lists the topmost element first. Visibility is not checked, so unlike ElementAt
    // this also finds hidden elements.
    for (std::size_t i = m_elements.size(); i-- > 0;) {
        const peru::P<CGraphicElement>& element = m_elements[i];
        if ((element->GetFlags() & mask) == 0)
            continue;
        // Upright bounds around the rotated box, so a turned element can match at a corner it does
        // not cover: a 10 by 10 box at 45 degrees has bounds about 14.1 wide.
        const CDoubleRect bounds = element->GetRotatedBox().GetBounds();
        if (!bounds.intersects(area))
            continue;
        // If the mask has either bit of 0x1010, elements lying under the area's origin are left
        // out: with the origin at (5, 5), bounds from (0, 0) to (20, 20) are skipped although they
        // overlap.
        if ((mask & 0x1010) != 0 && bounds.contains(x, y))
            continue;
        found.push_back(element);
    }
    return found;
}

// The rectangle only selects elements; one that touches it is painted whole, as no clipping is set
// here.
void CGraphicContainer::PaintInRect(CPaintContext& context, const CDoubleRect& rect)
{
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(m_elements))
        if (element->IsVisible() && element->GetBoundingRect().intersects(rect))
            element->Paint(context);
}

// Takes over everything except the update lock, which belongs to whoever is updating this
// container.
void CGraphicContainer::Assign(const CGraphicContainer& other)
{
    m_elements = other.m_elements;
    m_boundingBox = other.m_boundingBox;
    m_boundingBoxValid = other.m_boundingBoxValid;
    m_contentBox = other.m_contentBox;
    m_hasContentBox = other.m_hasContentBox;
    m_xdatas = other.m_xdatas;
}

void CGraphicContainer::CopyFrom(const CGraphicContainer& source)
{
    CUpdateScope update(*this);
    // Replaced, not merged, although the elements below are appended to those already present.
    m_xdatas = source.m_xdatas ? source.m_xdatas->Clone() : peru::P<CXDatas>();
    std::map<const CGraphicElement*, peru::P<CGraphicElement>> copies;
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(source.m_elements)) {
        peru::P<CGraphicElement> copy = element->Clone();
        // Remembers which copy belongs to which original; the mirror pass needs the complete
        // table, so it can run only after this loop.
        copies[element.get()] = copy;
        AddElement(copy);
    }
    // A mirror showing elements of the source shows their copies instead.
    for (const auto& element : m_elements) {
        CGraphicMirror* mirror = element->GetType() == kTypeMirror ? AsGraphicMirror(element.get()) : nullptr;
        const peru::P<CGraphicDocument> nested = mirror ? mirror->GetDocument() : peru::P<CGraphicDocument>();
        if (!nested)
            continue;
        // A new document is built because the nested one may still be shown by the source's
        // mirror, and editing it in place would change the source.
        peru::P<CGraphicDocument> fixed = CGraphicDocument::Create();
        for (int i = 0; i < nested->GetCount(); ++i) {
            const peru::P<CGraphicElement> shown = nested->GetElement(i);
            const auto found = copies.find(shown.get());
            // Elements that do not come from the source have no copy and stay shared. The order is
            // kept.
            fixed->AddElement(found != copies.end() ? found->second : shown);
        }
        mirror->SetDocument(fixed);
    }
}

peru::P<CGraphicContainer> CGraphicContainer::Clone() const
{
    peru::P<CGraphicDocument> copy = CGraphicDocument::Create();
    copy->Assign(*this);
    // Assign brought the content box along, but also the original elements. Those are dropped
    // directly: Assign never registered a listener on them, and Clear would unset the content box
    // as well. CopyFrom then adds the clones.
    copy->m_elements.clear();
    copy->CopyFrom(*this);
    return copy;
}

void CGraphicContainer::SaveXml(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlInt(node, "version", 1);
    // LoadXml does not read this back; after loading, the box is computed from the elements.
    SetXmlRect(node, "bounding-box", GetBoundingBox());
    if (m_hasContentBox)
        SetXmlRect(node, "content-box", m_contentBox);
    // Child nodes follow z-order, bottom first, and LoadXml adds them in the same order, so the
    // file order is the stacking order.
    for (const auto& element : std::vector<peru::P<CGraphicElement>>(m_elements)) {
        const wxString xmlName = GraphicTypeToXml(element->GetType());
        wxXmlNode* child = NewXmlChild(node, xmlName);
        const wxString custom = element->GetCustomTypeName();
        // A custom type name takes precedence over the built-in one as the stored type.
        store->AddReusable(child, custom.empty() ? xmlName : custom, element.get());
    }
    if (m_xdatas && !m_xdatas->IsEmpty())
        m_xdatas->SaveXml(NewXmlChild(node, "xdata"), store);
}

void CGraphicContainer::CopyToClipboard()
{
    CClipboard::Get()->SetGraphicDocument(*this);
}

void CGraphicContainer::LoadXml(wxXmlNode* node, IResourceInputStore* store)
{
    // The update ends even when an element fails, so the container is never left locked.
    CUpdateScope update(*this);
    for (const auto& element : m_elements)
        element->RemoveListener(this);
    m_elements.clear();
    m_hasContentBox = GetXmlRect(node, "content-box", m_contentBox);
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString name = child->GetName();
        const bool tableContent = name == "table-content";
        // Nodes with other names are passed over, so they do not stop the load.
        if (!tableContent && !IsGraphicTypeXml(name))
            continue;
        const int id = tableContent ? kTypeTable : GraphicTypeFromXml(name);
        wxString kind;
        if (!tableContent) {
            // The class to create comes from the type-name attribute, then from the store, and if
            // both are empty from the node name's type number. A table-content node skips the
            // first two and is created as a table.
            kind = child->GetAttribute("type-name");
            if (kind.empty())
                kind = store->GetTypeName(child);
        }
        peru::P<CGraphicElement> element = kind.empty() ? NewInstanceOfType(id) : NewInstance(kind);
        wxString storeType = store->GetTypeName(child);
        // Without a type attribute the node name itself serves as the type for the store.
        if (!child->HasAttribute("type"))
            storeType = name;
        peru::P<IReusableResource> loaded =
            store->GetReusable(child, storeType, peru::P<IReusableResource>(element.get()));
        // The store's result is used rather than the instance passed in, since the two may differ.
        // A result that is no graphic element gives null and is not added.
        peru::P<CGraphicElement> placed(peru::interfaceCast<CGraphicElement>(loaded.get()));
        if (placed)
            AddElement(placed);
    }
    // Without such a node the container keeps the extra data it had.
    if (wxXmlNode* xdata = FindXmlChild(node, "xdata")) {
        m_xdatas = CXDatas::Create();
        m_xdatas->LoadXml(xdata, store);
    }
}

peru::P<CGraphicDocument> CGraphicDocument::Create()
{
    // The constructor is protected, so outside code gets a document only through here, already
    // owned by a smart pointer.
    return peru::adoptPtr(new CGraphicDocument());
}

wxBitmap RenderToBitmap(double width, double height, const CDoubleRect& source,
                        const std::vector<CGraphicContainer*>& documents, bool centre, const CDoublePoint& offset,
                        int paintMode)
{
    // Fractions are cut off for the bitmap, so 100.7 becomes 100, while the scale below uses the
    // full value.
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    wxBitmap colour = CreateWorkBitmap(w, h);
    // Nothing to fit: the result stays transparent rather than scaled by infinity.
    if (!colour.IsOk() || isEmptyExtent(source))
        return colour;
    // The smaller factor fits both sides and keeps the proportions. A bitmap of 102 by 102 and a
    // source of 200 by 100 give min(0.5, 1) = 0.5.
    const double scale = std::min((width - 2) / source.width, (height - 2) / source.height);
    CMatrixStack stack;
    // Pushed first and so applied last: the offset is in bitmap pixels and is not scaled.
    stack.PushMultiply(CMatrix::FromTranslation(offset));
    if (centre) {
        bool first = true;
        CDoubleRect u;
        for (CGraphicContainer* document : documents) {
            const CDoubleRect box = document->GetContentBox();
            // The first box is taken as it is, so the default rectangle never becomes part of the
            // union.
            if (first)
                u = box;
            else
                u.unionWith(box);
            first = false;
        }
        // Continuing the example with a content box equal to the source: x is 51 - 100 * 0.5 = 1
        // and y is 51 - 50 * 0.5 = 26, so the 100 by 50 picture sits in the middle with one pixel
        // free left and right.
        stack.PushMultiply(CMatrix::Translate(width / 2 - u.width / 2 * scale, height / 2 - u.height / 2 * scale));
    }
    stack.PushMultiply(CMatrix::Scale(scale, scale));
    // Applied first, so scaling starts at the source's corner; a source beginning at (300, 200)
    // would otherwise land far outside the bitmap.
    stack.PushMultiply(CMatrix::Translate(-source.x, -source.y));

    wxBitmap mask = CreateWorkBitmap(w, h, true);
    {
        // The block ends the life of both DCs before the two bitmaps are combined.
        CEffectBitmapDC dc(colour);
        CPaintContext context(&dc, nullptr);
        context.matrix = stack.current;
        context.deviceRect = CDoubleRect(0.0, 0.0, width, height);
        context.visibleRect = context.deviceRect;
        context.paintMode = paintMode;
        for (CGraphicContainer* document : documents)
            document->Paint(context);

        // The second pass paints the same documents in the same order, with a context derived from
        // the first. Any difference in placement would shift the transparency against the colours.
        CEffectBitmapDC maskDC(mask);
        maskDC.SetMaskMode(true);
        CPaintContext maskContext = context.CloneFor(&maskDC, nullptr);
        for (CGraphicContainer* document : documents)
            document->Paint(maskContext);
    }
    return MakeAlphaFromMask(colour, mask, 255);
}

wxBitmap RenderRectToBitmap(const CDoubleRect& source, CGraphicContainer* document, double width, double height,
                            bool centre, const CDoublePoint& offset, int paintMode)
{
    return RenderToBitmap(width, height, source, {document}, centre, offset, paintMode);
}

wxBitmap RenderDocumentToBitmap(double width, double height, CGraphicContainer* document, bool centre,
                                const CDoublePoint& offset, int paintMode)
{
    // The content box is both the fitted area and, for a single document, the box that gets
    // centred, so the two always agree.
    return RenderToBitmap(width, height, document->GetContentBox(), {document}, centre, offset, paintMode);
}

} // namespace graphics
