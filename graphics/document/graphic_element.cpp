/*
 * Keeps an element's geometry and state, answers hit and overlap questions, and copies, saves and
 * loads the common part. Centre, unrotated size and rotation are the stored values; bounding
 * rectangles and outlines are computed from them on request. The geometry setters and SetVisible
 * tell the listeners, whereas Load writes the fields directly and tells nobody. Pixel hit tests
 * paint the element once and reuse that mask while its device bounds stay the same. Tags and
 * groups are maps to bool in which a false entry means absent, so readers check the value and not
 * just the key.
 */
#include "graphics/document/graphic_element.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <wx/image.h>
#include <wx/log.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

double radiansOf(double degrees)
{
    return DegToRad(degrees);
}

// Whole degrees in [0, 360]: a turn past a full circle ends in (0, 360], one below 0 in [0, 360),
// as the element has always kept its angle; any size of value is wrapped at once.
double wholeDegrees(double degrees)
{
    // The fraction goes first, then the wrap: 370.9 becomes 10, -90 becomes 270, and 720 becomes
    // 360 rather than 0. NaN and infinity give 0.
    const double value = std::trunc(degrees);
    if (!std::isfinite(value))
        return 0;
    if (value >= 0 && value <= 360)
        return value;
    const double wrapped = peru::number_rule::degrees(value);
    return value > 360 && wrapped == 0 ? 360 : wrapped;
}

// The fraction is dropped before the test, so a loaded angle of 90.7 counts as a right angle while
// 89.9 does not.
bool isRightAngle(double degrees)
{
    // fmod, not a cast to an integer: a saved angle may lie far outside any integer's range.
    return std::fmod(std::trunc(degrees), 90.0) == 0;
}

} // namespace

// This is the corner of the unrotated rectangle, which differs from the corner of GetBoundingRect
// once the element is turned. SetTopLeft uses the same rule, so the two are inverses at any
// rotation.
CDoublePoint CGraphicBase::GetTopLeft() const
{
    const CDoubleSize size = GetSize();
    const CDoublePoint centre = GetCenter();
    return {centre.x - size.width * 0.5, centre.y - size.height * 0.5};
}

void CGraphicBase::SetTopLeft(double x, double y)
{
    const CDoubleSize size = GetSize();
    SetCenter({x + size.width * 0.5, y + size.height * 0.5});
}

// Listeners are told even when the value is unchanged, so a listener that sets the centre from its
// callback would start another round.
void CGraphicBase::SetCenter(const CDoublePoint& centre)
{
    m_centre = centre;
    NotifyListeners();
}

void CGraphicBase::SetSize(double width, double height)
{
    m_size = {width, height};
    NotifyListeners();
}

void CGraphicBase::SetRotation(double degrees)
{
    m_rotation = wholeDegrees(degrees);
    NotifyListeners();
}

bool CGraphicBase::IsRotatedOffAxis() const
{
    return !isRightAngle(m_rotation);
}

// Bytes 0 and 1 are saved as the x and y mirrors and byte 2 as visibility. Unlike SetVisible, this
// tells no listener. An index outside 0 to 2 asserts in debug builds and is otherwise ignored.
void CGraphicBase::SetFlagByte(int index, bool value)
{
    assert(index >= 0 && index < 3);
    if (index >= 0 && index < 3)
        m_flagBytes[index] = value;
}

bool CGraphicBase::GetFlagByte(int index) const
{
    assert(index >= 0 && index < 3);
    return index >= 0 && index < 3 && m_flagBytes[index];
}

void CGraphicBase::SetVisible(bool visible)
{
    m_flagBytes[2] = visible;
    NotifyListeners();
}

CDoubleSize CGraphicBase::GetRotatedExtent() const
{
    // Each side adds its projection on both axes: 40 by 20 at 90 degrees gives 20 by 40, and at 30
    // degrees about 44.6 by 37.3.
    const double a = radiansOf(m_rotation);
    const CDoubleSize s = GetSize();
    return {std::fabs(s.height * std::sin(a)) + std::fabs(s.width * std::cos(a)),
            std::fabs(s.width * std::sin(a)) + std::fabs(s.height * std::cos(a))};
}

