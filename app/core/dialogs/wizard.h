#pragma once
// The program's own wizard: the toolkit's wizard base implemented in full, with localized and
// replaceable button labels, an optional separate Finish button, switches for Cancel and the
// navigation, a "*" title marker for unsaved changes and enter/leave hooks for the pages.
// Each hook has two names, the older one kept for the wizards written against it: the wizard
// calls the newer name, whose default forwards to the older one.
#include <vector>

#include <wx/bitmap.h>
#include <wx/sizer.h>
#include <wx/wizard.h>

class wxButton;
class wxStaticBitmap;

namespace common::dialog::wx {

class CWizard;
class CWizardPageBase;

// Extra style of a wizard with a Finish button of its own beside Next.
inline constexpr long kWizardExFinishButton = 0x100;

// The page area: sized to the largest page and handing its rectangle to the current page.
class wxWizardSizer : public wxSizer
{
public:
    explicit wxWizardSizer(CWizard* owner);

    wxSize CalcMin() override;
    void RepositionChildren(const wxSize& minSize) override;
    // The largest minimum size of the pages in the sizer and of the pages reachable from them.
    wxSize GetMaxChildSize();
    // The pages are measured again on the next GetMaxChildSize: one may have grown since.
    void ForgetChildSize() { m_childSize = wxDefaultSize; }
    void HidePages();

protected:
    wxSizerItem* DoInsert(size_t index, wxSizerItem* item) override;

private:
    wxSize SiblingSize(wxSizerItem* child);

    CWizard* m_owner;
    wxSize m_childSize = wxDefaultSize;
};

class CWizard : public wxWizardBase
{
public:
    CWizard() { Init(); }
    ~CWizard() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxBitmap& bitmap = wxNullBitmap,
                const wxPoint& position = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE);

    bool RunWizard(wxWizardPage* firstPage) override;
    wxWizardPage* GetCurrentPage() const override { return m_page; }
    void SetPageSize(const wxSize& size) override;
    wxSize GetPageSize() const override;
    void FitToPage(const wxWizardPage* firstPage) override;
    wxSizer* GetPageAreaSizer() const override;
    void SetBorder(int border) override;
    // False when the change was vetoed.
    virtual bool ShowPage(wxWizardPage* page, bool goingForward = true);

    void setFinishLabel(const wxString& text);
    void setNextLabel(const wxString& text);
    void setBackLabel(const wxString& text);
    void setHelpLabel(const wxString& text);
    void setCancelLabel(const wxString& text);
    wxString getFinishLabel() const { return m_finishLabel; }
    wxString getNextLabel() const { return m_nextLabel; }

    void disableCancel(bool flag);
    void showBackButton(bool show);
    void disableNavigation(bool flag);

    bool isModified() const { return m_modified; }
    int getModifiedLockCount() const { return m_modifiedLocks; }
    int getBorder() const { return m_border; }
    bool isStarted() const { return m_started; }
    const std::vector<CWizardPageBase*>& getPages() const { return m_pages; }

    // While the count is above 0 the pages cannot change the modified state.
    virtual void suspendModified();
    // The decremented count, which may be -1; the stored count never goes below 0.
    virtual int resumeModified();
    virtual void lockModified();
    virtual int unlockModified();

    virtual bool canCancel(bool modified);
    virtual bool canFinish(bool modified);
    virtual bool mayCancel(bool modified);
    virtual bool mayFinish(bool modified);
    virtual void onModified();
    virtual void updateTitleMarker();

    wxButton* getNextButton() const { return m_btnNext; }
    wxButton* getBackButton() const { return m_btnPrev; }
    wxButton* getCancelButton() const { return m_btnCancel; }
    wxButton* getHelpButton() const { return m_btnHelp; }
    wxButton* getFinishButton() const { return m_btnFinish; }

protected:
    virtual void createControls();
    virtual void onPageChanged(wxWizardEvent& event);
    virtual void onPageChanging(wxWizardEvent& event);
    virtual void enterPage(wxWizardPage* page, bool forward);
    virtual void leavePage(wxWizardPage* page, bool forward);
    virtual bool canLeavePage(wxWizardPage* page, bool forward);
    virtual void pageEntered(wxWizardPage* page, bool forward);
    virtual void pageLeaving(wxWizardPage* page, bool forward);
    virtual bool mayLeavePage(wxWizardPage* page, bool forward);
    virtual void onUpdateNext(wxUpdateUIEvent& event);
    virtual void onUpdateUI(wxUpdateUIEvent& event);
    virtual void addBitmapRow(wxBoxSizer* mainColumn);
    virtual void addStaticLine(wxBoxSizer* mainColumn);
    virtual void addBackNextPair(wxBoxSizer* buttonRow);
    virtual void addButtonRow(wxBoxSizer* mainColumn);
    virtual void createButtons();
    virtual void onCancel(wxCommandEvent& event);
    virtual void onBackOrNext(wxCommandEvent& event);
    virtual void onFinish(wxCommandEvent& event);
    virtual void onHelp(wxCommandEvent& event);

