#pragma once
// How deep the elements of an XML text nest, found by reading the markup only: nothing is built,
// so a text of any depth is safe to measure. The readers of the program's documents build trees
// and walk them recursively, one call per level; they measure first and refuse what nests deeper
// than kMaxXmlNesting.
#include <cstddef>
#include <string_view>

namespace peru {

// Far deeper than any project, document, credits or template the program writes (a project may
// carry a whole render description, itself up to 256 levels).
inline constexpr std::size_t kMaxXmlNesting = 512;

// The deepest nesting of elements, counting no further than limit + 1. Comments, CDATA sections,
// processing instructions and quoted attribute values are stepped over. Each element start in a
// document type declaration counts once more on top, since an entity may bring its elements in
// anywhere (an upper bound, never less than the reader sees).
std::size_t measureXmlNesting(std::string_view text, std::size_t limit = kMaxXmlNesting);

inline bool isXmlNestingWithin(std::string_view text, std::size_t limit = kMaxXmlNesting)
{
    return measureXmlNesting(text, limit) <= limit;
}

} // namespace peru
