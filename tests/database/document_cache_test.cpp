#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"

#include <QDir>

#include <functional>

namespace tolvik {

namespace {

Document documentCacheDoc(const char* id, qint64 updatedSeconds, const char* title = "Page")
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.content = QStringLiteral("# ") + document.title;
    document.createdBy = QStringLiteral("ana");
    document.createdAt = Instant::fromSeconds(1700000000);
    document.updatedAt = Instant::fromSeconds(updatedSeconds);
    return document;
}

QStringList documentCacheIds(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids << document.id;
    return ids;
}

} // namespace

class DocumentCacheTest : public test::CacheFolderTest
{
protected:
    QString filePath() const { return QDir(databasesFolder()).filePath(QString::fromLatin1(DocumentCacheHelper::kFileName)); }

    // A file as an older release left it: `version` with the tables `create` makes.
    void writeOldFile(int version, const std::function<void(SqliteConnection&)>& create)
    {
        SqliteDb db;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [create](SqliteConnection& c, int) { create(c); };
        test::waitForTask(db.open(filePath(), version, std::move(callbacks)));
        test::waitForTask(db.close());
    }

    QStringList tables()
    {
        SqliteDb* db = test::waitForTask(cache.database());
        const SqlRows rows = test::waitForTask(
            db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        QStringList names;
        for (const SqlRow& row : rows.rows)
            names << row.at(0).asText().value_or(QString());
        return names;
    }

    qint64 count(const QString& table)
    {
        SqliteDb* db = test::waitForTask(cache.database());
        return test::waitForTask(db->query(QStringLiteral("SELECT COUNT(*) FROM ") + table)).rows.first().at(0).asInt64().value_or(-1);
    }

    int userVersion()
    {
        SqliteDb* db = test::waitForTask(cache.database());
        return int(test::waitForTask(db->query(QStringLiteral("PRAGMA user_version"))).rows.first().at(0).asInt64().value_or(-1));
    }

    // Ana's and Bo's, one file.
    DocumentCacheHelper cache{QStringLiteral("ana")};
    DocumentCacheHelper bos{QStringLiteral("bo")};
    const QString team = QStringLiteral("team-1");
    const QString personal = QString::fromLatin1(DocumentCacheHelper::kPersonalScope);
};

TEST_F(DocumentCacheTest, AFreshFileHasTheFiveTablesAtVersionSix)
{
    EXPECT_EQ(tables(), (QStringList{"document_access", "document_drafts", "documents", "library_levels",
                                     "library_overviews"}));
    EXPECT_EQ(userVersion(), 6);
}

TEST_F(DocumentCacheTest, UpgradesAddOnlyWhatTheOldVersionLacked)
{
    struct Case
    {
        int version;
        std::function<void(SqliteConnection&)> create;
        qint64 documentsLeft; // the old file's one document row survives from version 2 on
    };
    const auto documents = [](SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE documents (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, "
                                 "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))"));
        c.execute(QStringLiteral("INSERT INTO documents VALUES ('d1', 'ana', 'team-1', '{\"id\":\"d1\"}', "
                                 "'2024-01-01T00:00:00.000000Z')"));
    };
    const auto draftsAndAccess = [](SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE document_drafts (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, title TEXT, "
                                 "content TEXT NOT NULL, base_content_sha256 TEXT, state TEXT NOT NULL, "
                                 "updated_at TEXT NOT NULL, PRIMARY KEY (doc_id, user_id))"));
        c.execute(QStringLiteral("CREATE TABLE document_access (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                                 "can_edit INTEGER NOT NULL, can_manage INTEGER NOT NULL, PRIMARY KEY (doc_id, user_id))"));
        c.execute(QStringLiteral("INSERT INTO document_access VALUES ('d1', 'ana', 1, 0)"));
    };
    const auto levels = [](SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE library_levels (user_id TEXT NOT NULL, scope TEXT NOT NULL, "
                                 "level_key TEXT NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, scope, level_key))"));
        c.execute(QStringLiteral("INSERT INTO library_levels VALUES ('ana', 'team-1', 'root', '[]')"));
    };
    const std::vector<Case> cases{
        // Version 1 kept documents in another form: the table is made anew, empty.
        {1,
         [](SqliteConnection& c) {
             c.execute(QStringLiteral("CREATE TABLE documents (id TEXT PRIMARY KEY, json_data TEXT)"));
             c.execute(QStringLiteral("INSERT INTO documents VALUES ('d1', '{}')"));
         },
         0},
        {4, [&](SqliteConnection& c) { documents(c), draftsAndAccess(c); }, 1},
        {5, [&](SqliteConnection& c) { documents(c), draftsAndAccess(c), levels(c); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        test::waitForTask(cache.close());
        QFile::remove(filePath());
        writeOldFile(c.version, c.create);
        EXPECT_EQ(tables(), (QStringList{"document_access", "document_drafts", "documents", "library_levels",
                                         "library_overviews"}));
        EXPECT_EQ(userVersion(), 6);
        EXPECT_EQ(count(QStringLiteral("documents")), c.documentsLeft);
        // Tables the old file had keep their rows.
        if (c.version >= 4)
            EXPECT_EQ(count(QStringLiteral("document_access")), 1);
        if (c.version >= 5)
            EXPECT_EQ(count(QStringLiteral("library_levels")), 1);
        // The new columns are there: the current form writes into every table.
        test::waitForTask(cache.replaceScope({documentCacheDoc("d2", 1700000100)}, team));
        test::waitForTask(cache.putLibraryOverview(QStringLiteral("p1"), QStringLiteral("{}"), team));
        EXPECT_TRUE(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p1"), team)).has_value());
    }
}

TEST_F(DocumentCacheTest, AVersionThreeFileKeepsItsDraftsAsPending)
{
    writeOldFile(3, [](SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE documents (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, "
                                 "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))"));
        c.execute(QStringLiteral("CREATE TABLE document_drafts (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, title TEXT, "
                                 "content TEXT NOT NULL, updated_at TEXT, PRIMARY KEY (doc_id, user_id))"));
        c.execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d1', 'ana', 'Plan', 'typed offline', "
                                 "'2024-03-01T10:00:00Z')"));
        c.execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d2', 'ana', NULL, 'second', 'not a time')"));
    });
    EXPECT_EQ(userVersion(), 6);
    // Every row was copied, so the old table is gone.
    EXPECT_FALSE(tables().contains(QString::fromLatin1(DocumentCacheHelper::kKeptOldDraftsTable)));
    SqliteDb* db = test::waitForTask(cache.database());
    const SqlRows rows = test::waitForTask(db->query(QStringLiteral(
        "SELECT doc_id, title, content, base_content_sha256, state, updated_at FROM document_drafts ORDER BY doc_id")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.rows[0].values(), (QList<SqlValue>{"d1", "Plan", "typed offline", SqlValue(), "pending",
                                                        "2024-03-01T10:00:00.000000Z"}));
    // No readable time: it sorts before every newer draft.
    EXPECT_EQ(rows.rows[1].values(), (QList<SqlValue>{"d2", SqlValue(), "second", SqlValue(), "pending",
                                                        "1970-01-01T00:00:00.000000Z"}));
}

