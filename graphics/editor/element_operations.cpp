/*
 * Changes elements of a graphic container and takes the changes back. Do and Undo share state
 * through members: where the old state differs per element, Do fills a vector parallel to
 * m_elements and Undo reads it by the same position. Move, resize, rotate and mirror record
 * nothing and apply the inverse instead. Undo therefore counts on a completed Do and on an element
 * list that stayed the same in between. Operations tied to one element kind cast the whole list
 * before they touch the container or an element.
 */
#include "graphics/editor/element_operations.h"

#include <algorithm>
#include <numeric>

#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/rich_text.h"

namespace graphics::components {

namespace {
// Positions into the recorded indices, by index ascending or descending.
std::vector<std::size_t> byIndex(const std::vector<int>& indices, bool up)
{
    // Sorts positions rather than the indices themselves, so one result addresses both m_elements
    // and m_indices. Recorded indices 5, 2, 7 give the sequence 1, 0, 2 ascending and 2, 0, 1
    // descending.
    std::vector<std::size_t> sequence(indices.size());
    std::iota(sequence.begin(), sequence.end(), 0);
    std::stable_sort(sequence.begin(), sequence.end(), [&](std::size_t l, std::size_t r) {
        return up ? indices[l] < indices[r] : indices[l] > indices[r];
    });
    return sequence;
}

// Every element as T, checked before any is changed, so a wrong kind raises CCastError and changes nothing.
template <class T> std::vector<T*> elementsAs(const std::vector<peru::P<CGraphicElement>>& elements)
{
    // The raw pointers only borrow: the operation's element list keeps the objects alive while the
    // result is in use.
    std::vector<T*> out;
    out.reserve(elements.size());
    for (const auto& element : elements)
        out.push_back(peru::checkedInterfaceCast<T>(static_cast<peru::IBase*>(element.get())));
    return out;
}

// Keeps the length and order of the list, so texts[i] and m_elements[i] are the same element.
std::vector<CGraphicText*> textsOf(const std::vector<peru::P<CGraphicElement>>& elements)
{
    std::vector<CGraphicText*> texts;
    texts.reserve(elements.size());
    for (const auto& element : elements)
        texts.push_back(castToGraphicText(element.get()));
    return texts;
}

} // namespace

// The indices need a pass of their own because a removal shifts what lies above. With the elements
// at 1 and 2 listed, recording while removing would store 1 and 1 instead of 1 and 2.
bool COperationDeleteElement::Do()
{
    m_container->BeginUpdate();
    m_indices.clear();
    // Every index before anything moves.
    for (const auto& element : m_elements)
        m_indices.push_back(m_container->IndexOf(element.get()));
    // A stopped animation is not recorded, and Undo has no step that starts it again.
    for (const auto& element : m_elements) {
        // A removed element is no longer painted, so nothing would step or stop its animation.
        if (element->GetType() == graphics::kTypeAnimation)
            if (auto* playing = animation::castToAnimationElement(static_cast<peru::IBase*>(element.get()), false);
                playing && playing->IsPlaying())
                playing->Stop();
        m_container->RemoveElement(element.get());
    }
    m_container->EndUpdate();
    return true;
}

// All elements are first added on top, then moved down to their recorded places. Deleting B and C
// from A B C D leaves A D, and adding gives A D B C. Moving B to 1 gives A B D C, then C to 2
// gives A B C D. With C first the result would be A B D C.
void COperationDeleteElement::Undo()
{
    m_container->BeginUpdate();
    for (const auto& element : m_elements)
        m_container->AddElement(element);
    // Lowest index first, so each lands where it was whatever order the elements were listed in.
    for (std::size_t j : byIndex(m_indices, true))
        m_container->MoveElement(m_elements[j].get(), m_indices[j]);
    m_container->EndUpdate();
}

// The cast comes before m_recorded is cleared, so if it raises, the values of an earlier Do
// survive too.
bool COperationChangeAnimation::Do()
{
    const auto images = elementsAs<animation::CGraphicAnimationImage>(m_elements);
    m_recorded.clear();
    for (auto* image : images) {
        m_recorded.push_back(image->GetAnimation());
        image->SetAnimation(m_animation);
    }
    return true;
}

void COperationChangeAnimation::Undo()
{
    const auto images = elementsAs<animation::CGraphicAnimationImage>(m_elements);
    // Bounded by both sizes: before the first Do m_recorded is empty and nothing is restored.
    for (std::size_t i = 0; i < images.size() && i < m_recorded.size(); ++i)
        images[i]->SetAnimation(m_recorded[i]);
}

// A redo adds the same element objects again, not fresh ones, so the list stays valid for the next
// Undo.
bool COperationNewElement::Do()
{
    for (const auto& element : m_elements)
        m_container->AddElement(element);
    return true;
}

void COperationNewElement::Undo()
{
    // In an update, so the container's bounding box no longer counts the removed elements.
    m_container->BeginUpdate();
    for (const auto& element : m_elements)
        m_container->RemoveElement(element.get());
    m_container->EndUpdate();
}

// Reads all indices before the first move, since each move can shift the other elements.
bool COperationFrontBack::Do()
{
    m_indices.clear();
    for (const auto& element : m_elements)
        m_indices.push_back(m_container->IndexOf(element.get()));
    for (const auto& element : m_elements)
        m_container->MoveElement(element.get(), m_front ? m_container->GetCount() - 1 : 0);
    return true;
}

// Bringing A and B of A B C D to the front records 0 and 1 and leaves C D A B. Undo moves A to 0,
// giving A C D B, then B to 1, giving A B C D. Sending C and D to the back leaves D C A B, and
// there D must return to 3 before C returns to 2.
void COperationFrontBack::Undo()
{
    // Elements moved to the top go back lowest first, those moved to the bottom highest first:
    // each then lands where it was whatever order they were listed in.
    for (std::size_t j : byIndex(m_indices, m_front))
        m_container->MoveElement(m_elements[j].get(), m_indices[j]);
}

// The offset is added to the present center, so Do and Undo have to alternate: a second Do in a
// row would move the elements twice. A center at (10, 20) with offset (5, -3) goes to (15, 17),
// and Undo subtracts the same offset. Returns false for an empty list.
bool COperationMove::Do()
{
    for (const auto& element : m_elements)
        element->SetCenter(element->GetCenter() + m_offset);
    return !m_elements.empty();
}

void COperationMove::Undo()
{
    for (const auto& element : m_elements)
        element->SetCenter(element->GetCenter() - m_offset);
}

// Serves both directions: sign is 1 for Do and -1 for Undo. With a delta of 20 by -10, a size of
// 100 by 50 is set to 120 by 40, and the call with -1 asks for 100 by 50 again. The present size
// is read on each call, so here too Do and Undo must alternate.
void COperationResize::apply(double sign)
{
    for (const auto& element : m_elements) {
        if (m_mode == 0) {
            const CDoubleSize size = element->GetSize();
            element->SetSize(size.width + sign * m_delta.width, size.height + sign * m_delta.height);
        } else if (m_mode == 1) {
            // Mode 1 has to read and write the same measure: the delta counts along the rotated
            // extent, so adding it to the plain size would give a different result for a turned
            // element.
            const CDoubleSize extent = element->GetRotatedExtent();
            element->SetExtent(CDoubleSize(extent.width + sign * m_delta.width, extent.height + sign * m_delta.height));
        }
    }
}

bool COperationResize::Do()
{
    apply(1);
    return !m_elements.empty();
}

void COperationResize::Undo()
{
    apply(-1);
}

// Margins are recorded per image because the listed images may have had different ones, while all
// receive the same m_margins.
bool COperationSetScaleMargins::Do()
{
    const std::vector<CGraphicImage*> images = elementsAs<CGraphicImage>(m_elements);
    m_recorded.clear();
    for (CGraphicImage* image : images) {
        m_recorded.push_back(image->GetScaleMargins());
        image->SetScaleMargins(m_margins);
    }
    return true;
}

// Relies on Do having stored one entry for each image, in list order.
void COperationSetScaleMargins::Undo()
{
    const std::vector<CGraphicImage*> images = elementsAs<CGraphicImage>(m_elements);
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i]->SetScaleMargins(m_recorded[i]);
}

