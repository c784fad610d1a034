#include "framework/platform/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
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

const RegistryKey* findKey(const RegistryData& data, const std::string& path)
{
    return findKey(const_cast<RegistryData&>(data), path);
}

bool isBelow(const std::string& path, const std::string& parent)
{
    return parent.empty() ? !path.empty()
                          : path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
                                sameName(path.substr(0, parent.size()), parent);
}

bool keyExists(const RegistryData& data, const std::string& path)
{
    if (path.empty())
        return true;
    for (const RegistryKey& key : data)
        if (sameName(key.path, path) || isBelow(key.path, path))
            return true;
    return false;
}

RegistryData readRegistry(std::uintptr_t root)
{
    const std::string path = registryFilePath(root);
    if (path.empty())
        return {};
    // Settings are a regular file of the user's: anything else in their place is taken for no settings.
    std::FILE* file = openRegularFileStream(path);
    if (!file)
        return {};
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return parseRegistry(text);
}

void makeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/')
            ::mkdir(folder.substr(0, at).c_str(), 0700);
    }
}

// One change of the user's registry under its file lock: read, change, replace atomically.
template <class Change> void changeRegistry(std::uintptr_t root, Change change)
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
    RegistryData data = readRegistry(root);
    const std::string before = formatRegistry(data);
    change(data);
    const std::string text = formatRegistry(data);
    // A change that changes nothing leaves the file as it is.
    if (text == before && ::access(path.c_str(), F_OK) == 0)
        return;
    // Written beside the file (through a link in its place) and moved over it: a write cut short keeps the
    // settings there were.
    CFileReplacement replacement;
    if (!replacement.beginOwn(path, 0600) || !replacement.write(text) || !replacement.commit())
        throwErrno(replacement.failureError(), String::null(), nullptr);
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
    for (const std::string& name : names) {
        String text(name);
        array->add(text.get());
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

RegistryData parseRegistry(const std::string& text)
{
    RegistryData data;
    RegistryKey* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string path = normalKey(unescape(line.substr(1, line.size() - 2)));
            current = findKey(data, path);
            if (!current) {
                data.push_back({path, {}});
                current = &data.back();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string::npos)
            continue;
        RegistryValue value;
        value.name = unescape(line.substr(0, equals));
        // A line this version cannot read is left out rather than guessed at.
        if (!parseValueData(line.substr(equals + 1), value))
            continue;
        bool replaced = false;
        for (RegistryValue& old : current->values) {
            if (sameName(old.name, value.name)) {
                old = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.push_back(std::move(value));
    }
    return data;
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
    m_open = root != kHKeyClassesRoot && keyExists(readRegistry(root), m_key);
}

bool CRegistryValueStore::createKey(std::uintptr_t root, const std::string& subKey)
{
    if (root != kHKeyCurrentUser)
        return false;
    changeRegistry(root, [&](RegistryData& data) {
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
    changeRegistry(m_root, [&](RegistryData& registry) {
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
    changeRegistry(m_root, [&](RegistryData& registry) {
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
    const RegistryData data = readRegistry(m_root);
    const RegistryKey* key = findKey(data, m_key);
    if (!key)
        return false;
    const std::string wanted = utf8(name);
    for (const RegistryValue& value : key->values) {
        if (sameName(value.name, wanted)) {
            out = value;
            return true;
        }
    }
    return false;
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
    return m_open && keyExists(readRegistry(m_root), joinKey(m_key, utf8(name))) && !utf8(name).empty();
}

P<IEnum> CRegistryValueStore::getValueNames()
{
    std::vector<std::string> names;
    if (m_open) {
        const RegistryData data = readRegistry(m_root);
        if (const RegistryKey* key = findKey(data, m_key))
            for (const RegistryValue& value : key->values)
                names.push_back(value.name);
    }
    return enumOfNames(names);
}

P<IEnum> CRegistryValueStore::getSubStoreNames()
{
    std::vector<std::string> names;
    if (m_open) {
        for (const RegistryKey& key : readRegistry(m_root)) {
            if (!isBelow(key.path, m_key))
                continue;
            const std::string rest = key.path.substr(m_key.empty() ? 0 : m_key.size() + 1);
            const std::string child = rest.substr(0, rest.find('\\'));
            bool known = false;
            for (const std::string& name : names)
                known = known || sameName(name, child);
            if (!known)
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
    changeRegistry(m_root, [&](RegistryData& data) {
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
    changeRegistry(m_root, [&](RegistryData& data) {
        const auto before = data.size();
        std::erase_if(data, [&](const RegistryKey& key) { return sameName(key.path, path) || isBelow(key.path, path); });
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
