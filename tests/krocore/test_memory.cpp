/*
 * Checks a shared buffer recycler first by direct calls, then through a buffer object built on it.
 * Direct calls ask for a size, learn the capacity granted and must give the buffer back with that
 * same capacity. The object cases run in a fixture that records each buffer reaching the recycler,
 * which separates memory the object owned from memory it borrowed from a shared owner. For
 * borrowed memory they also follow the owner's share count, as that share keeps the bytes valid.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "krocore/debug/TestSeams.h"
#include "krocore/utility/MemoryRecycler.h"
#include "krocore/utility/UTFString.h"

using krocore::UTF8String;
using krocore::utility::MemoryRecycler;
using krocore::utility::RecycledMemory;

namespace {

// Clearing the lowest set bit leaves zero just when there was one bit: 128 & 127 is 0, but 100 &
// 99 is 96. Zero would pass that test too, so it is ruled out first.
bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

TEST(MemoryRecycler, GrantsAtLeastTheSizeAndReusesWhatComesBack) {
    // The sizes sit on edges: 0 must still yield a real buffer, 65 is one past a power of two, and
    // 1 << 18 is the largest request still rounded to one.
    for (size_t size : {size_t{0}, size_t{1}, size_t{64}, size_t{65}, size_t{1000}, size_t{4096}, size_t{1} << 18}) {
        SCOPED_TRACE(size);
        size_t granted = 0;
        void* buffer = MemoryRecycler::Allocate(size, granted);
        ASSERT_NE(buffer, nullptr);
        EXPECT_GE(granted, size);
        EXPECT_TRUE(IsPowerOfTwo(granted));
        std::memset(buffer, 0xAB, granted);  // the whole capacity is usable
        MemoryRecycler::Recycle(buffer, granted);
    }

    // A buffer given back serves the next request of its class.
    size_t granted = 0;
    // Requests for 100 and 120 both round up to 128, so the second can be served by the buffer
    // just returned. The pointer comparison needs no other request in between.
    void* first = MemoryRecycler::Allocate(100, granted);
    MemoryRecycler::Recycle(first, granted);
    size_t again = 0;
    void* second = MemoryRecycler::Allocate(120, again);
    EXPECT_EQ(second, first);
    EXPECT_EQ(again, granted);
    MemoryRecycler::Recycle(second, again);
}

TEST(MemoryRecycler, LargeBuffersComeFromTheHeap) {
    // One byte past the rounded range, 262145 is granted exactly; rounding would have made it
    // 524288.
    const size_t size = (size_t{1} << 18) + 1;
    size_t granted = 0;
    void* buffer = MemoryRecycler::Allocate(size, granted);
    EXPECT_EQ(granted, size);
    std::memset(buffer, 0, granted);
    MemoryRecycler::Recycle(buffer, granted);  // ASan reports a mismatch or leak
}

TEST(MemoryRecycler, RefusesACapacityItNeverGrants) {
    size_t granted = 0;
    void* buffer = MemoryRecycler::Allocate(100, granted);
    // 100 is what was asked for, not what was granted. A refused call must leave the buffer with
    // the caller, since the last line still gives it back.
    EXPECT_THROW(MemoryRecycler::Recycle(buffer, 100), std::invalid_argument);
    EXPECT_THROW(MemoryRecycler::Recycle(buffer, 0), std::invalid_argument);
    MemoryRecycler::Recycle(buffer, granted);
}

TEST(MemoryRecycler, ThreadsShareItSafely) {
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int round = 0; round < 2000; ++round) {
                size_t granted = 0;
                // The sizes cycle through 48, 88, 128, 168 and 208, so the threads compete for
                // more than one capacity.
                auto* buffer = static_cast<unsigned char*>(MemoryRecycler::Allocate(48 + (round % 5) * 40, granted));
                std::memset(buffer, t, granted);
                held.emplace_back(buffer, granted);
                // The oldest buffer is checked once eight newer ones are held, which gives other
                // threads time to overwrite it if they were handed it too.
                if (held.size() > 8) {
                    // A buffer handed to two threads at once would show the other's mark.
                    auto [oldest, capacity] = held.front();
                    for (size_t i = 0; i < capacity; ++i) failures[t] += oldest[i] != t;
                    MemoryRecycler::Recycle(oldest, capacity);
                    held.erase(held.begin());
                }
            }
            for (auto [buffer, capacity] : held) MemoryRecycler::Recycle(buffer, capacity);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Each case watches the buffers that reach MemoryRecycler::Recycle.
class RecycledMemoryTest : public testing::Test {
protected:
    static std::vector<std::pair<const void*, size_t>>& Recycled() {
        // The observer is a plain function with no fixture object to write to, so the record is
        // static. It outlives each case, hence the clear in SetUp.
        static std::vector<std::pair<const void*, size_t>> calls;
        return calls;
    }
    static void Observe(const void* pointer, size_t capacity) { Recycled().emplace_back(pointer, capacity); }
    void SetUp() override {
        Recycled().clear();
        krocore::testseams::SetRecycleObserver(&Observe);
    }
    void TearDown() override { krocore::testseams::SetRecycleObserver(nullptr); }
};

TEST_F(RecycledMemoryTest, SizeZeroIsEmptyAndGivesNothingBack) {
    {
        // Unlike Allocate(0), which returns a buffer, this takes none. The inner scope runs the
        // destructor before the record is read.
        RecycledMemory memory(0);
        EXPECT_EQ(memory.data, nullptr);
        EXPECT_EQ(memory.size, 0u);
        EXPECT_EQ(memory.capacity, 0u);
        EXPECT_FALSE(memory.owner);
    }
    EXPECT_TRUE(Recycled().empty());
}

TEST_F(RecycledMemoryTest, OwnBufferGoesBackOnceWithItsGrantedCapacity) {
    const void* data = nullptr;
    {
        RecycledMemory memory(100);
        ASSERT_NE(memory.data, nullptr);
        EXPECT_EQ(memory.size, 100u);
        EXPECT_EQ(memory.capacity, 128u);
        EXPECT_FALSE(memory.owner);
        // Kept for comparison only; once the block ends the buffer is back with the recycler and
        // must not be read.
        data = memory.data;
    }
    ASSERT_EQ(Recycled().size(), 1u);
    EXPECT_EQ(Recycled()[0], std::make_pair(data, size_t{128}));
}

TEST_F(RecycledMemoryTest, AttachingToAnOwnBufferGivesItBackExactlyOnce) {
    auto text = boost::make_shared<UTF8String>("borrowed bytes");
    const void* ownData = nullptr;
    {
        RecycledMemory memory(1000);
        ownData = memory.data;
        // Attaching gives up the old buffer at once, so the record already holds it, with 1024 for
        // the 1000 asked, before the object dies.
        memory.AttachToExternalBuffer(text, &(*text)[0], text->size());

        ASSERT_EQ(Recycled().size(), 1u);
        EXPECT_EQ(Recycled()[0], std::make_pair(ownData, size_t{1024}));
        EXPECT_EQ(memory.data, reinterpret_cast<const unsigned char*>(text->data()));
        EXPECT_EQ(memory.size, text->size());
        // Borrowed bytes have a size but capacity 0, as there is nothing to give back to the
        // recycler.
        EXPECT_EQ(memory.capacity, 0u);
        EXPECT_EQ(text.use_count(), 2);
    }
    // Destroying the borrowed one releases the share and recycles nothing more.
    EXPECT_EQ(Recycled().size(), 1u);
    EXPECT_EQ(text.use_count(), 1);
}

TEST_F(RecycledMemoryTest, AttachingAgainReleasesTheOldOwner) {
    auto first = boost::make_shared<UTF8String>("first");
    auto second = boost::make_shared<UTF8String>("second");
    RecycledMemory memory(0);
    memory.AttachToExternalBuffer(first, &(*first)[0], first->size());
    // The size comes from the argument, not from the owner: 3 of the 6 bytes of "second".
    memory.AttachToExternalBuffer(second, &(*second)[0], 3);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 2);
    EXPECT_EQ(memory.size, 3u);

    // The present owner again: its share must survive the swap.
    memory.AttachToExternalBuffer(second, &(*second)[1], 2);
    EXPECT_EQ(second.use_count(), 2);
    EXPECT_EQ(memory.data, reinterpret_cast<const unsigned char*>(second->data() + 1));
    EXPECT_TRUE(Recycled().empty());
}

TEST_F(RecycledMemoryTest, AdaptedPayloadKeepsItsOwnerAlive) {
    // A weak pointer sees whether the text still lives without adding a share that would keep it
    // alive.
    boost::weak_ptr<const UTF8String> watch;
    boost::shared_ptr<const RecycledMemory> payload;
    {
        auto text = boost::make_shared<const UTF8String>("{\"name\":\"A\"}");
        watch = text;
        payload = RecycledMemory::AdaptAsRecycledMemory(text, text->data(), text->size());
        EXPECT_EQ(payload->data, reinterpret_cast<const unsigned char*>(text->data()));  // not copied
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload->data), payload->size), "{\"name\":\"A\"}");
    payload.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(Recycled().empty());
}

TEST_F(RecycledMemoryTest, AdaptingZeroBytesStillHoldsTheOwnerShare) {
    auto text = boost::make_shared<const UTF8String>();
    {
        auto payload = RecycledMemory::AdaptAsRecycledMemory(text, text->data(), 0);
        EXPECT_EQ(payload->size, 0u);
        EXPECT_EQ(payload->capacity, 0u);
        // Zero bytes with an owner differ from RecycledMemory(0), which has none: the share is
        // held until the payload goes.
        EXPECT_TRUE(payload->owner);
        EXPECT_EQ(text.use_count(), 2);
    }
    EXPECT_EQ(text.use_count(), 1);
    EXPECT_TRUE(Recycled().empty());
}
