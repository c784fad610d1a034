#pragma once
// Edits a picture's pan-and-zoom motion on the picture itself: a green start and a red end rectangle,
// locked to the output's proportions and kept inside the frame, joined by an arrow; a preview plays the
// motion as it stands and templates can be applied, added and deleted.
#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/listctrl.h>

#include "app/production/editor_painter.h"
#include "app/production/kenburns_dialog_geometry.h"
#include "app/shell/media_file_helpers.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/editor/editor.h"
#include "render/model/kenburns_params.h"
#include "render/preview/overlay_panel.h"

namespace med {

class CKenBurnsEffectList;

// What the preview plays: one picture with the motion, as video and as audio description.
struct CKenBurnsPreview
{
    wxString videoText;
    wxString audioText;
    wxSize size;
    wxString filterFolderUri;
    wxString animationsFolderUri;
};

// 640 wide, the height of the aspect ratio made even downwards.
wxSize kenBurnsPreviewSize(double aspectRatio);
CKenBurnsPreview makeKenBurnsPreview(const wxFileName& picture, double duration, double rotation, double aspectRatio,
                                     const peru::P<CKenBurnsParams>& params);

class CKenBurnsDialog : public wxDialog,
                        public kestrel::wx::preview::IWXMoviePlayerListener,
                        public IEditorPainterListener
{
public:
    enum : int {
        kTemplateListId = 6486,
        kSwapId = 6487,
        kSameSizeId = 6488,
        kAddTemplateId = 6489,
    };

    // A rectangle whose height always follows its width by the aspect ratio.
    class CKenBurnsElement : public graphics::CGraphicDummy
    {
    public:
        explicit CKenBurnsElement(double aspectRatio) : m_aspectRatio(aspectRatio) {}
        void SetSize(double width, double height) override;
        peru::P<graphics::CGraphicElement> Clone() const override;

    private:
        double m_aspectRatio;
    };

    class CKenBurnsEditor : public graphics::components::CEditor
    {
    public:
        CKenBurnsEditor(wxWindow* parent, CKenBurnsDialog* dialog);
        // Controls first; then a rectangle nested in the other is reached inside it.
        peru::P<graphics::CGraphicElement> HitTest(double x, double y, graphics::CPaintContext& context,
                                                   std::uint32_t flags) override;
        // Corner drags stop at the frame with the proportions kept.
        void BeginDrag(const peru::P<graphics::components::CDragController>& controller, int x, int y) override;

    private:
        CKenBurnsDialog* m_dialog;
    };

    class CInitDocumentResult : public peru::CObject
    {
    public:
        CInitDocumentResult(CKenBurnsEditor* editor, const peru::P<CKenBurnsElement>& element)
            : editor(editor), element(element)
        {}
        CKenBurnsEditor* editor;
        peru::P<CKenBurnsElement> element;
    };

    explicit CKenBurnsDialog(wxWindow* parent);
    ~CKenBurnsDialog() override;

    // What edit shows until the picture is read at the dialog's size: the picture as the caller already holds it
    // (the track list's thumbnail), in the proportions of `fitted` (its size fitted into some frame; the
    // picture's own when empty). Without it the frame stays bare meanwhile.
    void setStandIn(const wxImage& picture, const wxSize& fitted = wxSize());
    // True on OK; the parameters then hold the six edited values. The picture is read on a thread of its own and
    // takes the stand-in's place when it is there.
    bool edit(const wxFileName& picture, double duration, double rotation, double aspectRatio, CKenBurnsParams& params);
    // Whether the picture read for the dialog is shown (not the stand-in).
    bool showsPicture() const { return m_pictureShown; }

    // IWXMoviePlayerListener
    void positionChanged(kestrel::wx::preview::CwxPreviewPanel*, double, double) override {}
    bool startRequested(kestrel::wx::preview::CwxPreviewPanel* panel) override;
    void playerClosed(kestrel::wx::preview::CwxPreviewPanel*) override {}

    // IEditorPainterListener
    void paintOverlay(std::int32_t order, graphics::components::IView* view, graphics::CPaintContext& context) override;

    void setRectangleValues(const peru::P<CInitDocumentResult>& rectangle, double x, double y, double z);
    CKenBurnsValues getRectangleValues(const peru::P<CInitDocumentResult>& rectangle) const;
    void storeValues(CKenBurnsParams& params) const;

    graphics::CDoubleSize getFrameSize() const { return graphics::CDoubleSize(m_frameWidth, m_frameHeight); }
    CKenBurnsEditor* getEditor() const { return m_editor; }
    CKenBurnsEffectList* getTemplateList() const { return m_templateList; }
    kestrel::wx::preview::CVideoPlayerPreviewPanel* getPreviewPanel() const { return m_previewPanel; }
    const peru::P<CInitDocumentResult>& getStartRectangle() const { return m_start; }
    const peru::P<CInitDocumentResult>& getEndRectangle() const { return m_end; }

protected:
    // The panel's own play and stop; a test replaces them to see what would be played.
    virtual void playPreview(kestrel::wx::preview::CwxPreviewPanel& panel, const CKenBurnsPreview& preview);
    virtual void stopPreview();

private:
    void createEditor(wxWindow* parent);
    peru::P<CInitDocumentResult> createRectangle();
    // The picture's element in the frame's background, centred; none for an invalid bitmap.
    void showPicture(const wxBitmap& picture);
    void drawRectangle(graphics::CPaintContext& context, const CKenBurnsElement& element, const wxColour& colour,
                       const wxString& label);
    peru::P<CKenBurnsParams> currentParams() const;
    void refreshEditor();

    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onTemplateActivated(wxListEvent& event);
    void onUpdateDelete(wxUpdateUIEvent& event);
    void onDelete(wxCommandEvent& event);
    void onSwap(wxCommandEvent& event);
    void onSameSize(wxCommandEvent& event);
    void onAddTemplate(wxCommandEvent& event);
    // True, having told the user why, when the user's templates cannot change.
    bool tellTemplatesUnchangeable();
    void onEditorModified(graphics::components::CNotifyEvent& event);

    double m_aspectRatio = 16.0 / 9.0;
    double m_duration = 10;
    std::unique_ptr<wxBitmap> m_picture;
    wxImage m_standIn;
    wxSize m_standInFitted;
    peru::P<CPictureRead> m_pictureRead;
    bool m_pictureShown = false;
    peru::P<graphics::CGraphicDocument> m_background;
    peru::P<graphics::CGraphicElement> m_pictureElement;
    peru::P<CInitDocumentResult> m_start;
    peru::P<CInitDocumentResult> m_end;
    peru::P<graphics::CGraphicArrow> m_arrow;
    CKenBurnsEffectList* m_templateList = nullptr;
    wxFileName m_pictureFile;
    double m_rotation = 0;
    kestrel::wx::preview::CVideoPlayerPreviewPanel* m_previewPanel = nullptr;
    CKenBurnsEditor* m_editor = nullptr;
    double m_frameWidth = 600;
    double m_frameHeight = 337;
};

} // namespace med
