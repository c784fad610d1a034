#pragma once
// The outcome of a worker thread handed back to the GUI thread: a result text or an error, and the signal that says
// the worker is done. The worker writes before it signals; the GUI thread reads only after it has seen the signal, so
// the signal is the only synchronisation needed.
#include <wx/string.h>

#include "framework/core/error/app_error.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"

namespace med {

class CStateResultSignal : public peru::CObject
{
public:
    static peru::P<CStateResultSignal> create();

    // Worker side; signalDone is always the last call.
    void setResult(const wxString& result) { m_result = result; }
    // Keeps a copy of its own: the worker's error may be gone before the GUI thread reads it.
    void setError(const CError& error);
    void signalDone() { m_done->set(); }

    // Never blocks.
    bool isDone() const { return m_done->wait(0); }
    bool hasError() const { return m_hasError; }
    CError getError() const { return m_error; }
    wxString getResult() const { return m_result; }

private:
    CStateResultSignal();

    wxString m_result;
    peru::P<peru::ISignal> m_done;
    CError m_error;
    bool m_hasError = false;
};

} // namespace med
