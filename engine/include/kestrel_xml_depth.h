// How deep the XML reader that both the engine and the program use for render descriptions and worker packets
// (TinyXML 2.6) would nest the elements of a text. The reader builds and walks its tree with one call per level,
// so a text nested deep enough overflows the stack: it is measured first, by the reader's own reading of markup, and
// refused when too deep.
#pragma once

#include <string_view>

namespace kestrel::common {

// The deepest element nesting the reader reaches in `text` (read as the reader reads a C string), counting no
// further than limit + 1. utf8: the reader is told the text is UTF-8, so that it takes a lead byte's length on
// trust and steps over byte-order marks as white space; otherwise it reads byte by byte. Where the reader would
// stop with an error, nothing after that point is counted as deeper.
int tinyXmlDepth(std::string_view text, int limit, bool utf8);

} // namespace kestrel::common
