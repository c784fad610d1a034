// The slideshow themes found in the program's themes folder, and the undoable step that applies one.
#pragma once

#include <vector>

#include <wx/filename.h>

#include "authoring/themes/theme.h"
#include "graphics/editor/operation.h"

namespace med {

class CThemeManager : public peru::CObject
{
public:
    CThemeManager() = default;

    // Reads the application's themes folder; a later scan replaces the earlier one.
    void scanThemes();
    // The same over any folder, for callers that hold no application object.
    void scanThemesIn(const wxFileName& folder);

    int getThemeCount() const { return static_cast<int>(m_themes.size()); }
    peru::P<theme::CTheme> getTheme(int index) const { return m_themes.at(index); }

private:
    std::vector<peru::P<theme::CTheme>> m_themes;
};

// Keeps the applied theme alive for as long as the step stays in the undo history.
class CThemeOperationStack : public graphics::components::COperationStack
{
public:
    CThemeOperationStack(const wxString& displayName, const peru::P<theme::CTheme>& theme)
        : COperationStack(displayName), m_theme(theme)
    {}

    const peru::P<theme::CTheme>& getTheme() const { return m_theme; }

private:
    peru::P<theme::CTheme> m_theme;
};

} // namespace med
