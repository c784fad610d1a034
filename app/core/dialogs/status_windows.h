#pragma once
// Small borderless progress windows for long work on the GUI thread: a status text, an optional
// gauge and an optional Abort button. Abort stops nothing itself; it sets a signal the working
// code polls between its steps.
#include <memory>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "framework/core/thread/thread.h"

class wxBoxSizer;
class wxButton;
class wxGauge;
class wxStaticBitmap;
class wxStaticText;
class wxWindowDisabler;

namespace common::dialog::wx {

class CStatusDialogBase : public wxDialog
{
public:
    CStatusDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                      const wxSize& size, long style);

protected:
    virtual void onAbort(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_picture;
    wxStaticText* m_statusText;
    wxGauge* m_gauge;
    wxButton* m_abortButton;
};

class CStatusFrameBase : public wxFrame
{
public:
    CStatusFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style);

protected:
    virtual void onAbort(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_picture;
    wxStaticText* m_statusText;
    wxGauge* m_gauge;
    wxButton* m_abortButton;
};

class CStatusDialog : public CStatusDialogBase
{
public:
    CStatusDialog(wxWindow* parent, bool showGauge, bool cancelable);
    ~CStatusDialog() override;

    void setStatusText(const wxString& text);
    void setRange(int range);
    void setProgress(int value);
    // Null when the dialog is not cancelable.
    peru::P<peru::ISignal> getAbortSignal() const { return m_abort; }
    // Showing disables every other window of the application until the dialog is hidden or destroyed.
    bool Show(bool show = true) override;

    wxGauge* getGauge() const { return m_gauge; }
    wxButton* getAbortButton() const { return m_abortButton; }
    wxStaticText* getStatusTextControl() const { return m_statusText; }

protected:
    void onAbort(wxCommandEvent& event) override;

private:
    std::unique_ptr<wxWindowDisabler> m_disabler;
    peru::P<peru::ISignal> m_abort;
};

class CStatusFrame : public CStatusFrameBase
{
public:
    CStatusFrame(wxWindow* parent, bool showGauge, bool cancelable);
    ~CStatusFrame() override;

    void setStatusText(const wxString& text);
    void setRange(int range);
    void setProgress(int value);
    void setPicture(const wxBitmap& bitmap);
    peru::P<peru::ISignal> getAbortSignal() const { return m_abort; }

    wxGauge* getGauge() const { return m_gauge; }
    wxButton* getAbortButton() const { return m_abortButton; }
    wxStaticBitmap* getPictureControl() const { return m_picture; }

protected:
    void onAbort(wxCommandEvent& event) override;

private:
    void onPaint(wxPaintEvent& event);

    peru::P<peru::ISignal> m_abort;
};

} // namespace common::dialog::wx
