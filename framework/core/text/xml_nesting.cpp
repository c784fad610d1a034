#include "framework/core/text/xml_nesting.h"

#include <algorithm>

namespace peru {

namespace {

bool xmlNestingIsNameStart(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

class CNestingScanner
{
public:
    CNestingScanner(std::string_view text, std::size_t limit) : m_text(text), m_limit(limit) {}

    std::size_t run()
    {
        while (m_pos < m_text.size() && m_deepest <= m_limit) {
            const std::size_t open = m_text.find('<', m_pos);
            if (open == std::string_view::npos)
                break;
            m_pos = open;
            if (startsWith("<!--"))
                skipPast("<!--", "-->");
            else if (startsWith("<![CDATA["))
                skipPast("<![CDATA[", "]]>");
            else if (startsWith("<?"))
                skipPast("<?", "?>");
            else if (startsWith("<!DOCTYPE") || startsWith("<!doctype"))
                skipDocumentType();
            else if (startsWith("</"))
                endTag();
            else if (m_pos + 1 < m_text.size() && xmlNestingIsNameStart(m_text[m_pos + 1]))
                startTag();
            else
                ++m_pos;
        }
        return m_deepest;
    }

private:
    bool startsWith(std::string_view prefix) const { return m_text.substr(m_pos, prefix.size()) == prefix; }

    // The end is looked for after the opening: "<!-->" does not end its own comment, as the reader
    // sees it.
    void skipPast(std::string_view opening, std::string_view end)
    {
        const std::size_t at = m_text.find(end, m_pos + opening.size());
        m_pos = at == std::string_view::npos ? m_text.size() : at + end.size();
    }

    // Up to the ">" that ends the tag, stepping over quoted values; true when it was "/>".
    bool skipTag()
    {
        char quote = 0;
        for (; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                const bool empty = m_text[m_pos - 1] == '/';
                ++m_pos;
                return empty;
            }
        }
        return false;
    }

    void startTag()
    {
        ++m_pos;
        const bool empty = skipTag();
        m_deepest = std::max(m_deepest, m_depth + 1 + m_entityDepth);
        if (!empty)
            ++m_depth;
    }

    void endTag()
    {
        skipTag();
        if (m_depth > 0)
            --m_depth;
    }

    // The declaration with its internal subset: every element start inside it (in entity values
    // above all) may open one more level wherever the entity is used.
    void skipDocumentType()
    {
        char quote = 0;
        int brackets = 0;
        for (m_pos += 2; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (c == '<' && m_pos + 1 < m_text.size() && xmlNestingIsNameStart(m_text[m_pos + 1]))
                ++m_entityDepth;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                ++m_pos;
                break;
            }
        }
        m_deepest = std::max(m_deepest, m_entityDepth);
    }

    std::string_view m_text;
    std::size_t m_limit;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
    std::size_t m_entityDepth = 0;
    std::size_t m_deepest = 0;
};

} // namespace

std::size_t measureXmlNesting(std::string_view text, std::size_t limit)
{
    // A declaration or a tag may add several levels at once: the answer stops at limit + 1 all the same.
    return std::min(CNestingScanner(text, limit).run(), limit + 1);
}

} // namespace peru
