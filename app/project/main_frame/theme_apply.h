#pragma once
// What applying a slideshow theme changes on the overlay shown at the current time, without any window: the
// theme's format for the project, and the one undoable step that swaps the overlay's theme elements.
#include <cstdint>

#include <wx/string.h>

#include "app/core/themes/theme_manager.h"
#include "authoring/themes/theme.h"
#include "graphics/document/graphic_container.h"

namespace med {

// Every overlay element that came from a theme carries it.
extern const wxString kThemeElementTag;
// How long a theme's elements stay on the show, in seconds.
constexpr double kThemeElementDuration = 30.0;

// The format that serves a project of that aspect-ratio kind (1: "16:9", 2: "4:3"); the last such one, null
// when the theme has none or the kind is another. The theme's content must be locked: a format the package
// leaves out holds no elements and counts as missing.
peru::P<theme::CThemeFormat> findThemeFormat(const theme::CTheme& theme, std::int32_t aspectKind);

// The step that removes the overlay's theme elements of the category (every one for an empty category tag) and
// puts the format's elements of that category on it, each tagged as a theme element with its placeholders
// replaced. The delete comes first and only when it removes something; the insert is always there.
peru::P<CThemeOperationStack> makeThemeChange(const peru::P<theme::CTheme>& theme, const wxString& categoryTag,
                                              const peru::P<graphics::CGraphicContainer>& overlay,
                                              const graphics::CGraphicContainer& format, const wxString& name);

} // namespace med
