/*
 * Shows the state of a disc job as three animations and a line of text. The constructor loads the
 * window from its resource, puts an animation control into each of the three panels and then
 * enters the idle state. From there setState looks up the state's row in a fixed table and brings
 * panels and message into line with it; run plays no part in this.
 */
#include "app/production/disc/kestrel_encode_status_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/animation/animation.h"
#include "graphics/editor/animation_control.h"
#include "render/discmenu/content.h"

namespace med {

namespace {

constexpr std::int32_t kDiscStatusIdleDelay = 1000;
constexpr std::int32_t kDiscStatusPhaseDelay = 125;

struct DiscStatusRow
{
    const char* panels[3];
    // Null key: the message stays; empty key: no message.
    const char16_t* key;
    const char16_t* english;
};

const DiscStatusRow& discStatusRow(std::int32_t state)
{
    // The state is the index, so the rows must stay in the order of the State enum.
    static const DiscStatusRow rows[] = {
        {{"inactive.anm", "inactive.anm", "inactive.anm"}, u"", u""},
        {{"preparing.anm", "inactive.anm", "inactive.anm"}, u"med.CKestrelEncodeStatusDialog.preparing", u"preparing"},
        {{"inactive.anm", "preparing.anm", "inactive.anm"}, nullptr, nullptr},
        {{"inactive.anm", "burn.anm", "inactive.anm"}, u"med.CKestrelEncodeStatusDialog.writingdisc", u"writing disc"},
        {{"inactive.anm", "inactive.anm", "burndone.anm"},
         u"med.CKestrelEncodeStatusDialog.burnsuccess",
         u"burning successful"},
        {{"inactive.anm", "inactive.anm", "burnfailed.anm"},
         u"med.CKestrelEncodeStatusDialog.burnfailed",
         u"burning failed"},
        {{"inactive.anm", "erase_disc.anm", "inactive.anm"},
         u"med.CKestrelEncodeStatusDialog.erasedisc",
         u"erasing disc"},
    };
    // With seven rows, -1 and 7 both fall back to the idle row.
    return state >= 0 && state < static_cast<std::int32_t>(std::size(rows)) ? rows[state] : rows[0];
}

} // namespace

CKestrelEncodeStatusDialog::CKestrelEncodeStatusDialog(wxWindow* parent)
{
    // The panels exist once the resource is loaded, so this comes before the lookups below.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.KestrelEncodeStatusDialog"));
    const char* panels[] = {"AnimationPanel1", "AnimationPanel2", "AnimationPanel3"};
    for (int i = 0; i < 3; ++i) {
        auto* panel = XRCCTRL(*this, panels[i], wxPanel);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* control = new graphics::components::CAnimationControl(panel);
        sizer->Add(control, 1, wxEXPAND);
        panel->SetSizer(sizer);
        control->SetAnimation(getSkinManager()->getAnimation(wxS("burnfailed.anm"), kDiscStatusPhaseDelay));
        control->Play();
        m_controls[i] = control;
    }
    // The result panel plays its animation once unless the animation itself loops.
    m_controls[2]->SetAlwaysLoop(false);
    // Comes after the loop, since setState uses all three controls and replaces the animation they
    // were given there.
    setState(kIdle);
}

void CKestrelEncodeStatusDialog::setState(std::int32_t state)
{
    const DiscStatusRow& row = discStatusRow(state);
    const peru::P<graphics::animation::CAnimation> idle =
        getSkinManager()->getAnimation(wxS("inactive.anm"), kDiscStatusIdleDelay);
    for (int i = 0; i < 3; ++i) {
        const wxString name = wxString::FromUTF8(row.panels[i]);
        const peru::P<graphics::animation::CAnimation> wanted =
            name == wxS("inactive.anm") ? idle : getSkinManager()->getAnimation(name, kDiscStatusPhaseDelay);
        // Objects are compared, not names. From kPreparing to kWriting the third panel runs on
        // undisturbed as long as the manager hands out the same idle animation.
        if (m_controls[i]->GetAnimation().get() == wanted.get())
            continue;
        m_controls[i]->SetAnimation(wanted);
        m_controls[i]->Play();
    }
    // The null test must come before the key is read. After kPreparing, kPreparingWriter leaves
    // "preparing" standing, while kIdle clears the line.
    if (row.key)
        XRCCTRL(*this, "MessageLabel", wxStaticText)
            ->SetLabel(*row.key ? peru::localizeWx(row.key, row.english) : wxString());
}

bool CKestrelEncodeStatusDialog::run(std::int32_t, double, const peru::P<brm::discmenuxml::CContent>&, const wxString&,
                                     bool)
{
    return false;
}

} // namespace med
