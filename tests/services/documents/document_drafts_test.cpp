#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_exceptions.h"
#include "support/wait_for_task.h"
#include "utils/cache/content_hash.h"

#include <QDir>

#include <stdexcept>

namespace tolvik {

namespace {

// What the replay's save was asked, and how each call answers.
struct DraftSaveLog
{
    struct Call
    {
        QString docId;
        Json patch;
        std::optional<QString> base;
    };
    QList<Call> calls;
    // Document id -> what its save throws; others answer a saved copy.
    QHash<QString, std::function<void()>> failures;
    // Runs while a save is under way (the user typing on meanwhile).
    std::function<void(const QString&)> during;

    DocumentDraftSave save()
    {
        return [this](QString docId, Json patch, std::optional<QString> base) -> QCoro::Task<Document> {
            calls.append({docId, patch, base});
            if (during)
                during(docId);
            if (const auto fail = failures.value(docId))
                fail();
            Document saved;
            saved.id = docId;
            saved.content = QString::fromStdString(patch.value("content", std::string()));
            co_return saved;
        };
    }
    QStringList ids() const
    {
        QStringList out;
        for (const Call& call : calls)
            out << call.docId;
        return out;
    }
};

} // namespace

class DocumentDraftsTest : public test::CacheFolderTest
{
protected:
    DocumentDraft draft(const char* docId, qint64 atSeconds, const char* content = "text",
                        std::optional<QString> title = std::nullopt) const
    {
        DocumentDraft d;
        d.docId = QString::fromLatin1(docId);
        d.userId = ana;
        d.title = std::move(title);
        d.content = QString::fromLatin1(content);
        d.baseContentSha256 = QStringLiteral("base-") + d.docId;
        d.updatedAt = Instant::fromSeconds(atSeconds);
        return d;
    }
    void put(const DocumentDraft& d) { test::waitForTask(store.put(d)); }
    std::optional<DocumentDraft> get(const char* docId)
    {
        return test::waitForTask(store.get(QString::fromLatin1(docId), ana));
    }
    int replay(QSet<QString> open = {})
    {
        return test::waitForTask(replayDocumentDrafts(
            store, [this](const Document& d) { savedCopies << d.id; }, log.save(), std::move(open), ana,
            [this](const DocumentDraft& d, DocumentDraftState state, std::exception_ptr failure) {
                told << QStringLiteral("%1 %2 %3 %4")
                            .arg(d.docId, documentDraftStateName(state), d.content,
                                 failure ? QStringLiteral("with its failure") : QStringLiteral("without a failure"));
            }));
    }

    DocumentCacheHelper cache{QStringLiteral("u1")};
    DocumentDraftStore store{cache};
    DraftSaveLog log;
    QStringList savedCopies;
    // The refused drafts the replay told: "<doc> <state> <content> with its failure".
    QStringList told;
    const QString ana = QStringLiteral("ana");
};

TEST_F(DocumentDraftsTest, ADraftReadsBackAsWrittenAndAnUnknownStateReadsPending)
{
    DocumentDraft written = draft("d1", 1700000000, "typed", QStringLiteral("Plan"));
    written.updatedAt = written.updatedAt.plusMicros(123456);
    written.state = DocumentDraftState::conflict;
    put(written);
    EXPECT_EQ(get("d1"), std::optional<DocumentDraft>(written));
    EXPECT_FALSE(test::waitForTask(store.get(QStringLiteral("d1"), QStringLiteral("bo"))));

    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("UPDATE document_drafts SET state = 'later' WHERE doc_id = 'd1'")));
    EXPECT_EQ(get("d1")->state, DocumentDraftState::pending);
    test::waitForTask(db->execute(QStringLiteral("UPDATE document_drafts SET updated_at = 'yesterday' WHERE doc_id = 'd1'")));
    EXPECT_ANY_THROW(get("d1"));
}

TEST_F(DocumentDraftsTest, AWrittenDraftIsInTheFileAtOnce)
{
    put(draft("d1", 1700000000, "typed"));
    // Another connection, as the next start after a kill would open: the write is committed,
    // not waiting in this process.
    SqliteDb other;
    const QString path = QDir(databasesFolder()).filePath(QString::fromLatin1(DocumentCacheHelper::kFileName));
    test::waitForTask(other.open(path, DocumentCacheHelper::kVersion));
    const SqlRows rows = test::waitForTask(other.query(QStringLiteral("SELECT content FROM document_drafts")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].at(0).asText(), std::optional<QString>(QStringLiteral("typed")));
    test::waitForTask(other.close());
}

