/*
 * Checks how a partitioned bucket stores, finds, counts and drops elements under partition names.
 * The fixture gives each test an empty bucket, a factory for plain objects that it keeps alive,
 * and a reader that drains an enumerator into raw pointers. A null name addresses all partitions
 * at once, so many calls run both with a name and with null. The steps inside a test build on each
 * other, so their order matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/data/partitioned_bucket.h"

namespace {

using peru::P;
using peru::String;

class CBucketItem : public peru::CObject
{
};

class PartitionedBucket : public ::testing::Test
{
protected:
    // The vector keeps a reference to each object, so a test may pass item().get() straight on and
    // later find the object by its creation index.
    P<peru::IBase> item() { return items.emplace_back(peru::adoptPtr<peru::IBase>(new CBucketItem())); }

    // Returns bare pointers for identity comparison; the references held in items keep them valid,
    // not this result.
    std::vector<peru::IBase*> read(P<peru::IEnum> e)
    {
        std::vector<peru::IBase*> result;
        while (e->hasNext()) {
            P<peru::IBase> element;
            e->next(element);
            result.push_back(element.get());
        }
        return result;
    }

    const String all = String::null();
    peru::CPartitionedBucket bucket;
    std::vector<P<peru::IBase>> items;
};

TEST_F(PartitionedBucket, NamesAreCaseInsensitive)
{
    P<peru::IBase> a = item();
    bucket.add("Codec", a.get());
    EXPECT_TRUE(bucket.contains("codec", a.get()));
    EXPECT_TRUE(bucket.contains(all, a.get()));
    EXPECT_FALSE(bucket.contains("other", a.get()));
    EXPECT_EQ(bucket.getCount("CODEC"), 1);
}

TEST_F(PartitionedBucket, NullNameSpansAllPartitions)
{
    P<peru::IBase> shared = item();
    bucket.add("one", shared.get());
    bucket.add("one", item().get());
    bucket.add("two", shared.get());
    bucket.add("two", item().get());
    bucket.add("two", item().get());
    // Two entries under "one" plus three under "two": the shared element counts once per
    // partition, not once overall.
    EXPECT_EQ(bucket.getCount(all), 5);
    EXPECT_EQ(read(bucket.createEnum(all)).size(), 5u);
    EXPECT_EQ(bucket.createConstEnum(all)->getCount(), 5);

    // One call takes the shared element out of both partitions, which lowers the total from 5 to
    // 3.
    EXPECT_TRUE(bucket.remove(all, shared.get()));
    EXPECT_FALSE(bucket.contains(all, shared.get()));
    EXPECT_EQ(bucket.getCount(all), 3);
    EXPECT_FALSE(bucket.remove(all, shared.get()));

    // Every partition sees the whole list, although the enumerator can be read only once.
    P<peru::IArray> rest = peru::adoptPtr<peru::IArray>(new peru::CArray());
    for (std::size_t i = 1; i < items.size(); ++i)
        rest->add(items[i].get());
    bucket.removeAll(all, rest->createEnum().get());
    EXPECT_TRUE(bucket.isEmpty(all));
    EXPECT_TRUE(bucket.isEmpty("one"));
    EXPECT_EQ(bucket.getCount(all), 0);

    // Emptied partitions still exist until they are removed.
    bucket.add("one", shared.get());
    EXPECT_FALSE(bucket.isEmpty(all));
    bucket.removePartition(all);
    EXPECT_EQ(bucket.getCount(all), 0);
    EXPECT_FALSE(bucket.contains(all, shared.get()));
    bucket.add("one", shared.get());
    EXPECT_EQ(bucket.getCount("one"), 1);
}

TEST_F(PartitionedBucket, MissingPartitions)
{
    // An unknown name reads as an empty partition, and removing from it or compacting it must not
    // throw.
    EXPECT_TRUE(read(bucket.createEnum("none")).empty());
    EXPECT_EQ(bucket.createEnum("none")->getCount(), 0);
    EXPECT_EQ(bucket.createConstEnum("none")->getCount(), 0);
    EXPECT_TRUE(bucket.isEmpty("none"));
    EXPECT_FALSE(bucket.remove("none", item().get()));
    bucket.removeAll("none", peru::newEmptyEnum().get());
    bucket.compact("none");
    bucket.removePartition("none");
    EXPECT_TRUE(read(bucket.createEnum(all)).empty());
}

TEST_F(PartitionedBucket, RemovePartitionAndAddAll)
{
    P<peru::IArray> source = peru::adoptPtr<peru::IArray>(new peru::CArray());
    source->add(item().get());
    source->add(item().get());
    bucket.addAll("codecs", source->createEnum().get());
    bucket.add("formats", item().get());
    EXPECT_EQ(read(bucket.createEnum("Codecs")), (std::vector<peru::IBase*>{items[0].get(), items[1].get()}));
    // Two of the three elements go with the partition, whatever the case of its name, so only
    // items[2] is left.
    bucket.removePartition("CODECS");
    EXPECT_EQ(bucket.getCount(all), 1);
    bucket.compact(all);
    EXPECT_EQ(read(bucket.createEnum(all)), std::vector<peru::IBase*>{items[2].get()});
}

} // namespace
