/*
 * Models a skin as a fixed set of named states, each a stack of layers, and handles its storage
 * and measurement. Saving and loading pass from the skin through its states to the layers, with
 * state names and layer type names serving as XML element names. Measuring takes the same path and
 * keeps the largest width and height found, so one size fits every state. The constructors of the
 * concrete skins create the states, which must exist before loading, because Load fills the states
 * it finds in the skin and adds none.
 */
#include "graphics/document/skin/skin.h"

#include <algorithm>
#include <memory>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/window.h>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/util/random.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/xml_helpers.h"

namespace graphics::skin {

namespace {

// Takes width and height separately, so the result may match neither input: (30, 10) and (20, 25)
// give (30, 25).
CDoubleSize componentMax(const CDoubleSize& a, const CDoubleSize& b)
{
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

// Measures on the window's client DC when the window is on screen (text can be measured there outside
// paint events); otherwise on a bitmap, which measures as the display does.
template <class Measure> CDoubleSize measureForWindow(wxWindow* window, Measure measure)
{
    // The handle is tested before the client DC is made, as a window not yet created has nothing
    // to measure on. In both branches the graphics context is valid only during the call to
    // measure, which must not keep the pointer.
    if (window && window->GetHandle() && window->IsShownOnScreen()) {
        wxClientDC client(window);
        CEffectNestedDC dc(client);
        const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        return measure(gc.get());
    }
    // One pixel is enough, because the bitmap serves for measuring and its picture is discarded.
    wxBitmap bitmap = CreateWorkBitmap(1, 1);
    CEffectBitmapGCDC dc(bitmap);
    const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
    return measure(gc.get());
}

} // namespace

// States

peru::P<CState> CState::Create(const wxString& name)
{
    return peru::adoptPtr(new CState(name));
}

// An index out of range gives a null pointer, so callers can probe without checking the count.
peru::P<CLayer> CState::GetLayer(int index) const
{
    return index >= 0 && index < GetLayerCount() ? m_layers[index] : peru::P<CLayer>();
}

void CState::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlProperty(node, "name", m_name);
    wxXmlNode* layers = NewXmlChild(node, "layers");
    // The type name becomes the element name, and Read passes that name to CreateLayer; the two
    // must agree for a layer to be read back. The order of the elements is the order of the
    // layers.
    for (const auto& layer : m_layers)
        layer->Write(NewXmlChild(layers, layer->GetTypeName()), store);
}

// Layers are appended to those already held, not put in their place. Without a "layers" element
// the list stays as it was.
void CState::Read(wxXmlNode* node, IResourceInputStore* store)
{
    GetXmlProperty(node, "name", m_name);
    wxXmlNode* layers = FindXmlChild(node, "layers");
    if (!layers)
        return;
    for (wxXmlNode* child = layers->GetChildren(); child; child = child->GetNext()) {
        // Text and comments between the elements are nodes as well and are passed over, as is an
        // element for which CreateLayer returns null.
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (peru::P<CLayer> layer = CreateLayer(child->GetName())) {
            layer->Read(child, store);
            m_layers.push_back(layer);
        }
    }
}

// The layers lie over one another, so their sizes are combined by maximum and not added up.
CDoubleSize CState::GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation)
{
    CDoubleSize size;
    for (const auto& layer : m_layers)
        size = componentMax(size, layer->GetMinSize(gc, text, animation));
    return size;
}

CDoubleSize CState::GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width)
{
    CDoubleSize size;
    for (const auto& layer : m_layers)
        size = componentMax(size, layer->GetSize(gc, text, animation, width));
    return size;
}

// Skins

std::int64_t NextSkinUnique()
{
    static peru::P<peru::CMersenneTwisterRandomNumberGenerator> generator;
    // Seeded once, on the first call. Seeding on each call would give the same number to skins
    // created within the same millisecond.
    if (!generator) {
        med::createRandomNumberGenerator(generator);
        generator->seed(static_cast<std::uint32_t>(peru::getTimeManager()->getCurrentTimeMillis()));
    }
    // Dividing by 2^32 turns the drawn integer into a fraction, which is then scaled to the limit:
    // 2147483648 gives 0.5, and so half of kMaxSkinUnique.
    const double fraction = static_cast<double>(generator->nextInt()) / 4294967296.0;
    return static_cast<std::int64_t>(fraction * static_cast<double>(kMaxSkinUnique));
}

CSkin::CSkin(const wxString& id) : m_id(id), m_unique(NextSkinUnique()) {}

