#pragma once
// Render descriptions as text. The printed bytes are the description: kind-U values are UTF-8,
// kind-A values code-page bytes. As a framework string the text holds one character per byte
// (Latin-1), so converting it to the code page gives the very bytes back.
#include <string>

#include <tinyxml.h>

#include "render/description/infile_node.h"

namespace kestrel::infilexml {

// The node written into an element of that name, printed with one tab per level, "\n" line ends
// and no XML declaration.
peru::String writeNodeAsText(const IInfileXmlNode& node, const peru::String& elementName);
std::string writeNodeAsBytes(const IInfileXmlNode& node, const char* elementName);

// The bytes of a text made by writeNodeAsText.
std::string textBytes(const peru::String& text);

// Refuses (CDiscMenuError) text that nests elements deeper than kMaxNestingDepth, as the parser
// would see them, before anything recursive touches it; utf8: the parser is told the text is UTF-8.
void checkTextNestingDepth(const char* bytes, std::size_t length, bool utf8 = false);

// Checks the depth, then parses; text that does not parse raises CDiscMenuError.
void parseDescription(TiXmlDocument& document, const std::string& bytes);

} // namespace kestrel::infilexml
