#include "render/discmenu/disc_menu_node.h"

#include <charconv>

#include "render/description/disc_menu_error.h"
#include "render/description/xml_values.h"

namespace brm::discmenuxml::detail {

void writeChild(TiXmlElement& parent, const char* name, const IDiscMenuNode& child)
{
    TiXmlElement element(name);
    child.write(element);
    parent.InsertEndChild(element);
}

std::string formatFixed(double value)
{
    // The largest double has 309 integer digits; the buffer grows once if that is not enough.
    std::string text(64, '\0');
    while (true) {
        const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 4);
        if (result.ec == std::errc()) {
            text.resize(std::size_t(result.ptr - text.data()));
            break;
        }
        text.resize(text.size() * 8);
    }
    // "%2.4f": at least two characters, which four decimals always give.
    return text;
}

double readFixed(const char* text)
{
    double value = 0;
    return kestrel::infilexml::xml::scanDouble(text, value) ? value : 0;
}

void raiseError(const char* message)
{
    throw CDiscMenuError(message);
}

} // namespace brm::discmenuxml::detail