    void addPageRow(wxBoxSizer* mainColumn) { addBitmapRow(mainColumn); }
    void addSeparatorLine(wxBoxSizer* mainColumn) { addStaticLine(mainColumn); }
    void OnCancel(wxCommandEvent& event) { onCancel(event); }
    void OnBackOrNext(wxCommandEvent& event) { onBackOrNext(event); }
    void OnFinish(wxCommandEvent& event) { onFinish(event); }
    void OnHelp(wxCommandEvent& event) { onHelp(event); }

private:
    friend class wxWizardSizer;
    friend class CWizardPageBase;

    void Init();
    void onWizardEvent(wxWizardEvent& event);
    void onCancelEvent(wxWizardEvent& event);
    void onFinishedEvent(wxWizardEvent& event);
    void endRun(int code);
    // Lays the window out again after a button's label or the page changed, growing it when its content no longer
    // fits.
    void fitContent();
    bool isSmallScreen() const;

    wxSize m_sizePage;
    wxPoint m_posWizard;
    wxString m_finishLabel, m_nextLabel, m_backLabel, m_helpLabel, m_cancelLabel;
    bool m_navigationDisabled = false;
    bool m_cancelDisabled = false;
    bool m_modified = false;
    int m_modifiedLocks = 0;
    wxWizardPage* m_page = nullptr;
    wxBitmap m_bitmap;
    wxButton* m_btnPrev = nullptr;
    wxButton* m_btnNext = nullptr;
    wxButton* m_btnHelp = nullptr;
    wxButton* m_btnCancel = nullptr;
    wxButton* m_btnFinish = nullptr;
    wxStaticBitmap* m_statbmp = nullptr;
    int m_border = 5;
    bool m_started = false;
    bool m_wasModal = false;
    bool m_usingSizer = false;
    wxBoxSizer* m_sizerBmpAndPage = nullptr;
    wxWizardSizer* m_sizerPage = nullptr;
    std::vector<CWizardPageBase*> m_pages;

    wxDECLARE_EVENT_TABLE();
};

class CWizardPageBase : public wxWizardPage
{
public:
    // The page is made a child of the wizard and registers itself with it.
    explicit CWizardPageBase(CWizard* wizard, const wxBitmap& bitmap = wxNullBitmap,
                             const wxString& resource = wxString());

    wxWizardPage* GetPrev() const override { return m_prev; }
    wxWizardPage* GetNext() const override { return m_next; }
    virtual void SetPrev(wxWizardPage* page) { m_prev = page; }
    virtual void SetNext(wxWizardPage* page) { m_next = page; }

    virtual void onPageEntered(bool forward) { onEntered(forward); }
    virtual void onPageLeft(bool forward) { onLeaving(forward); }
    virtual bool canLeavePage(bool forward) { return mayLeave(forward); }
    virtual bool canGoNext() { return isComplete(); }
    virtual void onEntered(bool) {}
    virtual void onLeaving(bool) {}
    virtual bool mayLeave(bool) { return true; }
    virtual bool isComplete() { return true; }

    virtual wxWindow* getFocusControl() const { return m_focus; }
    virtual void setFocusControl(wxWindow* window) { m_focus = window; }
    virtual void setModified(bool flag);

    CWizard* getWizard() const { return m_wizard; }

private:
    wxWizardPage* m_next = nullptr;
    wxWizardPage* m_prev = nullptr;
    wxWindow* m_focus = nullptr;
    CWizard* m_wizard;
};

} // namespace common::dialog::wx
