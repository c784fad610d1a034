/*
 * Implements two growable arrays of reference-counted objects, one holding P pointers and one
 * holding PC pointers, over a shared set of templates. Single changes go to the storage directly
 * or through insertOne, while bulk changes run in two stages: the incoming elements are first
 * gathered into a vector, then insertElements or a removal loop applies them. Enumerators hold the
 * same storage object as their array, so they see later changes to it. Both kinds of sort run the
 * same heap sort, with either a caller's comparator or the IComparable order.
 */
#include "framework/core/data/array.h"

#include <utility>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/text/istring.h"

namespace peru {

namespace {

// Insertions read what they insert before the array changes: a short enumerator or one over
// this very array then leaves the array as it was.
template <class Elem, class Enum> std::vector<Elem> readAll(Enum* elements)
{
    std::vector<Elem> result;
    if (!elements)
        return result;
    // The count is asked for once. The array enumerators below report the whole storage even after
    // some elements were taken, so they must be passed in at their start: with 3 elements and 1
    // already taken, the third next call here raises CEndOfEnumError.
    const std::int32_t count = elements->getCount();
    // A count of -1 means the enumerator cannot tell, so hasNext decides where to stop.
    if (count == -1) {
        while (elements->hasNext()) {
            Elem element;
            elements->next(element);
            result.push_back(std::move(element));
        }
        return result;
    }
    // The count is trusted: an enumerator that delivers fewer raises the end of enumeration.
    result.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Elem element;
        elements->next(element);
        result.push_back(std::move(element));
    }
    return result;
}

// Collects what is left from the enumerator's current position. It goes by hasNext and not by the
// count, so a partly read enumerator is fine here; null gives an empty result.
template <class Elem, class Enum> std::vector<Elem> readRemaining(Enum* elements)
{
    std::vector<Elem> result;
    while (elements && elements->hasNext()) {
        Elem element;
        elements->next(element);
        result.push_back(std::move(element));
    }
    return result;
}

// Takes a snapshot of another array, empty for null. Because the snapshot is separate from the
// source's storage, an array can be inserted into itself or removed from itself. get hands out a
// borrowed pointer, which is wrapped in Elem so that the snapshot holds its own.
template <class Elem, class Array> std::vector<Elem> copyOf(Array* other)
{
    std::vector<Elem> result;
    if (!other)
        return result;
    const std::int32_t count = other->getCount();
    result.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        result.push_back(Elem(other->get(i)));
    return result;
}

// Opens a gap of elements.size() slots at index and moves the vector's pointers into it, so the
// vector is used up afterwards. The index must be -1 or lie within 0 and the current count.
template <class Elem>
void insertElements(TCleaningSimpleArray<Elem>& storage, std::int32_t index, std::vector<Elem>& elements)
{
    const std::int32_t n = static_cast<std::int32_t>(elements.size());
    const std::int32_t old = storage.getCount();
    // The end is the count before the storage grows; taken after setCount it would point past the
    // new slots.
    if (index == -1)
        index = old;
    if (n == 0)
        return;
    storage.setCount(old + n);
    // Shifts the tail up to make room. With 4 elements, 2 new ones and index 1, the count becomes
    // 6, the 3 elements at 1 to 3 move to 3 to 5, and slots 1 and 2 receive the new ones. At the
    // end the tail has length 0.
    storage.items().moveBlock(index + n, index, old - index);
    for (std::int32_t i = 0; i < n; ++i)
        storage[index + i] = std::move(elements[static_cast<std::size_t>(i)]);
}

// The element must not be a reference to a slot of this same storage, since it is read only after
// insertSpace has shifted the slots. The callers pass a pointer object built for the call.
template <class Elem> void insertOne(TCleaningSimpleArray<Elem>& storage, std::int32_t index, const Elem& element)
{
    if (index == -1)
        index = storage.getCount();
    storage.items().insertSpace(index, 1);
    storage[index] = element;
}

// Linear search by pointer identity, without calling anything on the elements. A negative start
// counts as 0, and searching for null finds the first empty slot.
template <class Elem>
std::int32_t indexFrom(const TCleaningSimpleArray<Elem>& storage, std::int32_t from, const IBase* element)
{
    for (std::int32_t i = from < 0 ? 0 : from; i < storage.getCount(); ++i) {
        if (storage[i].get() == element)
            return i;
    }
    return -1;
}

// Heap sort: a parent yields to its larger child; of two children the second is taken only when
// it compares greater.
template <class Elem, class Compare>
void siftDown(TSimpleArray<Elem>& items, std::int32_t root, std::int32_t end, Compare& compare)
{
    // Only slots below end belong to the heap. The children of slot i are 2i + 1 and 2i + 2, so
    // slot 1 has children 3 and 4.
    for (;;) {
        std::int32_t child = 2 * root + 1;
        if (child >= end)
            return;
        if (child + 1 < end && compare(&items[child + 1], &items[child]) > 0)
            ++child;
        // Equal elements stop the descent, which saves swaps that would change nothing in the
        // order.
        if (compare(&items[root], &items[child]) >= 0)
            return;
        std::swap(items[root], items[child]);
        root = child;
    }
}

// Sorts so that the comparator's largest element ends up last. Elements are only ever swapped, so
// a comparator that throws leaves them all present in some order. The count and the items
// reference are taken once, so the comparator must not change the array.
template <class Elem, class Compare> void heapSort(TCleaningSimpleArray<Elem>& storage, Compare compare)
{
    TSimpleArray<Elem>& items = storage.items();
    const std::int32_t count = storage.getCount();
    // Builds the heap from the last slot that has a child up to the root: with 5 elements it
    // starts at 5 / 2 - 1 = 1, then does 0. With 0 or 1 elements it starts at -1 and neither loop
    // runs.
    for (std::int32_t parent = count / 2 - 1; parent >= 0; --parent)
        siftDown(items, parent, count, compare);
    // Slot 0 holds the largest of the unsorted part; it is swapped behind that part, which then
    // shrinks by one and is repaired from the root.
    for (std::int32_t end = count - 1; end > 0; --end) {
        std::swap(items[0], items[end]);
        siftDown(items, 0, end, compare);
    }
}

// Orders two slots with null below everything else and two nulls equal. Nulls are settled first
// because compareTo needs an object on both sides.
template <class Elem> std::int32_t naturalOrder(const Elem* a, const Elem* b)
{
    const IBase* x = a->get();
    const IBase* y = b->get();
    if (!x)
        return y ? -1 : 0;
    if (!y)
        return 1;
    // Only the left element is cast to IComparable; the right one is passed to it as a plain
    // IBase. Which element is on the left depends on the heap's course, so all elements of a mixed
    // array should be able to compare with one another.
    return checkedInterfaceCast<IComparable>(x)->compareTo(*y);
}

template <class Elem> void naturalSort(TCleaningSimpleArray<Elem>& storage, bool ascending)
{
    // Descending order negates the whole result, null handling included, so nulls move to the
    // other end without a case of their own.
    if (ascending)
        heapSort(storage, [](const Elem* a, const Elem* b) { return naturalOrder(a, b); });
    else
        heapSort(storage, [](const Elem* a, const Elem* b) { return -naturalOrder(a, b); });
}

// Forward or reverse over an array's storage, read live.
template <class Elem> class TStorageCursor
{
public:
    // Shares ownership of the storage, not of the array object, so a cursor stays usable after its
    // array is released.
    TStorageCursor(const P<TCleaningSimpleArray<Elem>>& elements, bool reverse)
        : m_elements(elements), m_reverse(reverse)
    {
        reset();
    }
    // Both bounds are needed: a reverse cursor runs out at -1, and a forward one at the count. The
    // count is read anew on each call, so elements appended during a forward pass are still
    // visited.
    bool hasNext() const { return m_index >= 0 && m_index < m_elements->getCount(); }
    std::int32_t getCount() const { return m_elements->getCount(); }
    // On empty storage the reverse start is 0 - 1 = -1, which hasNext already treats as the end.
    // The reverse start is fixed here, so later appends are not visited until the next reset.
    void reset() { m_index = m_reverse ? m_elements->getCount() - 1 : 0; }
    // False at the end.
    bool take(Elem& out)
    {
        if (!hasNext())
            return false;
        // Copies the pointer out, so the caller's element stays valid if the array drops it
        // afterwards.
        out = (*m_elements)[m_index];
        m_index += m_reverse ? -1 : 1;
        return true;
    }

private:
    P<TCleaningSimpleArray<Elem>> m_elements;
    std::int32_t m_index = 0;
    bool m_reverse;
};

} // namespace

