// The element dialogs of this library, installed into the graphic editor's slot at start-up.
#include "graphics/dialogs/services.h"

#include "graphics/dialogs/acquire/acquire_image_dialog.h"
#include "graphics/dialogs/shape/edit_shape_dialog.h"
#include "graphics/dialogs/shape/move_resize_dialog.h"
#include "graphics/dialogs/table/edit_table_dialog.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/editor/element_dialogs.h"

namespace graphics::components {

namespace {

// The toolkit deletes the window; this only makes sure it is asked to, also when the run throws.
struct DestroyAtEnd
{
    wxWindow* window;
    // Runs after the return value has been computed, so results can still be read from the dialog
    // in a return statement. Destroy is virtual in wx, so a plain wxWindow pointer serves any
    // dialog type.
    ~DestroyAtEnd() { window->Destroy(); }
};

// Each method makes its dialog on the heap, passes the request's settings to it, runs it, and
// returns what the run returned. The order is the same throughout: the guard comes right after the
// construction, then the setters, and the modal run last, because the dialog needs its background,
// colours and masks before it shows.
class CElementDialogs : public peru::CObject, public IElementDialogs
{
public:
    bool EditText(CTextDialogRequest& request, wxRichTextBuffer& buffer) override
    {
        auto* dialog =
            new CEditTextDialog(peru::P<peru::IHelp>(), request.parent, request.style, true, true, request.element);
        // The toolkit deletes the window; this only makes sure it is asked to, also when Edit throws.
        struct Destroyer
        {
            CEditTextDialog* dialog;
            ~Destroyer() { dialog->Destroy(); }
        } destroyer{dialog};
        dialog->SetContentId(request.contentId);
        dialog->SetBackgroundDocument(request.backdrop);
        if (CView* preview = dialog->GetPreviewView()) {
            preview->SetColours(request.colours);
            if (request.mask)
                preview->SetDocumentMask(request.mask);
        }
        dialog->SetCircleType(request.circleType);
        if (!dialog->Edit(request.mode, buffer))
            return false;
        // Reached after a confirmed edit only, so a cancelled one leaves the request as it was.
        // The circle type is written back just for circle elements; for others the caller's value
        // stays.
        if (request.isCircle)
            request.circleType = dialog->GetCircleType();
        return true;
    }

    bool EditTable(const CTableDialogRequest& request, CGraphicTable& copy) override
    {
        auto* dialog = new CEditTableDialog(peru::P<peru::IHelp>(), request.parent);
        struct Destroyer
        {
            CEditTableDialog* dialog;
            ~Destroyer() { dialog->Destroy(); }
        } destroyer{dialog};
        // The element itself shows in the grid, not in the page behind it.
        dialog->SetBackground(request.backdrop, peru::P<CGraphicElement>(request.element));
        dialog->SetBackgroundMask(request.mask);
        // The grid works on the caller's copy; the request is const, and its element serves only
        // to tell the background which one to leave out.
        return dialog->RunModal(request.mode, &copy);
    }

    bool EditShape(const CShapeDialogRequest& request, CGraphicShape& copy) override
    {
        // Two shapes are involved: request.element tells the dialog which element of the context
        // to replace in the preview, while copy is the one that is read and, on OK, written.
        auto* dialog =
            new CEditShapeDialog(peru::P<CGraphicShape>(request.element), peru::P<peru::IHelp>(), request.parent);
        DestroyAtEnd destroyer{dialog};
        dialog->GetPreviewView()->SetColours(request.colours);
        // The context has to be added before Edit, which puts the edited shape after everything
        // else if no container held it. Null containers are skipped.
        for (const peru::P<CGraphicContainer>& container : request.preview)
            if (container)
                dialog->AddContext(*container);
        return dialog->Edit(peru::P<CGraphicShape>(&copy));
    }

    bool EditMoveResize(wxWindow* parent, CEditor&, int zoomMode, CDoubleRect& rect) override
    {
        auto* dialog = new CMoveResizeDialog(peru::P<peru::IHelp>(), parent);
        DestroyAtEnd destroyer{dialog};
        return dialog->Edit(zoomMode, rect);
    }

    bool EditScaleMargins(wxWindow* parent, CEditor&, CMargins& margins) override
    {
        auto* dialog = new CScaleMarginsDialog(peru::P<peru::IHelp>(), parent);
        DestroyAtEnd destroyer{dialog};
        return dialog->Edit(margins);
    }

    wxBitmap AcquireImage(wxWindow* parent, CEditor& editor) override { return RunAcquireImageDialog(parent, editor); }
};

} // namespace

void registerElementDialogs()
{
    // Held through the interface, which is the type the editor's slot takes; CElementDialogs
    // itself stays private to this file.
    peru::P<IElementDialogs> dialogs;
    peru::createInto<CElementDialogs>(dialogs);
    SetElementDialogs(dialogs);
}

} // namespace graphics::components
