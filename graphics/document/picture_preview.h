#pragma once
// The preview beside a file chooser for pictures. The toolkit's own preview (wxFD_PREVIEW) hands whatever file the
// cursor rests on to the system's picture loader, which decodes it whole: a crafted picture of a few megabytes costs
// gigabytes just by being pointed at. This one reads through LoadPicturePreview (picture_file.h), held to the
// pixel budget, and shows nothing for a file it refuses. The file is read on a thread of its own, so that one on a
// share whose reads hang holds neither the chooser nor the window: nothing shows until its read arrives, and a read
// that arrives after another file was highlighted is dropped.
class wxFileDialog;

namespace graphics {

// The longer side of the preview, in pixels.
inline constexpr int kPicturePreviewSide = 128;

// Gives a file dialog, made without wxFD_PREVIEW, the bounded preview; before ShowModal. Nothing happens where the
// toolkit offers no preview.
void AddPicturePreview(wxFileDialog& dialog);

} // namespace graphics
