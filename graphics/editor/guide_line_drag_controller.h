#pragma once
// The guide-line drag over a ruler and the two undoable guide-line steps it hands the editor.
#include "graphics/editor/drag_controller.h"
#include "graphics/editor/guide_line.h"
#include "graphics/editor/operation.h"

namespace graphics::components {

// Lets a new line follow the pointer inside a ruler; a click adds a copy of it, or removes the
// existing line it snapped onto. Commits nothing itself.
class CGuideLineDragController : public CDragController
{
public:
    CGuideLineDragController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                             const CMatrix& viewTransform, int orientation);
    static peru::P<CGuideLineDragController> Create(const peru::P<peru::IBase>& owner,
                                                    const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                    const CMatrix& viewTransform, int orientation);

    bool OnDrag(int x, int y, const CMatrix& viewTransform) override;
    peru::P<COperation> GetOperation() override { return nullptr; }
    void RecordStartState() override {}
    void RestoreStartState() override {}
    void RestoreBeforeCommit() override {}
    bool EndsOnLeave() override { return true; }
    peru::P<COperation> GetClickOperation(int x, int y, bool& endDrag) override;
    wxString GetClickHint() override;
    void Paint(CPaintContext& context) override;
    int GetCursor() override { return 6; } // wxCURSOR_HAND
    bool WantsDragImage() override { return false; }
    bool PaintsAfterRulers() override { return true; }
    bool AllowsAutoScroll() override { return false; }
    virtual int GetOrientation() const { return m_orientation; }

    const peru::P<CGuideLine>& GetPlacedLine() const { return m_placedLine; }
    const peru::P<CGuideLine>& GetSelectedLine() const { return m_selectedLine; }
    const DragResults& GetResults() const { return m_results; }

private:
    int m_orientation;
    peru::P<CGuideLine> m_placedLine;
    peru::P<CGuideLine> m_selectedLine;
    DragResults m_results;
};

class COperationAddGuideline : public COperationEditor
{
public:
    COperationAddGuideline(const wxString& name, const peru::P<CGuideLine>& line) : COperationEditor(name), m_line(line)
    {}
    // False, changing nothing, when no editor was set.
    bool Do() override;
    void Undo() override;
    const peru::P<CGuideLine>& GetGuideLine() const { return m_line; }

private:
    peru::P<CGuideLine> m_line;
};

// An undone removal puts the line back at the end of the editor's list.
class COperationRemoveGuideline : public COperationEditor
{
public:
    COperationRemoveGuideline(const wxString& name, const peru::P<CGuideLine>& line)
        : COperationEditor(name), m_line(line)
    {}
    bool Do() override;
    void Undo() override;
    const peru::P<CGuideLine>& GetGuideLine() const { return m_line; }

private:
    peru::P<CGuideLine> m_line;
};

} // namespace graphics::components