CDoubleRect CGraphicBase::GetBoundingRect() const
{
    return CDoubleRect::fromCentre(m_centre, GetRotatedExtent());
}

CNinePointBox CGraphicBase::GetBox() const
{
    const CDoubleRect r = GetBoundingRect();
    CNinePointBox box;
    box.SetFromRect(r.x, r.y, r.width, r.height, 9);
    return box;
}

CNinePointBox CGraphicBase::GetRotatedBox() const
{
    const CDoubleSize s = GetSize();
    CNinePointBox box;
    // The box is built around the origin and turned there, then moved, so that the element turns
    // about its own centre.
    box.SetFromCentre(0, 0, s.width, s.height, 9);
    box = CMatrix::TransformBox(CMatrix::Rotate(radiansOf(m_rotation)), box);
    box.Offset(m_centre.x, m_centre.y);
    return box;
}

void CGraphicBase::SetExtent(const CDoubleSize& extent)
{
    const double a = radiansOf(m_rotation);
    if (isRightAngle(m_rotation)) {
        // At a right angle, turning the extent back only swaps or negates its sides, hence the
        // absolute values: an extent of 20 by 40 at 90 degrees gives a size of 40 by 20.
        const CDoublePoint v = CMatrix::TransformPointAffine(CMatrix::Rotate(-a), {extent.width, extent.height});
        SetSize(std::fabs(v.x), std::fabs(v.y));
        return;
    }
    const CDoubleSize current = GetRotatedExtent();
    // Nothing to scale from: the element keeps its size rather than becoming NaN.
    if (current.width == 0 || current.height == 0)
        return;
    // The last matrix pushed acts first, so the outline is turned and then scaled along the
    // document's axes. The new sides are the lengths of two neighbouring edges of the result: a 10
    // by 10 element at 45 degrees whose extent doubles both ways becomes 20 by 20.
    CMatrixStack stack;
    stack.PushMultiply(CMatrix::Scale(extent.width / current.width, extent.height / current.height));
    stack.PushMultiply(CMatrix::Rotate(a));
    const CDoubleSize s = GetSize();
    CNinePointBox box;
    box.SetFromCentre(0, 0, s.width, s.height, 9);
    box = CMatrix::TransformBox(stack.current, box);
    const double width = CDoubleSize(box.GetPoint(2), box.GetPoint(3)).getLength();
    const double height = CDoubleSize(box.GetPoint(3), box.GetPoint(0)).getLength();
    // The floor of 1 keeps a strong shrink from reaching zero, from which the next call could not
    // scale back up. The right-angle branch has no such floor.
    SetSize(std::max(width, 1.0), std::max(height, 1.0));
}

void CGraphicBase::ApplyTransform(const CMatrix& m)
{
    // The mapped rectangle is taken before the centre and size change. The rotation stays as it
    // is, and listeners may be told twice, once for the centre and once for the size.
    const CDoubleRect r = CMatrix::TransformRect(m, GetBoundingRect());
    SetCenter(r.getCenter());
    SetExtent({r.width, r.height});
}

void CGraphicBase::Paint(CPaintContext&) {}

