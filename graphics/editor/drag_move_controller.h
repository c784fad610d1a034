#pragma once
// Moving the selection with the pointer, snapping its bounds onto guide lines, the page and other
// elements; and the rubber band that selects what it meets.
#include <vector>

#include "graphics/editor/drag_controller.h"
#include "graphics/editor/editor_interface.h"
#include "graphics/editor/element_operations.h"

namespace graphics::components {

class CDragMoveController : public CDragController
{
public:
    CDragMoveController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                        const CMatrix& viewTransform);
    static peru::P<CDragMoveController> Create(const peru::P<peru::IBase>& owner,
                                               const peru::P<CDragInfos>& dragInfos, int x, int y,
                                               const CMatrix& viewTransform);

    bool OnDrag(int x, int y, const CMatrix& viewTransform) override;
    // Null while the offset is no more than 0.01 on both axes: a click records nothing.
    peru::P<COperation> GetOperation() override;
    void RecordStartState() override;
    void RestoreStartState() override;
    void RestoreBeforeCommit() override { RestoreStartState(); }
    void Paint(CPaintContext& context) override;
    int GetCursor() override { return 6; } // wxCURSOR_HAND
    bool WantsDragImage() override { return true; }
    wxString GetHintText() override;

    const DragResults& GetResults() const { return m_results; }
    CDoublePoint GetOffset() const { return m_operation->GetOffset(); }

private:
    peru::P<COperationMove> m_operation;
    std::vector<CDoublePoint> m_startCentres;
    CDoubleRect m_startRect;
    DragResults m_results;
    CDoublePoint m_lastWindowPoint;
};

// Records no operation: it changes only the selection.
class CDragSelectController : public CDragController
{
public:
    CDragSelectController(IEditor* editor, const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos,
                          int x, int y, const CMatrix& viewTransform);
    static peru::P<CDragSelectController> Create(IEditor* editor, const peru::P<peru::IBase>& owner,
                                                 const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                 const CMatrix& viewTransform);

    bool OnDrag(int x, int y, const CMatrix& viewTransform) override;
    peru::P<COperation> GetOperation() override { return nullptr; }
    void RecordStartState() override {}
    void RestoreStartState() override {}
    void RestoreBeforeCommit() override {}
    void Paint(CPaintContext& context) override;
    int GetCursor() override { return 6; } // wxCURSOR_HAND
    bool WantsDragImage() override { return false; }

    CDoubleRect GetBand() const { return m_band; }

private:
    CDoubleRect m_band;
    IEditor* m_editor;
    std::vector<peru::P<CGraphicElement>> m_startSelection;
};

// A hint text with its %name% placeholder replaced by the keyboard picture.
wxString KeyHint(const char* key, const char* english, const wxString& placeholder, const wxString& picture);

} // namespace graphics::components
