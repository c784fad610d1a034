#pragma once
// The codes of the disc model as they stand in its XML: aspect ratios and movie types.
#include <cstdint>

#include <wx/string.h>

namespace authed::data {

// 0 = 16:9, 1 = 4:3.
enum AspectRatio : std::int32_t {
    kAspect16To9 = 0,
    kAspect4To3 = 1,
};

// "16:9" or "4:3"; any other code throws peru::CException "Unkown Screen Type".
wxString aspectRatioToText(std::int32_t code);
// Exact comparison; any other text gives 16:9.
std::int32_t aspectRatioFromText(const wxString& text);
// Height over width: 0.5625, 0.75, or 1.0 for other codes.
double aspectHeightRatio(std::int32_t code);

// What a menu page or a theme format serves.
enum MenuKind : std::int32_t {
    kMenuNone = 0,
    kMenuMain = 1,
    kMenuSub = 2,
    kMenuChapter = 3,
};

// "none", "mainmenu", "submenu", "chapter"; "unknown" for other codes.
wxString menuKindToText(std::int32_t code);
// Exact comparison; any other text gives 0.
std::int32_t menuKindFromText(const wxString& text);

enum MovieType : std::int32_t {
    kMovieFile = 0,
    kMovieSlideshow = 1,
    kMovieEdited = 2,
    kMovieTheme = 3,
    kMovieCustom = 5,
};

// "movie-file", "slideshow", "edited-movie", "theme", "custom"; code 4 and codes outside 0..5 throw
// peru::CException "Unknown Movie type".
wxString movieTypeToText(std::int32_t code);
// Ignores case. Only the four readable kinds pass: "custom" and every other text throw "Unknown Movie type".
std::int32_t movieTypeFromText(const wxString& text);

} // namespace authed::data
