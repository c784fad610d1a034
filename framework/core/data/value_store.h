#pragma once
// A store of named, typed values with nested sub-stores (the registry value store).
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct IMemoryBlock;
struct IEnum;

// Open flags.
inline constexpr std::int32_t kValueStoreRead = 1;
// The store is created when missing.
inline constexpr std::int32_t kValueStoreWrite = 2;

struct IValueStore : virtual IBase
{
    virtual void setString(const String& name, const String& value) = 0;
    virtual void setInt(const String& name, std::int32_t value) = 0;
    virtual void setInt64(const String& name, std::int64_t value) = 0;
    virtual void setBool(const String& name, bool value) = 0;
    virtual void setDouble(const String& name, double value) = 0;
    virtual void setMemoryBlock(const String& name, IMemoryBlock* value) = 0;
    virtual void setBinary(const String& name, const void* data, std::uint32_t size) = 0;
    // found, when given, tells whether the stored value was used.
    virtual String getString(const String& name, const String& defaultValue, bool* found = nullptr) = 0;
    virtual std::int32_t getInt(const String& name, std::int32_t defaultValue, bool* found = nullptr) = 0;
    virtual std::int64_t getInt64(const String& name, std::int64_t defaultValue, bool* found = nullptr) = 0;
    virtual bool getBool(const String& name, bool defaultValue, bool* found = nullptr) = 0;
    virtual double getDouble(const String& name, double defaultValue, bool* found = nullptr) = 0;
    virtual P<IMemoryBlock> getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultValue,
                                           bool* found = nullptr) = 0;
    // Null when the sub-store does not exist and kValueStoreWrite is not given.
    virtual P<IValueStore> openSubStore(const String& name, std::int32_t flags) = 0;
    virtual bool hasValue(const String& name) = 0;
    virtual bool hasSubStore(const String& name) = 0;
    // Enumerators of Strings.
    virtual P<IEnum> getValueNames() = 0;
    virtual P<IEnum> getSubStoreNames() = 0;
    virtual void deleteValue(const String& name) = 0;
    virtual void deleteSubStore(const String& name) = 0;
    virtual void reservedOperation1() = 0;
    virtual void reservedOperation2() = 0;
};

} // namespace peru
