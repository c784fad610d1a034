#pragma once
// The status window of the disc-writing step of a DVD or Blu-ray production: three animation panels
// for the phases and a message line. The system writes no discs: run answers false at once and never
// shows the dialog.
#include <array>
#include <cstdint>

#include <wx/dialog.h>

#include "framework/core/object/object.h"

namespace brm::discmenuxml {
class CContent;
}
namespace graphics::components {
class CAnimationControl;
}

namespace med {

class CKestrelEncodeStatusDialog : public wxDialog
{
public:
    // Phases setState shows; any other number shows kIdle.
    enum State : std::int32_t {
        kIdle = 0,
        kPreparing = 1,
        kPreparingWriter = 2,
        kWriting = 3,
        kSucceeded = 4,
        kFailed = 5,
        kErasing = 6,
    };

    explicit CKestrelEncodeStatusDialog(wxWindow* parent);

    // Shows the phase in the panels and the message line. A panel already showing its animation goes on
    // where it is; kPreparingWriter keeps the message.
    void setState(std::int32_t state);

    // Writes nothing and changes nothing: always false.
    bool run(std::int32_t drive, double writeSpeed, const peru::P<brm::discmenuxml::CContent>& content,
             const wxString& label, bool bluray);

    // index 0..2, the panels from the left.
    graphics::components::CAnimationControl* getAnimationControl(int index) const { return m_controls.at(index); }

private:
    std::array<graphics::components::CAnimationControl*, 3> m_controls{};
};

} // namespace med
