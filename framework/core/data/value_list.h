#pragma once
// Value objects wrap one number or flag so that it can travel as a P<IBase>; a value list maps
// names to such objects (or to any other object, Strings included). Lists are not locked: owners
// that share one between threads lock around it.
#include <cstdint>

#include "framework/core/data/enum.h"
#include "framework/core/object/object.h"

namespace peru {

struct IURI;

struct IInt : virtual IBase
{
    virtual void set(std::int32_t value) = 0;
    virtual std::int32_t get() const = 0;
};

struct IInt64 : virtual IBase
{
    virtual void set(std::int64_t value) = 0;
    virtual std::int64_t get() const = 0;
};

struct IFloat : virtual IBase
{
    virtual void set(float value) = 0;
    virtual float get() const = 0;
};

struct IDouble : virtual IBase
{
    virtual void set(double value) = 0;
    virtual double get() const = 0;
};

struct IBool : virtual IBase
{
    virtual void set(bool value) = 0;
    virtual bool get() const = 0;
};

template <class Interface, class T> class TValue : public CObject, public virtual Interface
{
public:
    explicit TValue(T value) : m_value(value) {}
    void set(T value) override { m_value = value; }
    T get() const override { return m_value; }

private:
    T m_value;
};

class CInt : public TValue<IInt, std::int32_t>
{
public:
    using TValue::TValue;
};

class CInt64 : public TValue<IInt64, std::int64_t>
{
public:
    using TValue::TValue;
};

class CFloat : public TValue<IFloat, float>
{
public:
    using TValue::TValue;
};

class CDouble : public TValue<IDouble, double>
{
public:
    using TValue::TValue;
};

class CBool : public TValue<IBool, bool>
{
public:
    using TValue::TValue;
};

// The untyped part of the chained hash table: its buckets, counts and growth.
class CSimpleHashTableTemplateBase : public CObject
{
public:
    struct NodeBase
    {
        std::uint32_t hash = 0;
        NodeBase* next = nullptr;
    };

    CSimpleHashTableTemplateBase(double loadFactor, double growFactor) noexcept
        : m_loadFactor(loadFactor), m_growFactor(growFactor)
    {}
    CSimpleHashTableTemplateBase(const CSimpleHashTableTemplateBase&) = delete;
    CSimpleHashTableTemplateBase& operator=(const CSimpleHashTableTemplateBase&) = delete;
    ~CSimpleHashTableTemplateBase() override;

    std::int32_t getBucketCount() const noexcept { return m_bucketCount; }
    std::int32_t getEntryCount() const noexcept { return m_entryCount; }
    NodeBase* const* getBuckets() const noexcept { return m_buckets; }

protected:
    NodeBase* firstOfBucket(std::uint32_t hash) const noexcept
    {
        return m_bucketCount ? m_buckets[hash % static_cast<std::uint32_t>(m_bucketCount)] : nullptr;
    }
    // Grows first when the new entry would reach the load factor.
    void link(NodeBase* node);
    NodeBase* unlink(std::uint32_t hash, bool (*matches)(const NodeBase*, const void*), const void* key) noexcept;
    // Hands every node to destroy and frees the buckets.
    void clearNodes(void (*destroy)(NodeBase*)) noexcept;

private:
    void rehash();

