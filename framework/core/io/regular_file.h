#pragma once
// Files named from outside the program (pictures, projects, documents, packages, music, settings) are read only
// when they are regular files, through the opener the engine uses for its own (engine/include/kestrel_files.h).
#include "engine/include/kestrel_files.h"

namespace peru {

using kestrel::common::openRegularFile;
using kestrel::common::openRegularFileStream;

} // namespace peru
