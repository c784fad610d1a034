#include "framework/platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/data/array.h"
#include "framework/core/data/memory_block.h"
#include "framework/core/io/file_replacement.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/istring.h"
#include "framework/core/util/text_utilities.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

constexpr std::uint32_t kErrorMoreData = 234;

std::mutex g_pathGuard;
std::map<std::uintptr_t, std::string> g_paths;

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

std::string utf8(const String& s)
{
    return s.isNull() ? std::string() : s.str();
}

// Key paths without empty levels or outer separators: "a\\\b\" is "a\b".
std::string normalKey(const std::string& path)
{
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out += '\\';
            out.append(path, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

std::string joinKey(const std::string& parent, const std::string& child)
{
    return normalKey(parent.empty() ? child : parent + "\\" + child);
}

std::string escape(const std::string& text, bool isName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || (isName && (c == '=' || c == '[' || c == ']' || c == '#' || c == ';'))) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(*toCheckedUInt32(text.substr(i + 1, 2), 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string toHex(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool fromHex(const std::string& text, std::string& out)
{
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out += static_cast<char>(*toCheckedUInt32(text.substr(i, 2), 16));
    }
    return true;
}

// The UTF-16 little-endian bytes of a text with its terminator.
std::string utf16Bytes(const String& text)
{
    std::string out;
    auto put = [&](std::uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    if (!text.isNull()) {
        StringPosition pos = StringPosition::start();
        for (std::int32_t i = 0; i < text.length(); ++i) {
            std::uint32_t c = text->nextChar(pos);
            if (c >= 0x10000) {
                c -= 0x10000;
                put(0xD800 + (c >> 10));
                put(0xDC00 + (c & 0x3FF));
            } else {
                put(c);
            }
        }
    }
    put(0);
    return out;
}

String textOfUtf16(const std::string& bytes, std::size_t units)
{
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return String(text.data(), static_cast<std::int32_t>(units));
}

std::string littleEndian(std::uint64_t value, int size)
{
    std::string out;
    for (int i = 0; i < size; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::uint64_t fromLittleEndian(const std::string& bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string formatValueData(const RegistryValue& value)
{
    char number[32];
    switch (value.type) {
    case kRegSz: {
        // Stored bytes are UTF-16 with a terminator; the file holds the text.
        const std::size_t units = value.bytes.size() / 2;
        const std::size_t chars = units > 0 ? units - 1 : 0;
        if (value.bytes.size() % 2 == 0 && units > 0 && value.bytes[2 * chars] == 0 && value.bytes[2 * chars + 1] == 0)
            return "sz:" + escape(textOfUtf16(value.bytes, chars).str(), false);
        break;
    }
    case kRegDword:
        if (value.bytes.size() == 4) {
            std::snprintf(number, sizeof number, "dword:%08llx",
                          static_cast<unsigned long long>(fromLittleEndian(value.bytes)));
            return number;
        }
        break;
    case kRegQword:
        if (value.bytes.size() == 8) {
            std::snprintf(number, sizeof number, "qword:%016llx",
                          static_cast<unsigned long long>(fromLittleEndian(value.bytes)));
            return number;
        }
        break;
    case kRegBinary:
        return "binary:" + toHex(value.bytes);
    default:
        break;
    }
    // Any other type or shape keeps its type number and its bytes.
    return "hex(" + std::to_string(value.type) + "):" + toHex(value.bytes);
}

bool parseValueData(const std::string& text, RegistryValue& value)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string type = text.substr(0, colon);
    const std::string data = text.substr(colon + 1);
    if (type == "sz") {
        value.type = kRegSz;
        value.bytes = utf16Bytes(String(unescape(data)));
        return true;
    }
    if (type == "dword" || type == "qword") {
        const int size = type == "dword" ? 4 : 8;
        if (data.empty() || data.size() > static_cast<std::size_t>(2 * size) ||
            data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const std::optional<std::uint64_t> number = toCheckedUInt64(data, 16);
        if (!number)
            return false;
        value.type = type == "dword" ? kRegDword : kRegQword;
        value.bytes = littleEndian(*number, size);
        return true;
    }
    if (type == "binary") {
        value.type = kRegBinary;
        return fromHex(data, value.bytes);
    }
    if (type.rfind("hex(", 0) == 0 && type.back() == ')') {
        // A type number past 32 bits is a damaged line, which is left out like any other.
        const std::string number = type.substr(4, type.size() - 5);
        const std::optional<std::uint32_t> kind =
            number.find_first_not_of("0123456789") == std::string::npos ? toCheckedUInt32(number) : std::nullopt;
        if (!kind)
            return false;
        value.type = *kind;
        return fromHex(data, value.bytes);
    }
    return false;
}

RegistryKey* findKey(RegistryData& data, const std::string& path)
{
    for (RegistryKey& key : data)
        if (sameName(key.path, path))
            return &key;
    return nullptr;
}

bool isBelow(const std::string& path, const std::string& parent)
{
    return parent.empty() ? !path.empty()
                          : path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
                                sameName(path.substr(0, parent.size()), parent);
}

// A file's data with its keys, and each key's values, found by their names whatever their case.
struct ParsedRegistry
{
    RegistryData data;
    std::vector<std::string> refused;
    // Every line of the file was read: nothing of it is lost when the data is written back.
    bool whole = true;
    std::unordered_map<std::string, std::size_t> keys;
    std::vector<std::unordered_map<std::string, std::size_t>> values;

    const RegistryKey* key(const std::string& path) const
    {
        const auto found = keys.find(lowerAscii(path));
        return found == keys.end() ? nullptr : &data[found->second];
    }

    const RegistryValue* value(const std::string& path, const std::string& name) const
    {
        const auto found = keys.find(lowerAscii(path));
        if (found == keys.end())
            return nullptr;
        const auto& names = values[found->second];
        const auto at = names.find(lowerAscii(name));
        return at == names.end() ? nullptr : &data[found->second].values[at->second];
    }
};

// How many refusals are said one by one; the rest are counted.
constexpr std::size_t kSaidRefusals = 5;
// How much of a line is kept to name it in the log.
constexpr std::size_t kShownBytes = 60;

// The start of a line for a log: printable ASCII only, whatever the line holds.
std::string shortened(std::string_view text)
{
    std::string out;
    for (const char c : text.substr(0, kShownBytes))
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > kShownBytes ? out + "..." : out;
}

// Takes a settings text line by line into the data, whether the lines come from a text in memory or from a file
// read piece by piece; what it leaves out is said (the first few lines, then how many more).
class CRegistryLines
{
public:
    explicit CRegistryLines(ParsedRegistry& out) : m_out(out) {}

    // One line without its '\n'; a '\r' before it is taken off here.
    void take(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            return;
        const bool section = line.front() == '[' && line.back() == ']';
        if (line.size() > kMaxRegistryLineBytes) {
            takeLong(line.size(), line.substr(0, kShownBytes + 1), section);
            return;
        }
        if (section) {
            const std::string path = normalKey(unescape(std::string(line.substr(1, line.size() - 2))));
            const auto [at, made] = m_out.keys.try_emplace(lowerAscii(path), m_out.data.size());
            if (made) {
                m_out.data.push_back({path, {}});
                m_out.values.emplace_back();
            }
            m_current = at->second;
            m_underLeftOutKey = false;
            return;
        }
        // The values under a key left out go with it, said with it.
        if (m_underLeftOutKey) {
            m_out.whole = false;
            return;
        }
        const std::size_t equals = line.find('=');
        RegistryValue value;
        // A line this version cannot read is left out rather than guessed at.
        if (m_current == std::string::npos || equals == std::string_view::npos ||
            !parseValueData(std::string(line.substr(equals + 1)), value)) {
            leftOut("a line of the settings (" + shortened(line) +
                    ") cannot be read: it is left out, and what it sets keeps its default");
            return;
        }
        value.name = unescape(std::string(line.substr(0, equals)));
        std::vector<RegistryValue>& values = m_out.data[m_current].values;
        const auto [at, made] = m_out.values[m_current].try_emplace(lowerAscii(value.name), values.size());
        if (made)
            values.push_back(std::move(value));
        else
            values[at->second] = std::move(value);
    }

    // A line longer than kMaxRegistryLineBytes (without its '\r'), known by its length, its start and whether it
    // is a key.
    void takeLong(std::size_t length, std::string_view start, bool section)
    {
        // A comment is passed over whatever its length.
        if (!start.empty() && (start[0] == ';' || start[0] == '#'))
            return;
        leftOut("a line of " + std::to_string(length) + " bytes in the settings (" + shortened(start) +
                ") is longer than " + std::to_string(kMaxRegistryLineBytes) +
                " bytes: it is left out, and what it sets keeps its default");
        // The values that follow a key left out belong to no key.
        if (section) {
            m_current = std::string::npos;
            m_underLeftOutKey = true;
        }
    }

    // The rest of the file is not read.
    void stop(std::string why)
    {
        m_out.whole = false;
        m_out.refused.push_back(std::move(why));
    }

    void finish()
    {
        if (m_leftOut > kSaidRefusals)
            m_out.refused.push_back("and " + std::to_string(m_leftOut - kSaidRefusals) +
                                    " more lines of the settings are left out");
        m_leftOut = 0;
    }

private:
    void leftOut(std::string why)
    {
        m_out.whole = false;
        if (++m_leftOut <= kSaidRefusals)
            m_out.refused.push_back(std::move(why));
    }

    ParsedRegistry& m_out;
    std::size_t m_current = std::string::npos;
    bool m_underLeftOutKey = false;
    std::size_t m_leftOut = 0;
};

void parseInto(std::string_view text, ParsedRegistry& out)
{
    CRegistryLines lines(out);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.take(text.substr(start, end - start));
        start = end + 1;
    }
    lines.finish();
}

// Reads a settings file as parseInto reads its text, in pieces, holding no more than kMaxRegistryFileBytes of the
// lines it takes and one line: a longer line is stepped over, and the file is read no further than
// kMaxRegistryFileBytes of lines or kMaxRegistryScanBytes of the file.
void readInto(std::FILE* file, const std::string& path, ParsedRegistry& out)
{
    CRegistryLines lines(out);
    std::string line;
    // While a line longer than the limit is stepped over: its length, its start and its last two bytes.
    bool stepping = false;
    std::size_t length = 0;
    std::string start;
    char last = 0;
    char beforeLast = 0;
    std::size_t taken = 0;
    std::size_t scanned = 0;
    bool ended = false;
    const auto stepOver = [&](std::string_view bytes) {
        length += bytes.size();
        for (const char c : bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 2))) {
            beforeLast = last;
            last = c;
        }
    };
    const auto endLine = [&] {
        if (stepping) {
            const bool returned = last == '\r';
            const char final = returned ? beforeLast : last;
            lines.takeLong(length - (returned ? 1 : 0), start, start.front() == '[' && final == ']');
            stepping = false;
            return true;
        }
        if (taken + line.size() + 1 > kMaxRegistryFileBytes) {
            lines.stop("the settings file " + path + " holds more than " + std::to_string(kMaxRegistryFileBytes) +
                       " bytes of settings: what follows them is not read, and what it sets keeps its default");
            return false;
        }
        taken += line.size() + 1;
        lines.take(line);
        line.clear();
        return true;
    };
    char buffer[65536];
    for (std::size_t got; !ended && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        scanned += got;
        for (std::size_t at = 0; at < got && !ended;) {
            const char* newline = static_cast<const char*>(std::memchr(buffer + at, '\n', got - at));
            const std::size_t end = newline ? std::size_t(newline - buffer) : got;
            const std::string_view piece(buffer + at, end - at);
            if (!stepping && line.size() + piece.size() > kMaxRegistryLineBytes + 1) {
                // Too long even with a '\r' at its end: only what names it is kept.
                stepping = true;
                length = 0;
                start = (line + std::string(piece.substr(0, kShownBytes + 1))).substr(0, kShownBytes + 1);
                stepOver(line);
                line.clear();
            }
            if (stepping)
                stepOver(piece);
            else
                line.append(piece);
            at = end + 1;
            if (newline)
                ended = !endLine();
        }
        if (!ended && scanned >= kMaxRegistryScanBytes && std::fgetc(file) != EOF) {
            lines.stop("the settings file " + path + " is read no further than its first " +
                       std::to_string(kMaxRegistryScanBytes) + " bytes: what follows is not read");
            ended = true;
        }
    }
    // The last line may have no end of its own.
    if (!ended && (stepping || !line.empty()))
        endLine();
    lines.finish();
}

bool keyExists(const ParsedRegistry& parsed, const std::string& path)
{
    if (path.empty() || parsed.key(path))
        return true;
    for (const RegistryKey& key : parsed.data)
        if (isBelow(key.path, path))
            return true;
    return false;
}

// What a file was when it was read: a change made by any process (a replacement, a write in place) changes it.
struct RegistryFileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit RegistryFileState(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {}

    bool operator==(const RegistryFileState& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Every value is read from the file as it is now, but a file that has not changed is not parsed again: the program
// reads its settings one value at a time.
struct CachedRegistry
{
    RegistryFileState state;
    std::shared_ptr<const ParsedRegistry> parsed;
};

std::mutex g_cacheGuard;
std::map<std::string, CachedRegistry> g_cache;

std::shared_ptr<const ParsedRegistry> noRegistry()
{
    static const auto empty = std::make_shared<const ParsedRegistry>();
    return empty;
}

// `fresh` parses the file even when it looks unchanged: a change is made to what the file holds for certain, and
// a file's inode may be reused by a later replacement of the same size within the clock's step.
std::shared_ptr<const ParsedRegistry> readRegistry(std::uintptr_t root, bool fresh = false)
{
    const std::string path = registryFilePath(root);
    if (path.empty())
        return noRegistry();
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return noRegistry();
    // Settings are a regular file of the user's: anything else in their place is taken for no settings, and kept
    // beside before a write replaces it.
    std::FILE* file = openRegularFileStream(path);
    if (!file) {
        auto unread = std::make_shared<ParsedRegistry>();
        unread->whole = false;
        unread->refused.push_back("the settings file " + path +
                                  " cannot be read: every setting starts from its default");
        return unread;
    }
    struct Close
    {
        std::FILE* file;
        ~Close() { std::fclose(file); }
    } close{file};
    if (::fstat(::fileno(file), &info) != 0)
        return noRegistry();
    const RegistryFileState state(info);
    {
        std::lock_guard<std::mutex> lock(g_cacheGuard);
        if (const auto found = g_cache.find(path); !fresh && found != g_cache.end() && found->second.state == state)
            return found->second.parsed;
    }
    auto parsed = std::make_shared<ParsedRegistry>();
    readInto(file, path, *parsed);
    std::lock_guard<std::mutex> lock(g_cacheGuard);
    g_cache.insert_or_assign(path, CachedRegistry{state, parsed});
    return parsed;
}

void makeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/')
            ::mkdir(folder.substr(0, at).c_str(), 0700);
    }
}

std::mutex g_keptGuard;
std::vector<std::string> g_kept;

// Copies kept beside a settings file at most: the first, nearest to what the user had, and the newest. A file that
// something grows beyond the limit again and again would otherwise leave a copy of its size at every start.
constexpr std::size_t kMaxKeptCopies = 3;
// Numbers of more digits are no copies of ours.
constexpr std::size_t kMaxCopyNumberDigits = 18;

// The numbers N of the copies "<file>.~N~" beside the file, in increasing order.
std::vector<std::uint64_t> keptCopyNumbers(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + ".~";
    std::vector<std::uint64_t> numbers;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return numbers;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.size() < prefix.size() + 2 || name.substr(0, prefix.size()) != prefix || name.back() != '~')
            continue;
        const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
        if (digits.size() > kMaxCopyNumberDigits || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::uint64_t number = 0;
        for (const char c : digits)
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        numbers.push_back(number);
    }
    ::closedir(listing);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string keptCopyName(const std::string& file, std::uint64_t number)
{
    return file + ".~" + std::to_string(number) + "~";
}

// Keeps the file as it is under "<file>.~N~" beside it, N one more than the newest copy's, before a write replaces
// it: as a second name of the same file, or, where the file system gives none, by moving the file there (`moved`: the
// writer moves it back when its write fails). The name; empty, with errno set, when none could be taken, or with
// errno 0 when there is no file to keep.
std::string keepBeside(const std::string& file, bool& moved)
{
    moved = false;
    const std::vector<std::uint64_t> numbers = keptCopyNumbers(file);
    std::uint64_t number = numbers.empty() ? 1 : numbers.back() + 1;
    // Another name may come between the listing and the link; a few tries, then the write fails.
    for (int tries = 0; tries < 100; ++tries, ++number) {
        const std::string name = keptCopyName(file, number);
        if (::link(file.c_str(), name.c_str()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT) {
            // Nothing there to keep.
            errno = 0;
            return std::string();
        }
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
            return name;
        }
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// Removes the copies beside the file beyond kMaxKeptCopies, all but the first and the newest; the names removed.
std::vector<std::string> pruneKeptCopies(const std::string& file)
{
    std::vector<std::string> removed;
    const std::vector<std::uint64_t> numbers = keptCopyNumbers(file);
    if (numbers.size() <= kMaxKeptCopies)
        return removed;
    for (std::size_t i = 1; i + kMaxKeptCopies - 1 < numbers.size(); ++i) {
        const std::string name = keptCopyName(file, numbers[i]);
        if (::unlink(name.c_str()) == 0)
            removed.push_back(name);
    }
    return removed;
}

// The data cut to what the next read takes whole: no more than kMaxRegistryFileBytes of the file, no line beyond
// kMaxRegistryLineBytes. What does not fit goes, from the end, all but the key `changedKey` and the values of it
// named in `changedNames` (this change's own). False when something went.
bool fitRegistry(RegistryData& data, const std::string& changedKey, const std::vector<std::string>& changedNames)
{
    const auto keyBytes = [](const RegistryKey& key) { return escape(key.path, true).size() + 4; };
    const auto valueBytes = [](const RegistryValue& value) {
        return escape(value.name, true).size() + 2 + formatValueData(value).size();
    };
    const auto changed = [&](const RegistryKey& key, const RegistryValue* value) {
        if (!sameName(key.path, changedKey))
            return false;
        return !value || std::any_of(changedNames.begin(), changedNames.end(),
                                     [&](const std::string& name) { return sameName(name, value->name); });
    };
    std::size_t total = 0;
    bool longLine = false;
    for (const RegistryKey& key : data) {
        total += keyBytes(key);
        longLine = longLine || keyBytes(key) - 2 > kMaxRegistryLineBytes;
        for (const RegistryValue& value : key.values) {
            total += valueBytes(value);
            longLine = longLine || valueBytes(value) - 1 > kMaxRegistryLineBytes;
        }
    }
    if (total <= kMaxRegistryFileBytes && !longLine)
        return true;
    // Cut well below the limit, so that the program's own settings grow into the room left without another cut.
    const std::size_t room = kMaxRegistryFileBytes / 4 * 3;
    std::size_t reserved = 0;
    for (const RegistryKey& key : data) {
        if (changed(key, nullptr))
            reserved += keyBytes(key);
        for (const RegistryValue& value : key.values)
            if (changed(key, &value))
                reserved += valueBytes(value);
    }
    std::size_t left = room > reserved ? room - reserved : 0;
    const auto fits = [&](std::size_t bytes) {
        if (bytes > left)
            return false;
        left -= bytes;
        return true;
    };
    RegistryData kept;
    for (RegistryKey& key : data) {
        if (!changed(key, nullptr) && (keyBytes(key) - 2 > kMaxRegistryLineBytes || !fits(keyBytes(key))))
            continue;
        RegistryKey fitted{key.path, {}};
        for (RegistryValue& value : key.values)
            if (changed(key, &value) || (valueBytes(value) - 1 <= kMaxRegistryLineBytes && fits(valueBytes(value))))
                fitted.values.push_back(std::move(value));
        kept.push_back(std::move(fitted));
    }
    data = std::move(kept);
    return false;
}

// One change of the user's registry under its file lock: read, change, replace atomically. The key `changedKey`
// and the values of it named in `changedNames` are what the change writes: the new file is cut to what the next
// read takes whole, never those. A file that could not be read whole, or lost something to the cut, is kept
// beside before it is replaced.
template <class Change>
void changeRegistry(std::uintptr_t root, const std::string& changedKey, const std::vector<std::string>& changedNames,
                    Change change)
{
    if (root != kHKeyCurrentUser)
        throwSystemError(kErrorAccessDenied, String::null(), nullptr);
    const std::string path = registryFilePath(root);
    makeFolders(path.substr(0, path.rfind('/')));
    const std::string lockPath = path + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        throwErrno(errno, String::null(), nullptr);
    struct Unlock
    {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR)
            throwErrno(errno, String::null(), nullptr);
    }
    const std::shared_ptr<const ParsedRegistry> read = readRegistry(root, true);
    RegistryData data = read->data;
    const std::string before = formatRegistry(data);
    change(data);
    const bool fitted = fitRegistry(data, changedKey, changedNames);
    const std::string text = formatRegistry(data);
    // A change that changes nothing leaves the file as it is.
    if (text == before && ::access(path.c_str(), F_OK) == 0)
        return;
    // Written beside the file (through a link in its place) and moved over it: a write cut short keeps the
    // settings there were.
    CFileReplacement replacement;
    if (!replacement.beginOwn(path, 0600) || !replacement.write(text))
        throwErrno(replacement.failureError(), String::null(), nullptr);
    std::string kept;
    bool moved = false;
    if (!read->whole || !fitted) {
        errno = 0;
        kept = keepBeside(replacement.replacedPath(), moved);
        if (kept.empty() && errno != 0)
            throwErrno(errno, String::null(), nullptr);
    }
    if (!replacement.commit()) {
        // The file stays as it was, under its own name alone.
        const int error = replacement.failureError();
        if (moved)
            ::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, replacement.replacedPath().c_str(), RENAME_NOREPLACE);
        else if (!kept.empty())
            ::unlink(kept.c_str());
        throwErrno(error, String::null(), nullptr);
    }
    if (!kept.empty()) {
        std::string said = "the settings file " + replacement.replacedPath() +
                           (read->whole ? " grew beyond what is read of it" : " could not be read whole") +
                           ": it is kept as " + kept + " and a new one is written";
        const std::vector<std::string> removed = pruneKeptCopies(replacement.replacedPath());
        if (!removed.empty()) {
            said += "; no more than " + std::to_string(kMaxKeptCopies) + " copies are kept, so";
            for (std::size_t i = 0; i < removed.size() && i < 3; ++i)
                said += (i == 0 ? " " : ", ") + removed[i];
            if (removed.size() > 3)
                said += " and " + std::to_string(removed.size() - 3) + " more";
            said += removed.size() == 1 ? " is removed" : " are removed";
        }
        std::lock_guard<std::mutex> lock(g_keptGuard);
        g_kept.push_back(std::move(said));
    }
}

// Sets or replaces one value of a key's list.
void putValue(std::vector<RegistryValue>& values, const RegistryValue& value)
{
    for (RegistryValue& old : values) {
        if (sameName(old.name, value.name)) {
            old.type = value.type;
            old.bytes = value.bytes;
            return;
        }
    }
    values.push_back(value);
}

std::string ownFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

P<IEnum> enumOfNames(const std::vector<std::string>& names)
{
    P<IArray> array;
    createInto<CArray>(array);
    // Sized once: added one by one, the array grows by a few slots at a time, copying all it holds each time.
    array->setCount(static_cast<std::int32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        String text(names[i]);
        array->set(static_cast<std::int32_t>(i), text.get());
    }
    return array->createEnum();
}

} // namespace

std::string registryFilePath(std::uintptr_t root)
{
    {
        std::lock_guard<std::mutex> lock(g_pathGuard);
        if (auto it = g_paths.find(root); it != g_paths.end())
            return it->second;
    }
    if (root == kHKeyCurrentUser) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string folder;
        if (config && *config == '/') {
            folder = config;
        } else {
            const char* home = std::getenv("HOME");
            folder = std::string(home ? home : "") + "/.config";
        }
        return folder + "/Tarvolen/Tarvolen Lumetta 2013/registry";
    }
    if (root == kHKeyLocalMachine)
        return ownFolder() + "/registry";
    return std::string();
}

void setRegistryFilePath(std::uintptr_t root, const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_pathGuard);
    if (path.empty())
        g_paths.erase(root);
    else
        g_paths[root] = path;
}

RegistryData parseRegistry(std::string_view text, std::vector<std::string>* refused)
{
    ParsedRegistry parsed;
    parseInto(text, parsed);
    if (refused)
        *refused = std::move(parsed.refused);
    return std::move(parsed.data);
}

std::vector<std::string> registryRefusals(std::uintptr_t root)
{
    return readRegistry(root)->refused;
}

std::vector<std::string> takeRegistryKeptCopies()
{
    std::lock_guard<std::mutex> lock(g_keptGuard);
    std::vector<std::string> kept;
    kept.swap(g_kept);
    return kept;
}

RegistryData readRegistryFile(std::FILE* file, const std::string& name, std::vector<std::string>* refused, bool* whole)
{
    ParsedRegistry parsed;
    readInto(file, name, parsed);
    if (refused)
        *refused = std::move(parsed.refused);
    if (whole)
        *whole = parsed.whole;
    return std::move(parsed.data);
}

std::string formatRegistry(const RegistryData& data)
{
    std::string text;
    for (const RegistryKey& key : data) {
        text += "[" + escape(key.path, true) + "]\n";
        for (const RegistryValue& value : key.values)
            text += escape(value.name, true) + "=" + formatValueData(value) + "\n";
        text += "\n";
    }
    return text;
}

CRegistryValueStore::CRegistryValueStore(std::uintptr_t root, const String& subKey, std::int32_t flags)
    : m_root(root), m_key(normalKey(utf8(subKey)))
{
    if (flags & kValueStoreWrite) {
        if (!createKey(root, m_key))
            throwSystemError(kErrorAccessDenied, String::null(), nullptr);
        m_open = true;
        return;
    }
    // The classes root opens empty: file types come from the desktop's own database.
    m_open = root != kHKeyClassesRoot && keyExists(*readRegistry(root), m_key);
}

bool CRegistryValueStore::createKey(std::uintptr_t root, const std::string& subKey)
{
    if (root != kHKeyCurrentUser)
        return false;
    changeRegistry(root, subKey, {}, [&](RegistryData& data) {
        // Every missing level gets a section of its own.
        std::string path;
        std::size_t start = 0;
        while (start <= subKey.size() && !subKey.empty()) {
            std::size_t end = subKey.find('\\', start);
            if (end == std::string::npos)
                end = subKey.size();
            path = subKey.substr(0, end);
            if (!findKey(data, path))
                data.push_back({path, {}});
            start = end + 1;
        }
    });
    return true;
}

void CRegistryValueStore::setValue(const String& name, std::uint32_t type, const void* data, std::uint32_t size)
{
    if (!m_open || m_root != kHKeyCurrentUser)
        throwSystemError(kErrorAccessDenied, String::null(), nullptr);
    RegistryValue value{utf8(name), type, std::string(static_cast<const char*>(data), size)};
    if (m_collecting) {
        putValue(m_pending, value);
        return;
    }
    changeRegistry(m_root, m_key, {value.name}, [&](RegistryData& registry) {
        RegistryKey* key = findKey(registry, m_key);
        if (!key) {
            registry.push_back({m_key, {}});
            key = &registry.back();
        }
        putValue(key->values, value);
    });
}

void CRegistryValueStore::beginChanges()
{
    m_collecting = true;
    m_pending.clear();
}

void CRegistryValueStore::commitChanges()
{
    m_collecting = false;
    std::vector<RegistryValue> pending;
    pending.swap(m_pending);
    if (pending.empty())
        return;
    if (!m_open || m_root != kHKeyCurrentUser)
        throwSystemError(kErrorAccessDenied, String::null(), nullptr);
    std::vector<std::string> names;
    for (const RegistryValue& value : pending)
        names.push_back(value.name);
    changeRegistry(m_root, m_key, names, [&](RegistryData& registry) {
        RegistryKey* key = findKey(registry, m_key);
        if (!key) {
            registry.push_back({m_key, {}});
            key = &registry.back();
        }
        for (const RegistryValue& value : pending)
            putValue(key->values, value);
    });
}

void CRegistryValueStore::setString(const String& name, const String& value)
{
    const std::string bytes = utf16Bytes(value);
    setValue(name, kRegSz, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void CRegistryValueStore::setInt(const String& name, std::int32_t value)
{
    const std::string bytes = littleEndian(static_cast<std::uint32_t>(value), 4);
    setValue(name, kRegDword, bytes.data(), 4);
}

void CRegistryValueStore::setInt64(const String& name, std::int64_t value)
{
    const std::string bytes = littleEndian(static_cast<std::uint64_t>(value), 8);
    setValue(name, kRegQword, bytes.data(), 8);
}

void CRegistryValueStore::setBool(const String& name, bool value)
{
    const std::string bytes = littleEndian(value ? 1 : 0, 4);
    setValue(name, kRegDword, bytes.data(), 4);
}

void CRegistryValueStore::setDouble(const String& name, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::string bytes = littleEndian(bits, 8);
    setValue(name, kRegBinary, bytes.data(), 8);
}

void CRegistryValueStore::setMemoryBlock(const String& name, IMemoryBlock* value)
{
    const std::int32_t size = value ? value->getSize() : 0;
    setValue(name, kRegBinary, size > 0 ? value->getData() : "", static_cast<std::uint32_t>(size));
}

void CRegistryValueStore::setBinary(const String& name, const void* data, std::uint32_t size)
{
    setValue(name, kRegBinary, size > 0 ? data : "", size);
}

bool CRegistryValueStore::query(const String& name, RegistryValue& out) const
{
    if (!m_open)
        return false;
    for (const RegistryValue& value : m_pending) {
        if (sameName(value.name, utf8(name))) {
            out = value;
            return true;
        }
    }
    const std::shared_ptr<const ParsedRegistry> parsed = readRegistry(m_root);
    const RegistryValue* value = parsed->value(m_key, utf8(name));
    if (!value)
        return false;
    out = *value;
    return true;
}

bool CRegistryValueStore::describeValue(const String& name, std::uint32_t& type, std::size_t& size) const
{
    RegistryValue value;
    if (!query(name, value))
        return false;
    type = value.type;
    size = value.bytes.size();
    return true;
}

bool CRegistryValueStore::readFixed(const String& name, std::uint32_t type, void* buffer, std::uint32_t size,
                                    bool* found) const
{
    RegistryValue value;
    bool used = false;
    if (query(name, value)) {
        // As the system does: a stored value longer than the buffer is an error, whatever its type.
        if (value.bytes.size() > size)
            throwSystemError(kErrorMoreData, String("More data is available."), nullptr);
        used = value.type == type && value.bytes.size() == size;
        if (used)
            std::memcpy(buffer, value.bytes.data(), size);
    }
    if (found)
        *found = used;
    return used;
}

String CRegistryValueStore::getString(const String& name, const String& defaultValue, bool* found)
{
    RegistryValue value;
    bool used = query(name, value) && value.type == kRegSz && value.bytes.size() >= 2;
    String result = defaultValue;
    if (used)
        result = textOfUtf16(value.bytes, value.bytes.size() / 2 - 1);
    if (found)
        *found = used;
    return result;
}

std::int32_t CRegistryValueStore::getInt(const String& name, std::int32_t defaultValue, bool* found)
{
    unsigned char bytes[4];
    if (!readFixed(name, kRegDword, bytes, 4, found))
        return defaultValue;
    return static_cast<std::int32_t>(fromLittleEndian(std::string(reinterpret_cast<char*>(bytes), 4)));
}

std::int64_t CRegistryValueStore::getInt64(const String& name, std::int64_t defaultValue, bool* found)
{
    unsigned char bytes[8];
    if (!readFixed(name, kRegQword, bytes, 8, found))
        return defaultValue;
    return static_cast<std::int64_t>(fromLittleEndian(std::string(reinterpret_cast<char*>(bytes), 8)));
}

bool CRegistryValueStore::getBool(const String& name, bool defaultValue, bool* found)
{
    unsigned char bytes[4];
    if (!readFixed(name, kRegDword, bytes, 4, found))
        return defaultValue;
    return fromLittleEndian(std::string(reinterpret_cast<char*>(bytes), 4)) != 0;
}

double CRegistryValueStore::getDouble(const String& name, double defaultValue, bool* found)
{
    unsigned char bytes[8];
    if (!readFixed(name, kRegBinary, bytes, 8, found))
        return defaultValue;
    const std::uint64_t bits = fromLittleEndian(std::string(reinterpret_cast<char*>(bytes), 8));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

P<IMemoryBlock> CRegistryValueStore::getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultValue,
                                                    bool* found)
{
    RegistryValue value;
    const bool used = query(name, value) && value.type == kRegBinary;
    if (found)
        *found = used;
    if (!used)
        return defaultValue;
    P<IMemoryBlock> block = newMemoryBlock(static_cast<std::int32_t>(value.bytes.size()));
    if (!value.bytes.empty())
        std::memcpy(block->getData(), value.bytes.data(), value.bytes.size());
    return block;
}

P<IValueStore> CRegistryValueStore::openSubStore(const String& name, std::int32_t flags)
{
    if (!m_open)
        return nullptr;
    P<CRegistryValueStore> store = newRegistryValueStore(m_root, String(joinKey(m_key, utf8(name))), flags);
    if (!store->isOpen())
        return nullptr;
    return store;
}

bool CRegistryValueStore::hasValue(const String& name)
{
    RegistryValue value;
    return query(name, value);
}

bool CRegistryValueStore::hasSubStore(const String& name)
{
    return m_open && keyExists(*readRegistry(m_root), joinKey(m_key, utf8(name))) && !utf8(name).empty();
}

P<IEnum> CRegistryValueStore::getValueNames()
{
    std::vector<std::string> names;
    if (m_open) {
        const std::shared_ptr<const ParsedRegistry> parsed = readRegistry(m_root);
        if (const RegistryKey* key = parsed->key(m_key))
            for (const RegistryValue& value : key->values)
                names.push_back(value.name);
    }
    return enumOfNames(names);
}

P<IEnum> CRegistryValueStore::getSubStoreNames()
{
    std::vector<std::string> names;
    if (m_open) {
        std::unordered_set<std::string> known;
        for (const RegistryKey& key : readRegistry(m_root)->data) {
            if (!isBelow(key.path, m_key))
                continue;
            const std::string rest = key.path.substr(m_key.empty() ? 0 : m_key.size() + 1);
            const std::string child = rest.substr(0, rest.find('\\'));
            if (known.insert(lowerAscii(child)).second)
                names.push_back(child);
        }
    }
    return enumOfNames(names);
}

void CRegistryValueStore::deleteValue(const String& name)
{
    if (!m_open)
        throwSystemError(kErrorFileNotFound, String::null(), nullptr);
    const std::string wanted = utf8(name);
    bool removed = false;
    changeRegistry(m_root, m_key, {}, [&](RegistryData& data) {
        if (RegistryKey* key = findKey(data, m_key)) {
            const auto before = key->values.size();
            std::erase_if(key->values, [&](const RegistryValue& value) { return sameName(value.name, wanted); });
            removed = key->values.size() != before;
        }
    });
    if (!removed)
        throwSystemError(kErrorFileNotFound, String::null(), nullptr);
}

void CRegistryValueStore::deleteSubStore(const String& name)
{
    const std::string child = utf8(name);
    if (!m_open || child.empty())
        throwSystemError(kErrorFileNotFound, String::null(), nullptr);
    const std::string path = joinKey(m_key, child);
    bool removed = false;
    // With everything below it.
    changeRegistry(m_root, m_key, {}, [&](RegistryData& data) {
        const auto before = data.size();
        std::erase_if(data,
                      [&](const RegistryKey& key) { return sameName(key.path, path) || isBelow(key.path, path); });
        removed = data.size() != before;
    });
    if (!removed)
        throwSystemError(kErrorFileNotFound, String::null(), nullptr);
}

P<CRegistryValueStore> newRegistryValueStore(std::uintptr_t root, const String& subKey, std::int32_t flags)
{
    P<CRegistryValueStore> store;
    createInto<CRegistryValueStore>(store, root, subKey, flags);
    return store;
}

} // namespace peru::win32
