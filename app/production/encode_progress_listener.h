#pragma once
// The encode's listener: turns the graph's presentation times into the progress over both passes
// and posts it, with the preview pictures, to the status dialog.
#include <cstdint>
#include <functional>

#include "framework/core/object/object.h"
#include "render/encode/status_node.h"

class wxEvtHandler;

namespace med {

class CEncodeStatusDialog;

class CKestrelEncodeProcess : public peru::CObject, public kestrel::nvxstatus::IProcessListener
{
public:
    // duration: the show's length in seconds.
    CKestrelEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration);
    // Events go to the handler (none when null); isAborted asks the function (false when empty).
    CKestrelEncodeProcess(wxEvtHandler* target, std::function<bool()> aborted, bool twoPass, double duration);

    // Posts the position once in eleven calls: the first ten post nothing.
    void setPosition(NVXId node, double seconds) override;
    // The engine's BGRA pictures go out as RGBA.
    void setPicture(kestrel::nvxstatus::IImage* image) override;
    bool isAborted() override;

private:
    wxEvtHandler* m_target;
    std::function<bool()> m_aborted;
    bool m_twoPass;
    double m_duration;
    bool m_secondPass = false;
    double m_lastTime = -1.0;
    std::int32_t m_calls = 0;
};

} // namespace med