TEST_F(DocumentDraftsTest, PendingListsOnlyTheUsersPendingDraftsOldestFirst)
{
    put(draft("new", 1700000300));
    put(draft("old", 1700000100));
    DocumentDraft conflict = draft("conflict", 1700000000);
    conflict.state = DocumentDraftState::conflict;
    put(conflict);
    DocumentDraft other = draft("bos", 1700000000);
    other.userId = QStringLiteral("bo");
    put(other);
    QStringList ids;
    for (const DocumentDraft& d : test::waitForTask(store.pending(ana)))
        ids << d.docId;
    EXPECT_EQ(ids, (QStringList{"old", "new"}));
}

TEST_F(DocumentDraftsTest, RemoveIfSavedKeepsADraftThatGrewSinceTheSave)
{
    struct Case
    {
        const char* name;
        std::optional<QString> storedTitle;
        QString savedText;
        std::optional<QString> savedTitle;
        bool keptNewer;
    };
    const std::vector<Case> cases{
        {"text grew", QStringLiteral("Plan"), QStringLiteral("typ"), QStringLiteral("Plan"), true},
        {"title changed", QStringLiteral("Plan B"), QStringLiteral("typed"), QStringLiteral("Plan"), true},
        {"exactly saved", QStringLiteral("Plan"), QStringLiteral("typed"), QStringLiteral("Plan"), false},
        {"no stored title", std::nullopt, QStringLiteral("typed"), QStringLiteral("Anything"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(draft("d1", 1700000000, "typed", c.storedTitle));
        EXPECT_EQ(test::waitForTask(store.removeIfSaved(QStringLiteral("d1"), c.savedText, c.savedTitle, ana)), c.keptNewer);
        EXPECT_EQ(get("d1").has_value(), c.keptNewer);
    }
    EXPECT_FALSE(test::waitForTask(store.removeIfSaved(QStringLiteral("none"), QStringLiteral("x"), std::nullopt, ana)));
}

TEST_F(DocumentDraftsTest, RebaseMovesOnlyAPendingDraftsHash)
{
    for (const DocumentDraftState state : {DocumentDraftState::pending, DocumentDraftState::conflict, DocumentDraftState::failed}) {
        SCOPED_TRACE(documentDraftStateName(state).toStdString());
        DocumentDraft d = draft("d1", 1700000000);
        d.state = state;
        put(d);
        test::waitForTask(store.rebase(QStringLiteral("d1"), QStringLiteral("next"), ana));
        EXPECT_EQ(get("d1")->baseContentSha256,
                  std::optional<QString>(state == DocumentDraftState::pending ? QStringLiteral("next") : QStringLiteral("base-d1")));
    }
    test::waitForTask(store.setState(QStringLiteral("d1"), DocumentDraftState::pending, ana));
    EXPECT_EQ(get("d1")->state, DocumentDraftState::pending);
    test::waitForTask(store.remove(QStringLiteral("d1"), ana));
    EXPECT_FALSE(get("d1"));
}

TEST_F(DocumentDraftsTest, CachedRightsReadOnlyOneAsTrue)
{
    EXPECT_FALSE(test::waitForTask(store.access(QStringLiteral("d1"), ana)));
    test::waitForTask(store.saveAccess(QStringLiteral("d1"), CachedDocumentAccess{true, false}, ana));
    EXPECT_EQ(test::waitForTask(store.access(QStringLiteral("d1"), ana)), (CachedDocumentAccess{true, false}));
    EXPECT_FALSE(test::waitForTask(store.access(QStringLiteral("d1"), QStringLiteral("bo"))));
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("UPDATE document_access SET can_edit = 2, can_manage = 1")));
    EXPECT_EQ(test::waitForTask(store.access(QStringLiteral("d1"), ana)), (CachedDocumentAccess{false, true}));
}

TEST_F(DocumentDraftsTest, ReplaySendsOldestFirstSkipsOpenDocumentsAndRemovesWhatWasSaved)
{
    put(draft("later", 1700000300, "second", QStringLiteral("  Notes ")));
    put(draft("first", 1700000100, "first", QStringLiteral("   ")));
    put(draft("open", 1700000000, "in the editor"));
    EXPECT_EQ(replay({QStringLiteral("open")}), 2);
    EXPECT_EQ(log.ids(), (QStringList{"first", "later"}));
    // A title of spaces is not sent; a title is sent trimmed; the text always.
    EXPECT_EQ(log.calls[0].patch, (Json{{"content", "first"}}));
    EXPECT_EQ(log.calls[1].patch, (Json{{"title", "Notes"}, {"content", "second"}}));
    EXPECT_EQ(log.calls[0].base, std::optional<QString>(QStringLiteral("base-first")));
    EXPECT_EQ(savedCopies, (QStringList{"first", "later"}));
    EXPECT_FALSE(get("first"));
    EXPECT_FALSE(get("later"));
    EXPECT_EQ(get("open")->state, DocumentDraftState::pending);
}

