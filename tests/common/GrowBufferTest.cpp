#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GrowBuffer.h"

namespace {

// Records every call in order, and fails the allocations it is told to. Its allocator finds
// it through the opaque pointer, so several can record at once.
struct Recorder {
    std::vector<std::string> events;
    std::vector<void*> live;
    bool failNext = false;
    const BufferAllocator allocator = {Allocate, Release, this};

    Recorder() = default;
    Recorder(const Recorder&) = delete; // a copy's allocator would still point at the original
    Recorder& operator=(const Recorder&) = delete;

    static void* Allocate(void* opaque, size_t n)
    {
        Recorder* self = static_cast<Recorder*>(opaque);
        self->events.push_back("allocate " + std::to_string(n) + " with " + std::to_string(self->live.size()) +
                               " held");
        if (self->failNext) {
            self->failNext = false;
            return nullptr;
        }
        void* block = std::malloc(n);
        self->live.push_back(block);
        return block;
    }
    static void Release(void* opaque, void* block)
    {
        Recorder* self = static_cast<Recorder*>(opaque);
        self->events.push_back("release");
        for (size_t i = 0; i < self->live.size(); ++i) {
            if (self->live[i] == block) {
                self->live.erase(self->live.begin() + static_cast<long>(i));
                break;
            }
        }
        std::free(block);
    }
};

} // namespace

// A buffer that is too small is freed before its replacement is asked for, the new block has
// exactly the needed size, and a big enough buffer is kept.
TEST(GrowBuffer, GrowsByFreeingFirstToExactlyTheNeededSize)
{
    Recorder rec;
    {
        CGrowBuffer buffer(rec.allocator);
        EXPECT_EQ(nullptr, buffer.Data());
        EXPECT_EQ(0u, buffer.Capacity());
        EXPECT_TRUE(buffer.Reserve(0)) << "nothing needed, nothing allocated";
        EXPECT_EQ(nullptr, buffer.Data());

        ASSERT_TRUE(buffer.Reserve(8000));
        EXPECT_EQ(8000u, buffer.Capacity());
        EXPECT_EQ(8000u, _msize(buffer.Data()));
        BYTE* const first = buffer.Data();
        ASSERT_TRUE(buffer.Reserve(5000));
        EXPECT_EQ(first, buffer.Data());
        EXPECT_EQ(8000u, buffer.Capacity());
        ASSERT_TRUE(buffer.Reserve(8000));
        EXPECT_EQ(first, buffer.Data());
        ASSERT_TRUE(buffer.Reserve(9000));
        EXPECT_EQ(9000u, buffer.Capacity());
        EXPECT_EQ(9000u, _msize(buffer.Data()));
    }
    const std::vector<std::string> expected = {"allocate 8000 with 0 held", "release", "allocate 9000 with 0 held",
                                               "release"};
    EXPECT_EQ(expected, rec.events);
    EXPECT_TRUE(rec.live.empty());
}

TEST(GrowBuffer, AFailedGrowthLeavesItEmpty)
{
    Recorder rec;
    {
        CGrowBuffer buffer(rec.allocator);
        ASSERT_TRUE(buffer.Reserve(100));
        rec.failNext = true;
        EXPECT_FALSE(buffer.Reserve(200));
        EXPECT_EQ(nullptr, buffer.Data());
        EXPECT_EQ(0u, buffer.Capacity());
        EXPECT_TRUE(rec.live.empty()) << "the old block is freed, not kept";
        ASSERT_TRUE(buffer.Reserve(50)) << "an empty buffer grows again";
        EXPECT_EQ(50u, buffer.Capacity());
        buffer.Free();
        EXPECT_EQ(nullptr, buffer.Data());
        EXPECT_EQ(0u, buffer.Capacity());
    }
    EXPECT_TRUE(rec.live.empty());
}

TEST(GrowBuffer, ANewAllocatorTakesOverAfterTheOldOneFreedItsBlock)
{
    Recorder rec;
    CGrowBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(64)); // from the heap, not recorded
    buffer.SetAllocator(rec.allocator);
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Capacity());
    ASSERT_TRUE(buffer.Reserve(32));
    buffer.Free();
    const std::vector<std::string> expected = {"allocate 32 with 0 held", "release"};
    EXPECT_EQ(expected, rec.events);
}

// Each buffer's calls reach the allocator object it was given, even with two alive at once.
TEST(GrowBuffer, TwoAllocatorsAtOnceEachSeeOnlyTheirOwnBlocks)
{
    Recorder a, b;
    {
        CGrowBuffer first(a.allocator);
        CGrowBuffer second(b.allocator);
        ASSERT_TRUE(first.Reserve(10));
        ASSERT_TRUE(second.Reserve(20));
        ASSERT_TRUE(second.Reserve(30));
        EXPECT_EQ(std::vector<void*>{first.Data()}, a.live);
        EXPECT_EQ(std::vector<void*>{second.Data()}, b.live);
    }
    EXPECT_EQ((std::vector<std::string>{"allocate 10 with 0 held", "release"}), a.events);
    EXPECT_EQ((std::vector<std::string>{"allocate 20 with 0 held", "release", "allocate 30 with 0 held", "release"}),
              b.events);
    EXPECT_TRUE(a.live.empty());
    EXPECT_TRUE(b.live.empty());
}
