#include "services/account/deleted_account_cleanup.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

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


// The sign-out ends the account's session and takes its chat database along: the database is
// emptied before that, and never reached once the sign-out began.
TEST(DeletedAccountCleanup, TheChatDatabaseIsEmptiedBeforeTheSignOutEndsIt)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    auto database = std::make_unique<test::ScratchChatDatabase>();
    test::waitForTask((*database)->drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("words never sent")));
    OutboxRegistry outbox(dir.path());
    DeletedAccountStores stores;
    stores.chatDatabase = database->get();
    stores.outbox = &outbox;
    stores.preferences = &prefs;
    std::optional<bool> draftAtSignOut;
    const bool cleaned = test::waitForTask(clearDeletedAccount(
        QStringLiteral("u1"),
        [&]() -> QCoro::Task<void> {
            draftAtSignOut = (co_await (*database)->drafts().getDraft(QStringLiteral("r1"))).has_value();
            database.reset();
        },
        stores));
    ASSERT_TRUE(draftAtSignOut.has_value());
    EXPECT_FALSE(*draftAtSignOut);
    EXPECT_TRUE(cleaned);
}

} // namespace
} // namespace tolvik