// Enumerates a CArray in either direction, translating the cursor's false at the end into
// CEndOfEnumError. The position does not move on that error, so reset makes the enumerator usable
// again.
class CArray::CEnum : public CObject, public virtual IEnum
{
public:
    CEnum(const P<Storage>& elements, bool reverse) : m_cursor(elements, reverse) {}
    bool hasNext() override { return m_cursor.hasNext(); }
    std::int32_t getCount() override { return m_cursor.getCount(); }
    void next(P<IBase>& out) override
    {
        if (!m_cursor.take(out))
            throw CEndOfEnumError(this, nullptr);
    }
    void next(PC<IBase>& out) override
    {
        // Goes through the P overload so that the end is handled in one place; out is untouched
        // when that overload throws.
        P<IBase> element;
        next(element);
        out = std::move(element);
    }
    void reset() override { m_cursor.reset(); }

private:
    TStorageCursor<P<IBase>> m_cursor;
};

class CArray::CConstEnum : public CObject, public virtual IConstEnum
{
public:
    CConstEnum(const P<Storage>& elements, bool reverse) : m_cursor(elements, reverse) {}
    bool hasNext() override { return m_cursor.hasNext(); }
    std::int32_t getCount() override { return m_cursor.getCount(); }
    void next(PC<IBase>& out) override
    {
        // The storage holds P pointers, so the element is taken as P first and then handed over as
        // PC.
        P<IBase> element;
        if (!m_cursor.take(element))
            throw CEndOfEnumError(this, nullptr);
        out = std::move(element);
    }
    void reset() override { m_cursor.reset(); }

private:
    TStorageCursor<P<IBase>> m_cursor;
};

