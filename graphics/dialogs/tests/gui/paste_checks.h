#pragma once
// What the paste tests share: the message boxes a paste shows, the toolkit's log, and a user who ends a program that
// hangs once their patience has run out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "tests/support/clipboard_owner.h"
#include "tests/support/message_boxes.h"

namespace graphics::components {

using testsupport::CMessageBoxes;

// Keeps what the toolkit's log is told meanwhile: a developer's message of the toolkit must never reach the user.
class CLogRecorder : public wxLog
{
public:
    CLogRecorder() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CLogRecorder() override { wxLog::SetActiveTarget(m_previous); }
    std::string all;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { all += text.utf8_string() + "\n"; }

private:
    wxLog* m_previous;
};

// Ends the owner once the test's patience has run out, as a user kills a program that hangs, unless the test is
// done before.
class CPatience
{
public:
    CPatience(testsupport::CClipboardOwner& owner, std::chrono::seconds patience)
        : m_thread([this, &owner, patience] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_ended.wait_for(hold, patience, [this] { return m_done; })) {
                  m_ranOut = true;
                  owner.kill();
              }
          })
    {}
    ~CPatience()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    bool ranOut() const { return m_ranOut; }

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_ranOut{false};
    std::thread m_thread;
};

} // namespace graphics::components