// The old state is not read from the images here: the caller supplies it through SetOldBitmap,
// SetOldName and SetOldFileName. There is one old picture for the whole list, so Undo gives the
// same one to all listed images.
bool COperationImageChangeBitmap::Do()
{
    const std::vector<CGraphicImage*> images = elementsAs<CGraphicImage>(m_elements);
    // Stands after the cast, so an element of the wrong kind raises even when no picture was
    // given.
    if (!m_newBitmap)
        return false;
    for (CGraphicImage* image : images) {
        image->SetName(m_newName);
        image->SetFileName(m_newFileName);
        image->SetBitmapAsRead(*m_newBitmap, m_newRead);
    }
    return true;
}

void COperationImageChangeBitmap::Undo()
{
    for (CGraphicImage* image : elementsAs<CGraphicImage>(m_elements)) {
        // Emptying also forgets the file name, which the old one then replaces.
        if (m_oldBitmap)
            image->SetBitmapAsRead(*m_oldBitmap, m_oldRead);
        else
            image->ClearContent();
        image->SetName(m_oldName);
        image->SetFileName(m_oldFileName);
    }
}

// Builds each circle completely, with center, size and text, before it takes the text's place in
// the container. m_elements goes on holding the original texts, so Undo can put the very same
// objects back and a redo reads from them again.
bool COperationConvertToTextCircle::Do()
{
    const std::vector<CGraphicText*> texts = textsOf(m_elements);
    // Lets go of the circles from an earlier Do; the new ones take the same list positions.
    m_circles.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        peru::P<CGraphicElement> circle = CGraphicTextCircle::Create();
        circle->SetCenter(texts[i]->GetCenter());
        const CDoubleSize size = texts[i]->GetSize();
        circle->SetSize(size.width, size.height);
        AsGraphicTextCircle(circle.get())->SetRichTextBuffer(texts[i]->GetRichTextBuffer());
        m_circles.push_back(circle);
        m_container->ReplaceElementDeep(m_elements[i].get(), circle);
    }
    return true;
}

