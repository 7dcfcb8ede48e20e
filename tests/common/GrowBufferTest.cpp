#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GrowBuffer.h"

namespace {

// Records every call in order, and fails the allocations it is told to.
struct Recorder {
    std::vector<std::string> events;
    std::vector<void*> live;
    bool failNext = false;

    static Recorder* current;
    static void* Allocate(size_t n)
    {
        current->events.push_back("allocate " + std::to_string(n) + " with " +
                                  std::to_string(current->live.size()) + " held");
        if (current->failNext) {
            current->failNext = false;
            return nullptr;
        }
        void* block = std::malloc(n);
        current->live.push_back(block);
        return block;
    }
    static void Release(void* block)
    {
        current->events.push_back("release");
        for (size_t i = 0; i < current->live.size(); ++i) {
            if (current->live[i] == block) {
                current->live.erase(current->live.begin() + static_cast<long>(i));
                break;
            }
        }
        std::free(block);
    }
};
Recorder* Recorder::current = nullptr;
const BufferAllocator kRecording = {Recorder::Allocate, Recorder::Release};

} // namespace

// A buffer that is too small is freed before its replacement is asked for, the new block has
// exactly the needed size, and a big enough buffer is kept.
TEST(GrowBuffer, GrowsByFreeingFirstToExactlyTheNeededSize)
{
    Recorder rec;
    Recorder::current = &rec;
    {
        CGrowBuffer buffer(kRecording);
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
    Recorder::current = nullptr;
}

TEST(GrowBuffer, AFailedGrowthLeavesItEmpty)
{
    Recorder rec;
    Recorder::current = &rec;
    {
        CGrowBuffer buffer(kRecording);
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
    Recorder::current = nullptr;
}

TEST(GrowBuffer, ANewAllocatorTakesOverAfterTheOldOneFreedItsBlock)
{
    Recorder rec;
    Recorder::current = &rec;
    CGrowBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(64)); // from the heap, not recorded
    buffer.SetAllocator(kRecording);
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Capacity());
    ASSERT_TRUE(buffer.Reserve(32));
    buffer.Free();
    const std::vector<std::string> expected = {"allocate 32 with 0 held", "release"};
    EXPECT_EQ(expected, rec.events);
    Recorder::current = nullptr;
}
