#include "providers/cache/cache_orchestrator.h"

#include "database/cache/app_databases_path.h"
#include "database/cache/cache_database_helper.h"
#include "database/cache/document_cache_helper.h"
#include "database/chat/chat_database_helper.h"
#include "database/community/community_cache_helper.h"
#include "database/companion/companion_cache_helper.h"
#include "database/cache_test_support.h"
#include "database/sharing/share_cache_helper.h"
#include "database/sqlite_db.h"
#include "database/tasks/task_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "services/documents/document_draft_store.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tolvik {

namespace {

class OrchestratedNotesCache final : public CacheDatabaseHelper
{
public:
    explicit OrchestratedNotesCache(QString file) : _file(std::move(file)) {}

protected:
    QString dbFileName() const override { return _file; }
    int dbVersion() const override { return 1; }
    void onCreateDb(SqliteConnection& db, int) const override
    {
        db.executeScript(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT)"));
    }
    void onUpgradeDb(SqliteConnection&, int, int) const override {}
    QStringList tableNames() const override { return {QStringLiteral("notes")}; }

private:
    QString _file;
};

QList<CacheRow> orchestratedNote(const QString& id)
{
    return {{{QStringLiteral("id"), id}, {QStringLiteral("body"), QStringLiteral("previous account")}}};
}

} // namespace

class CacheOrchestratorTest : public test::CacheFolderTest
{
};