// Walks m_circles, not m_elements, so it does nothing before the first Do.
void COperationConvertToTextCircle::Undo()
{
    for (std::size_t i = 0; i < m_circles.size(); ++i)
        m_container->ReplaceElementDeep(m_circles[i].get(), m_elements[i]);
}

// The unique_ptr owns the returned copy and frees the one from an earlier call, so the caller
// keeps its own buffer.
void COperationSetRichTextBuffer::SetBuffer(const wxRichTextBuffer& buffer)
{
    m_newBuffer.reset(CopyRichTextBuffer(&buffer));
}

bool COperationSetRichTextBuffer::Do()
{
    if (!m_newBuffer || m_elements.empty())
        return false;
    CGraphicText* text = castToGraphicText(m_elements.front().get());
    // If the text has no buffer, m_oldBuffer stays null, which is how Undo knows to empty the
    // text.
    if (text->GetRichTextBuffer() && !m_oldBuffer)
        m_oldBuffer.reset(CopyRichTextBuffer(text->GetRichTextBuffer()));
    // Passing get() leaves ownership with the operation, which needs the same buffer again for a
    // redo.
    text->SetRichTextBuffer(m_newBuffer.get());
    return true;
}

void COperationSetRichTextBuffer::Undo()
{
    if (m_elements.empty())
        return;
    CGraphicText* text = castToGraphicText(m_elements.front().get());
    if (m_oldBuffer)
        text->SetRichTextBuffer(m_oldBuffer.get());
    else
        text->ClearContent();
}

// Circles of types 0 and 2 may both be set to 1, so the former type is kept per circle and not
// once for the operation.
bool COperationSetCircleType::Do()
{
    const std::vector<CGraphicTextCircle*> circles = elementsAs<CGraphicTextCircle>(m_elements);
    m_recorded.clear();
    for (CGraphicTextCircle* circle : circles) {
        m_recorded.push_back(circle->GetCircleType());
        circle->SetCircleType(m_type);
    }
    return true;
}

