// Change records: stream form, the merge rule of queued records, and the reference-counted queues.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/ParamTestUtil.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace caudioparamchangetest {
namespace {

using paramtest::Bytes;
using paramtest::Image;
using paramtest::message;

// Fields not set here keep their defaults, so two formats from this function differ only in type
// and element size.
CAudioParamFormat formatOf(int32_t dtype, int32_t esize = 1) {
    CAudioParamFormat f;
    f.esize = esize;
    f.dtype = dtype;
    return f;
}

// A change over caller-owned values (and items for string data).
struct Change {
    QEL_STDLIB_FALSE_POSITIVES_BEGIN
    Change(int32_t dtype, int32_t group, int32_t first, std::vector<double> v, bool truncate,
           const char* prefix = "t") {
        // The argument is moved from here, so the count below has to be read from the member.
        values = std::move(v);
        c.group = group;
        c.first = first;
        c.count = static_cast<int32_t>(values.size());
        c.truncate = truncate;
        c.format = formatOf(dtype);
        if (dtype != kParamDataNumeric) {
            // Each value becomes a text "<prefix><value>" under a fresh key.
            for (double& x : values) {
                // For string data an element's double holds the key of its item, not the text.
                // With the default prefix the values 1 and 2 become the texts "t1" and "t2".
                x = items.addString(CString((prefix + std::to_string(int(x))).c_str()));
            }
        }
        // The change only borrows the vector and the item set of this object. It is valid while
        // this Change lives, and a copied Change would still point into the first one. Later
        // writes to values are seen through it.
        c.values = values.data();
        c.items = &items;
    }
    QEL_STDLIB_FALSE_POSITIVES_END
    std::vector<double> values;
    // Stays empty for numeric data, though the change points to it in that case too.
    CAudioParamData items;
    CAudioParamChange c;
};

// Reads group 0 only, and one value per element, which suits the element size of 1 used here.
// String keys are turned into their texts because two storages can hold the same texts under
// different keys.
std::vector<std::string> contents(const CAudioParamStorage& s) {
    std::vector<std::string> out;
    for (int32_t e = 0; e < s.elementCount(0); ++e) {
        const double v = *s.element(0, e);
        out.push_back(s.format().isNumeric()
                          ? std::to_string(v)
                          : objtest::str(s.items().getString(CAudioParamData::keyOf(v))));
    }
    return out;
}

TEST(CAudioParamChange, NumericStreamFormHasTheHeaderThenTheValues) {
    Change ch(kParamDataNumeric, 3, 1, {0.25, -7}, true);
    ch.c.format.isSingleElement = true;
    ch.c.format.defVersion = 4;
    const Bytes bytes = paramtest::saved([&](COutputStream& s) { return ch.c.save(s); });
    // Nine 32-bit fields come first: group 3, first element 1, count 2, truncate 1, element size
    // 1, numeric type 0, the two single flags 0 and 1, and definition version 4. That is 36 bytes,
    // followed by two doubles of 8 bytes each.
    EXPECT_EQ(bytes, Image()
                         .i32(3)
                         .i32(1)
                         .i32(2)
                         .i32(1)
                         .i32(1)
                         .i32(0)
                         .i32(0)
                         .i32(1)
                         .i32(4)
                         .f64(0.25)
                         .f64(-7)
                         .bytes);
    EXPECT_EQ(bytes.size(), 36u + 16u);

    // The loaded change points into the holder's values instead of owning them, so the holder must
    // live at least as long as the change.
    CAudioParamChangeData holder;
    CAudioParamChange back;
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(message(back.load(holder, reader)), "<no error>");
    EXPECT_EQ(back.group, 3);
    EXPECT_TRUE(back.truncate);
    EXPECT_EQ(back.format, ch.c.format);
    EXPECT_EQ(back.values, holder.values.data());
    EXPECT_EQ(back.values[1], -7);
}

TEST(CAudioParamChange, StringStreamFormRenumbersKeysBeforeTheItemSet) {
    Change ch(kParamDataString, 0, 0, {7, 8, 9}, false);
    ch.items.removeItem(1);  // the keys named by the values are now 2, 3, 4
    // The elements now hold the keys 4, 2, 3 for the texts "x", "t8", "t9". The assignment reaches
    // the change because it points at this vector.
    ch.values[0] = ch.items.addString(CString("x"));
    const Bytes bytes = paramtest::saved([&](COutputStream& s) { return ch.c.save(s); });
    // The keys follow the 36-byte header as 32-bit integers, not doubles, so three of them end at
    // byte 48. They are numbered 1, 2, 3 in element order, whatever the keys were in memory.
    const Bytes keys(bytes.begin() + 36, bytes.begin() + 48);
    EXPECT_EQ(keys, Image().i32(1).i32(2).i32(3).bytes);

    CAudioParamChangeData holder;
    CAudioParamChange back;
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(message(back.load(holder, reader)), "<no error>");
    // Texts are compared rather than keys: what must survive the renumbering is which text each
    // element names.
    std::vector<std::string> texts;
    for (int32_t k = 0; k < back.count; ++k) {
        texts.push_back(
            objtest::str(back.items->getString(CAudioParamData::keyOf(back.values[k]))));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "t8", "t9"}));
}

