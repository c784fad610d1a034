#pragma once
// The framework's reference-counted arrays of objects. Positions are 0-based, -1 as a position
// means the end, and elements are compared by identity. Positions given to get, set, removeAt,
// move and insert are not checked. Arrays are not locked.
#include <cstdint>

#include "framework/core/data/enum.h"
#include "framework/core/object/array.h"

namespace peru {

struct IArray;
struct IConstArray;

struct IBucket : virtual IBase
{
    virtual void add(IBase* element) = 0;
    virtual void addAll(IEnum* elements) = 0;
    // Removes the first identical element.
    virtual bool remove(IBase* element) = 0;
    virtual void removeAll(IEnum* elements) = 0;
    virtual void clear() = 0;
    virtual std::int32_t getCount() const = 0;
    virtual bool contains(IBase* element) const = 0;
    virtual P<IEnum> createEnum() = 0;
    virtual P<IConstEnum> createConstEnum() = 0;
    virtual bool isEmpty() const = 0;
    // Shrinks the storage to the count.
    virtual void compact() = 0;
};

// Compares two element slots; negative, 0 or positive.
using ArrayComparator = std::int32_t (*)(const P<IBase>* a, const P<IBase>* b, void* context);
using ConstArrayComparator = std::int32_t (*)(const PC<IBase>* a, const PC<IBase>* b, void* context);

struct IArray : virtual IBucket
{
    using IBucket::addAll;
    using IBucket::removeAll;
    virtual void addAll(IArray* elements) = 0;
    virtual void insert(std::int32_t index, IBase* element) = 0;
    virtual void insertAll(std::int32_t index, IEnum* elements) = 0;
    virtual void insertAll(std::int32_t index, IArray* elements) = 0;
    // In front of the first element identical to reference, else at the end.
    virtual void insertBefore(IBase* reference, IBase* element) = 0;
    virtual void insertAllBefore(IBase* reference, IEnum* elements) = 0;
    virtual void insertAllBefore(IBase* reference, IArray* elements) = 0;
    virtual void removeAt(std::int32_t index) = 0;
    // Removes each element of the other array, from its last to its first.
    virtual void removeAll(IArray* elements) = 0;
    // Moves the element to index when it is in the array, else inserts it there.
    virtual void place(std::int32_t index, IBase* element) = 0;
    virtual void move(std::int32_t to, std::int32_t from) = 0;
    virtual std::int32_t indexOf(IBase* element) const = 0;
    // The first identical position at or after from; -1 also when from is past the end.
    virtual std::int32_t indexOf(std::int32_t from, IBase* element) const = 0;
    // Shrinking releases the dropped elements; growing adds empty slots.
    virtual void setCount(std::int32_t n) = 0;
    // Borrowed: no reference is added.
    virtual IBase* get(std::int32_t index) = 0;
    virtual IBase* get(std::int32_t index) const = 0;
    virtual void set(std::int32_t index, IBase* element) = 0;
    virtual P<IEnum> createReverseEnum() = 0;
    virtual P<IConstEnum> createReverseConstEnum() = 0;
    // In-place heap sort; not stable.
    virtual void sort(ArrayComparator comparator, void* context) = 0;
    // Natural order through IComparable: ascending with nulls first, or descending with nulls last.
    virtual void sort(bool ascending) = 0;
};

struct IConstBucket : virtual IBase
{
    virtual void add(const IBase* element) = 0;
    virtual void addAll(IConstEnum* elements) = 0;
    virtual bool remove(const IBase* element) = 0;
    virtual void removeAll(IConstEnum* elements) = 0;
    virtual void clear() = 0;
    virtual std::int32_t getCount() const = 0;
    virtual bool contains(const IBase* element) const = 0;
    virtual P<IConstEnum> createConstEnum() = 0;
    virtual bool isEmpty() const = 0;
    virtual void compact() = 0;
};

// The same as IArray for const elements; the collection itself can change.
struct IConstArray : virtual IConstBucket
{
    virtual void insert(std::int32_t index, const IBase* element) = 0;
    virtual void insertAll(std::int32_t index, IConstEnum* elements) = 0;
    virtual void insertAll(std::int32_t index, IConstArray* elements) = 0;
    virtual void insertAll(std::int32_t index, IArray* elements) = 0;
    virtual void insertBefore(const IBase* reference, const IBase* element) = 0;
    virtual void insertAllBefore(const IBase* reference, IConstEnum* elements) = 0;
    virtual void insertAllBefore(const IBase* reference, IConstArray* elements) = 0;
    virtual void insertAllBefore(const IBase* reference, IArray* elements) = 0;
    virtual void removeAt(std::int32_t index) = 0;
    virtual void place(std::int32_t index, const IBase* element) = 0;
    virtual void move(std::int32_t to, std::int32_t from) = 0;
    virtual std::int32_t indexOf(const IBase* element) const = 0;
    virtual std::int32_t indexOf(std::int32_t from, const IBase* element) const = 0;
    virtual void setCount(std::int32_t n) = 0;
    virtual const IBase* get(std::int32_t index) const = 0;
    virtual void set(std::int32_t index, const IBase* element) = 0;
    virtual void sort(ConstArrayComparator comparator, void* context) = 0;
    virtual void sort(bool ascending) = 0;
};

class CArray : public CObject, public virtual IArray
{
public:
    using Storage = TCleaningSimpleArray<P<IBase>>;
    class CEnum;
    class CConstEnum;