// Forward enumeration of a CConstArray. Its storage already holds PC pointers, so the cursor can
// write straight to the caller's variable.
class CConstArray::CConstEnum : public CObject, public virtual IConstEnum
{
public:
    explicit CConstEnum(const P<Storage>& elements) : m_cursor(elements, false) {}
    bool hasNext() override { return m_cursor.hasNext(); }
    std::int32_t getCount() override { return m_cursor.getCount(); }
    void next(PC<IBase>& out) override
    {
        if (!m_cursor.take(out))
            throw CEndOfEnumError(this, nullptr);
    }
    void reset() override { m_cursor.reset(); }

private:
    TStorageCursor<PC<IBase>> m_cursor;
};

// CArray

CArray::CArray() : m_elements(adoptPtr(new Storage(10))) {}

void CArray::add(IBase* element)
{
    m_elements->add(P<IBase>(element));
}

void CArray::addAll(IEnum* elements)
{
    // -1 is turned into a position by insertElements, after the enumerator has been read to its
    // end.
    insertAll(-1, elements);
}

void CArray::addAll(IArray* elements)
{
    insertAll(-1, elements);
}

bool CArray::remove(IBase* element)
{
    return m_elements->remove(P<IBase>(element));
}

void CArray::removeAll(IEnum* elements)
{
    // The elements are gathered before the first removal. An enumerator reading this array live
    // would skip some: removing a from a, b, c at position 0 moves b there, while the cursor goes
    // on at 1 with c.
    for (const P<IBase>& element : readRemaining<P<IBase>>(elements))
        remove(element.get());
}

