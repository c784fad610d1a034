#pragma once
// The undoable operations on the elements of a document. Each walks its element list in the
// order the elements were added and records, at the start of every Do, what its Undo needs.
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/richtext/richtextbuffer.h>

#include "graphics/document/graphic_text_circle.h"

#include "graphics/document/animation/animation.h"
#include "graphics/document/resource_store.h"
#include "graphics/editor/operation.h"

namespace graphics::components {

// Removes its elements; listed bottom to top, undo restores the former z-order exactly.
class COperationDeleteElement : public COperationElement
{
public:
    using COperationElement::COperationElement;
    bool Do() override;
    void Undo() override;
    int GetKind() const override { return kOperationDeleteElement; }

private:
    std::vector<int> m_indices;
};

// Puts its elements on top of the container.
class COperationNewElement : public COperationElement
{
public:
    using COperationElement::COperationElement;
    bool Do() override;
    void Undo() override;
    int GetKind() const override { return kOperationNewElement; }
};

// Moves its elements to the top (the last listed ends topmost) or the bottom (the last listed
// ends bottommost).
class COperationFrontBack : public COperationElement
{
public:
    COperationFrontBack(const peru::P<CGraphicContainer>& container, const wxString& name, bool front)
        : COperationElement(container, name), m_front(front)
    {}
    bool Do() override;
    void Undo() override;
    int GetKind() const override { return kOperationFrontBack; }
    bool IsFront() const { return m_front; }

private:
    bool m_front;
    std::vector<int> m_indices;
};

// Undo applies the inverse offset to where the elements are then.
class COperationMove : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void SetOffset(double x, double y) { m_offset = CDoublePoint(x, y); }
    CDoublePoint GetOffset() const { return m_offset; }
    bool Do() override;
    void Undo() override;

private:
    CDoublePoint m_offset;
};

// Mode 0 changes the size, mode 1 the rotated extent; other modes change nothing.
class COperationResize : public COperationElement
{
public:
    COperationResize(const peru::P<CGraphicContainer>& container, const wxString& name, int mode)
        : COperationElement(container, name), m_mode(mode)
    {}
    void SetDelta(double width, double height) { m_delta = CDoubleSize(width, height); }
    bool Do() override;
    void Undo() override;

private:
    void apply(double sign);

    CDoubleSize m_delta;
    int m_mode;
};

// Gives image elements new nine-slice margins.
class COperationSetScaleMargins : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void SetMargins(const CMargins& margins) { m_margins = margins; }
    bool Do() override;
    void Undo() override;

private:
    CMargins m_margins;
    std::vector<CMargins> m_recorded;
};

// Gives image elements a new picture with its name and source file; undo brings the old ones
// back, or empties the image when it had no picture before.
class COperationImageChangeBitmap : public COperationElement
{
public:
    using COperationElement::COperationElement;
    // Each picture with the bytes an image keeps for it (CGraphicImage::SetBitmapAsRead), if any.
    void SetOldBitmap(const wxBitmap& bitmap, const CPictureBytes& read = {})
    {
        m_oldBitmap = std::make_unique<wxBitmap>(bitmap);
        m_oldRead = read;
    }
    void SetNewBitmap(const wxBitmap& bitmap, const CPictureBytes& read = {})
    {
        m_newBitmap = std::make_unique<wxBitmap>(bitmap);
        m_newRead = read;
    }
    void SetOldName(const wxString& name) { m_oldName = name; }
    void SetNewName(const wxString& name) { m_newName = name; }
    void SetOldFileName(const wxFileName& name) { m_oldFileName = name; }
    void SetNewFileName(const wxFileName& name) { m_newFileName = name; }
    // False, changing nothing, when no new picture was given.
    bool Do() override;
    void Undo() override;

private:
    std::unique_ptr<wxBitmap> m_oldBitmap;
    std::unique_ptr<wxBitmap> m_newBitmap;
    CPictureBytes m_oldRead;
    CPictureBytes m_newRead;
    wxString m_oldName;
    wxString m_newName;
    wxFileName m_oldFileName;
    wxFileName m_newFileName;
};

// Replaces each text element by a text circle with its box and rich text. Every Do makes new
// circles, so the editor drops its selection and handles afterwards.
class COperationConvertToTextCircle : public COperationElement
{
public:
    using COperationElement::COperationElement;
    bool Do() override;
    void Undo() override;
    bool NeedsRebuild() const override { return true; }

private:
    // The circle that replaced each element, by list position.
    std::vector<peru::P<CGraphicElement>> m_circles;
};

// Gives the first element, a text, a new rich text. The text it had is taken on the first Do
// only and brought back by every undo; undo empties a text that had none.
class COperationSetRichTextBuffer : public COperationElement
{
public:
    using COperationElement::COperationElement;
    // Keeps a copy in the skin's basic style.
    void SetBuffer(const wxRichTextBuffer& buffer);
    // False, changing nothing, without a new text or an element.
    bool Do() override;
    void Undo() override;

private:
    std::unique_ptr<wxRichTextBuffer> m_newBuffer;
    std::unique_ptr<wxRichTextBuffer> m_oldBuffer;
};