void COperationSetCircleType::Undo()
{
    const std::vector<CGraphicTextCircle*> circles = elementsAs<CGraphicTextCircle>(m_elements);
    for (std::size_t i = 0; i < circles.size(); ++i)
        circles[i]->SetCircleType(m_recorded[i]);
}

bool COperationGroupElements::Do()
{
    // Documents keep only group numbers from 1 up: a clock value with its top bit set, or 0,
    // would be a group that the next load drops.
    int number = static_cast<int>(static_cast<std::uint32_t>(peru::getTimeManager()->getCurrentTime()) & 0x7fffffffu);
    // Only the low 31 bits of the clock remain: 0x80000005 becomes 5, while 0x80000000 becomes 0
    // and is raised to 1. The number is fixed before the loop, since sharing it is what makes the
    // elements one group.
    if (number == 0)
        number = 1;
    // An element can belong to several groups, so its whole list is copied before AddToGroup
    // changes it.
    m_groups.clear();
    for (const auto& element : m_elements) {
        m_groups.push_back(element->GetGroups());
        element->AddToGroup(number);
    }
    return true;
}

// Writes back whole lists instead of removing the new number, which Do does not store. This also
// stays right if an element was already in a group with that number.
void COperationGroupElements::Undo()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->SetGroups(m_groups[i]);
}

// Takes each element out of all the groups named through AddGroup and leaves its other groups
// alone. An element in groups 3 and 7 with 7 to leave keeps 3, and Undo writes back both.
bool COperationUngroupElements::Do()
{
    m_groups.clear();
    for (const auto& element : m_elements) {
        m_groups.push_back(element->GetGroups());
        for (int number : m_leave)
            element->RemoveFromGroup(number);
    }
    return true;
}

void COperationUngroupElements::Undo()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->SetGroups(m_groups[i]);
}

// The list may mix modified and unmodified elements, so each flag is recorded before all are set
// alike.
bool COperationSetModified::Do()
{
    m_recorded.clear();
    for (const auto& element : m_elements) {
        m_recorded.push_back(element->IsModified());
        element->SetModified(m_modified);
    }
    return true;
}

void COperationSetModified::Undo()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->SetModified(m_recorded[i]);
}

namespace {
// Makes a detached snapshot that is not put into a container. Assign follows Clone, so the content
// comes over whatever Clone itself carries.
peru::P<CGraphicElement> copyOf(const peru::P<CGraphicElement>& element)
{
    peru::P<CGraphicElement> copy = element->Clone();
    copy->Assign(element.get());
    return copy;
}
} // namespace

// The snapshot must be taken before Assign overwrites the element's content. The element object
// itself stays in place, so pointers to it remain usable.
bool COperationAssignElement::Do()
{
    m_copies.clear();
    for (const auto& element : m_elements) {
        peru::P<CGraphicElement> copy = copyOf(element);
        copy->SetFlagBit1(false);
        m_copies.push_back(copy);
        element->Assign(m_source.get());
        // Follows Assign, so the mark holds whatever state the source brought along.
        element->SetModified(true);
    }
    return true;
}

void COperationAssignElement::Undo()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        // Read before Assign and written back after it, so flags that Assign may take from the
        // copy do not stay on the element.
        const std::uint32_t flags = m_elements[i]->GetFlags();
        m_elements[i]->Assign(m_copies[i].get());
        m_elements[i]->SetFlags(flags);
    }
}

// Changes the rotation only and sets no center, so several elements turn each in place rather than
// around a common point.
bool COperationRotate::Do()
{
    for (const auto& element : m_elements)
        element->SetRotation(element->GetRotation() + m_delta);
    return true;
}

void COperationRotate::Undo()
{
    for (const auto& element : m_elements)
        element->SetRotation(element->GetRotation() - m_delta);
}

