#pragma once
// Element kinds by type id, XML name and display name; creation by name through the built-in
// creators and the factories other subsystems register.
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace graphics {

class CGraphicElement;

enum GraphicType : int {
    kTypeBase = 0,
    kTypePaper = 1,
    kTypeImage = 2,
    kTypeText = 3,
    kTypeTextCircle = 4,
    kTypeTable = 5,
    kTypeLine = 6,
    kTypePoint = 7,
    kTypeCircle = 8,
    kTypeRectangle = 9,
    kTypeShape = 10,
    kTypeArrow = 11,
    kTypeDimension = 12,
    kTypeCustom = 13,
    kTypeDummy = 14,
    kTypeStateButton = 15,
    kTypeAnimation = 16,
    kTypeMirror = 17,
    kTypeLabel = 18,
    kTypeCount = 19,
};

// Throws wxutil::CWXError for ids outside the table.
wxString GraphicTypeToXml(int id);
bool IsGraphicTypeXml(const wxString& name);
// Ignoring case; throws wxutil::CWXError when no kind has the name.
int GraphicTypeFromXml(const wxString& name);
wxString GraphicTypeToDisplayName(int id);

struct IGraphicElementFactory : public virtual peru::IBase
{
    // Null when the factory does not make that kind (names compared ignoring case).
    virtual peru::P<CGraphicElement> CreateElement(const wxString& name) = 0;
};

// Never null: unknown names throw wxutil::CWXError.
peru::P<CGraphicElement> NewInstance(const wxString& name);
peru::P<CGraphicElement> NewInstanceOfType(int id);
void RegisterElementFactory(const peru::P<IGraphicElementFactory>& factory);

// Each built-in kind installs its creator here when its code is linked in; a kind without one
// cannot be made by name yet. Answers the creator it replaces.
using ElementCreator = peru::P<CGraphicElement> (*)();
ElementCreator SetBuiltInCreator(int id, ElementCreator creator);

// The provider of contents for content ids; none is installed unless a program sets one.
struct IContentProvider : public virtual peru::IBase
{
    virtual wxString GetContent(const wxString& contentId) = 0;
};
IContentProvider* GetContentProvider();
// Null removes it.
void SetContentProvider(const peru::P<IContentProvider>& provider);

} // namespace graphics