// Loads a change from bytes; the message (or "<no error>") and the values the holder kept.
std::pair<std::string, int32_t> loadChange(const Bytes& bytes) {
    // A new holder is used for each load, so the returned count shows what this load alone stored.
    CAudioParamChangeData holder;
    CAudioParamChange back;
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::string text = message(back.load(holder, reader));
    return {text, holder.values.count()};
}

TEST(CAudioParamChange, DamagedStreamFormsFail) {
    // Holds just the group and the first element. Each case copies it and appends count, truncate,
    // element size, data type, the two single flags and the version.
    const Image header = Image().i32(0).i32(0);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    // The huge count is paired with element size 4 because 2^30 * 4 is 2^32, which wraps to 0 in
    // 32-bit arithmetic; a size check on such a product would let it through. In the last case two
    // doubles need 16 bytes and only 8 follow.
    const Case cases[] = {
        {"negative count", Image(header).i32(-1).i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).bytes,
         "Change record out of range (group 0, elements 0 + -1)."},
        {"huge count",
         Image(header).i32(1 << 30).i32(0).i32(4).i32(0).i32(0).i32(0).i32(0).f64(1).bytes,
         "Change record out of range (group 0, elements 0 + 1073741824)."},
        {"element size 0", Image(header).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).bytes,
         "Invalid format in change record (esize=0, dtype=0)."},
        {"key without item",
         Image(header)
             .i32(1)
             .i32(0)
             .i32(1)
             .i32(1)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(5)
             .i32(1)
             .i32(1)
             .i32(1)
             .str("a")
             .bytes,
         "Key 5 names no data item."},
        {"cut in the values",
         Image(header).i32(2).i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).f64(1).bytes,
         "Count 2 exceeds the 8 bytes left in the data set."},
    };
    for (const Case& c : cases) EXPECT_EQ(loadChange(c.bytes).first, c.expected) << c.what;
}

