#include <gtest/gtest.h>

#include <windows.h>

#include "GdiCount.h"
#include "WorkerThread.h"

namespace {

// What the thread saw: its steps, and whether it came out of its loop.
struct Record {
    CWorkerThread* worker;
    volatile LONG steps;
    volatile LONG ended;
};

DWORD WINAPI Loop(void* context)
{
    Record& record = *static_cast<Record*>(context);
    while (!record.worker->WaitForStop(5))
        InterlockedIncrement(&record.steps);
    Sleep(50); // an end that takes a while, which the owner must wait for
    InterlockedExchange(&record.ended, 1);
    return 0;
}

// The owner's end stops the thread, waits until it has ended and closes its handles; the
// same owner can run a thread again after Stop.
TEST(WorkerThread, EndOfOwnerStopsJoinsAndCloses)
{
    const int handles = OpenHandles();
    for (int run = 0; run < 2; ++run) {
        Record record = {nullptr, 0, 0};
        {
            CWorkerThread worker;
            record.worker = &worker;
            ASSERT_TRUE(worker.Start(&Loop, &record));
            EXPECT_FALSE(worker.Start(&Loop, &record)) << "one thread at a time";
            while (record.steps < 3)
                Sleep(1);
            EXPECT_EQ(record.ended, 0) << "runs until told to stop";
        }
        EXPECT_EQ(record.ended, 1) << "the owner waits for the thread's end";
        EXPECT_EQ(OpenHandles(), handles) << "the thread and the stop event are closed";
    }

    Record record = {nullptr, 0, 0};
    CWorkerThread worker;
    record.worker = &worker;
    ASSERT_TRUE(worker.Start(&Loop, &record));
    worker.Stop();
    EXPECT_EQ(record.ended, 1);
    EXPECT_EQ(worker.StopEvent(), nullptr);
    record.ended = 0;
    ASSERT_TRUE(worker.Start(&Loop, &record)) << "startable again after Stop";
    worker.Stop();
    EXPECT_EQ(record.ended, 1);
    EXPECT_EQ(OpenHandles(), handles);
}

} // namespace