TEST_F(DocumentCacheTest, AVersionThreeRowThatCannotBeReadKeepsTheOldTable)
{
    writeOldFile(3, [](SqliteConnection& c) {
        c.execute(QStringLiteral("CREATE TABLE documents (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, "
                                 "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))"));
        c.execute(QStringLiteral("CREATE TABLE document_drafts (doc_id TEXT, user_id TEXT, content TEXT, "
                                 "base_content_sha256 TEXT)"));
        c.execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d1', 'ana', 'kept', 'abc')"));
        c.execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d2', 'ana', NULL, NULL)"));
    });
    const QString kept = QString::fromLatin1(DocumentCacheHelper::kKeptOldDraftsTable);
    ASSERT_TRUE(tables().contains(kept));
    EXPECT_EQ(count(kept), 2);
    SqliteDb* db = test::waitForTask(cache.database());
    const SqlRows rows = test::waitForTask(
        db->query(QStringLiteral("SELECT doc_id, content, base_content_sha256, state FROM document_drafts")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.rows[0].values(), (QList<SqlValue>{"d1", "kept", "abc", "pending"}));
}

TEST_F(DocumentCacheTest, ReplacingAScopeLeavesTheOtherScopesAndReadsAreNewestFirst)
{
    test::waitForTask(cache.replaceScope({documentCacheDoc("w1", 1700000100), documentCacheDoc("w2", 1700000300)}, team));
    test::waitForTask(cache.replaceScope({documentCacheDoc("p1", 1700000200), documentCacheDoc("p2", 1700000050)}, personal));
    test::waitForTask(bos.replaceScope({documentCacheDoc("b1", 1700000900)}, personal));
    EXPECT_EQ(documentCacheIds(test::waitForTask(cache.getDocuments())), (QStringList{"w2", "p1", "w1", "p2"}));

    // The personal list is replaced: p2 goes, p3 comes; the workspace's rows stay.
    test::waitForTask(cache.replaceScope({documentCacheDoc("p1", 1700000200), documentCacheDoc("p3", 1700000400)}, personal));
    const QList<Document> read = test::waitForTask(cache.getDocuments());
    EXPECT_EQ(documentCacheIds(read), (QStringList{"p3", "w2", "p1", "w1"}));
    EXPECT_EQ(read.first(), documentCacheDoc("p3", 1700000400));
    EXPECT_EQ(documentCacheIds(test::waitForTask(bos.getDocuments())), QStringList{"b1"});

    // Sub-millisecond times still order right.
    Document fine = documentCacheDoc("f1", 0);
    fine.updatedAt = Instant::fromSeconds(1700000400).plusMicros(500);
    test::waitForTask(cache.saveDocuments({fine}, team));
    EXPECT_EQ(documentCacheIds(test::waitForTask(cache.getDocuments())).first(), QStringLiteral("f1"));

    test::waitForTask(cache.deleteDocument(QStringLiteral("f1")));
    test::waitForTask(cache.deleteDocument(QStringLiteral("b1")));
    EXPECT_EQ(test::waitForTask(cache.getDocuments()).size(), 4);
    EXPECT_EQ(test::waitForTask(bos.getDocuments()).size(), 1);
}

TEST_F(DocumentCacheTest, OverviewsKeepTheUsersThirtyNewest)
{
    for (int i = 0; i < 30; ++i) {
        const QString scope = i % 2 ? team : personal;
        test::waitForTask(cache.putLibraryOverview(QStringLiteral("p%1").arg(i), QStringLiteral("{\"n\":%1}").arg(i), scope));
    }
    test::waitForTask(bos.putLibraryOverview(QStringLiteral("other"), QStringLiteral("{}"), team));
    // Rewriting the oldest makes it the newest, so the 31st page drops p1 instead.
    test::waitForTask(cache.putLibraryOverview(QStringLiteral("p0"), QStringLiteral("{\"n\":\"again\"}"), personal));
    EXPECT_EQ(count(QStringLiteral("library_overviews")), 31);
    test::waitForTask(cache.putLibraryOverview(QStringLiteral("p30"), QStringLiteral("{}"), personal));
    EXPECT_EQ(count(QStringLiteral("library_overviews")), 31);
    EXPECT_EQ(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p0"), personal)),
              std::optional<QString>(QStringLiteral("{\"n\":\"again\"}")));
    EXPECT_FALSE(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p1"), team)));
    EXPECT_TRUE(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p2"), personal)));
    // Another user's overview is not counted against ana's.
    EXPECT_TRUE(test::waitForTask(bos.getLibraryOverview(QStringLiteral("other"), team)));
    // The scope is part of the key.
    EXPECT_FALSE(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p2"), team)));

    test::waitForTask(cache.deleteLibraryOverview(QStringLiteral("p2"), personal));
    EXPECT_FALSE(test::waitForTask(cache.getLibraryOverview(QStringLiteral("p2"), personal)));
}

TEST_F(DocumentCacheTest, LibraryLevelsAreReplacedPerScope)
{
    test::waitForTask(cache.replaceLibraryLevels({{"root", "[1]"}, {"a", "[2]"}}, team));
    test::waitForTask(cache.replaceLibraryLevels({{"root", "[9]"}}, personal));
    test::waitForTask(cache.replaceLibraryLevels({{"b", "[3]"}}, team));
    EXPECT_EQ(test::waitForTask(cache.getLibraryLevels(team)), (QMap<QString, QString>{{"b", "[3]"}}));
    EXPECT_EQ(test::waitForTask(cache.getLibraryLevels(personal)), (QMap<QString, QString>{{"root", "[9]"}}));
    EXPECT_TRUE(test::waitForTask(bos.getLibraryLevels(team)).isEmpty());
}

TEST_F(DocumentCacheTest, ClearingKeepsOnlyTheDrafts)
{
    test::waitForTask(cache.replaceScope({documentCacheDoc("d1", 1700000100)}, team));
    test::waitForTask(cache.replaceLibraryLevels({{"root", "[]"}}, team));
    test::waitForTask(cache.putLibraryOverview(QStringLiteral("p1"), QStringLiteral("{}"), team));
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO document_access VALUES ('d1', 'ana', 1, 1)")));
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO document_drafts VALUES ('d1', 'ana', NULL, 'unsent', NULL, "
                                                 "'pending', '2024-01-01T00:00:00.000000Z')")));
    test::waitForTask(cache.clearAll());
    for (const char* table : {"documents", "document_access", "library_levels", "library_overviews"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    EXPECT_EQ(count(QStringLiteral("document_drafts")), 1);
}

TEST_F(DocumentCacheTest, AnUndecodableRowFailsTheRead)
{
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO documents VALUES ('d1', 'ana', 'team-1', 'not json', "
                                                 "'2024-01-01T00:00:00.000000Z')")));
    EXPECT_ANY_THROW(test::waitForTask(cache.getDocuments()));
}

} // namespace tolvik
