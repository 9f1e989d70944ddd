#include "services/auth/memory_session_store.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(MemorySessionStore, ReadingTheSessionLeavesItStored)
{
    MemorySessionStore store;
    EXPECT_FALSE(test::waitForTask(store.readSession()));
    test::waitForTask(store.writeSession(QStringLiteral("{\"a\":1}")));
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(test::waitForTask(store.readSession()), QStringLiteral("{\"a\":1}")) << "read " << read;
    test::waitForTask(store.removeSession());
    EXPECT_FALSE(test::waitForTask(store.readSession()));
}

} // namespace tolvik
