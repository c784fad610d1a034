#pragma once
// Resizing the selection from one of its eight handles and turning it about its centre.
#include <vector>

#include "graphics/editor/drag_controller.h"

namespace graphics::components {

// Handle positions of the nine-point box.
enum HandlePosition : int {
    kHandleTopLeft = 0,
    kHandleTopRight = 1,
    kHandleBottomRight = 2,
    kHandleBottomLeft = 3,
    kHandleCentre = 4,
    kHandleLeft = 5,
    kHandleTop = 6,
    kHandleRight = 7,
    kHandleBottom = 8,
};

class CDragResizeController : public CDragController
{
public:
    CDragResizeController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                          const CMatrix& viewTransform, int handle);
    static peru::P<CDragResizeController> Create(const peru::P<peru::IBase>& owner,
                                                 const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                 const CMatrix& viewTransform, int handle);

    // A step that would turn the frame inside out or make it smaller than 5 x 5 is ignored.
    bool OnDrag(int x, int y, const CMatrix& viewTransform) override;
    // Null until a step was valid.
    peru::P<COperation> GetOperation() override;
    void RecordStartState() override;
    void RestoreStartState() override;
    void RestoreBeforeCommit() override { RestoreStartState(); }
    void Paint(CPaintContext& context) override;
    int GetCursor() override;
    bool WantsDragImage() override { return false; }
    wxString GetHintText() override;

    void SetPivot(const CDoublePoint& pivot) { m_pivot = pivot; }
    void SetFrameAngle(double degrees) { m_frameAngle = degrees; }
    int GetHandle() const { return m_handle; }
    const DragResults& GetResults() const { return m_results; }
    const std::vector<CDoublePoint>& GetTargetCentres() const { return m_targetCentres; }
    const std::vector<CDoubleSize>& GetTargetSizes() const { return m_targetSizes; }

private:
    std::int32_t altMask() const;

    std::vector<CDoublePoint> m_startCentres;
    std::vector<CDoublePoint> m_startTopLefts;
    std::vector<CDoubleSize> m_startExtents;
    std::vector<CDoublePoint> m_targetCentres;
    std::vector<CDoubleSize> m_targetSizes;
    DragResults m_results;
    int m_handle;
    CDoubleRect m_startRect;
    CDoublePoint m_pivot;
    double m_frameAngle = 0;
    bool m_proportional = true;
};

// The owner is the rotation handle, which it keeps on the circle through the press point.
class CDragRotateController : public CDragController
{
public:
    CDragRotateController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                          const CMatrix& viewTransform);
    static peru::P<CDragRotateController> Create(const peru::P<peru::IBase>& owner,
                                                 const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                 const CMatrix& viewTransform);

    bool OnDrag(int x, int y, const CMatrix& viewTransform) override;
    bool UpdateControls() override;
    // Null until the first step.
    peru::P<COperation> GetOperation() override;
    void RecordStartState() override;
    void RestoreStartState() override;
    void RestoreBeforeCommit() override { RestoreStartState(); }
    void Paint(CPaintContext& context) override;
    int GetCursor() override { return 6; } // wxCURSOR_HAND
    bool WantsDragImage() override { return false; }
    wxString GetHintText() override;

    double GetCurrentAngle() const { return m_currentAngle; }
    double GetSnappedAngle() const { return m_snappedAngle; }
    double GetStartAngle() const { return m_startAngle; }

    // The snap of one step: angle and step in degrees; the angle within 5 degrees of a multiple
    // of the step becomes that multiple.
    static double SnapAngle(double angle, int step, bool& snapped);

private:
    CMatrix rotationAboutCentre(double degrees) const;

    std::vector<double> m_startAngles;
    std::vector<CDoublePoint> m_startCentres;
    double m_startAngle = 0;
    double m_snappedAngle = -1;
    double m_snapStep = -1;
    double m_currentAngle = -1;
    double m_radius = 0;
};

} // namespace graphics::components
