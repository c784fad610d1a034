/*
 * Translates element kinds between type id, XML name and display name, and creates elements from
 * either id or name. Two arrays indexed by type id drive it: one holds the names, the other the
 * creator functions. Creation by id goes through the XML name, so both ways obey the same rules. A
 * name from the table is served by its creator alone, and other names are offered to the
 * registered factories in order of registration. Creators, factories and the content provider are
 * shared by the whole process and must be installed before they are needed.
 */
#include "graphics/document/element_types.h"

#include <utility>
#include <vector>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_label.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/wx_error.h"

namespace graphics {

namespace {

struct TypeEntry
{
    // Must be set in each entry, since the name lookups compare against it without a null test.
    const char* xml;
    // Localization key; null marks a kind that is shown as "Unknown".
    const char* key;
    const char* display;
};

// The position is the type id, so the order must follow GraphicType: "table" stands at index 5
// because kTypeTable is 5. A new kind needs its row here and its slot in g_creators at the same
// index.
const TypeEntry kTypes[kTypeCount] = {
    {"base", nullptr, "Unknown"},
    {"paper", "graphics.GraphicElementType.Paper", "Paper"},
    {"image", "graphics.GraphicElementType.Image", "Image"},
    {"text", "graphics.GraphicElementType.Text", "Text"},
    {"text-circle", "graphics.GraphicElementType.TextCircle", "Circular Text"},
    {"table", "graphics.GraphicElementType.Table", "Table"},
    {"line", "graphics.GraphicElementType.Line", "Line"},
    {"point", "graphics.GraphicElementType.Point", "Point"},
    {"circle", "graphics.GraphicElementType.Circle", "Circle"},
    {"rectangle", nullptr, "Unknown"},
    {"shape", "graphics.GraphicElementType.Shape", "Shape"},
    {"arrow", nullptr, "Unknown"},
    {"dimension", "graphics.GraphicElementType.Dimension", "Dimension"},
    {"custom", nullptr, "Unknown"},
    {"dummy", nullptr, "Unknown"},
    {"state-button", "graphics.GraphicElementType.StateButton", "Button"},
    {"animation", nullptr, "Unknown"},
    {"mirror", "graphics.GraphicElementType.Mirror", "Mirror"},
    {"label", nullptr, "Unknown"},
};

// Indexed by type id like kTypes; null means the kind cannot be created by name. The initial
// values are constants, so a SetBuiltInCreator call from another file's static initialiser is not
// overwritten later.
ElementCreator g_creators[kTypeCount] = {nullptr,
                                         &CGraphicPaper::Create,
                                         &CGraphicImage::Create,
                                         &CGraphicText::Create,
                                         &CGraphicTextCircle::Create,
                                         &CGraphicTable::Create,
                                         &CGraphicLine::Create,
                                         &CGraphicPoint::Create,
                                         &CGraphicCircle::Create,
                                         &CGraphicRectangle::Create,
                                         &CGraphicShape::Create,
                                         &CGraphicArrow::Create,
                                         &CGraphicDimension::Create,
                                         nullptr,
                                         &CGraphicDummy::Create,
                                         &CGraphicStateButton::Create,
                                         nullptr,
                                         &CGraphicMirror::Create,
                                         &CGraphicLabel::Create};

// The list is built on first use, so factories can be registered while other files' statics are
// still being initialised.
std::vector<peru::P<IGraphicElementFactory>>& factories()
{
    static std::vector<peru::P<IGraphicElementFactory>> registry;
    return registry;
}

wxString unknownTypeText(const wxString& name)
{
    return "CSheetItemFormat.NewInstance unknwown type: " + name;
}

} // namespace

wxString GraphicTypeToXml(int id)
{
    if (id < 0 || id >= kTypeCount)
        throw wxutil::CWXError(wxString("GraphicTypeToXml. Unknwown type"));
    return kTypes[id].xml;
}

bool IsGraphicTypeXml(const wxString& name)
{
    for (const TypeEntry& entry : kTypes)
        if (name.CmpNoCase(entry.xml) == 0)
            return true;
    return false;
}

int GraphicTypeFromXml(const wxString& name)
{
    for (int id = 0; id < kTypeCount; ++id)
        if (name.CmpNoCase(kTypes[id].xml) == 0)
            return id;
    throw wxutil::CWXError("GraphicTypeFromXml. Unknwown type:" + name);
}

wxString GraphicTypeToDisplayName(int id)
{
    if (id < 0 || id >= kTypeCount || !kTypes[id].key)
        return "Unknown";
    return peru::toWxString(peru::localize(kTypes[id].key, kTypes[id].display));
}

// A built-in name never reaches the factories: if the creator for "table" is removed, "Table"
// throws even when a factory could make it.
peru::P<CGraphicElement> NewInstance(const wxString& name)
{
    if (IsGraphicTypeXml(name)) {
        const int id = GraphicTypeFromXml(name);
        // Tested before the creators, so installing one for these three kinds has no effect here.
        if (id == kTypeBase || id == kTypeCustom || id == kTypeAnimation)
            throw wxutil::CWXError(wxString("CSheetItemFormat.NewInstance unknwown type"));
        if (!g_creators[id])
            throw wxutil::CWXError(unknownTypeText(name));
        return g_creators[id]();
    }
    for (const auto& factory : factories())
        if (peru::P<CGraphicElement> element = factory->CreateElement(name))
            return element;
    throw wxutil::CWXError(unknownTypeText(name));
}

// An id outside the table throws in GraphicTypeToXml; kTypeCustom gets as far as "custom" and is
// refused by NewInstance.
peru::P<CGraphicElement> NewInstanceOfType(int id)
{
    return NewInstance(GraphicTypeToXml(id));
}

void RegisterElementFactory(const peru::P<IGraphicElementFactory>& factory)
{
    factories().push_back(factory);
}

// Passing null takes the creator away. A null answer means either that the slot was empty or that
// the id is out of range.
ElementCreator SetBuiltInCreator(int id, ElementCreator creator)
{
    if (id < 0 || id >= kTypeCount)
        return nullptr;
    return std::exchange(g_creators[id], creator);
}

namespace {

peru::P<IContentProvider>& contentProviderSlot()
{
    static peru::P<IContentProvider> slot;
    return slot;
}

} // namespace

// The caller gets no hold of its own on the provider; the slot keeps it alive only until
// SetContentProvider replaces it.
IContentProvider* GetContentProvider()
{
    return contentProviderSlot().get();
}

void SetContentProvider(const peru::P<IContentProvider>& provider)
{
    contentProviderSlot() = provider;
}

} // namespace graphics