// Ignores case and returns the first match, or null when no state has the name.
peru::P<CState> CSkin::GetState(const wxString& name) const
{
    for (const auto& state : m_states)
        if (state->GetName().CmpNoCase(name) == 0)
            return state;
    return {};
}

peru::P<CState> CSkin::GetStateAt(int index) const
{
    return index >= 0 && index < GetStateCount() ? m_states[index] : peru::P<CState>();
}

void CSkin::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlProperty(node, "id", m_id);
    SetXmlLong(node, "unique", m_unique);
    wxXmlNode* states = NewXmlChild(node, "states");
    // Each state's name is used as an element name, so it has to be valid as one. Load finds
    // states by name, so their order in the XML does not matter.
    for (const auto& state : m_states)
        state->Write(NewXmlChild(states, state->GetName()), store);
}

void CSkin::Load(wxXmlNode* node, IResourceInputStore* store)
{
    GetXmlProperty(node, "id", m_id);
    // The number is the skin's identity in every document that holds it, beside the numbers a store gives its other
    // shared objects from 10^10 on: one outside the range a skin is given (or no number) would be taken for another
    // object, and the document holding it could not be read back. Such a skin is given a number of its own.
    std::int64_t unique = -1;
    // A missing number keeps the one drawn by the constructor. One that cannot be converted raises
    // an exception, which is turned into -1 here so that the range test below replaces it instead
    // of the whole load failing.
    try {
        if (!GetXmlLong(node, "unique", unique))
            unique = m_unique;
    } catch (const peru::CException&) {
        unique = -1;
    }
    m_unique = unique >= 0 && unique <= kMaxSkinUnique ? unique : NextSkinUnique();
    wxXmlNode* states = FindXmlChild(node, "states");
    if (!states)
        return;
    // Goes by the states the skin already has: an element with another name is ignored, and a
    // state without an element keeps its present content.
    for (const auto& state : m_states)
        if (wxXmlNode* child = FindXmlChild(states, state->GetName()))
            state->Read(child, store);
}

CDoubleSize CSkin::GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation)
{
    CDoubleSize size;
    for (const auto& state : m_states)
        size = componentMax(size, state->GetMinSize(gc, text, animation));
    // Adds one unit each way to the largest state, so 30 by 10 becomes 31 by 11. GetSize returns
    // its maximum without this addition.
    return {size.width + 1, size.height + 1};
}

CDoubleSize CSkin::GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width)
{
    CDoubleSize size;
    for (const auto& state : m_states)
        size = componentMax(size, state->GetSize(gc, text, animation, width));
    return size;
}

CDoubleSize CSkin::GetMinSizeForWindow(wxWindow* window, ITextSource* text, IAnimationSource* animation)
{
    // The lambda captures by reference, which is sound because measureForWindow calls it before
    // returning.
    return measureForWindow(window, [&](TEffectGraphicsContext* gc) { return GetMinSize(gc, text, animation); });
}

CDoubleSize CSkin::GetSizeForWindow(wxWindow* window, ITextSource* text, IAnimationSource* animation, int width)
{
    return measureForWindow(window, [&](TEffectGraphicsContext* gc) { return GetSize(gc, text, animation, width); });
}

CButtonSkin::CButtonSkin(const wxString& id) : CSkin(id)
{
    // Save and Load use these names as element names, so renaming one would leave the layers
    // stored under the old name unread.
    for (const char* name : {"hover", "hover_low", "down", "disabled", "normal", "selected"})
        AddState(CState::Create(name));
}

peru::P<CButtonSkin> CButtonSkin::Create(const wxString& id)
{
    return peru::adoptPtr(new CButtonSkin(id));
}

CShapeSkin::CShapeSkin(const wxString& id) : CSkin(id)
{
    AddState(CState::Create("normal"));
}

peru::P<CShapeSkin> CShapeSkin::Create(const wxString& id)
{
    return peru::adoptPtr(new CShapeSkin(id));
}

// The comparison is exact, including case. An unknown kind gives null, which the caller has to
// check before loading into the skin.
peru::P<CSkin> CreateSkin(const wxString& kindName)
{
    if (kindName == "buttonskin")
        return peru::P<CSkin>(CButtonSkin::Create());
    if (kindName == "shapeskin")
        return peru::P<CSkin>(CShapeSkin::Create());
    return {};
}

// A null object gives null without reaching the cast.
CSkin* AsSkin(peru::IBase* object)
{
    return object ? peru::interfaceCast<CSkin>(object) : nullptr;
}

} // namespace graphics::skin
