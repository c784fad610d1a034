#pragma once
// The element editing dialogs the editor runs live in a library above this one: that library
// installs them here at start-up. Without them, the commands that need a dialog do nothing.
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/richtext/richtextbuffer.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_document_mask.h"

namespace graphics {
class CGraphicText;
class CGraphicTable;
class CGraphicShape;
} // namespace graphics

namespace graphics::components {

class CEditor;

struct CTextDialogRequest
{
    wxWindow* parent = nullptr;
    long style = 0;
    // A text or a text circle.
    CGraphicText* element = nullptr;
    wxString contentId;
    peru::P<CGraphicDocument> backdrop;
    peru::P<CGraphicDocumentMask> mask;
    CColourPair colours;
    bool isCircle = false;
    // In and out; only for a circle.
    std::int32_t circleType = 0;
    int mode = 0;
};

struct CTableDialogRequest
{
    wxWindow* parent = nullptr;
    int zoomMode = 0;
    // Holds the edited element among the others.
    peru::P<CGraphicDocument> backdrop;
    CGraphicTable* element = nullptr;
    peru::P<CGraphicDocumentMask> mask;
    bool showIdentifiers = false;
    int mode = 0;
};

struct CShapeDialogRequest
{
    wxWindow* parent = nullptr;
    CGraphicShape* element = nullptr;
    CColourPair colours;
    // What the preview shows behind the shape, bottom first.
    std::vector<peru::P<CGraphicContainer>> preview;
};

// Each call shows its dialog modally, destroys it and answers true when the user confirmed.
struct IElementDialogs : public virtual peru::IBase
{
    // The buffer holds the edited text afterwards.
    virtual bool EditText(CTextDialogRequest& request, wxRichTextBuffer& buffer) = 0;
    // The copy holds the edited table afterwards.
    virtual bool EditTable(const CTableDialogRequest& request, CGraphicTable& copy) = 0;
    virtual bool EditShape(const CShapeDialogRequest& request, CGraphicShape& copy) = 0;
    virtual bool EditMoveResize(wxWindow* parent, CEditor& editor, int zoomMode, CDoubleRect& rect) = 0;
    virtual bool EditScaleMargins(wxWindow* parent, CEditor& editor, CMargins& margins) = 0;
    // The acquired picture, or an invalid bitmap when the user cancelled.
    virtual wxBitmap AcquireImage(wxWindow* parent, CEditor& editor) = 0;
};

// Null (not available) until installed; installing null empties the slot.
void SetElementDialogs(const peru::P<IElementDialogs>& dialogs);
IElementDialogs* GetElementDialogs();

} // namespace graphics::components
