#pragma once
// Progress on the program's taskbar button. The desktops here offer no such interface to the
// program, so the object is the form a system without it takes: every call does nothing. Callers
// create it for their top window and report (value, range) of their progress bar.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru::win32 {

class CTaskbarList : public CObject
{
public:
    // window: the top window's native handle.
    explicit CTaskbarList(void* window) : m_window(window) {}
    ~CTaskbarList() override { clearProgress(); }

    virtual void setProgress(std::uint64_t completed, std::uint64_t total);
    virtual void clearProgress();
    // False: there is no taskbar interface to drive.
    bool hasTaskbar() const noexcept { return false; }
    void* getWindow() const noexcept { return m_window; }

private:
    void* m_window;
};

} // namespace peru::win32