// Group and element indexes, data types and element sizes are refused as a definition and a
// storage would refuse them, before anything is sized by them.
TEST(CAudioParamChange, LoadRefusesWhatNoParameterCouldHold) {
    // group, first, count, truncate, esize, dtype, single group, single element, defVersion
    const auto head = [](int32_t group, int32_t first, int32_t count, int32_t esize,
                         int32_t dtype) {
        // Truncate and both single flags are 0 and the version is 1, leaving the five varied
        // fields as the only possible cause of a refusal.
        return Image().i32(group).i32(first).i32(count).i32(0).i32(esize).i32(dtype).i32(0).i32(
            0).i32(1);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    // Several rows have a count of 0 and no value bytes, so the header is seen to be judged by
    // itself. Group indexes run from 0 to 255. 257 elements are too many only together with the
    // largest element size, which shows that the limit is on values in a group, not on elements.
    const Case cases[] = {
        {"group INT32_MAX (36-byte record)", head(INT32_MAX, 0, 0, 1, 0).bytes,
         "Change record out of range (group 2147483647, elements 0 + 0)."},
        {"group 10000000", head(10000000, 0, 0, 1, 0).bytes,
         "Change record out of range (group 10000000, elements 0 + 0)."},
        {"group past the last", head(kParamMaxGroups, 0, 0, 1, 0).bytes,
         "Change record out of range (group 256, elements 0 + 0)."},
        {"negative group", head(-2, 0, 0, 1, 0).bytes,
         "Change record out of range (group -2, elements 0 + 0)."},
        {"first element 0x7FFFFFFE", head(0, 0x7FFFFFFE, 0, 1, 0).bytes,
         "Change record out of range (group 0, elements 2147483646 + 0)."},
        {"whole set from a far element", head(9999, 0x7FFFFFFE, 1, 1, 0).f64(1).bytes,
         "Change record out of range (group 9999, elements 2147483646 + 1)."},
        {"elements x size past a group", head(0, 0, 257, kParamMaxElementSize, 0).bytes,
         "Change record out of range (group 0, elements 0 + 257)."},
        {"negative first", head(0, -1, 1, 1, 0).f64(1).bytes,
         "Change record out of range (group 0, elements -1 + 1)."},
        {"data type 3", head(0, 0, 1, 1, 3).i32(1).i32(0).bytes,
         "Invalid format in change record (esize=1, dtype=3)."},
        {"text of element size 2", head(9999, 0, 17, 2, 1).bytes,
         "Invalid format in change record (esize=2, dtype=1)."},
        {"huge element size", head(0, 0, 0, INT32_MAX, 0).bytes,
         "Invalid format in change record (esize=2147483647, dtype=0)."},
    };
    for (const Case& c : cases) {
        // The 0 in the expected pair checks that the holder was left without values, not only that
        // the message is right.
        EXPECT_EQ(loadChange(c.bytes), std::make_pair(std::string(c.expected), 0)) << c.what;
    }
    // The edges themselves are taken.
    for (const Image& edge : {Image(head(kParamMaxGroups - 1, 0, 1, 1, 0)).f64(2),
                              Image(head(0, kParamMaxGroupValues - 1, 1, 1, 0)).f64(2)}) {
        // One edge is the last group index. The other is a single one-value element that ends
        // exactly at kParamMaxGroupValues.
        EXPECT_EQ(loadChange(edge.bytes).first, "<no error>");
    }
}

// The merge rule: whenever a queued record q accepts a later change c, applying the merged
// record gives exactly what applying q and then c gives; checked over every small layout of
// both ranges, both truncate flags and both kinds of data.
TEST(CAudioParamPendingChange, MergedRecordEqualsApplyingBothInOrder) {
    // Both outcomes are counted, because a merge that refused everything would pass the comparison
    // without testing anything.
    int32_t merged = 0;
    int32_t refused = 0;
    // The loops give q's first element, count and truncate flag, then the same for c: 40 layouts
    // of q by 64 of c, 2560 for each data type. The base has three elements, so the ranges start
    // inside it, at its end and beyond it.
    for (int32_t dtype : {kParamDataNumeric, kParamDataString}) {
        for (int32_t v = 0; v <= 4; ++v)
            for (int32_t b = 0; b <= 3; ++b)
                for (int32_t qt = 0; qt <= 1; ++qt)
                    for (int32_t u = 0; u <= 7; ++u)
                        for (int32_t n = 0; n <= 3; ++n)
                            for (int32_t ct = 0; ct <= 1; ++ct) {
                                std::vector<double> qv, cv;
                                // The base uses 1 to 3, q uses 10 and up, c uses 20 and up, and
                                // the text prefixes differ too, so a wrong element in a failure
                                // message shows which change it came from.
                                for (int32_t k = 0; k < b; ++k) qv.push_back(10 + k);
                                for (int32_t k = 0; k < n; ++k) cv.push_back(20 + k);
                                Change q(dtype, 0, v, qv, qt != 0, "q");
                                Change c(dtype, 0, u, cv, ct != 0, "c");
                                Change base(dtype, CAudioParamChange::kWholeSet, 0, {1, 2, 3},
                                            false, "d");

                                // The reference result: base, q and c are applied one after the
                                // other with no merging involved.
                                CAudioParamStorage twoSteps;
                                twoSteps.applyChange(base.c);
                                twoSteps.applyChange(q.c);
                                twoSteps.applyChange(c.c);

                                CAudioParamPendingList list;
                                CAudioParamPendingChange* record = list.add(&list, q.c, 0.0);
                                // A refusal is a valid answer for any layout here, so the test
                                // goes on to the next one; only an accepted merge has a result to
                                // compare.
                                if (!record->merge(c.c)) {
                                    ++refused;
                                    continue;
                                }
                                ++merged;
                                CAudioParamStorage oneStep;
                                oneStep.applyChange(base.c);
                                oneStep.applyChange(record->change);
                                // Stops at the first layout that differs and prints its ranges and
                                // flags. contents compares texts, as the two storages need not use
                                // the same keys.
                                ASSERT_EQ(contents(oneStep), contents(twoSteps))
                                    << "dtype " << dtype << " q{" << v << "," << b << "," << qt
                                    << "} c{" << u << "," << n << "," << ct << "}";
                                if (dtype != kParamDataNumeric) {
                                    // Items of replaced elements must leave the record. With q on
                                    // elements 0 and 1 and c on element 1, the merged record names
                                    // "q10" and "c20", so it holds two items and "q11" is gone.
                                    EXPECT_EQ(record->change.items->count(), record->change.count)
                                        << "the record keeps exactly the items its elements name";
                                }
                            }
    }
    // These bounds keep the test meaningful: enough layouts must merge, and enough must be
    // refused.
    EXPECT_GT(merged, 500);
    EXPECT_GT(refused, 50);
}

TEST(CAudioParamPendingChange, MergeCasesOfTheContract) {
    // A change of element 5 after elements 0..3 leaves a gap: refused; element 4 merges.
    Change q(kParamDataNumeric, 0, 0, {1, 2, 3, 4}, false);
    CAudioParamPendingList list;
    CAudioParamPendingChange* r = list.add(&list, q.c, 0.0);
    // The temporary Change lives until the end of this statement, so merge has to copy the values
    // it wants to keep. A refused merge must leave the record usable, as the next one is made into
    // the same record.
    EXPECT_FALSE(r->merge(Change(kParamDataNumeric, 0, 5, {9}, false).c));
    EXPECT_TRUE(r->merge(Change(kParamDataNumeric, 0, 4, {5}, false).c));
    EXPECT_EQ(r->change.count, 5);

    // A truncating change of elements 0..1 into elements 0..5.
    Change six(kParamDataNumeric, 0, 0, {1, 2, 3, 4, 5, 6}, false);
    CAudioParamPendingChange* t = list.add(&list, six.c, 0.0);
    // The old elements 2 to 5 drop out because the truncation would cut them anyway. The flag
    // stays set so that applying the record also shortens the storage.
    EXPECT_TRUE(t->merge(Change(kParamDataNumeric, 0, 0, {7, 8}, true).c));
    EXPECT_EQ(t->change.first, 0);
    EXPECT_EQ(t->change.count, 2);
    EXPECT_TRUE(t->change.truncate);

    // A change of elements 1..2 into elements 2..5: elements 1..5, new values at 1 and 2.
    Change late(kParamDataNumeric, 0, 2, {20, 30, 40, 50}, false);
    CAudioParamPendingChange* m = list.add(&list, late.c, 0.0);
    // The record has to grow at its front: its first element moves from 2 to 1, 12 replaces the 20
    // at element 2, and 30, 40 and 50 stay at elements 3 to 5.
    EXPECT_TRUE(m->merge(Change(kParamDataNumeric, 0, 1, {11, 12}, false).c));
    EXPECT_EQ(m->change.first, 1);
    EXPECT_EQ(std::vector<double>(m->change.values, m->change.values + m->change.count),
              (std::vector<double>{11, 12, 30, 40, 50}));

    // Another format is refused.
    Change other(kParamDataNumeric, 0, 2, {1}, false);
    // Element 2 lies inside the record's range of 1 to 5, so the differing version is the only
    // thing left to refuse.
    other.c.format.defVersion = 1;
    EXPECT_FALSE(m->merge(other.c));
}

// The records of one listener, chained in list order as its collector chains them.
struct Chain {
    CAudioParamPendingChange* add(CAudioParamPendingList& list, const CAudioParamChange& c, double t) {
        CAudioParamPendingChange* record = list.add(&list, c, t);
        // Links the records of this chain only; the list may hold records of other chains between
        // them.
        if (last != nullptr) last->nextInBatch = record;
        else first = record;
        last = record;
        return record;
    }
    bool tryMerge(const CAudioParamChange& c, double t) const {
        // An empty chain passes a null first record, which gives false.
        return CAudioParamPendingList::tryMergeInChain(first, c, t);
    }
    CAudioParamPendingChange* first = nullptr;
    CAudioParamPendingChange* last = nullptr;
};

TEST(CAudioParamPendingList, TryMergeFindsTheCandidateByGroupAndTime) {
    CAudioParamPendingList list;
    Chain a;
    Change first(kParamDataNumeric, 0, 2, {1}, false);
    Change second(kParamDataNumeric, 0, 2, {2}, false);

    a.add(list, first.c, 0.0);
    EXPECT_TRUE(a.tryMerge(second.c, 0.0));
    EXPECT_EQ(list.count(), 1);
    // The merge wrote the new value into the queued record instead of adding a second one.
    EXPECT_EQ(list.head()->record->change.values[0], 2);

    // The limit 2^-52 is about 2.2e-16, so 1e-15 lies outside it and 1e-16 within.
    EXPECT_FALSE(a.tryMerge(second.c, 1e-15)) << "another moment";
    EXPECT_TRUE(a.tryMerge(second.c, 1e-16)) << "within 2^-52";
    // The list does hold a matching record at this point, but the search follows the chain, and
    // this one is empty.
    EXPECT_FALSE(Chain{}.tryMerge(second.c, 0.0)) << "no record of the parameter";
    Change group1(kParamDataNumeric, 1, 2, {3}, false);
    EXPECT_FALSE(a.tryMerge(group1.c, 0.0)) << "another group";

    // A whole-set record queued after the candidate, not earlier in time, blocks the merge;
    // whole-set changes never merge.
    Change whole(kParamDataNumeric, CAudioParamChange::kWholeSet, 0, {5}, false);
    a.add(list, whole.c, 0.0);
    // Merging into the first record would put the change ahead of the whole-set record, which
    // comes later in the list and would then overwrite it.
    EXPECT_FALSE(a.tryMerge(second.c, 0.0));
    EXPECT_FALSE(a.tryMerge(whole.c, 0.0));
    // A later record of the group after the whole-set one becomes the candidate again.
    a.add(list, first.c, 0.0);
    EXPECT_TRUE(a.tryMerge(second.c, 0.0));
    // The three records are the ones added explicitly; no tryMerge call added any.
    EXPECT_EQ(list.count(), 3);
}

TEST(CAudioParamPendingList, RecordsAreSharedByReferenceAndNodesReused) {
    CAudioParamPendingList batch;
    CAudioParamPendingList queue;
    Change ch(kParamDataString, 0, 0, {1, 2}, false);
    CAudioParamPendingChange* record = batch.add(&batch, ch.c, -1.0);
    EXPECT_EQ(record->timeStamp, -1.0);
    EXPECT_NE(record->change.items, ch.c.items) << "the record owns clones of the items";
    // Emptying the caller's item set must not reach the record, whose second element still has to
    // find its text "t2".
    ch.items.clear();
    EXPECT_EQ(objtest::str(record->change.items->getString(
                  CAudioParamData::keyOf(record->change.values[1]))),
              "t2");

    ASSERT_TRUE(queue.append(record));
    // Each list that holds the record counts as one reference, so clearing the batch leaves the
    // queue's reference and the record stays alive.
    EXPECT_EQ(record->refCount(), 2);
    batch.clear();
    EXPECT_EQ(record->refCount(), 1);
    EXPECT_TRUE(batch.isEmpty());
    // One record may sit in a list many times. Each node holds a reference of its own, so the
    // clear below has 101 to give back.
    for (int32_t i = 0; i < 100; ++i) queue.append(record);
    EXPECT_EQ(queue.count(), 101);
    queue.clear();  // drops every reference; the record is freed (checked by the sanitizer)
    EXPECT_EQ(queue.count(), 0);
}

// Lists on a node store: what a writer reserved is what the graph thread takes, the nodes go
// back as records leave, and a second batch of the same size makes no block.
TEST(CAudioParamNodeStore, ReservedNodesServeTheListsAndComeBack) {
    // Declared before the lists so that it is destroyed after them, as their nodes go back to it.
    CAudioParamNodeStore store;
    CAudioParamPendingList pending;
    CAudioParamPendingList queue;
    // The store is set while the lists are still empty; the end of the test shows that a list
    // already holding nodes does not take one.
    pending.setNodeStore(&store);
    queue.setNodeStore(&store);
    Change ch(kParamDataNumeric, 0, 0, {1}, false);
    for (int32_t round = 0; round < 2; ++round) {
        // 200 records, each held by two lists, need 400 nodes.
        store.reserve(400);
        for (int32_t i = 0; i < 200; ++i) {
            CAudioParamPendingChange* record = pending.add(&pending, ch.c, static_cast<double>(i));
            ASSERT_NE(record, nullptr);
            ASSERT_TRUE(queue.append(record));
        }
        store.handedOver(400);
        EXPECT_EQ(store.nodesInUse(), 400);
        // Gives back 200 nodes, while the records live on through the queue's references.
        pending.clear();
        // The queue keeps the records not yet due, in their order.
        queue.removeTaken([](CAudioParamPendingChange* r) { return static_cast<int32_t>(r->timeStamp) % 2 == 0; });
        ASSERT_EQ(queue.count(), 100);
        double last = -1.0;
        for (const auto* n = queue.head(); n != nullptr; n = n->next) {
            EXPECT_GT(n->record->timeStamp, last);
            EXPECT_EQ(n->record->refCount(), 1);
            last = n->record->timeStamp;
        }
        EXPECT_EQ(store.nodesInUse(), 100);
        // Appending right after a removal fails if the tail still points at a removed node. The
        // record is now in the queue twice, which its reference count allows.
        queue.append(queue.head()->record);
        EXPECT_EQ(queue.count(), 101) << "the tail follows what was kept";
        queue.clear();
        EXPECT_EQ(store.nodesInUse(), 0);
    }
    EXPECT_EQ(store.graphThreadBlocks(), 0);
    // Two rounds without reuse would need 800 nodes. The bound of 400 plus one block, for rounding
    // up to whole blocks, shows that the second round ran on the nodes of the first.
    EXPECT_LE(store.suppliedNodes(), 400 + CAudioParamNodeStore::kNodesPerBlock);
    // A list holding nodes of its own keeps them.
    CAudioParamPendingList own;
    // This node was made without a store, so the list must go on without one: nodeStore stays null
    // and the node does not end up in a store it did not come from.
    own.add(&own, ch.c, 0.0);
    own.setNodeStore(&store);
    EXPECT_EQ(own.nodeStore(), nullptr);
}

// A writer reserves batches of changing sizes and hands each to the graph thread, which takes
// its nodes while it still holds the previous batch's, as parameter lists do until the next
// block: it never has to make a block of its own, and the store stays within a bound.
TEST(CAudioParamNodeStore, WriterAndGraphThreadStress) {
    CAudioParamNodeStore store;
    constexpr int32_t kBatches = 3000;
    constexpr int32_t kLargest = 300;
    // A one-place handover between the threads: 0 means the place is free, any other value is the
    // size of a reserved batch. The writer stores only when it reads 0, the graph thread only when
    // it does not.
    std::atomic<int64_t> slot{0};
    std::thread graph([&] {
        std::vector<CAudioParamNodeStore::Node*> previous, current;
        // Sized for the largest batch up front, so the vectors do not reallocate while nodes are
        // being taken.
        previous.reserve(kLargest);
        current.reserve(kLargest);
        for (int32_t b = 0; b < kBatches; ++b) {
            int64_t n = 0;
            while ((n = slot.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
            for (int64_t i = 0; i < n; ++i) current.push_back(store.take());
            // Reported before the slot is freed, so that the count is up to date when the writer
            // makes its next reservation.
            store.handedOver(n);
            // Freed before the previous nodes are given back, so the writer can reserve while give
            // is running; that overlap is what the test puts under stress.
            slot.store(0, std::memory_order_release);
            for (CAudioParamNodeStore::Node* node : previous) store.give(node);
            // The batch just taken becomes the one held through the next round. The clear then
            // drops pointers whose nodes have already been given back.
            previous.swap(current);
            current.clear();
        }
        for (CAudioParamNodeStore::Node* node : previous) store.give(node);
    });
    for (int32_t b = 0; b < kBatches; ++b) {
        // Sizes run from 1 to 300 in a scattered order: 1, 38, 75 and so on. The added 1 matters,
        // as a size of 0 would read as a free slot and the graph thread would wait forever.
        const int64_t n = 1 + (b * 37) % kLargest;
        while (slot.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        store.reserve(n);
        // The release store pairs with the graph thread's acquire load, so a batch is fully
        // reserved before its size can be seen.
        slot.store(n, std::memory_order_release);
    }
    // The thread uses the store and the slot by reference, so it must end before the counters are
    // read and before those locals go away.
    graph.join();
    EXPECT_EQ(store.graphThreadBlocks(), 0);
    EXPECT_EQ(store.nodesInUse(), 0);
    // At worst three batches exist at once: the previous one still held, the current one just
    // taken and the next one being reserved. The extra block covers rounding up.
    EXPECT_LE(store.suppliedNodes(), 3 * kLargest + CAudioParamNodeStore::kNodesPerBlock);
}

}  // namespace
}  // namespace caudioparamchangetest
}  // namespace qel
