/*
 * Stores named objects in a chained hash table and reads them back as numbers, flags, strings or
 * URIs. The base table handles buckets, growth and linking without knowing the node's full type;
 * the typed table creates and deletes the nodes. CValueList turns a name into a key with keyOf, so
 * lookups, setters and remove agree on letter case, and its typed getters test the found object's
 * interface to choose a conversion. CNameEnum walks the live buckets, so its position holds only
 * until the table gains or loses a node.
 */
#include "framework/core/data/value_list.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/istring.h"

namespace peru {

bool equalKeys(const String& a, const String& b)
{
    return a->length() == b->length() && a->regionMatches(*b.get(), 0, -1);
}

std::uint32_t hashKey(const String& key)
{
    // Unsigned, so that the remainder by the bucket count is a valid index even for a negative
    // hash code.
    return static_cast<std::uint32_t>(key->hashCode());
}

CSimpleHashTableTemplateBase::~CSimpleHashTableTemplateBase()
{
    // The derived table has freed its nodes; only the array can be left.
    delete[] m_buckets;
}

// Moves the existing nodes into a larger bucket array. Nodes are relinked, not copied, so pointers
// to them stay valid, but their order can change. The new array is allocated before any node is
// touched, so a failed allocation leaves the table as it was. With a growth factor of 2.0 the
// bucket count goes 0, 10, 20, 40.
void CSimpleHashTableTemplateBase::rehash()
{
    std::int32_t count = 10;
    if (m_bucketCount > 0) {
        const double grown = m_bucketCount * m_growFactor;
        count = grown >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                  : static_cast<std::int32_t>(grown);
        // A growth factor too small to add a whole bucket still gives one more.
        if (count <= m_bucketCount)
            count = m_bucketCount + 1;
    }
    NodeBase** buckets = new NodeBase*[static_cast<std::size_t>(count)]();
    for (std::int32_t i = 0; i < m_bucketCount; ++i) {
        for (NodeBase* node = m_buckets[i]; node;) {
            NodeBase* next = node->next;
            NodeBase*& head = buckets[node->hash % static_cast<std::uint32_t>(count)];
            node->next = head;
            head = node;
            node = next;
        }
    }
    delete[] m_buckets;
    m_buckets = buckets;
    m_bucketCount = count;
}

void CSimpleHashTableTemplateBase::link(NodeBase* node)
{
    // At a load factor of 0.8, 10 buckets grow to 20 when the eighth entry arrives: 8 <= 7 + 1. A
    // table without buckets passes the test too (0 <= 1), so the remainder below does not divide
    // by zero.
    if (m_bucketCount * m_loadFactor <= m_entryCount + 1)
        rehash();
    NodeBase*& head = m_buckets[node->hash % static_cast<std::uint32_t>(m_bucketCount)];
    node->next = head;
    head = node;
    ++m_entryCount;
}

CSimpleHashTableTemplateBase::NodeBase*
CSimpleHashTableTemplateBase::unlink(std::uint32_t hash, bool (*matches)(const NodeBase*, const void*),
                                     const void* key) noexcept
{
    if (!m_bucketCount)
        return nullptr;
    // link points at the pointer that leads to the node, so the head of a bucket and a node
    // further down are taken out the same way. The node is handed back undeleted; erase deletes
    // it.
    for (NodeBase** link = &m_buckets[hash % static_cast<std::uint32_t>(m_bucketCount)]; *link; link = &(*link)->next) {
        NodeBase* node = *link;
        if (node->hash == hash && matches(node, key)) {
            *link = node->next;
            --m_entryCount;
            return node;
        }
    }
    return nullptr;
}

void CSimpleHashTableTemplateBase::clearNodes(void (*destroy)(NodeBase*)) noexcept
{
    NodeBase** buckets = m_buckets;
    const std::int32_t count = m_bucketCount;
    // Detached first: a value released below may reach this table again.
    m_buckets = nullptr;
    m_bucketCount = 0;
    m_entryCount = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        for (NodeBase* node = buckets[i]; node;) {
            NodeBase* next = node->next;
            destroy(node);
            node = next;
        }
    }
    delete[] buckets;
}

