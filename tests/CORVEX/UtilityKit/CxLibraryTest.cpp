/*
 * Loads, queries and unloads the system math library through one library object, then checks the
 * atomic counters under contention and the SSE4.1 query against the compiler builtin.
 */
#include "CORVEX/UtilityKit/CxLibrary.h"
#include "CORVEX/UtilityKit/CxSystem.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CxLibraryTest, LoadsFindsAndUnloads) {
    CxLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.FindSymbol("cos"), nullptr);

    // A failed load returns -1 and leaves the object unloaded, so the same object can be used for
    // the next load.
    EXPECT_EQ(library.Load("/nonexistent/plugin.so"), -1);
    EXPECT_FALSE(library.IsLoaded());

    ASSERT_EQ(library.Load("libm.so.6"), 0);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_NE(library.FindSymbol("cos"), nullptr);
    EXPECT_EQ(library.FindSymbol("no_such_symbol_here"), nullptr);
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.FindSymbol("cos"), nullptr);
}

TEST(CxSystemTest, AtomicCountersReturnTheNewValueAndLoseNothing) {
    int32 value = 0;
    EXPECT_EQ(AtomicIncrement(&value), 1);
    EXPECT_EQ(AtomicDecrement(&value), 0);
    EXPECT_EQ(AtomicDecrement(&value), -1);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                AtomicIncrement(&value);
        });
    for (std::thread& thread : threads)
        thread.join();
    // The counter stands at -1 when the threads start, so 4 * 10000 increments end at 39999; a
    // lost update would give less.
    EXPECT_EQ(value, 39999);
    EXPECT_EQ(CpuHasSse41(), __builtin_cpu_supports("sse4.1") != 0);
}

} // namespace
