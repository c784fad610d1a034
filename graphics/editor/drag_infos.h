#pragma once
// Snapping: the alignment lines a drag can snap to (page edges and centre, other elements,
// the background layer, guide lines), collected once per drag, and the search for the nearest
// ones per axis. The same object carries the dragged elements, their common bounds and rotation.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/paint_context.h"
#include "graphics/editor/guide_line.h"

namespace graphics::components {

// One kind per candidate: x kinds are vertical lines (x = constant), y kinds horizontal ones.
enum SnapKind : std::int32_t {
    kSnapElementCornerX = 0x1,
    kSnapElementCornerY = 0x2,
    kSnapBackgroundCentreX = 0x10,
    kSnapBackgroundCentreY = 0x20,
    kSnapBackgroundCornerX = 0x40,
    kSnapBackgroundCornerY = 0x80,
    kSnapElementCentreX = 0x100,
    kSnapElementCentreY = 0x200,
    kSnapPageCentreX = 0x400,
    kSnapPageCentreY = 0x800,
    kSnapPageEdgeX = 0x1000,
    kSnapPageEdgeY = 0x2000,
    kSnapGuideLineX = 0x4000,
    kSnapGuideLineY = 0x8000,
};
bool IsSnapKindX(std::int32_t kind);
bool IsSnapKindY(std::int32_t kind);
// 4 window pixels at the view's mean scale, in document units; 0 (nothing snaps) for a view
// transform that maps nothing.
double SnapThreshold(const CMatrix& viewTransform);

class CDragInfo : public peru::CObject
{
public:
    static peru::P<CDragInfo> Create();

    void SetPosition(double x, double y) { m_position = CDoublePoint(x, y); }
    CDoublePoint GetPosition() const { return m_position; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    std::int32_t GetKind() const { return m_kind; }
    void SetElement(const peru::P<CGraphicElement>& element) { m_element = element; }
    const peru::P<CGraphicElement>& GetElement() const { return m_element; }
    void SetGuideLine(const peru::P<CGuideLine>& line) { m_guideLine = line; }
    const peru::P<CGuideLine>& GetGuideLine() const { return m_guideLine; }

private:
    CDoublePoint m_position;
    std::int32_t m_kind = 4; // matches no kind until set
    peru::P<CGraphicElement> m_element;
    peru::P<CGuideLine> m_guideLine;
};

// One retained match: the candidate's point and the probe moved onto its line.
class CDragResult : public peru::CObject
{
public:
    static peru::P<CDragResult> Create();

    void SetStart(const CDoublePoint& point) { m_start = point; }
    CDoublePoint GetStart() const { return m_start; }
    void SetEnd(const CDoublePoint& point) { m_end = point; }
    CDoublePoint GetEnd() const { return m_end; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    std::int32_t GetKind() const { return m_kind; }
    void SetElement(const peru::P<CGraphicElement>& element) { m_element = element; }
    const peru::P<CGraphicElement>& GetElement() const { return m_element; }
    void SetGuideLine(const peru::P<CGuideLine>& line) { m_guideLine = line; }
    const peru::P<CGuideLine>& GetGuideLine() const { return m_guideLine; }
    // The snap line of corner and edge matches; centre and guide-line matches draw nothing.
    void Paint(CPaintContext& context);

private:
    CDoublePoint m_start;
    CDoublePoint m_end;
    std::int32_t m_kind = 1;
    peru::P<CGraphicElement> m_element;
    peru::P<CGuideLine> m_guideLine;
};

using DragResults = std::vector<peru::P<CDragResult>>;

// A red frame around every element that a result aligned to, background pictures left out.
void PaintAlignedFrames(CPaintContext& context, const DragResults& results);

class CDragInfos : public peru::CObject
{
public:
    static peru::P<CDragInfos> Create();

    // Bounds, rotation and candidates stay as they are.
    virtual void ClearMovedElements() { m_movedElements.clear(); }
    virtual void AddMovedElement(const peru::P<CGraphicElement>& element);
    virtual void AddGuideLine(const peru::P<CGuideLine>& line);
    virtual void RemoveGuideLine(const peru::P<CGuideLine>& line);

    void SetDocument(const peru::P<CGraphicContainer>& document) { m_document = document; }
    const peru::P<CGraphicContainer>& GetDocument() const { return m_document; }
    // Not counted: the editor's layer outlives the drag.
    void SetBackgroundLayer(CGraphicContainer* layer);
    void SetIncludeSelected(bool include);

    CDoubleRect GetBoundingRect() const { return m_bounds; }
    double GetRotation() const { return m_rotation; }
    bool IsOblique() const;
    int GetMovedElementCount() const { return static_cast<int>(m_movedElements.size()); }
    peru::P<CGraphicElement> GetMovedElement(int index) const { return m_movedElements.at(index); }
    int GetGuideLineCount() const { return static_cast<int>(m_guideLines.size()); }
    peru::P<CGuideLine> GetGuideLine(int index) const { return m_guideLines.at(index); }

    void Collect();
    int GetCandidateCount();
    peru::P<CDragInfo> GetCandidate(int index);
    // Some candidate's kind shares a bit with the mask.
    bool HasKind(std::int32_t mask);

    // One probe against the candidates of the mask. bestX and bestY hold the distance to beat
    // (seeded with the threshold) and, after a match, its signed offset; a match strictly nearer
    // replaces the axis' results, one at the same offset joins them.
    bool FindSnap(std::int32_t mask, double x, double y, double& bestX, double& bestY, double& dx, double& dy,
                  DragResults& resultsX, DragResults& resultsY);
    bool SnapPoint(std::int32_t mask, const CDoublePoint& point, double threshold, double& dx, double& dy,
                   DragResults& results);
    // Top-left, bottom-right and centre; per axis the nearest over all three wins.
    bool SnapRect(std::int32_t mask, const CDoubleRect& rect, double threshold, double& dx, double& dy,
                  DragResults& results);

private:
    void ensureCollected();
    void addCandidate(std::int32_t kind, const CDoublePoint& position, const peru::P<CGraphicElement>& element,
                      const peru::P<CGuideLine>& line = {});

    std::vector<peru::P<CGraphicElement>> m_movedElements;
    std::vector<peru::P<CGuideLine>> m_guideLines;
    std::vector<peru::P<CDragInfo>> m_candidates;
    peru::P<CGraphicContainer> m_document;
    double m_rotation = 0;
    bool m_collected = false;
    bool m_includeSelected = false;
    CDoubleRect m_bounds;
    CGraphicContainer* m_backgroundLayer = nullptr;
};

} // namespace graphics::components