    CArray();

    void add(IBase* element) override;
    void addAll(IEnum* elements) override;
    void addAll(IArray* elements) override;
    bool remove(IBase* element) override;
    void removeAll(IEnum* elements) override;
    void removeAll(IArray* elements) override;
    void clear() override;
    std::int32_t getCount() const override;
    bool contains(IBase* element) const override;
    P<IEnum> createEnum() override;
    P<IConstEnum> createConstEnum() override;
    bool isEmpty() const override;
    void compact() override;
    void insert(std::int32_t index, IBase* element) override;
    void insertAll(std::int32_t index, IEnum* elements) override;
    void insertAll(std::int32_t index, IArray* elements) override;
    void insertBefore(IBase* reference, IBase* element) override;
    void insertAllBefore(IBase* reference, IEnum* elements) override;
    void insertAllBefore(IBase* reference, IArray* elements) override;
    void removeAt(std::int32_t index) override;
    void place(std::int32_t index, IBase* element) override;
    void move(std::int32_t to, std::int32_t from) override;
    std::int32_t indexOf(IBase* element) const override;
    std::int32_t indexOf(std::int32_t from, IBase* element) const override;
    void setCount(std::int32_t n) override;
    IBase* get(std::int32_t index) override;
    IBase* get(std::int32_t index) const override;
    void set(std::int32_t index, IBase* element) override;
    P<IEnum> createReverseEnum() override;
    P<IConstEnum> createReverseConstEnum() override;
    void sort(ArrayComparator comparator, void* context) override;
    void sort(bool ascending) override;

private:
    P<Storage> m_elements;
};

class CConstArray : public CObject, public virtual IConstArray
{
public:
    using Storage = TCleaningSimpleArray<PC<IBase>>;
    class CConstEnum;

    CConstArray();

    void add(const IBase* element) override;
    void addAll(IConstEnum* elements) override;
    bool remove(const IBase* element) override;
    void removeAll(IConstEnum* elements) override;
    void clear() override;
    std::int32_t getCount() const override;
    bool contains(const IBase* element) const override;
    P<IConstEnum> createConstEnum() override;
    bool isEmpty() const override;
    void compact() override;
    void insert(std::int32_t index, const IBase* element) override;
    void insertAll(std::int32_t index, IConstEnum* elements) override;
    void insertAll(std::int32_t index, IConstArray* elements) override;
    void insertAll(std::int32_t index, IArray* elements) override;
    void insertBefore(const IBase* reference, const IBase* element) override;
    void insertAllBefore(const IBase* reference, IConstEnum* elements) override;
    void insertAllBefore(const IBase* reference, IConstArray* elements) override;
    void insertAllBefore(const IBase* reference, IArray* elements) override;
    void removeAt(std::int32_t index) override;
    void place(std::int32_t index, const IBase* element) override;
    void move(std::int32_t to, std::int32_t from) override;
    std::int32_t indexOf(const IBase* element) const override;
    std::int32_t indexOf(std::int32_t from, const IBase* element) const override;
    void setCount(std::int32_t n) override;
    const IBase* get(std::int32_t index) const override;
    void set(std::int32_t index, const IBase* element) override;
    void sort(ConstArrayComparator comparator, void* context) override;
    void sort(bool ascending) override;

private:
    P<Storage> m_elements;
};

} // namespace peru