void CArray::removeAll(IArray* elements)
{
    const std::vector<P<IBase>> others = copyOf<P<IBase>>(elements);
    // An element listed twice in the other array is removed up to twice here, each time at its
    // first remaining position.
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        remove(it->get());
}

void CArray::clear()
{
    m_elements->clear();
}

std::int32_t CArray::getCount() const
{
    return m_elements->getCount();
}

bool CArray::contains(IBase* element) const
{
    return indexOf(element) >= 0;
}

P<IEnum> CArray::createEnum()
{
    return adoptPtr<IEnum>(new CEnum(m_elements, false));
}

P<IConstEnum> CArray::createConstEnum()
{
    return adoptPtr<IConstEnum>(new CConstEnum(m_elements, false));
}

bool CArray::isEmpty() const
{
    return m_elements->getCount() == 0;
}

void CArray::compact()
{
    m_elements->compact();
}

void CArray::insert(std::int32_t index, IBase* element)
{
    insertOne(*m_elements, index, P<IBase>(element));
}

void CArray::insertAll(std::int32_t index, IEnum* elements)
{
    std::vector<P<IBase>> read = readAll<P<IBase>>(elements);
    insertElements(*m_elements, index, read);
}

void CArray::insertAll(std::int32_t index, IArray* elements)
{
    std::vector<P<IBase>> copied = copyOf<P<IBase>>(elements);
    insertElements(*m_elements, index, copied);
}

void CArray::insertBefore(IBase* reference, IBase* element)
{
    m_elements->insertBefore(P<IBase>(reference), P<IBase>(element));
}

void CArray::insertAllBefore(IBase* reference, IEnum* elements)
{
    // indexOf gives -1 for an unknown reference, and insertAll reads -1 as the end, so the missing
    // case needs no branch. The two meanings of -1 must stay matched.
    insertAll(indexOf(reference), elements);
}

void CArray::insertAllBefore(IBase* reference, IArray* elements)
{
    insertAll(indexOf(reference), elements);
}

void CArray::removeAt(std::int32_t index)
{
    m_elements->removeAt(index);
}

void CArray::place(std::int32_t index, IBase* element)
{
    m_elements->place(index, P<IBase>(element));
}

void CArray::move(std::int32_t to, std::int32_t from)
{
    m_elements->move(to, from);
}

std::int32_t CArray::indexOf(IBase* element) const
{
    // Returns the first match, or -1 when there is none.
    return indexFrom(*m_elements, 0, element);
}

std::int32_t CArray::indexOf(std::int32_t from, IBase* element) const
{
    return indexFrom(*m_elements, from, element);
}

void CArray::setCount(std::int32_t n)
{
    m_elements->setCount(n);
}

IBase* CArray::get(std::int32_t index)
{
    return (*m_elements)[index].get();
}

IBase* CArray::get(std::int32_t index) const
{
    return (*m_elements)[index].get();
}

void CArray::set(std::int32_t index, IBase* element)
{
    (*m_elements)[index] = element;
}

P<IEnum> CArray::createReverseEnum()
{
    return adoptPtr<IEnum>(new CEnum(m_elements, true));
}

P<IConstEnum> CArray::createReverseConstEnum()
{
    return adoptPtr<IConstEnum>(new CConstEnum(m_elements, true));
}

void CArray::sort(ArrayComparator comparator, void* context)
{
    // The comparator receives the addresses of live slots, which may hold null, and must handle
    // that itself; context is passed through unchanged.
    heapSort(*m_elements,
             [comparator, context](const P<IBase>* a, const P<IBase>* b) { return comparator(a, b, context); });
}

void CArray::sort(bool ascending)
{
    naturalSort(*m_elements, ascending);
}

// CConstArray

CConstArray::CConstArray() : m_elements(adoptPtr(new Storage(10))) {}

void CConstArray::add(const IBase* element)
{
    m_elements->add(PC<IBase>(element));
}

