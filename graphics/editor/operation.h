#pragma once
// Undoable operations: every change the editor makes to a document is one of these. The history
// calls Do once when executing and again on every redo, and Undo on undo; each Do records afresh
// what it needs to undo, so it can run again after an undo.
#include <vector>

#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"
#include "graphics/editor/editor_interface.h"

namespace graphics::components {

enum OperationKind : int {
    kOperationPlain = 0,
    kOperationStack = 1,
    kOperationNewElement = 2,
    kOperationDeleteElement = 3,
    kOperationFrontBack = 4,
};

class COperation : public peru::CObject
{
public:
    explicit COperation(const wxString& name) : m_name(name) {}

    wxString GetName() const { return m_name; }
    // Keeps the object alive as long as the operation.
    void AddReference(const peru::P<peru::IBase>& object) { m_references.push_back(object); }

    // True when the change was applied; false means nothing was changed.
    virtual bool Do() = 0;
    // Reverts what the last Do applied.
    virtual void Undo() = 0;
    virtual int GetKind() const { return kOperationPlain; }

private:
    wxString m_name;
    std::vector<peru::P<peru::IBase>> m_references;
};

// An operation bound to the editor that executes it; the editor sets itself just before.
class COperationEditor : public COperation
{
public:
    using COperation::COperation;
    void SetEditor(IEditor* editor) { m_editor = editor; }
    IEditor* GetEditor() const { return m_editor; }

private:
    IEditor* m_editor = nullptr;
};

// An operation on elements of one container, walked in the order they were added.
class COperationElement : public COperationEditor
{
public:
    COperationElement(const peru::P<CGraphicContainer>& container, const wxString& name)
        : COperationEditor(name), m_container(container)
    {}

    void AddElement(const peru::P<CGraphicElement>& element) { m_elements.push_back(element); }
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    peru::P<CGraphicElement> GetElement(int index) const { return m_elements.at(index); }
    const peru::P<CGraphicContainer>& GetContainer() const { return m_container; }
    // True when Do or Undo replaces element objects, so the editor must drop its selection and
    // rebuild its handles.
    virtual bool NeedsRebuild() const { return false; }

protected:
    std::vector<peru::P<CGraphicElement>> m_elements;
    peru::P<CGraphicContainer> m_container;
};

namespace detail {
// Children in order; a failing child has its done predecessors undone, newest first.
bool doChildren(const std::vector<peru::P<COperation>>& children);
void undoChildren(const std::vector<peru::P<COperation>>& children);
} // namespace detail

// The composite operation.
class COperationStack : public COperation
{
public:
    using COperation::COperation;
    void Add(const peru::P<COperation>& child) { m_children.push_back(child); }
    int GetCount() const { return static_cast<int>(m_children.size()); }
    peru::P<COperation> GetAt(int index) const { return m_children.at(index); }

    bool Do() override { return detail::doChildren(m_children); }
    void Undo() override { detail::undoChildren(m_children); }
    int GetKind() const override { return kOperationStack; }

private:
    std::vector<peru::P<COperation>> m_children;
};

// A composite that also holds elements it can share with its children. Listeners see it as a
// plain operation (kind 0): its children are not meant to be walked.
class COperationStackElement : public COperationElement
{
public:
    using COperationElement::COperationElement;
    // With shareElements the child (then an element operation) gets this composite's elements
    // appended to its own, as they stand now.
    void Add(const peru::P<COperation>& child, bool shareElements);
    int GetCount() const { return static_cast<int>(m_children.size()); }
    peru::P<COperation> GetAt(int index) const { return m_children.at(index); }

    bool Do() override { return detail::doChildren(m_children); }
    void Undo() override { detail::undoChildren(m_children); }

private:
    std::vector<peru::P<COperation>> m_children;
};

} // namespace graphics::components