TEST_F(CacheOrchestratorTest, ADamagedCacheIsMadeAgainAndItsSetAsideCopyDeletedWhileTheOthersAreEmptied)
{
    OrchestratedNotesCache first(QStringLiteral("first_cache.db"));
    OrchestratedNotesCache broken(QStringLiteral("broken_cache.db"));
    OrchestratedNotesCache last(QStringLiteral("last_cache.db"));
    test::waitForTask(first.saveItems(QStringLiteral("notes"), orchestratedNote(QStringLiteral("a"))));
    test::waitForTask(last.saveItems(QStringLiteral("notes"), orchestratedNote(QStringLiteral("b"))));
    {
        // Not a database: its opening sets it aside and starts over.
        QFile file(broken.databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    bool mediaCleared = false;
    CacheOrchestrator orchestrator({
        CacheOrchestrator::databaseCache(QStringLiteral("first"), first),
        CacheOrchestrator::databaseCache(QStringLiteral("broken"), broken),
        {QStringLiteral("media"),
         [&mediaCleared]() -> QCoro::Task<void> {
             mediaCleared = true;
             co_return;
         },
         {}},
        CacheOrchestrator::databaseCache(QStringLiteral("last"), last),
    });

    test::waitForTask(orchestrator.clearAllCaches());

    EXPECT_TRUE(test::waitForTask(first.getItems(QStringLiteral("notes"))).isEmpty());
    EXPECT_TRUE(test::waitForTask(last.getItems(QStringLiteral("notes"))).isEmpty());
    EXPECT_TRUE(mediaCleared);
    // The previous account's unreadable file is gone, set-aside copy and all; the cache is empty.
    EXPECT_FALSE(QFileInfo::exists(broken.databasePath() + QStringLiteral(".corrupt")));
    EXPECT_TRUE(test::waitForTask(broken.getItems(QStringLiteral("notes"))).isEmpty());
}

// The account's own caches belong to its session and are emptied in its sign-out's slot; the
// holders reading them get the session's helpers.
TEST_F(CacheOrchestratorTest, TheAccountsOwnCachesAreEmptiedInItsSignOut)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    AccountSession& session = ada.session();
    CacheOrchestrator::of(session);
    const QString user = session.userId();
    test::waitForTask(CurrencyCacheHelper::of(session).save(QStringLiteral("wallet"), Json{{"coins", 5}}));
    Share grant = Share::fromJson(Json{{"id", "g1"}, {"resource_type", "task"}, {"resource_id", "t1"},
                                       {"target_type", "user"}, {"target_id", "me"}, {"permission", "view"}});
    test::waitForTask(ShareCacheHelper::of(session).saveShares(std::nullopt, {grant}));
    const PulseEntry pulse = *PulseEntry::fromJson(Json{{"post", {{"id", "p1"}, {"user_id", "u"}}}});
    test::waitForTask(CommunityCacheHelper::of(session).saveEntries({pulse}, QStringLiteral("vandry")));

    test::waitForTask(session.teardown().run(AccountSlot::CacheOrchestratorClear, AccountSlotContext{user, std::nullopt}));

    EXPECT_FALSE(test::waitForTask(CurrencyCacheHelper::of(session).read(QStringLiteral("wallet"))));
    EXPECT_TRUE(test::waitForTask(ShareCacheHelper::of(session).getShares(std::nullopt)).isEmpty());
    EXPECT_TRUE(test::waitForTask(CommunityCacheHelper::of(session).getEntries(QStringLiteral("vandry"))).isEmpty());
}

// At an account's start every cache file is opened: the community and companion caches filled
// with garbage are set aside and made again then, before any page reads them, and a sound one
// keeps its rows.
TEST_F(CacheOrchestratorTest, EveryCacheIsOpenedAtTheStartAndADamagedOneSetAside)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    AccountSession& session = ada.session();
    test::waitForTask(CurrencyCacheHelper::of(session).save(QStringLiteral("wallet"), Json{{"coins", 5}}));
    test::waitForTask(CurrencyCacheHelper::of(session).close());
    const QByteArray garbage(8192, 'x');
    const QStringList damaged{CommunityCacheHelper::of(session).databasePath(),
                              CompanionCacheHelper::of(session).databasePath()};
    for (const QString& path : damaged) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(garbage);
    }

    test::waitForTask(CacheOrchestrator::of(session).openAllCaches());
    for (const QString& path : damaged) {
        SCOPED_TRACE(path.toStdString());
        QFile aside(path + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "found only when a page reads it";
        EXPECT_EQ(aside.readAll(), garbage);
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_TRUE(made.read(15) == QByteArrayLiteral("SQLite format 3"));
    }
    EXPECT_TRUE(test::waitForTask(CommunityCacheHelper::of(session).getEntries(QStringLiteral("vandry"))).isEmpty());
    EXPECT_FALSE(test::waitForTask(CompanionCacheHelper::of(session).getCompanionState()));
    EXPECT_EQ(test::waitForTask(CurrencyCacheHelper::of(session).read(QStringLiteral("wallet"))), Json({{"coins", 5}}));
    EXPECT_FALSE(QFile::exists(CurrencyCacheHelper::of(session).databasePath() + QStringLiteral(".corrupt")));
}

// The document cache is emptied with the others, but unsent drafts stay for their user.
TEST_F(CacheOrchestratorTest, TheDocumentCacheLosesItsListsButKeepsItsDraftsAtSignOut)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    AccountSession& session = ada.session();
    CacheOrchestrator::of(session);
    const QString user = session.userId();
    DocumentCacheHelper& documents = DocumentCacheHelper::of(session);
    Document page;
    page.id = QStringLiteral("d1");
    test::waitForTask(documents.replaceScope({page}, QStringLiteral("w1")));
    DocumentDraft draft;
    draft.docId = page.id;
    draft.userId = user;
    draft.content = QStringLiteral("typed offline");
    test::waitForTask(DocumentDraftStore::of(session).put(draft));
    test::waitForTask(DocumentDraftStore::of(session).saveAccess(page.id, CachedDocumentAccess{true, true}, user));

    test::waitForTask(session.teardown().run(AccountSlot::CacheOrchestratorClear, AccountSlotContext{user, std::nullopt}));

    EXPECT_TRUE(test::waitForTask(documents.getDocuments()).isEmpty());
    EXPECT_FALSE(test::waitForTask(DocumentDraftStore::of(session).access(page.id, user)));
    EXPECT_EQ(test::waitForTask(DocumentDraftStore::of(session).get(page.id, user)), std::optional<DocumentDraft>(draft));
}

