#pragma once
// Choices and read-only combo boxes laid out at a fixed width cut their longer entries off ("No default KenBurns
// ef"), and the user cannot scroll them: each one gets at least the width its longest entry needs.
class wxWindow;

namespace peru {

// Widens every choice and combo box in the window, at any depth, to its entries; whether one was widened. The
// caller lays the window out again.
bool fitChoicesToTheirEntries(wxWindow& window);

} // namespace peru
