#pragma once
// What this library hands the program: the disc model's element factory.

namespace authed {

// Puts the element factory into the program's service table; the program does so when it starts.
void registerAuthoringServices();

} // namespace authed
