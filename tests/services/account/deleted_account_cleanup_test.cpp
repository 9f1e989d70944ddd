#include "services/account/deleted_account_cleanup.h"

#include "database/chat/chat_database_helper.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "support/scratch_chat_database.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

// Once the backend deleted the account the device signs out whatever it was handed: a store
// missing from the hand-over is reported as a leftover, never a reason to stay signed in.
TEST(DeletedAccountCleanup, AMissingStoreIsALeftoverAndTheDeviceStillSignsOut)
{
    struct Case
    {
        const char* what;
        bool database;
        bool outbox;
        bool cleaned;
    };
    const Case cases[] = {
        {"everything handed over", true, true, true},
        {"no chat database", false, true, false},
        {"no send queues", true, false, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
        test::ScratchChatDatabase database;
        OutboxRegistry outbox(dir.path());
        DeletedAccountStores stores;
        stores.chatDatabase = c.database ? database.get() : nullptr;
        stores.outbox = c.outbox ? &outbox : nullptr;
        stores.preferences = &prefs;
        bool signedOut = false;
        const bool cleaned = test::waitForTask(clearDeletedAccount(
            QStringLiteral("u1"),
            [&signedOut]() -> QCoro::Task<void> {
                signedOut = true;
                co_return;
            },
            stores));
        EXPECT_TRUE(signedOut) << c.what;
        EXPECT_EQ(cleaned, c.cleaned) << c.what;
    }
}

} // namespace
} // namespace tolvik
