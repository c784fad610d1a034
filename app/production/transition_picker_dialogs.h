#pragma once
// The dialogs that pick transitions from the catalogue: the set the slideshow draws from at random
// (ticks in a check list) and the one transition that replaces the current one. While the user picks,
// a preview plays the transition between two sample pictures with its icon in the corner.
#include <vector>

#include <wx/dialog.h>
#include <wx/gdicmn.h>

#include "framework/core/object/object.h"
// The panel's header leans on these two being complete.
#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/preview_panel.h"

class wxCheckListBox;
class wxControlWithItems;

namespace kestrel::wx::preview {
class CwxOverlayPreviewPanel;
}

namespace med {

class CPluginItem;

// What the preview panel is asked to play.
struct CTransitionPreview
{
    wxString videoText;
    wxString audioText;
    wxSize size;
    wxString filterFolderUri;
    wxString animationsFolderUri;
    wxString themesFolderUri;
};

// A transition the user may pick (one for slideshows: use-only 0 or 2) and its name, in catalogue order.
struct CPickableTransition
{
    wxString name;
    peru::P<CPluginItem> item;
};
std::vector<CPickableTransition> listPickableTransitions();

// The two sample pictures (4 s each, the second from 1 s) and the transition from 1 s lasting 3 s;
// without a transition the pictures alone. Needs the catalogue's still-picture sequence.
CTransitionPreview makeTransitionPreview(const peru::P<CPluginItem>& transition);

class CSelectTransitionsDialogBase : public wxDialog, public kestrel::wx::preview::IOverlayPainterListener
{
public:
    static constexpr int kListId = 6474;

    explicit CSelectTransitionsDialogBase(wxWindow* parent);
    ~CSelectTransitionsDialogBase() override;

    // Builds the content; the opener calls it once after construction.
    virtual void init();
    // Whether OK may close the dialog.
    virtual bool validate() = 0;

    void paintOverPreview(wxDC& dc, const wxRect& area, bool onScreen) override;

    const std::vector<peru::P<CPluginItem>>& getTransitions() const { return m_transitions; }
    kestrel::wx::preview::CwxOverlayPreviewPanel* getPreviewPanel() const { return m_previewPanel; }
    wxControlWithItems* getListControl() const { return m_list; }

protected:
    virtual wxControlWithItems* createListControl(wxWindow* parent, int id) = 0;
    // Hands the texts to the preview panel; a failed start is logged and leaves the panel still.
    virtual void playPreview(const CTransitionPreview& preview);

    void showPreview(const peru::P<CPluginItem>& transition);
    void shrinkByOnePixel();
    // The row of the very descriptor object, or -1.
    int rowOf(const peru::P<CPluginItem>& transition) const;

private:
    void fill();
    void onOk(wxCommandEvent& event);
    void onAbort(wxCommandEvent& event);
    void onSelection(wxCommandEvent& event);

    wxControlWithItems* m_list = nullptr;
    std::vector<peru::P<CPluginItem>> m_transitions;
    kestrel::wx::preview::CwxOverlayPreviewPanel* m_previewPanel = nullptr;
    // Borrowed from the descriptor, which the transitions vector keeps alive.
    wxBitmap* m_icon = nullptr;
};

class CSelectRandomTransitionsDialog : public CSelectTransitionsDialogBase
{
public:
    explicit CSelectRandomTransitionsDialog(wxWindow* parent);

    // An empty list ticks every row. On OK the list holds the ticked transitions in row order and
    // true comes back; otherwise the list is left as it was.
    bool run(std::vector<peru::P<CPluginItem>>& transitions);

    bool validate() override;

protected:
    wxControlWithItems* createListControl(wxWindow* parent, int id) override;

private:
    wxCheckListBox* m_checkList = nullptr;
};

class CSelectSingleTransitionsDialog : public CSelectTransitionsDialogBase
{
public:
    explicit CSelectSingleTransitionsDialog(wxWindow* parent);

    void init() override;
    // The chosen transition on OK, the current one otherwise.
    peru::P<CPluginItem> run(const peru::P<CPluginItem>& current);

    bool validate() override;

protected:
    wxControlWithItems* createListControl(wxWindow* parent, int id) override;
};

} // namespace med
