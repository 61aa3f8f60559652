// CSeqLockValue: records of odd sizes come back whole, and a reader racing a writer at full
// speed never sees a record mixed from two stores.
#include "Sources/Core/CSeqLockValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace qel {
namespace cseqlockvaluetest {
namespace {

TEST(CSeqLockValue, RecordsOfAnySizeComeBackAsStored) {
    struct Small {
        uint8_t a = 0;
        bool b = false;
    };
    struct Mixed {
        int32_t n = 0;
        bool flag = false;
        const void* p = nullptr;
        double x = 0.0;
        uint8_t tail[3] = {};
    };
    CSeqLockValue<Small> small;
    Small s;
    ASSERT_TRUE(small.tryLoad(s));
    EXPECT_EQ(s.a, 0);
    small.store(Small{200, true});
    ASSERT_TRUE(small.tryLoad(s));
    EXPECT_EQ(s.a, 200);
    EXPECT_TRUE(s.b);

    CSeqLockValue<Mixed> mixed;
    int anchor = 0;
    for (int32_t i = 1; i <= 3; ++i) {
        mixed.store(Mixed{-i, i % 2 == 1, &anchor + i, i * 0.25, {1, 2, static_cast<uint8_t>(i)}});
        Mixed m;
        ASSERT_TRUE(mixed.tryLoad(m));
        EXPECT_EQ(m.n, -i);
        EXPECT_EQ(m.flag, i % 2 == 1);
        EXPECT_EQ(m.p, &anchor + i);
        EXPECT_EQ(m.x, i * 0.25);
        EXPECT_EQ(m.tail[2], i);
    }
}

// Every store writes one number into all fields: a torn read would show two numbers. What a
// reader sees never goes back, and it sees the last store once the writer is done.
TEST(CSeqLockValue, AReaderRacingAWriterSeesWholeRecordsInOrder) {
    struct Record {
        int64_t words[6];
    };
    constexpr int64_t kStores = 200000;
    CSeqLockValue<Record> value(Record{});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int64_t k = 1; k <= kStores; ++k) {
            Record r;
            for (int64_t& w : r.words) w = k;
            value.store(r);
        }
        done.store(true, std::memory_order_release);
    });
    int64_t last = 0;
    int64_t loads = 0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        Record r;
        if (value.tryLoad(r)) {
            ++loads;
            for (int64_t w : r.words) ASSERT_EQ(w, r.words[0]);
            ASSERT_GE(r.words[0], last);
            last = r.words[0];
        }
        if (finished) break;
    }
    writer.join();
    EXPECT_EQ(last, kStores);
    EXPECT_GT(loads, 0);
}

}  // namespace
}  // namespace cseqlockvaluetest
}  // namespace qel
