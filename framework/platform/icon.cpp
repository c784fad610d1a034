/*
 * Makes and reads the URIs that stand for icons, and maps the program's stock icons to icon theme
 * names. Creating the factory and looking up theme files are left to functions held in
 * iconToolkit(), so both give nothing until those are set. A stock icon is reached in two ways: by
 * kind, as an index into the first table, or by module and resource id through the second.
 */
#include "framework/platform/icon.h"

#include <cstring>
#include <strings.h>

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/number_conversion.h"

namespace peru {

void createIconFactory(P<IIconFactory>& out)
{
    out.reset();
    if (win32::iconToolkit().createIconFactory)
        win32::iconToolkit().createIconFactory(out);
}

P<IIconFactory>& getIconFactory()
{
    return singletonInstance<IIconFactory, &createIconFactory>();
}

namespace win32 {

IconToolkit& iconToolkit()
{
    // Constant initialisation makes the object ready before dynamic initialisers run, so they can
    // already register in it.
    static constinit IconToolkit toolkit;
    return toolkit;
}

P<IURI> makeSystemIconURI(std::int32_t index)
{
    return parseURI(String("winsysicon:") + intToString(index));
}

// Handle 42 becomes the path "/42"; getHandleFromURI() drops the slash and reads the decimal
// number back.
P<IURI> makeHandleURI(IconHandle handle)
{
    return createURI(String("winHandle"), String("/" + std::to_string(handle)), String::null(), String::null(),
                     String::null(), String::null(), String::null());
}

// The index travels in the last part of the URI; if the path gives no file URI, path and host stay
// null.
P<IURI> makeIconFileURI(const String& path, std::int32_t index)
{
    P<IURI> file;
    pathToURI(file, path);
    return createURI(String("iconfile"), file ? file->getPath() : String::null(),
                     file ? file->getHost() : String::null(), String::null(), String::null(), String::null(),
                     intToString(index));
}

// Gives 0 for a URI without a path; the leading slash is optional.
IconHandle getHandleFromURI(const IURI& uri)
{
    String path = uri.getPath();
    if (path.isNull() || path.isEmpty())
        return 0;
    std::string text = path.str();
    if (text[0] == '/')
        text.erase(0, 1);
    return parseUInt64Radix(String(text), 10);
}

namespace {

// The position in the table is the kind, so entries cannot be reordered without changing what
// callers get.
struct StockIcon
{
    const char* newSet;
    const char* themeName;
};

// The program's stock icons by kind, with the theme icon that stands for each here.
constexpr StockIcon kStockIcons[] = {
    {"winresicon:shell32.dll,-1", "application-x-generic"},      // document of no known type
    {"winresicon:imageres.dll,-2", "text-x-generic"},            // document
    {"winresicon:imageres.dll,-15", "application-x-executable"}, // program
    {"winresicon:imageres.dll,-5", "folder"},                    // closed folder
    {"winresicon:imageres.dll,-4", "folder-open"},               // open folder
    {"winresicon:shell32.dll,-242", "user-desktop"},
    {"winresicon:imageres.dll,-61", "drive-harddisk"},
    {"winresicon:shell32.dll,-319", "user-home"},
    {"winresicon:explorer.exe,-101", "computer"},
};
constexpr const char* kUnknownStockIcon = "winresicon:shell32,-1";

// The module is written as moduleKey() leaves it, and it counts as much as the id: -4 is a closed
// folder in "shell32" but an open one in "imageres".
struct ResourceIcon
{
    const char* module;
    std::int32_t id;
    const char* themeName;
};

// Every module and resource id the stock icons name, in both icon sets, with its theme icon.
constexpr ResourceIcon kResourceIcons[] = {
    {"shell32", -1, "application-x-generic"},
    {"shell32", -2, "text-x-generic"},
    {"imageres", -2, "text-x-generic"},
    {"shell32", -3, "application-x-executable"},
    {"imageres", -15, "application-x-executable"},
    {"shell32", -4, "folder"},
    {"imageres", -5, "folder"},
    {"shell32", -5, "folder-open"},
    {"imageres", -4, "folder-open"},
    {"shell32", -242, "user-desktop"},
    {"shell32", -302, "drive-harddisk"},
    {"imageres", -61, "drive-harddisk"},
    {"shell32", -319, "user-home"},
    {"explorer.exe", -101, "computer"},
};

// A module name as the table keeps it: lower case, without a ".dll" ending.
std::string moduleKey(const String& module)
{
    std::string key = module.isNull() ? std::string() : module.str();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // "Shell32.DLL" ends as "shell32", while "explorer.exe" keeps its ending; a bare ".dll" is
    // left alone.
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".dll") == 0)
        key.resize(key.size() - 4);
    return key;
}

} // namespace

const char* stockIconURIText(std::int32_t kind) noexcept
{
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kStockIcons)))
        return kUnknownStockIcon;
    return kStockIcons[kind].newSet;
}

// Building the key can allocate and throw, which must not leave a noexcept function; a failure
// gives null, like an icon not in the table.
const char* stockIconThemeName(const String& module, std::int32_t id) noexcept
{
    try {
        const std::string key = moduleKey(module);
        for (const ResourceIcon& icon : kResourceIcons)
            if (icon.id == id && key == icon.module)
                return icon.themeName;
    } catch (...) {
    }
    return nullptr;
}

// A kind outside the table is drawn as kind 0, the document of no known type. The result is empty
// without a lookup function.
std::string stockIconFile(std::int32_t kind)
{
    if (!iconToolkit().lookupThemeIcon)
        return std::string();
    const char* name = kind >= 0 && kind < static_cast<std::int32_t>(std::size(kStockIcons))
                           ? kStockIcons[kind].themeName
                           : kStockIcons[0].themeName;
    const char* names[] = {name, nullptr};
    return iconToolkit().lookupThemeIcon(names, kSmallIconSize);
}

} // namespace win32
} // namespace peru