// The axis number doubles as the index of the flag byte. No former flags are recorded, so Undo
// restores the earlier state only for elements whose flag Do really switched.
void COperationMirror::apply(bool undo)
{
    for (int axis = 0; axis < 2; ++axis) {
        if (m_mirror[axis] == -1)
            continue;
        // The comparison with undo inverts the request: a setting of 1 yields true for Do and
        // false for Undo, a setting of 0 yields false and then true.
        const bool flag = (m_mirror[axis] == 1) != undo;
        for (const auto& element : m_elements)
            element->SetFlagByte(axis, flag);
    }
}

bool COperationMirror::Do()
{
    apply(false);
    return true;
}

void COperationMirror::Undo()
{
    apply(true);
}

// Content that has been cleared cannot be rebuilt from the element, so a full copy is taken first.
bool COperationClearElement::Do()
{
    m_copies.clear();
    for (const auto& element : m_elements) {
        m_copies.push_back(copyOf(element));
        element->ClearContent();
    }
    return true;
}

// Fills the same element objects again from their copies. The flags are not saved around Assign
// here, unlike in COperationAssignElement.
void COperationClearElement::Undo()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->Assign(m_copies[i].get());
}

// Defines two overloads per class. A string literal picks the const char* one, which reads it as
// UTF-8; without it, wxString's implicit conversion would use the locale's encoding.
#define LUMETTA_CREATE_OPERATION(Class)                                                                                \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const wxString& name)                                                              \
    {                                                                                                                  \
        peru::createInto<Class>(out, container, name);                                                                 \
        return out;                                                                                                    \
    }                                                                                                                  \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const char* name)                                                                  \
    {                                                                                                                  \
        return createOperation(out, container, wxString::FromUTF8(name));                                              \
    }
// As above, for constructors with one more argument. Type must match the header's declaration
// exactly, or this defines a separate overload and leaves the declared one without a body.
#define LUMETTA_CREATE_OPERATION_1(Class, Type)                                                                        \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const wxString& name, Type argument)                                               \
    {                                                                                                                  \
        peru::createInto<Class>(out, container, name, argument);                                                       \
        return out;                                                                                                    \
    }                                                                                                                  \
    peru::P<Class>& createOperation(peru::P<Class>& out, const peru::P<CGraphicContainer>& container,                  \
                                    const char* name, Type argument)                                                   \
    {                                                                                                                  \
        return createOperation(out, container, wxString::FromUTF8(name), argument);                                    \
    }
// Must keep step with the declarations in the header: a class declared there but left out here
// still compiles, and fails at link time once its function is called.
LUMETTA_CREATE_OPERATION(COperationDeleteElement)
LUMETTA_CREATE_OPERATION(COperationNewElement)
LUMETTA_CREATE_OPERATION_1(COperationFrontBack, bool)
LUMETTA_CREATE_OPERATION(COperationMove)
LUMETTA_CREATE_OPERATION_1(COperationResize, int)
LUMETTA_CREATE_OPERATION(COperationSetScaleMargins)
LUMETTA_CREATE_OPERATION(COperationConvertToTextCircle)
LUMETTA_CREATE_OPERATION(COperationSetRichTextBuffer)
LUMETTA_CREATE_OPERATION(COperationSetCircleType)
LUMETTA_CREATE_OPERATION(COperationGroupElements)
LUMETTA_CREATE_OPERATION(COperationUngroupElements)
LUMETTA_CREATE_OPERATION_1(COperationSetModified, bool)
LUMETTA_CREATE_OPERATION(COperationImageChangeBitmap)
LUMETTA_CREATE_OPERATION(COperationChangeAnimation)
LUMETTA_CREATE_OPERATION_1(COperationAssignElement, const peru::P<CGraphicElement>&)
LUMETTA_CREATE_OPERATION(COperationStackElement)
LUMETTA_CREATE_OPERATION_1(COperationRotate, double)
LUMETTA_CREATE_OPERATION(COperationMirror)
LUMETTA_CREATE_OPERATION(COperationClearElement)
#undef LUMETTA_CREATE_OPERATION
#undef LUMETTA_CREATE_OPERATION_1

} // namespace graphics::components