class COperationSetCircleType : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void SetCircleType(std::int32_t type) { m_type = type; }
    bool Do() override;
    void Undo() override;

private:
    std::vector<std::int32_t> m_recorded;
    std::int32_t m_type = 0;
};

// Gives animation images a new animation (null empties them); undo gives each its old one back.
class COperationChangeAnimation : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void SetAnimation(const peru::P<animation::IAnimation>& animation) { m_animation = animation; }
    bool Do() override;
    void Undo() override;

private:
    peru::P<animation::IAnimation> m_animation;
    std::vector<peru::P<animation::IAnimation>> m_recorded;
};

// Each Do takes a new group number from the clock, so a redo forms a new group.
class COperationGroupElements : public COperationElement
{
public:
    using COperationElement::COperationElement;
    bool Do() override;
    void Undo() override;

private:
    std::vector<std::vector<int>> m_groups;
};

class COperationUngroupElements : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void AddGroup(int number) { m_leave.push_back(number); }
    bool Do() override;
    void Undo() override;

private:
    std::vector<std::vector<int>> m_groups;
    std::vector<int> m_leave;
};

class COperationSetModified : public COperationElement
{
public:
    COperationSetModified(const peru::P<CGraphicContainer>& container, const wxString& name, bool modified)
        : COperationElement(container, name), m_modified(modified)
    {}
    bool Do() override;
    void Undo() override;

private:
    std::vector<bool> m_recorded;
    bool m_modified;
};

// Gives each element the source's content; undo brings the former content back but keeps the
// element's present flag word (selection and hot state belong to the view).
class COperationAssignElement : public COperationElement
{
public:
    COperationAssignElement(const peru::P<CGraphicContainer>& container, const wxString& name,
                            const peru::P<CGraphicElement>& source)
        : COperationElement(container, name), m_source(source)
    {}
    bool Do() override;
    void Undo() override;

private:
    peru::P<CGraphicElement> m_source;
    std::vector<peru::P<CGraphicElement>> m_copies;
};

// Undo applies the inverse angle to the present rotation.
class COperationRotate : public COperationElement
{
public:
    COperationRotate(const peru::P<CGraphicContainer>& container, const wxString& name, double delta)
        : COperationElement(container, name), m_delta(delta)
    {}
    bool Do() override;
    void Undo() override;

private:
    double m_delta;
};

// Per axis: -1 leaves the flag byte alone, 0 clears it, 1 sets it; undo sets the opposite.
class COperationMirror : public COperationElement
{
public:
    using COperationElement::COperationElement;
    void SetMirror(int axis, bool flag) { m_mirror[axis == 0 ? 0 : 1] = flag ? 1 : 0; }
    bool Do() override;
    void Undo() override;

private:
    void apply(bool undo);

    int m_mirror[2] = {-1, -1};
};

class COperationClearElement : public COperationElement
{
public:
    using COperationElement::COperationElement;
    bool Do() override;
    void Undo() override;

private:
    std::vector<peru::P<CGraphicElement>> m_copies;
};

// The creation functions: out is replaced by the new operation and returned.
#define LUMETTA_DECLARE_CREATE_OPERATION(Class, ...)                                                                   \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const wxString& name __VA_OPT__(, ) __VA_ARGS__);                                  \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const char* name __VA_OPT__(, ) __VA_ARGS__);
LUMETTA_DECLARE_CREATE_OPERATION(COperationDeleteElement)
LUMETTA_DECLARE_CREATE_OPERATION(COperationNewElement)
LUMETTA_DECLARE_CREATE_OPERATION(COperationFrontBack, bool front)
LUMETTA_DECLARE_CREATE_OPERATION(COperationMove)
LUMETTA_DECLARE_CREATE_OPERATION(COperationResize, int mode)
LUMETTA_DECLARE_CREATE_OPERATION(COperationSetScaleMargins)
LUMETTA_DECLARE_CREATE_OPERATION(COperationConvertToTextCircle)
LUMETTA_DECLARE_CREATE_OPERATION(COperationSetRichTextBuffer)
LUMETTA_DECLARE_CREATE_OPERATION(COperationSetCircleType)
LUMETTA_DECLARE_CREATE_OPERATION(COperationGroupElements)
LUMETTA_DECLARE_CREATE_OPERATION(COperationUngroupElements)
LUMETTA_DECLARE_CREATE_OPERATION(COperationSetModified, bool modified)
LUMETTA_DECLARE_CREATE_OPERATION(COperationImageChangeBitmap)
LUMETTA_DECLARE_CREATE_OPERATION(COperationChangeAnimation)
LUMETTA_DECLARE_CREATE_OPERATION(COperationAssignElement, const peru::P<CGraphicElement>& source)
LUMETTA_DECLARE_CREATE_OPERATION(COperationStackElement)
LUMETTA_DECLARE_CREATE_OPERATION(COperationRotate, double delta)
LUMETTA_DECLARE_CREATE_OPERATION(COperationMirror)
LUMETTA_DECLARE_CREATE_OPERATION(COperationClearElement)
#undef LUMETTA_DECLARE_CREATE_OPERATION

} // namespace graphics::components
