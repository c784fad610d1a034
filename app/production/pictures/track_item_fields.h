#pragma once
// What the track-item pictures read of an item: the item kinds of the track list hand over these
// fields, so the pictures need nothing of the list itself.
#include <functional>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

class CPreviewPictureReads;

class CTrackItemPictureFields : public peru::CObject
{
public:
    enum class Kind { picture, videoClip, credits, other };
    // The frame at a source position in seconds; an invalid image when there is none.
    using FrameGrabber = std::function<wxImage(double seconds)>;

    static peru::P<CTrackItemPictureFields> create(Kind kind)
    {
        peru::P<CTrackItemPictureFields> fields = peru::adoptPtr(new CTrackItemPictureFields);
        fields->kind = kind;
        return fields;
    }

    Kind kind = Kind::other;
    // On the time line, in seconds.
    double start = 0;
    double end = 0;

    // Picture items. The rotation is handed to the picture loader as the item keeps it.
    wxString pictureFile;
    double rotation = 0;
    peru::P<CKenBurnsParams> kenBurns;
    wxColour backgroundColour{0, 0, 0};
    bool pictureFailed = false;
    // Set by a window that must not wait for the picture: it is read through these, and the stand-in (the picture
    // as the window already has it, of the proportions of standInSize when that is set) shows until it is read.
    peru::P<CPreviewPictureReads> reads;
    wxImage standIn;
    wxSize standInSize;

    // Video clip items.
    double sourceStart = 0;
    double clipLength = 0;
    CutList cuts;
    FrameGrabber frameGrabber;

    // Credits items.
    peru::P<CCreditsWizardResult> credits;
    // Set by a window that must not wait for the credits' background picture: its preview as the window has it
    // (invalid while it is read), taken instead of reading the file.
    bool creditsBackgroundGiven = false;
    wxBitmap creditsBackground;

private:
    CTrackItemPictureFields() = default;
};

} // namespace med
