/*
 * Adapts the general encoding wizard to slideshows by giving it a default file name and its own
 * page texts. Both go through the localisation call with an English text beside the key. The rest
 * of the behaviour comes from CEncodeWizard, to which the constructor passes its arguments
 * unchanged.
 */
#include "app/production/slideshow_encode_wizard.h"

#include <wx/filename.h>

#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"

namespace med {

CSlideshowEncodeWizard::CSlideshowEncodeWizard(wxWindow* parent, double duration, int mode)
    : CEncodeWizard(parent, duration, mode)
{}

// Builds the proposal from the folder of the last encoded file, a translated name and the selected
// profile's extension. With /videos and the extension mp4 it gives /videos/My slideshow.mp4 in
// English.
wxString CSlideshowEncodeWizard::getDefaultFileName()
{
    const peru::P<profile::IProfile> profile = getSelectedProfile();
    // Without a selected profile the extension is empty, and the path then ends in the bare name
    // without a dot.
    const wxString extension = profile ? wxString::FromUTF8(profile->getExtension().c_str()) : wxString();
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // Without an application object the path starts out empty, so the result is just a file name
    // with no folder.
    wxFileName file = app ? app->getLastEncodedFileSaveDir() : wxFileName();
    // Replaces the name part only, so the remembered folder is kept.
    file.SetName(
        peru::localizeWx(peru::String("med.CSlideshowEncodeWizard.defaultfilename"), peru::String("My slideshow")));
    file.SetExt(extension);
    return file.GetFullPath();
}

// Returns the texts by key, where a heading's explanation has the same key with ".description"
// added.
std::map<wxString, wxString> CSlideshowEncodeWizard::getPageTexts()
{
    // Each row holds the map key, the localisation key and the English text. Only
    // kestreldefaultdisctitle has no description row. A map key used twice would silently keep the
    // later row, so new rows need keys of their own.
    static const char* const entries[][3] = {
        {"targetformat", "med.CSlideshowEncodeWizard.1.firstlabel", "Target format"},
        {"targetformat.description", "med.CSlideshowEncodeWizard.1.secondlabel",
         "Please select a target format for this slideshow."},
        {"filesize", "med.CSlideshowEncodeWizard.2.firstlabel", "Filesize"},
        {"filesize.description", "med.CSlideshowEncodeWizard.2.secondlabel",
         "Please select the quality and filesize of the slideshow."},
        {"targetprofile", "med.CSlideshowEncodeWizard.1.1.firstlabel", "Target Profile"},
        {"targetprofile.description", "med.CSlideshowEncodeWizard.1.1.secondlabel",
         "Please select a formatprofile for this slideshow"},
        {"targetfile", "med.CSlideshowEncodeWizard.3.firstlabel", "Select file"},
        {"targetfile.description", "med.CSlideshowEncodeWizard.3.secondlabel",
         "Please choose the destination filename for this slideshow."},
        {"targetburner", "med.CSlideshowEncodeWizard.4.firstlabel", "Select burner"},
        {"targetburner.description", "med.CSlideshowEncodeWizard.4.secondlabel",
         "Please choose a burner on which the encoded slideshow will be burned."},
        {"kestreldvdoutput", "med.CSlideshowEncodeWizard.KestrelFormat", "DVD Output"},
        {"kestreldvdoutput.description", "med.CSlideshowEncodeWizard.KestrelFormat.Caption.description",
         "Produce and burn your slideshow on a DVD"},
        {"kestrelblurayoutput720", "med.CSlideshowEncodeWizard.BluRayFormat.720", "Blu-ray Output (HD)"},
        {"kestrelblurayoutput720.description", "med.CSlideshowEncodeWizard.BluRayFormat.720.Caption.description",
         "Produce and burn your slideshow on a Blu-ray with 720p resolution"},
        {"kestrelblurayoutput1080", "med.CSlideshowEncodeWizard.BluRayFormat.1080", "Blu-ray Output (Full HD)"},
        {"kestrelblurayoutput1080.description", "med.CSlideshowEncodeWizard.BluRayFormat.1080.Caption.description",
         "Produce and burn your slideshow on a Blu-ray with 1080p resolution"},
        {"kestrelselectnorm", "med.CSlideshowEncodeWizard.KestrelSelectNorm", "TV-System"},
        {"kestrelselectnorm.description", "med.CSlideshowEncodeWizard.KestrelSelectNorm.Caption",
         "Please select your TV-System"},
        {"kestreldefaultdisctitle", "med.CSlideshowEncodeWizard.Kestrel.DefaultDiscTitle", "MySlideshow"},
        {"disctitle", "med.CSlideshowEncodeWizard.Kestrel.Disctitle", "Disc settings"},
        {"disctitle.description", "med.CSlideshowEncodeWizard.Kestrel.Disctitle.caption",
         "Please select a title for your disc."},
    };
    std::map<wxString, wxString> texts;
    // The lookup runs on each call rather than once, so the static table holds only keys and
    // English texts, not translations.
    for (const auto& entry : entries)
        texts[wxString::FromUTF8(entry[0])] = peru::localizeWx(peru::String(entry[1]), peru::String(entry[2]));
    return texts;
}

} // namespace med
