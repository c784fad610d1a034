#pragma once
// A collection of objects divided into named partitions, each an array of its own. Names are
// case-insensitive. The null String as the name stands for all partitions at once, except for
// add and addAll, where it names a partition like any other. A partition comes into being with
// its first element and lives until it is removed, even when empty.
#include <cstdint>

#include "framework/core/data/value_list.h"

namespace peru {

struct IArray;

struct IPartitionedBucket : virtual IBase
{
    virtual void add(const String& name, IBase* element) = 0;
    virtual void addAll(const String& name, IEnum* elements) = 0;
    // All: one occurrence from every partition; true when any partition lost one.
    virtual bool remove(const String& name, IBase* element) = 0;
    virtual void removeAll(const String& name, IEnum* elements) = 0;
    virtual void removePartition(const String& name) = 0;
    virtual std::int32_t getCount(const String& name) const = 0;
    virtual bool contains(const String& name, IBase* element) const = 0;
    // A missing partition gives an empty enumerator; all gives the partitions one after another.
    virtual P<IEnum> createEnum(const String& name) = 0;
    virtual P<IConstEnum> createConstEnum(const String& name) = 0;
    virtual bool isEmpty(const String& name) const = 0;
    virtual void compact(const String& name) = 0;
};

class CPartitionedBucket : public CObject, public virtual IPartitionedBucket
{
public:
    CPartitionedBucket();

    void add(const String& name, IBase* element) override;
    void addAll(const String& name, IEnum* elements) override;
    bool remove(const String& name, IBase* element) override;
    void removeAll(const String& name, IEnum* elements) override;
    void removePartition(const String& name) override;
    std::int32_t getCount(const String& name) const override;
    bool contains(const String& name, IBase* element) const override;
    P<IEnum> createEnum(const String& name) override;
    P<IConstEnum> createConstEnum(const String& name) override;
    bool isEmpty(const String& name) const override;
    void compact(const String& name) override;

private:
    IArray* partition(const String& name) const;
    IArray* partitionToAdd(const String& name);
    // The partitions in the order of the list's names.
    template <class Action> void forEachPartition(Action action) const;

    CValueList m_partitions;
};

} // namespace peru
