#pragma once
// Skin packages written from a plain description, one directive a line ("#" starts a comment):
//
//   skin buttonskin|shapeskin <id>     a new skin (its states are those of its kind)
//   state <name>                       the state the following layers go to
//   layer animation|text|custom        a new layer on top of the state
//   picture <file>                     the picture layer's own picture
//   prop <key> <file>                  a named picture of the picture layer
//   scaling on|off resize|tile [proportional]
//   scale-margins <left> <top> <right> <bottom>
//   margins <left> <top> <right> <bottom>     content margins of any layer
//   align <horizontal> <vertical>      0 left or top, 0.5 centred, 1 right or bottom
//   property <name>                    the element property a picture or text layer shows
//   font <points> normal|bold [face]
//   color <r> <g> <b> [a]              text colour
//   shadow <r> <g> <b> <x> <y>         shadow colour and offset
//   halo <r> <g> <b>
//   multiline
//   id <text>                          a custom layer's id
//   shape <skin id>                    a custom layer's clip shape: a skin described before
//
// Files are relative to the description's folder. Texts take a 10-point font unless one is given.
#include <wx/filename.h>
#include <wx/string.h>

#include "graphics/document/skin/skin_packages.h"

namespace skinpackage {

// The package the description describes; throws std::runtime_error naming the line at fault.
peru::P<graphics::skin::CPackage> ReadDescription(const wxFileName& description);

} // namespace skinpackage
