/*
 * Translates the disc model's integer codes to the words used in its XML and back. The three
 * groups treat unknown input differently, and callers depend on which: movie types throw both
 * ways, aspect ratios throw only when written and fall back to 16:9 when read, and menu kinds
 * never throw.
 */
#include "authoring/data/disc_codes.h"

#include "framework/core/error/error.h"

namespace authed::data {

namespace {

[[noreturn]] void throwUnknownMovieType()
{
    throw peru::CException("Unknown Movie type", peru::String());
}

} // namespace

wxString aspectRatioToText(std::int32_t code)
{
    switch (code) {
    case kAspect16To9:
        return "16:9";
    case kAspect4To3:
        return "4:3";
    default:
        throw peru::CException("Unkown Screen Type", peru::String());
    }
}

std::int32_t aspectRatioFromText(const wxString& text)
{
    return text == "4:3" ? kAspect4To3 : kAspect16To9;
}

double aspectHeightRatio(std::int32_t code)
{
    switch (code) {
    case kAspect16To9:
        // Multiply a width by this to get the height: 1280 * 0.5625 = 720 for 16:9, and 640 * 0.75
        // = 480 for 4:3.
        return 0.5625;
    case kAspect4To3:
        return 0.75;
    default:
        return 1.0;
    }
}

wxString movieTypeToText(std::int32_t code)
{
    switch (code) {
    case kMovieFile:
        return "movie-file";
    case kMovieSlideshow:
        return "slideshow";
    case kMovieEdited:
        return "edited-movie";
    case kMovieTheme:
        return "theme";
    case kMovieCustom:
        return "custom";
    default:
        throwUnknownMovieType();
    }
}

std::int32_t movieTypeFromText(const wxString& text)
{
    // Code 4 has no text, so the search stops there: "custom" can be written but never read.
    for (std::int32_t code = 0; code <= 5; ++code) {
        // movieTypeToText(4) would throw the same error, so this check only makes the stop
        // explicit. Codes 0 to 3 have been compared by now.
        if (code == 4)
            throwUnknownMovieType();
        if (text.CmpNoCase(movieTypeToText(code)) == 0)
            return code;
    }
    throwUnknownMovieType();
}

namespace {

// Indexed by the MenuKind codes, so the order must match the enum.
const char* const kMenuKindTexts[] = {"none", "mainmenu", "submenu", "chapter"};

} // namespace

wxString menuKindToText(std::int32_t code)
{
    // "unknown" is not in the table, so it does not survive a round trip: code 7 is written as
    // "unknown" and read back as kMenuNone.
    if (code < kMenuNone || code > kMenuChapter)
        return "unknown";
    return kMenuKindTexts[code];
}

std::int32_t menuKindFromText(const wxString& text)
{
    for (std::int32_t code = kMenuNone; code <= kMenuChapter; ++code)
        if (text == kMenuKindTexts[code])
            return code;
    return kMenuNone;
}

} // namespace authed::data
