#pragma once
// The registry value store. The registry is a typed, file-backed store of our own: HKCU in
// $XDG_CONFIG_HOME/Tarvolen/Tarvolen Lumetta 2013/registry, HKLM a read-only file "registry"
// beside the program, HKCR always empty. The file is text: keys as sections, values as
// name=type:data (sz, dword, qword, binary in hex). Every change takes the file lock, reads the
// file again, applies its one change and replaces the file atomically, so processes that write
// at the same time keep each other's values; a file that could not be read whole is kept beside
// it first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/data/value_store.h"

namespace peru::win32 {

inline constexpr std::uintptr_t kHKeyClassesRoot = 0x80000000u;
inline constexpr std::uintptr_t kHKeyCurrentUser = 0x80000001u;
inline constexpr std::uintptr_t kHKeyLocalMachine = 0x80000002u;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegQword = 11;

struct RegistryValue
{
    std::string name;
    std::uint32_t type = 0;
    std::string bytes;
};

struct RegistryKey
{
    // Sub-key names joined by "\", as given when the key was made.
    std::string path;
    std::vector<RegistryValue> values;
};

using RegistryData = std::vector<RegistryKey>;

// The file behind a root; empty for HKCR.
std::string registryFilePath(std::uintptr_t root);
// Redirects a root's file (tests); an empty path restores the usual one.
void setRegistryFilePath(std::uintptr_t root, const std::string& path);

// A user's settings take a few kilobytes: no more than this many bytes of a file's lines are read, and what
// follows them keeps its defaults.
inline constexpr std::size_t kMaxRegistryFileBytes = std::size_t(1) << 20;
// The longest line read (a value with its name, or a key): the longest values the program writes are folder paths
// and lists of names. A longer line is stepped over, not held, and its setting keeps its default.
inline constexpr std::size_t kMaxRegistryLineBytes = std::size_t(64) << 10;
// How far into a file a read goes at most, long lines stepped over included: a read takes bounded time.
inline constexpr std::size_t kMaxRegistryScanBytes = std::size_t(64) << 20;

// Time linear in the text's length. Lines that cannot be read are left out; what was left out is said in
// `refused`, when given, one line each (the first few, then how many more).
RegistryData parseRegistry(std::string_view text, std::vector<std::string>* refused = nullptr);
// A settings file read as the store reads it: as parseRegistry reads its text, within the limits above, in
// memory of kMaxRegistryFileBytes and one line; `whole` tells whether every line of it was read. `name` names
// the file in what is refused.
RegistryData readRegistryFile(std::FILE* file, const std::string& name, std::vector<std::string>* refused = nullptr,
                              bool* whole = nullptr);
std::string formatRegistry(const RegistryData& data);
// What the last read of the root's file left out (the file itself, or lines of it), read now when the file is not
// read yet or has changed since; empty when everything was read.
std::vector<std::string> registryRefusals(std::uintptr_t root);
// A file that could not be read whole is kept beside itself ("registry.~N~", one more than the newest copy) before a
// write replaces it, and no more than three copies stay: the first and the newest. What was kept since the last call,
// one line each for the log.
std::vector<std::string> takeRegistryKeptCopies();

class CRegistryValueStore : public CObject, public virtual IValueStore
{
public:
    CRegistryValueStore(std::uintptr_t root, const String& subKey, std::int32_t flags);

    void setString(const String& name, const String& value) override;
    void setInt(const String& name, std::int32_t value) override;
    void setInt64(const String& name, std::int64_t value) override;
    void setBool(const String& name, bool value) override;
    void setDouble(const String& name, double value) override;
    void setMemoryBlock(const String& name, IMemoryBlock* value) override;
    void setBinary(const String& name, const void* data, std::uint32_t size) override;
    String getString(const String& name, const String& defaultValue, bool* found = nullptr) override;
    std::int32_t getInt(const String& name, std::int32_t defaultValue, bool* found = nullptr) override;
    std::int64_t getInt64(const String& name, std::int64_t defaultValue, bool* found = nullptr) override;
    bool getBool(const String& name, bool defaultValue, bool* found = nullptr) override;
    double getDouble(const String& name, double defaultValue, bool* found = nullptr) override;
    P<IMemoryBlock> getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultValue,
                                   bool* found = nullptr) override;
    P<IValueStore> openSubStore(const String& name, std::int32_t flags) override;
    bool hasValue(const String& name) override;
    bool hasSubStore(const String& name) override;
    P<IEnum> getValueNames() override;
    P<IEnum> getSubStoreNames() override;
    void deleteValue(const String& name) override;
    void deleteSubStore(const String& name) override;
    void reservedOperation1() override {}
    void reservedOperation2() override {}

    // Writes one value of any type; raises access denied on an empty or read-only store.
    virtual void setValue(const String& name, std::uint32_t type, const void* data, std::uint32_t size);
    // Makes the key and every missing level above it; false when the root cannot be written.
    virtual bool createKey(std::uintptr_t root, const std::string& subKey);

    // The values set between the two calls are kept here and written by commitChanges in one replacement
    // of the file, so that an interrupted save leaves either all of them or none. Reads of this store see
    // them at once. commitChanges raises the system's error when the file cannot be written.
    void beginChanges();
    void commitChanges();

    bool isOpen() const noexcept { return m_open; }
    // The stored value's type and size in bytes; false when there is none. Read a value by its kind with this:
    // a fixed-size read of a longer value raises, as the system's does.
    bool describeValue(const String& name, std::uint32_t& type, std::size_t& size) const;

private:
    // The stored value, or false when there is none (or no key).
    bool query(const String& name, RegistryValue& out) const;
    bool readFixed(const String& name, std::uint32_t type, void* buffer, std::uint32_t size, bool* found) const;

    std::uintptr_t m_root;
    std::string m_key;
    bool m_open = false;
    bool m_collecting = false;
    std::vector<RegistryValue> m_pending;
};

P<CRegistryValueStore> newRegistryValueStore(std::uintptr_t root, const String& subKey, std::int32_t flags);

} // namespace peru::win32