// All entries of the listener go at once, even if it was added twice.
void CGraphicBase::RemoveListener(IGraphicListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool CGraphicBase::HasListener(IGraphicListener* listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void CGraphicBase::NotifyListeners()
{
    // A listener may remove itself while it is told.
    const std::vector<IGraphicListener*> listeners = m_listeners;
    // The round runs over the copy, so a listener that another one removes meanwhile is still
    // called and has to stay alive until the round ends.
    for (IGraphicListener* listener : listeners)
        listener->OnElementChanged(this);
}

std::vector<wxString> CGraphicBase::GetTags() const
{
    std::vector<wxString> tags;
    // RemoveTag and HasTag can leave false entries behind, which are skipped here. The map keeps
    // the result sorted.
    for (const auto& [tag, set] : m_tags)
        if (set)
            tags.push_back(tag);
    return tags;
}

wxString CGraphicBase::GetTagsText() const
{
    wxString text;
    for (const wxString& tag : GetTags()) {
        if (!text.empty())
            text += ",";
        text += tag;
    }
    return text;
}

wxString CGraphicElement::GetDisplayName() const
{
    const wxString name = GetName();
    return name.empty() ? GraphicTypeToDisplayName(GetType()) : name;
}

wxString CGraphicElement::GetHint() const
{
    if (!m_hint.empty())
        return m_hint;
    // The prompt to edit appears only for an empty element with the click-to-edit flag; a hint of
    // its own takes precedence.
    if (GetFlagBit5() && IsEmpty())
        return peru::toWxString(peru::localize("graphics.CGraphicElement.ClickToEdit", "Double click to edit"));
    return m_hint;
}

bool CGraphicElement::HitTest(double x, double y)
{
    const CDoublePoint centre = GetCenter();
    CMatrixStack stack;
    // Instead of turning the rectangle, the point is turned back about the centre and tested
    // against the unrotated size. For a 40 by 20 element at 90 degrees, a point 15 below the
    // centre lands 15 to its side, within the half width of 20, so it hits.
    stack.PushMultiply(CMatrix::FromTranslation(centre));
    stack.PushMultiply(CMatrix::Rotate(-radiansOf(GetRotation())));
    stack.PushMultiply(CMatrix::FromTranslation(-centre));
    const CDoublePoint p = CMatrix::TransformPoint(stack.current, {x, y});
    return CDoubleRect::fromCentre(centre, GetSize()).containsPoint(p);
}

bool CGraphicElement::HitTestPixel(double x, double y, const CPaintContext& context)
{
    const CNinePointBox box = CMatrix::TransformBox(context.matrix, GetRotatedBox());
    const CDoubleRect b = box.GetBounds();
    const CDoublePoint mapped = CMatrix::TransformPoint(context.matrix, {x, y});
    const CDoublePoint p(mapped.x - b.x, mapped.y - b.y);
    // A point outside the bounds counts as transparent, so true means a miss here too.
    if (!CDoubleRect(0.0, 0.0, b.width, b.height).containsPoint(p))
        return true;
    const int width = static_cast<int>(b.width);
    const int height = static_cast<int>(b.height);
    // The device bounds are the only key of the cache. A change of look that leaves them alone,
    // such as another colour, needs DropHitCache before the next test.
    if (m_hitMask.empty() || !m_hitMaskRect.isNear(b, 0.001)) {
        m_hitMask.clear();
        wxBitmap bitmap = CreateWorkBitmap(width, height);
        if (!bitmap.IsOk())
            return true;
        {
            CEffectBitmapDC dc(bitmap);
            CPaintContext local = context.CloneFor(&dc, context.owner);
            CMatrixStack stack;
            // The context's matrix acts first, and then the shift puts the corner of the bounds at
            // pixel (0, 0), where the mask begins.
            stack.PushMultiply(CMatrix::Translate(-b.x, -b.y));
            stack.PushMultiply(context.matrix);
            local.matrix = stack.current;
            Paint(local);
        }
        const wxImage image = bitmap.ConvertToImage();
        // An image without alpha leaves the mask all zero, which reads as transparent throughout.
        m_hitMask.assign(static_cast<std::size_t>(width) * height, 0);
        if (image.HasAlpha())
            std::copy(image.GetAlpha(), image.GetAlpha() + m_hitMask.size(), m_hitMask.begin());
        m_hitMaskRect = b;
    }
    // The mask is stored row by row. Its size is truncated, so with bounds 10.7 high a point at
    // 10.2 falls past the last row and counts as transparent. Alpha 9 is still transparent, 10 is
    // solid.
    const std::size_t index = static_cast<std::size_t>(width) * static_cast<int>(p.y) + static_cast<int>(p.x);
    return index >= m_hitMask.size() || m_hitMask[index] < 10;
}

void CGraphicElement::DropHitCache()
{
    m_hitMask.clear();
    m_hitMask.shrink_to_fit();
}

void CGraphicElement::Assign(const CGraphicElement* other)
{
    if (!other || !peru::interfaceCast<CGraphicElement>(static_cast<const peru::IBase*>(other)))
        return;
    // The setters are used, so listeners hear of several intermediate states, and SetRotation cuts
    // a loaded angle of 12.5 to 12. Listeners, hint and owner item are not copied.
    SetCenter(other->GetCenter());
    SetModified(other->IsModified());
    const CDoubleSize size = other->GetSize();
    SetSize(size.width, size.height);
    SetRotation(other->GetRotation());
    SetFlags(other->GetFlags());
    SetName(other->GetName());
    SetColoured(other->IsColoured());
    SetFlagByte(0, other->GetFlagByte(0));
    SetFlagByte(1, other->GetFlagByte(1));
    SetModified(other->IsModified());
    SetContentId(other->GetContentId());
    SetContentIndex(other->GetContentIndex());
    SetTextId(other->GetTextId());
    SetVisible(other->IsVisible());
    m_tags.clear();
    for (const wxString& tag : other->GetTags())
        AddTag(tag);
    SetGroups(other->GetGroups());
}

bool CGraphicElement::Intersects(CGraphicElement* other)
{
    CGraphicElement* first = this;
    CGraphicElement* second = other;
    // Ordering by type number lets one test serve both call directions; the mixed case below
    // relies on the circle having the lower number.
    if (other->GetType() < GetType())
        std::swap(first, second);
    const int a = first->GetType(), b = second->GetType();
    if (a == kTypeCircle && (b == kTypeRectangle || b == kTypeShape)) {
        const double half = first->GetSize().width / 2;
        CDoubleRect r = second->GetBoundingRect();
        // The rectangle grows by the radius on each side and the circle shrinks to its centre: a
        // circle 10 wide against a rectangle from 0 to 20 is tested from -5 to 25. Corners stay
        // square, so near them the test is wider than the true shape.
        r = CDoubleRect(r.x - half, r.y - half, r.width + 2 * half, r.height + 2 * half);
        return r.containsPoint(first->GetCenter());
    }
    if (a == kTypeCircle && b == kTypeCircle)
        return CDoubleSize(first->GetCenter(), second->GetCenter()).getLength() <
               (first->GetSize().width + second->GetSize().width) / 2;
    if (a == b && (a == kTypeRectangle || a == kTypeShape))
        return first->GetBoundingRect().intersects(second->GetBoundingRect());
    // Pairs of other kinds, a rectangle with a shape among them, do not count as intersecting.
    return false;
}

std::int64_t CGraphicElement::GetObject() const
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
}

void CGraphicElement::Save(wxXmlNode* node, IResourceOutputStore*)
{
    // A name taken from a file's may hold what no document can: it is only a label.
    SetXmlProperty(node, "name", XmlTextOf(GetName()));
    wxXmlNode* centre = NewXmlChild(node, "center");
    SetXmlDouble(centre, "x", m_centre.x);
    SetXmlDouble(centre, "y", m_centre.y);
    wxXmlNode* size = NewXmlChild(node, "size");
    SetXmlDouble(size, "width", m_size.width);
    SetXmlDouble(size, "height", m_size.height);
    SetXmlBool(node, "coloured", m_coloured);
    // Mirrors, the modified mark and the content index are written only when set. Load leaves an
    // absent property alone, so it relies on the loading element still having the defaults.
    if (m_flagBytes[0])
        SetXmlBool(node, "mirror-x", true);
    if (m_flagBytes[1])
        SetXmlBool(node, "mirror-y", true);
    SetXmlDouble(node, "rotation", m_rotation);
    SetXmlBool(node, "visible", m_flagBytes[2]);
    if (m_modified)
        SetXmlBool(node, "modified", true);
    SetXmlProperty(node, "content-id", m_contentId);
    if (m_contentIndex > 0)
        SetXmlInt(node, "content-index", m_contentIndex);
    SetXmlProperty(node, "text-id", m_textId);
    wxXmlNode* tags = nullptr;
    for (const auto& [tag, set] : m_tags) {
        if (!set)
            continue;
        // A tag becomes an element's name, so one that XML does not allow as a name is left out
        // with a warning while the others are still saved.
        if (!IsValidXmlName(tag)) {
            wxLogWarning("The tag \"%s\" is not saved: it cannot be an XML element name.", tag);
            continue;
        }
        if (!tags)
            tags = NewXmlChild(node, "tags");
        NewXmlChild(tags, tag);
    }
    wxXmlNode* groups = nullptr;
    for (const auto& [number, set] : m_groups) {
        if (!set)
            continue;
        if (!groups)
            groups = NewXmlChild(node, "groups");
        SetXmlInt(NewXmlChild(groups, "group"), "nr", number);
    }
}

void CGraphicElement::Load(wxXmlNode* node, IResourceInputStore*)
{
    GetXmlProperty(node, "name", m_name);
    if (wxXmlNode* centre = FindXmlChild(node, "center")) {
        GetXmlExtent(centre, "x", m_centre.x);
        GetXmlExtent(centre, "y", m_centre.y);
    }
    if (wxXmlNode* size = FindXmlChild(node, "size")) {
        GetXmlExtent(size, "width", m_size.width);
        GetXmlExtent(size, "height", m_size.height);
    }
    // A missing property keeps the field's value; a present one is true only for the word "true"
    // in any letter case, so "1" reads as false.
    auto readBool = [node](const char* name, bool& out) {
        wxString text;
        if (GetXmlProperty(node, name, text))
            out = text.CmpNoCase("true") == 0;
    };
    readBool("coloured", m_coloured);
    readBool("mirror-x", m_flagBytes[0]);
    readBool("mirror-y", m_flagBytes[1]);
    GetXmlProperty(node, "name", m_name);
    GetXmlProperty(node, "content-id", m_contentId);
    int index = m_contentIndex;
    if (node->HasAttribute("content-index")) {
        GetXmlInt(node, "content-index", index);
        // Pages add it to the number of their first slot: held as far as an extent reaches, it cannot wrap there.
        m_contentIndex = static_cast<std::int32_t>(peru::number_rule::extent(index, 0));
    }
    GetXmlProperty(node, "text-id", m_textId);
    // Kept as saved; only a value that is no angle at all ("1e400") becomes 0.
    if (GetXmlDouble(node, "rotation", m_rotation) && !std::isfinite(m_rotation))
        m_rotation = 0;
    readBool("visible", m_flagBytes[2]);
    readBool("modified", m_modified);
    // Unlike the single fields, tags and groups are replaced as a whole: with no such node the
    // element ends up with none.
    m_tags.clear();
    if (wxXmlNode* tags = FindXmlChild(node, "tags"))
        for (wxXmlNode* child = tags->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE)
                m_tags[child->GetName()] = true;
    m_groups.clear();
    if (wxXmlNode* groups = FindXmlChild(node, "groups"))
        for (wxXmlNode* child = groups->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            int number = 0;
            GetXmlInt(child, "nr", number);
            // Zero and negative numbers are dropped, including the 0 that stands when the
            // attribute is missing.
            if (number >= 1)
                m_groups[number] = true;
        }
}

std::vector<int> CGraphicElement::GetGroups() const
{
    std::vector<int> numbers;
    for (const auto& [number, set] : m_groups)
        if (set)
            numbers.push_back(number);
    return numbers;
}

void CGraphicElement::SetGroups(const std::vector<int>& numbers)
{
    m_groups.clear();
    for (int number : numbers)
        m_groups[number] = true;
}

bool CGraphicElement::HasAnyGroup() const
{
    // RemoveFromGroup and IsInGroup leave false entries, so a map that is not empty does not yet
    // mean membership.
    return std::any_of(m_groups.begin(), m_groups.end(), [](const auto& entry) { return entry.second; });
}

bool CGraphicElement::SharesGroupWith(CGraphicElement* other) const
{
    // IsInGroup adds a false entry to the other element's map for each number it lacks, so this
    // query can grow that map without changing its membership.
    for (const auto& [number, set] : m_groups)
        if (set && other->IsInGroup(number))
            return true;
    return false;
}

} // namespace graphics