void CConstArray::addAll(IConstEnum* elements)
{
    insertAll(-1, elements);
}

bool CConstArray::remove(const IBase* element)
{
    return m_elements->remove(PC<IBase>(element));
}

void CConstArray::removeAll(IConstEnum* elements)
{
    // Gathered up front for the same reason as in CArray::removeAll: the enumerator may be reading
    // this very storage.
    for (const PC<IBase>& element : readRemaining<PC<IBase>>(elements))
        remove(element.get());
}

void CConstArray::clear()
{
    m_elements->clear();
}

std::int32_t CConstArray::getCount() const
{
    return m_elements->getCount();
}

bool CConstArray::contains(const IBase* element) const
{
    return indexOf(element) >= 0;
}

P<IConstEnum> CConstArray::createConstEnum()
{
    // The enumerator shares m_elements, so it follows changes made to this array after its
    // creation.
    return adoptPtr<IConstEnum>(new CConstEnum(m_elements));
}

bool CConstArray::isEmpty() const
{
    return m_elements->getCount() == 0;
}

void CConstArray::compact()
{
    m_elements->compact();
}

void CConstArray::insert(std::int32_t index, const IBase* element)
{
    insertOne(*m_elements, index, PC<IBase>(element));
}

void CConstArray::insertAll(std::int32_t index, IConstEnum* elements)
{
    std::vector<PC<IBase>> read = readAll<PC<IBase>>(elements);
    insertElements(*m_elements, index, read);
}

void CConstArray::insertAll(std::int32_t index, IConstArray* elements)
{
    std::vector<PC<IBase>> copied = copyOf<PC<IBase>>(elements);
    insertElements(*m_elements, index, copied);
}

void CConstArray::insertAll(std::int32_t index, IArray* elements)
{
    // Elements of a non-const array are wrapped as PC while being copied; the objects themselves
    // are shared, not duplicated.
    std::vector<PC<IBase>> copied = copyOf<PC<IBase>>(elements);
    insertElements(*m_elements, index, copied);
}

void CConstArray::insertBefore(const IBase* reference, const IBase* element)
{
    m_elements->insertBefore(PC<IBase>(reference), PC<IBase>(element));
}

void CConstArray::insertAllBefore(const IBase* reference, IConstEnum* elements)
{
    // As in CArray, a reference that is not found yields -1 and so appends.
    insertAll(indexOf(reference), elements);
}

void CConstArray::insertAllBefore(const IBase* reference, IConstArray* elements)
{
    insertAll(indexOf(reference), elements);
}

void CConstArray::insertAllBefore(const IBase* reference, IArray* elements)
{
    insertAll(indexOf(reference), elements);
}

void CConstArray::removeAt(std::int32_t index)
{
    m_elements->removeAt(index);
}

void CConstArray::place(std::int32_t index, const IBase* element)
{
    m_elements->place(index, PC<IBase>(element));
}

void CConstArray::move(std::int32_t to, std::int32_t from)
{
    m_elements->move(to, from);
}

std::int32_t CConstArray::indexOf(const IBase* element) const
{
    return indexFrom(*m_elements, 0, element);
}

std::int32_t CConstArray::indexOf(std::int32_t from, const IBase* element) const
{
    return indexFrom(*m_elements, from, element);
}

void CConstArray::setCount(std::int32_t n)
{
    m_elements->setCount(n);
}

const IBase* CConstArray::get(std::int32_t index) const
{
    return (*m_elements)[index].get();
}

void CConstArray::set(std::int32_t index, const IBase* element)
{
    (*m_elements)[index] = element;
}

void CConstArray::sort(ConstArrayComparator comparator, void* context)
{
    // Null slots reach the comparator here too; only the natural order below deals with them on
    // its own.
    heapSort(*m_elements,
             [comparator, context](const PC<IBase>* a, const PC<IBase>* b) { return comparator(a, b, context); });
}

void CConstArray::sort(bool ascending)
{
    naturalSort(*m_elements, ascending);
}

} // namespace peru