    double m_loadFactor;
    double m_growFactor;
    NodeBase** m_buckets = nullptr;
    std::int32_t m_bucketCount = 0;
    std::int32_t m_entryCount = 0;
};

// Same characters (a null String matches the empty one).
bool equalKeys(const String& a, const String& b);
std::uint32_t hashKey(const String& key);

// Keys are Strings: hashed by their hash code, equal when their characters are.
template <class K, class V> class TSimpleHashTable : public CSimpleHashTableTemplateBase
{
public:
    struct Node : NodeBase
    {
        Node(std::uint32_t h, const K& k, const V& v) : key(k), value(v) { hash = h; }
        K key;
        V value;
    };

    explicit TSimpleHashTable(double loadFactor = 0.8, double growFactor = 2.0) noexcept
        : CSimpleHashTableTemplateBase(loadFactor, growFactor)
    {}
    ~TSimpleHashTable() override { clear(); }

    Node* find(const K& key) const
    {
        const std::uint32_t hash = hashOf(key);
        for (NodeBase* node = firstOfBucket(hash); node; node = node->next) {
            if (node->hash == hash && keysEqual(static_cast<Node*>(node)->key, key))
                return static_cast<Node*>(node);
        }
        return nullptr;
    }
    // For a key not yet present.
    Node* insert(const K& key, const V& value)
    {
        Node* node = new Node(hashOf(key), key, value);
        try {
            link(node);
        } catch (...) {
            delete node;
            throw;
        }
        return node;
    }
    bool erase(const K& key)
    {
        NodeBase* node = unlink(hashOf(key), &matches, &key);
        delete static_cast<Node*>(node);
        return node != nullptr;
    }
    void clear() noexcept
    {
        clearNodes([](NodeBase* node) { delete static_cast<Node*>(node); });
    }

private:
    static std::uint32_t hashOf(const String& key) { return hashKey(key); }
    static bool keysEqual(const String& a, const String& b) { return equalKeys(a, b); }
    static bool matches(const NodeBase* node, const void* key)
    {
        return keysEqual(static_cast<const Node*>(node)->key, *static_cast<const K*>(key));
    }
};

struct IValueList : virtual IBase
{
    virtual bool isCaseSensitive() const = 0;
    virtual bool contains(const String& name) const = 0;
    // Null when the name is absent.
    virtual P<IBase> get(const String& name) const = 0;
    // The getters convert between the number kinds; an absent name or a value of another kind
    // gives the default. No getter parses text.
    virtual bool getBool(const String& name, bool defaultValue) const = 0;
    virtual std::int32_t getInt(const String& name, std::int32_t defaultValue) const = 0;
    virtual std::int64_t getInt64(const String& name, std::int64_t defaultValue) const = 0;
    virtual float getFloat(const String& name, float defaultValue) const = 0;
    virtual double getDouble(const String& name, double defaultValue) const = 0;
    // A stored null String gives the default too; a stored empty one is returned.
    virtual String getString(const String& name, const String& defaultValue) const = 0;
    virtual P<IURI> getURI(const String& name, const P<IURI>& defaultValue) const = 0;
    // The setters answer true when the name was new. An existing entry keeps the letter case of
    // its name; typed setters store a new value object and never change the stored one.
    virtual bool set(const String& name, const P<IBase>& value) = 0;
    virtual bool setInt(const String& name, std::int32_t value) = 0;
    virtual bool setInt64(const String& name, std::int64_t value) = 0;
    virtual bool setBool(const String& name, bool value) = 0;
    virtual bool setDouble(const String& name, double value) = 0;
    virtual bool setFloat(const String& name, float value) = 0;
    virtual bool setString(const String& name, const String& value) = 0;
    virtual bool remove(const String& name) = 0;
    virtual void clear() = 0;
    // The names as String objects. Valid while the list lives and gains or loses no name.
    virtual P<IConstEnum> createNameEnum() const = 0;
    // A new list sharing this list's value objects.
    virtual P<IValueList> clone() const = 0;
    virtual IValueList& assign(const IValueList& other) = 0;
};

class CValueList : public CObject, public virtual IValueList
{
public:
    struct Entry
    {
        String name;
        P<IBase> value;
    };
    using Table = TSimpleHashTable<String, Entry>;

    explicit CValueList(bool caseSensitive);
    CValueList(const CValueList& other);
    CValueList& operator=(const CValueList&) = delete;

    bool isCaseSensitive() const override { return m_caseSensitive; }
    bool contains(const String& name) const override;
    P<IBase> get(const String& name) const override;
    bool getBool(const String& name, bool defaultValue) const override;
    std::int32_t getInt(const String& name, std::int32_t defaultValue) const override;
    std::int64_t getInt64(const String& name, std::int64_t defaultValue) const override;
    float getFloat(const String& name, float defaultValue) const override;
    double getDouble(const String& name, double defaultValue) const override;
    String getString(const String& name, const String& defaultValue) const override;
    // The value when it is a String, else the null String.
    String getString(const String& name) const;
    P<IURI> getURI(const String& name, const P<IURI>& defaultValue) const override;
    bool set(const String& name, const P<IBase>& value) override;
    bool setInt(const String& name, std::int32_t value) override;
    bool setInt64(const String& name, std::int64_t value) override;
    bool setBool(const String& name, bool value) override;
    bool setDouble(const String& name, double value) override;
    bool setFloat(const String& name, float value) override;
    bool setString(const String& name, const String& value) override;
    bool remove(const String& name) override;
    void clear() override;
    P<IConstEnum> createNameEnum() const override;
    P<IValueList> clone() const override;
    IValueList& assign(const IValueList& other) override;

    const Table& getTable() const { return m_table; }

    class CNameEnum : public CObject, public virtual IConstEnum
    {
    public:
        explicit CNameEnum(const Table& table);
        bool hasNext() override { return m_hasNext; }
        std::int32_t getCount() override { return -1; }
        void next(PC<IBase>& out) override;
        void reset() override;

    private:
        void advance();

        bool m_hasNext = false;
        const Table* m_table;
        CSimpleHashTableTemplateBase::NodeBase* const* m_buckets = nullptr;
        std::int32_t m_bucketTotal = 0;
        std::int32_t m_bucketIndex = -1;
        CSimpleHashTableTemplateBase::NodeBase* m_node = nullptr;
    };

private:
    String keyOf(const String& name) const;
    IBase* find(const String& name) const;

    Table m_table;
    bool m_caseSensitive;
};

} // namespace peru
