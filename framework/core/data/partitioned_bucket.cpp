/*
 * Groups objects into arrays that are kept by name in a case-insensitive value list. A call with a
 * name looks up that one array through partition, or through partitionToAdd, which creates a
 * missing one; outside add and addAll, the null String leads to the whole list, mostly by way of
 * forEachPartition, which runs a callback over the arrays. The callback returns false to stop
 * early, as in contains and isEmpty once the answer is settled. The list holds the reference that
 * keeps an array alive, so the raw pointers passed between these methods are borrowed.
 */
#include "framework/core/data/partitioned_bucket.h"

#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/text/istring.h"

namespace peru {

CPartitionedBucket::CPartitionedBucket() : m_partitions(false) {}

IArray* CPartitionedBucket::partition(const String& name) const
{
    // The P from get is gone at the end of this statement; the pointer stays valid through the
    // list's own reference, until the partition is removed. Callers treat null as a missing
    // partition.
    return interfaceCast<IArray>(m_partitions.get(name).get());
}

IArray* CPartitionedBucket::partitionToAdd(const String& name)
{
    if (IArray* array = partition(name))
        return array;
    P<IArray> created = adoptPtr<IArray>(new CArray());
    m_partitions.set(name, created);
    // The list now holds a reference too, so the array outlives created.
    return created.get();
}

template <class Action> void CPartitionedBucket::forEachPartition(Action action) const
{
    // Gathered first: an action may change the list, which ends a name enumerator.
    std::vector<P<IArray>> arrays;
    P<IConstEnum> names = m_partitions.createNameEnum();
    while (names->hasNext()) {
        PC<IBase> name;
        names->next(name);
        const String text(const_cast<IString*>(interfaceCast<IString>(name.get())));
        // The vector takes a reference to each array, so one that an action drops from the list
        // still lives until the walk ends.
        if (IArray* array = partition(text))
            arrays.emplace_back(array);
    }
    for (const P<IArray>& array : arrays) {
        if (!action(array.get()))
            return;
    }
}

void CPartitionedBucket::add(const String& name, IBase* element)
{
    partitionToAdd(name)->add(element);
}

void CPartitionedBucket::addAll(const String& name, IEnum* elements)
{
    partitionToAdd(name)->addAll(elements);
}

bool CPartitionedBucket::remove(const String& name, IBase* element)
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return array && array->remove(element);
    }
    bool removed = false;
    forEachPartition([&](IArray* array) {
        // remove stands before the ||: with the flag first, the partitions after the first hit
        // would be skipped.
        removed = array->remove(element) || removed;
        return true;
    });
    return removed;
}

void CPartitionedBucket::removeAll(const String& name, IEnum* elements)
{
    if (!name.isNull()) {
        if (IArray* array = partition(name))
            array->removeAll(elements);
        return;
    }
    // Read once: every partition needs the whole list, and an enumerator is used up by the first.
    P<IArray> list = adoptPtr<IArray>(new CArray());
    list->addAll(elements);
    forEachPartition([&](IArray* array) {
        array->removeAll(list.get());
        return true;
    });
}

void CPartitionedBucket::removePartition(const String& name)
{
    if (name.isNull())
        m_partitions.clear();
    else
        m_partitions.remove(name);
}

std::int32_t CPartitionedBucket::getCount(const String& name) const
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return array ? array->getCount() : 0;
    }
    std::int32_t count = 0;
    forEachPartition([&](IArray* array) {
        count += array->getCount();
        return true;
    });
    return count;
}

bool CPartitionedBucket::contains(const String& name, IBase* element) const
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return array && array->contains(element);
    }
    bool found = false;
    forEachPartition([&](IArray* array) {
        // Overwriting is enough: the walk ends at the first hit, so a later miss cannot undo it.
        found = array->contains(element);
        return !found;
    });
    return found;
}

P<IEnum> CPartitionedBucket::createEnum(const String& name)
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return array ? array->createEnum() : newEmptyEnum();
    }
    // Covers the partitions present now; one created later does not join this enumerator.
    P<CMultiEnum> all = adoptPtr(new CMultiEnum());
    forEachPartition([&](IArray* array) {
        all->addEnum(array->createEnum());
        return true;
    });
    return all;
}

P<IConstEnum> CPartitionedBucket::createConstEnum(const String& name)
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return array ? array->createConstEnum() : P<IConstEnum>(newEmptyEnum());
    }
    P<CConstMultiEnum> all = adoptPtr(new CConstMultiEnum());
    forEachPartition([&](IArray* array) {
        all->addEnum(array->createConstEnum());
        return true;
    });
    return all;
}

bool CPartitionedBucket::isEmpty(const String& name) const
{
    if (!name.isNull()) {
        IArray* array = partition(name);
        return !array || array->isEmpty();
    }
    // Stays true when there are no partitions; otherwise the first non-empty one ends the walk
    // with false.
    bool empty = true;
    forEachPartition([&](IArray* array) {
        empty = array->isEmpty();
        return empty;
    });
    return empty;
}

void CPartitionedBucket::compact(const String& name)
{
    if (!name.isNull()) {
        if (IArray* array = partition(name))
            array->compact();
        return;
    }
    forEachPartition([&](IArray* array) {
        array->compact();
        return true;
    });
}

} // namespace peru