namespace {

// Truncation toward zero, saturated at the target's range (NaN gives 0).
template <class T> T truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The >= matters for 64 bits: the largest int64 rounds up to 2^63 as a double, which the cast
    // below cannot represent. For 32 bits, 3e9 gives 2147483647, while -2.9 reaches the cast and
    // gives -2.
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace

CValueList::CValueList(bool caseSensitive) : m_table(0.8, 2.0), m_caseSensitive(caseSensitive) {}

CValueList::CValueList(const CValueList& other) : CValueList(other.m_caseSensitive)
{
    assign(other);
}

String CValueList::keyOf(const String& name) const
{
    // A case-insensitive list keys by the lower-cased name, so "Width" and "WIDTH" reach the same
    // entry.
    return m_caseSensitive ? name : name.toLowerCase();
}

// The pointer is borrowed from the entry. Null means an absent name or a stored null; contains
// tells the two apart.
IBase* CValueList::find(const String& name) const
{
    const Table::Node* node = m_table.find(keyOf(name));
    return node ? node->value.value.get() : nullptr;
}

bool CValueList::contains(const String& name) const
{
    return m_table.find(keyOf(name)) != nullptr;
}

P<IBase> CValueList::get(const String& name) const
{
    return P<IBase>(find(name));
}

bool CValueList::getBool(const String& name, bool defaultValue) const
{
    if (IBool* value = interfaceCast<IBool>(find(name)))
        return value->get();
    return defaultValue;
}

std::int32_t CValueList::getInt(const String& name, std::int32_t defaultValue) const
{
    IBase* object = find(name);
    if (!object)
        return defaultValue;
    if (IInt* value = interfaceCast<IInt>(object))
        return value->get();
    // A 64-bit integer is narrowed by a plain cast, without the saturation that floating values
    // get below.
    if (IInt64* value = interfaceCast<IInt64>(object))
        return static_cast<std::int32_t>(value->get());
    if (IDouble* value = interfaceCast<IDouble>(object))
        return truncated<std::int32_t>(value->get());
    if (IFloat* value = interfaceCast<IFloat>(object))
        return truncated<std::int32_t>(value->get());
    return defaultValue;
}

std::int64_t CValueList::getInt64(const String& name, std::int64_t defaultValue) const
{
    IBase* object = find(name);
    if (!object)
        return defaultValue;
    if (IInt64* value = interfaceCast<IInt64>(object))
        return value->get();
    if (IDouble* value = interfaceCast<IDouble>(object))
        return truncated<std::int64_t>(value->get());
    if (IInt* value = interfaceCast<IInt>(object))
        return value->get();
    if (IFloat* value = interfaceCast<IFloat>(object))
        return truncated<std::int64_t>(value->get());
    return defaultValue;
}

float CValueList::getFloat(const String& name, float defaultValue) const
{
    IBase* object = find(name);
    if (!object)
        return defaultValue;
    if (IFloat* value = interfaceCast<IFloat>(object))
        return value->get();
    if (IDouble* value = interfaceCast<IDouble>(object))
        return static_cast<float>(value->get());
    // Large integers lose precision here: 16777217 becomes 16777216.
    if (IInt64* value = interfaceCast<IInt64>(object))
        return static_cast<float>(value->get());
    if (IInt* value = interfaceCast<IInt>(object))
        return static_cast<float>(value->get());
    return defaultValue;
}

double CValueList::getDouble(const String& name, double defaultValue) const
{
    IBase* object = find(name);
    if (!object)
        return defaultValue;
    if (IDouble* value = interfaceCast<IDouble>(object))
        return value->get();
    if (IFloat* value = interfaceCast<IFloat>(object))
        return value->get();
    if (IInt64* value = interfaceCast<IInt64>(object))
        return static_cast<double>(value->get());
    if (IInt* value = interfaceCast<IInt>(object))
        return value->get();
    return defaultValue;
}

String CValueList::getString(const String& name) const
{
    if (IString* value = interfaceCast<IString>(find(name)))
        return String(value);
    return String::null();
}

String CValueList::getString(const String& name, const String& defaultValue) const
{
    const String value = getString(name);
    return value.isNull() ? defaultValue : value;
}

P<IURI> CValueList::getURI(const String& name, const P<IURI>& defaultValue) const
{
    if (IURI* value = interfaceCast<IURI>(find(name)))
        return P<IURI>(value);
    return defaultValue;
}

bool CValueList::set(const String& name, const P<IBase>& value)
{
    const String key = keyOf(name);
    if (Table::Node* node = m_table.find(key)) {
        // Keep the old value alive until the entry no longer refers to it.
        P<IBase> old = node->value.value;
        node->value.value = value;
        return false;
    }
    // The key may be lower-cased; the entry keeps the name as given, which is what the name
    // enumerator hands out.
    m_table.insert(key, Entry{name, value});
    return true;
}

bool CValueList::setInt(const String& name, std::int32_t value)
{
    // A new object, not a change in place: a clone shares the stored one and would see the new
    // value.
    return set(name, adoptPtr<IBase>(new CInt(value)));
}

bool CValueList::setInt64(const String& name, std::int64_t value)
{
    return set(name, adoptPtr<IBase>(new CInt64(value)));
}

bool CValueList::setBool(const String& name, bool value)
{
    return set(name, adoptPtr<IBase>(new CBool(value)));
}

bool CValueList::setDouble(const String& name, double value)
{
    return set(name, adoptPtr<IBase>(new CDouble(value)));
}

bool CValueList::setFloat(const String& name, float value)
{
    return set(name, adoptPtr<IBase>(new CFloat(value)));
}

bool CValueList::setString(const String& name, const String& value)
{
    // A null String is stored as a null value: the name is then present, but get returns null.
    return set(name, P<IBase>(value.get()));
}

bool CValueList::remove(const String& name)
{
    return m_table.erase(keyOf(name));
}

void CValueList::clear()
{
    m_table.clear();
}

P<IConstEnum> CValueList::createNameEnum() const
{
    return adoptPtr<IConstEnum>(new CNameEnum(m_table));
}

P<IValueList> CValueList::clone() const
{
    return adoptPtr<IValueList>(new CValueList(*this));
}

IValueList& CValueList::assign(const IValueList& other)
{
    // Clearing first would leave nothing to copy from.
    if (&other == static_cast<IValueList*>(this))
        return *this;
    clear();
    // Taken over after clear and before the first set, since keyOf builds the keys by this flag.
    // Names that differ only in case stay apart if the source kept them apart.
    m_caseSensitive = other.isCaseSensitive();
    P<IConstEnum> names = other.createNameEnum();
    while (names->hasNext()) {
        PC<IBase> name;
        names->next(name);
        const String text(const_cast<IString*>(checkedInterfaceCast<IString>(name.get())));
        set(text, other.get(text));
    }
    return *this;
}

CValueList::CNameEnum::CNameEnum(const Table& table) : m_table(&table)
{
    reset();
}

// Reads the bucket array afresh, so a reset also makes the enumerator usable again after the table
// has changed, as long as the list lives. The index starts at -1 because advance steps to the next
// bucket before reading it.
void CValueList::CNameEnum::reset()
{
    m_buckets = m_table->getBuckets();
    m_bucketTotal = m_table->getBucketCount();
    m_bucketIndex = -1;
    m_node = nullptr;
    advance();
}

void CValueList::CNameEnum::advance()
{
    // Follows the chain first, then looks for the next bucket with a node, so the enumerator
    // already stands on the element that next will return. Names come in bucket order, not in the
    // order they were added.
    if (m_node)
        m_node = m_node->next;
    while (!m_node && m_bucketIndex + 1 < m_bucketTotal)
        m_node = m_buckets[++m_bucketIndex];
    m_hasNext = m_node != nullptr;
}

void CValueList::CNameEnum::next(PC<IBase>& out)
{
    if (!m_hasNext)
        throw CEndOfEnumError(nullptr, nullptr);
    out = PC<IBase>(static_cast<Table::Node*>(m_node)->value.name.get());
    advance();
}

} // namespace peru
