/*
 * Runs a composite's children as one all-or-nothing step for both composite classes, and passes a
 * composite's elements on to a child as it is added.
 */
#include "graphics/editor/operation.h"

#include "framework/core/error/error.h"

namespace graphics::components {

namespace detail {

bool doChildren(const std::vector<peru::P<COperation>>& children)
{
    // An empty list succeeds, so the history records an empty composite too.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->Do()) {
            // If the third child fails, i is 2, so children 1 and 0 are undone; the failed one
            // changed nothing.
            for (std::size_t j = i; j-- > 0;)
                children[j]->Undo();
            return false;
        }
    }
    return true;
}

void undoChildren(const std::vector<peru::P<COperation>>& children)
{
    for (std::size_t j = children.size(); j-- > 0;)
        children[j]->Undo();
}

} // namespace detail

void COperationStackElement::Add(const peru::P<COperation>& child, bool shareElements)
{
    if (shareElements) {
        auto* elementChild = dynamic_cast<COperationElement*>(child.get());
        if (!elementChild)
            peru::throwCastError(child.get(), typeid(COperationElement));
        for (const auto& element : m_elements)
            elementChild->AddElement(element);
    }
    m_children.push_back(child);
}

} // namespace graphics::components