TEST_F(DocumentDraftsTest, ADraftThatGrewDuringItsReplayStays)
{
    put(draft("d1", 1700000100, "first"));
    log.during = [this](const QString&) {
        // The store is written from the save: the put is queued before the removal's read.
        static_cast<void>(store.put(draft("d1", 1700000200, "first and more")));
    };
    EXPECT_EQ(replay(), 1);
    ASSERT_TRUE(get("d1"));
    EXPECT_EQ(get("d1")->content, QStringLiteral("first and more"));
}

TEST_F(DocumentDraftsTest, ReplayStopsAtTheFirstUnreachableServerAndMarksRefusals)
{
    put(draft("a", 1700000100));
    put(draft("b", 1700000200));
    put(draft("c", 1700000300));
    log.failures.insert(QStringLiteral("a"), [] { throw DocumentSaveUnreachableException(QStringLiteral("offline")); });
    EXPECT_EQ(replay(), 0);
    EXPECT_EQ(log.ids(), QStringList{"a"});
    for (const char* id : {"a", "b", "c"})
        EXPECT_EQ(get(id)->state, DocumentDraftState::pending) << id;
    EXPECT_TRUE(told.isEmpty()) << "a draft that waits for the server is not refused";

    log.calls.clear();
    log.failures.clear();
    log.failures.insert(QStringLiteral("a"), [] { throw DocumentModifiedException(std::nullopt, std::nullopt); });
    log.failures.insert(QStringLiteral("b"), [] { throw DocumentRequestException(400, std::nullopt, std::nullopt); });
    EXPECT_EQ(replay(), 1);
    EXPECT_EQ(log.ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(get("a")->state, DocumentDraftState::conflict);
    EXPECT_EQ(get("b")->state, DocumentDraftState::failed);
    EXPECT_FALSE(get("c"));
    EXPECT_EQ(told, (QStringList{"a " + documentDraftStateName(DocumentDraftState::conflict) + " text with its failure",
                                 "b " + documentDraftStateName(DocumentDraftState::failed) + " text with its failure"}));
    // Neither is sent again, nor told again.
    log.calls.clear();
    told.clear();
    EXPECT_EQ(replay(), 0);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

// After a kill right after a save landed, the next start's replay sends the draft again on its
// old hash: the server holds that very text, so the draft is saved, not a conflict.
TEST_F(DocumentDraftsTest, AReplayedDraftTheServerHoldsAlreadyIsSaved)
{
    put(draft("a", 1700000100, "landed"));
    put(draft("b", 1700000200, "mine"));
    log.failures.insert(QStringLiteral("a"), [] {
        throw DocumentModifiedException(std::nullopt, std::nullopt, contentSha256(std::optional<QString>(QStringLiteral("landed"))));
    });
    log.failures.insert(QStringLiteral("b"), [] {
        throw DocumentModifiedException(std::nullopt, std::nullopt, contentSha256(std::optional<QString>(QStringLiteral("theirs"))));
    });
    EXPECT_EQ(replay(), 1);
    EXPECT_FALSE(get("a"));
    EXPECT_EQ(get("b")->state, DocumentDraftState::conflict);
    EXPECT_EQ(told, QStringList{"b " + documentDraftStateName(DocumentDraftState::conflict) + " mine with its failure"})
        << "the text that landed is not told as refused";
}

TEST_F(DocumentDraftsTest, NothingIsSentWithNobodySignedIn)
{
    DocumentDraft nobodys = draft("d1", 1700000100);
    nobodys.userId.clear();
    put(nobodys);
    EXPECT_EQ(test::waitForTask(replayDocumentDrafts(store, {}, log.save(), {}, QString())), 0);
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(DocumentDraftsTest, TheDraftsOfAVersionThreeFileAreSentByTheNextReplay)
{
    {
        SqliteDb old;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) {
            c.execute(QStringLiteral("CREATE TABLE documents (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, "
                                     "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))"));
            c.execute(QStringLiteral("CREATE TABLE document_drafts (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                                     "title TEXT, content TEXT NOT NULL, base_content_sha256 TEXT, updated_at TEXT, "
                                     "PRIMARY KEY (doc_id, user_id))"));
            c.execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d1', 'ana', 'Plan', 'typed offline', 'h1', "
                                     "'2024-03-01T10:00:00Z')"));
        };
        const QString path = QDir(databasesFolder()).filePath(QString::fromLatin1(DocumentCacheHelper::kFileName));
        test::waitForTask(old.open(path, 3, std::move(callbacks)));
        test::waitForTask(old.close());
    }
    EXPECT_EQ(replay(), 1);
    ASSERT_EQ(log.calls.size(), 1);
    EXPECT_EQ(log.calls[0].docId, QStringLiteral("d1"));
    EXPECT_EQ(log.calls[0].patch, (Json{{"title", "Plan"}, {"content", "typed offline"}}));
    EXPECT_EQ(log.calls[0].base, std::optional<QString>(QStringLiteral("h1")));
    EXPECT_FALSE(get("d1"));
}

} // namespace tolvik