// Sign-out and an account switch both empty the cached task lists; the writes queued for the
// leaving user stay theirs, to be sent when they come back.
TEST_F(CacheOrchestratorTest, TheTaskCacheLosesItsListsButKeepsItsQueueAtSignOutAndSwitch)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    AccountSession& session = ada.session();
    CacheOrchestrator::of(session);
    const QString user = session.userId();
    TaskCacheHelper& tasks = session.taskCache();
    Task cached;
    cached.edit().id = QStringLiteral("t1");
    test::waitForTask(tasks.queueOfflineTask(QStringLiteral("t2"), Json{{"title", "offline"}}));

    for (const AccountSlot slot : {AccountSlot::AppCacheDatabaseClear, AccountSlot::CacheOrchestratorClear}) {
        SCOPED_TRACE(accountSlotName(slot));
        test::waitForTask(tasks.replaceScope({cached}, QStringLiteral("w1")));
        test::waitForTask(tasks.saveParentLinks({{QStringLiteral("t1"), {QStringLiteral("p")}}}));

        test::waitForTask(session.teardown().run(slot, AccountSlotContext{user, std::nullopt}));

        EXPECT_TRUE(test::waitForTask(tasks.getTasks(QStringLiteral("w1"))).isEmpty());
        EXPECT_TRUE(test::waitForTask(tasks.getParentLinks()).isEmpty());
        EXPECT_EQ(test::waitForTask(tasks.getPendingOfflineTasksFor()).size(), 1);
    }
}

TEST_F(CacheOrchestratorTest, TheChatCachesSetAsideCopyGoesAndTheChatCacheItselfStays)
{
    const QString chat = appDatabaseFile(QStringLiteral("brisko_chat.db"));
    const QStringList aside{chat + QStringLiteral(".corrupt"), chat + QStringLiteral(".corrupt-wal"),
                            chat + QStringLiteral(".corrupt-shm"), chat + QStringLiteral(".corrupt-journal")};
    QStringList written = aside;
    written.append(chat);
    for (const QString& path : written) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the previous account's messages");
    }
    CacheOrchestrator orchestrator({CacheOrchestrator::setAsideCopyOf(QStringLiteral("chat cache copy"),
                                                                      [] { return ChatDatabaseHelper::defaultPath(); })});

    test::waitForTask(orchestrator.clearAllCaches());

    for (const QString& path : aside)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // The open chat cache is emptied by its own step, never deleted here.
    EXPECT_TRUE(QFileInfo::exists(chat));
    // Nothing set aside: nothing to do.
    test::waitForTask(orchestrator.clearAllCaches());
}

TEST_F(CacheOrchestratorTest, AFailingClearWithoutAFileStillLetsTheRestFinish)
{
    OrchestratedNotesCache kept(QStringLiteral("kept_cache.db"));
    test::waitForTask(kept.saveItems(QStringLiteral("notes"), orchestratedNote(QStringLiteral("a"))));
    int discards = 0;
    CacheOrchestrator orchestrator({
        {QStringLiteral("throws"), []() -> QCoro::Task<void> { throw std::runtime_error("locked"); co_return; },
         [&discards]() -> QCoro::Task<void> {
             ++discards;
             throw std::runtime_error("cannot delete");
             co_return;
         }},
        CacheOrchestrator::databaseCache(QStringLiteral("kept"), kept),
    });

    test::waitForTask(orchestrator.clearAllCaches());

    EXPECT_EQ(discards, 1);
    EXPECT_TRUE(test::waitForTask(kept.getItems(QStringLiteral("notes"))).isEmpty());
}

} // namespace tolvik
