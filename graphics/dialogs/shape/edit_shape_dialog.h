#pragma once
// The modal dialog that edits a shape: kind, outline, fill or two-colour gradient, one transparency for both and
// the corner radius, with a preview of a working copy among the page's other elements. It writes only into the
// shape handed to Edit, and only on OK; the editor makes the undo step from that.
#include "framework/core/object/object.h"
#include "framework/platform/help.h"
#include "graphics/dialogs/shape/edit_shape_dialog_base.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_shape.h"

namespace graphics::components {

class CView;
class CColorComboBox;

class CEditShapeDialog : public CEditShapeDialogBaseFB
{
public:
    enum {
        kFirstBrushBox = 1100,
        kSecondBrushBox = 1101,
        kPenBox = 1102,
    };

    // The element is only recognised among the context's elements; it is never changed here.
    CEditShapeDialog(const peru::P<CGraphicShape>& element, const peru::P<peru::IHelp>& help, wxWindow* parent);
    ~CEditShapeDialog() override;

    CView* GetPreviewView() const { return m_preview; }
    // Adds the container's elements, bottom first, to the preview; the edited element shows as the working copy.
    void AddContext(const CGraphicContainer& container);
    // True on OK, and only then is the shape changed.
    bool Edit(const peru::P<CGraphicShape>& shape);

    // Writes the controls into a shape.
    void ApplyTo(CGraphicShape& shape);
    // Sets the controls from a shape and shows the working copy as they describe it.
    void LoadFrom(const CGraphicShape& shape);
    void UpdateValueLabels();
    void UpdateCornerRadiusVisibility();

    CColorComboBox* GetPenBox() const { return m_penBox; }
    CColorComboBox* GetFirstBrushBox() const { return m_firstBrushBox; }
    CColorComboBox* GetSecondBrushBox() const { return m_secondBrushBox; }
    CGraphicShape* GetWorkingCopy() const { return m_workingCopy.get(); }
    CGraphicDocument* GetPreviewDocument() const { return m_previewDocument.get(); }

    // "%d %" of the transparency slider's value on the scale 0 to 100.
    static wxString TransparencyText(int value);

protected:
    void OnHelpButton(wxCommandEvent& event) override;

private:
    void OnSliderChanged(wxScrollEvent& event);
    void OnStyleChanged(wxCommandEvent& event);
    void OnFirstBrushColourChanged(wxCommandEvent& event);
    void OnShapeKindChanged(wxCommandEvent& event);
    void ApplyToPreview();

    CView* m_preview = nullptr;
    CColorComboBox* m_penBox = nullptr;
    CColorComboBox* m_firstBrushBox = nullptr;
    CColorComboBox* m_secondBrushBox = nullptr;
    peru::P<CGraphicShape> m_workingCopy;
    peru::P<CFreeForm> m_star;
    peru::P<CFreeForm> m_trapeze;
    peru::P<CFreeForm> m_triangle;
    peru::P<CFreeForm> m_parallelogram;
    peru::P<CGraphicDocument> m_previewDocument;
    peru::P<CGraphicShape> m_element;
    peru::P<peru::IHelp> m_help;
    bool m_updating = false;
    bool m_contextPlaced = false;
    // GTK keeps one button of a group on: this hidden member of the kinds' group is the one on when the shape is
    // of none of the seven kinds.
    wxRadioButton* m_noKindRadio = nullptr;
};

} // namespace graphics::components
