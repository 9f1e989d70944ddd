#include "providers/documents/documents_state.h"

#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

Document listedDocument(const char* id, const char* title, const char* team,
                        DocumentType type = DocumentType::markdown)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.type = type;
    document.teamId = QString::fromLatin1(team);
    return document;
}

QStringList idsOf(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids << document.id;
    return ids;
}

// Lists answered per (user at the time of the call, workspace); held calls wait for `release`.
class ListedDocuments final : public DocumentService
{
public:
    std::function<std::optional<QString>()> user;
    QHash<QString, QList<Document>> answers; // "user/team" -> list
    std::optional<QString> failure;
    bool hold = false;
    test::ReleaseGate release;
    int calls = 0;

    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString> teamId) override
    {
        ++calls;
        const QString key = user().value_or(QString()) + QLatin1Char('/') + teamId.value_or(QString());
        if (hold)
            co_await release.wait();
        if (failure)
            throw std::runtime_error(failure->toStdString());
        QList<Document> copy = answers.value(key);
        co_return copy;
    }
};

class DocumentsListTest : public test::CacheFolderTest
{
protected:
    void TearDown() override
    {
        list.reset();
        test::drainEvents();
        for (auto& [owner, cache] : caches)
            test::waitForTask(cache->close());
    }

    // The signed-in account's cache, bound to it as its session's is.
    DocumentCacheHelper& cacheOf(const QString& owner)
    {
        std::unique_ptr<DocumentCacheHelper>& made = caches[owner];
        if (!made)
            made = std::make_unique<DocumentCacheHelper>(owner);
        return *made;
    }

    AllDocumentsNotifier& make()
    {
        service.user = [this] { return user; };
        AllDocumentsDeps deps;
        deps.service = [this] { return &service; };
        deps.cache = [this]() -> DocumentCacheHelper* { return user ? &cacheOf(*user) : nullptr; };
        deps.userId = [this] { return user; };
        deps.workspaceId = [this] { return workspace; };
        list = std::make_unique<AllDocumentsNotifier>(std::move(deps));
        return *list;
    }
    void seed(const QList<Document>& documents, const char* scope, const char* owner = "alice")
    {
        test::waitForTask(cacheOf(QString::fromLatin1(owner)).replaceScope(documents, QString::fromLatin1(scope)));
    }
    QStringList cachedIds(const char* scope, const char* owner = "alice")
    {
        return idsOf(test::waitForTask(cacheOf(QString::fromLatin1(owner)).getScopeDocuments(QString::fromLatin1(scope))));
    }
    void answer(const char* key, QList<Document> documents) { service.answers.insert(QString::fromLatin1(key), documents); }

    std::map<QString, std::unique_ptr<DocumentCacheHelper>> caches;
    ListedDocuments service;
    std::optional<QString> user = QStringLiteral("alice");
    std::optional<QString> workspace = QStringLiteral("team-a");
    std::unique_ptr<AllDocumentsNotifier> list;
};

TEST_F(DocumentsListTest, AFailedFirstRefreshOverAnEmptyCacheIsAnError)
{
    service.failure = QStringLiteral("network down");
    AllDocumentsNotifier& documents = make();
    EXPECT_TRUE(documents.state().isLoading);

    EXPECT_FALSE(test::waitForTask(documents.refreshDocuments()));
    EXPECT_FALSE(documents.state().isLoading);
    EXPECT_EQ(documents.state().error, QStringLiteral("network down"));
    const DocumentsView view = documentsViewOf(documents.state(), {});
    EXPECT_EQ(view.phase, DocumentsView::Phase::error);
    EXPECT_EQ(view.error, QStringLiteral("network down"));
}

TEST_F(DocumentsListTest, AFailedRefreshKeepsTheCachedListAsData)
{
    seed({listedDocument("a1", "Plan", "team-a")}, "team-a");
    AllDocumentsNotifier& documents = make();
    ASSERT_TRUE(test::pumpUntil([&] { return !documents.state().isLoading; }));
    EXPECT_EQ(idsOf(documents.state().allDocuments), QStringList{"a1"});

    service.failure = QStringLiteral("timeout");
    EXPECT_FALSE(test::waitForTask(documents.refreshDocuments()));
    EXPECT_EQ(documents.state().error, QStringLiteral("timeout"));
    const DocumentsView view = documentsViewOf(documents.state(), {});
    EXPECT_EQ(view.phase, DocumentsView::Phase::data);
    EXPECT_EQ(idsOf(view.documents), QStringList{"a1"});

    // The next good answer clears the error and is written back under the scope.
    service.failure.reset();
    answer("alice/team-a", {listedDocument("a2", "Notes", "team-a")});
    EXPECT_TRUE(test::waitForTask(documents.refreshDocuments()));
    EXPECT_EQ(documents.state().error, std::nullopt);
    EXPECT_EQ(cachedIds("team-a"), QStringList{"a2"});
}

TEST_F(DocumentsListTest, OnlyTheActiveScopesCachedRowsAreShown)
{
    seed({listedDocument("a1", "Ours", "team-a")}, "team-a");
    seed({listedDocument("b1", "Theirs", "team-b")}, "team-b");
    seed({listedDocument("x1", "Bob's", "team-a")}, "team-a", "bob");
    AllDocumentsNotifier& documents = make();
    ASSERT_TRUE(test::pumpUntil([&] { return !documents.state().isLoading; }));
    test::drainEvents();
    EXPECT_EQ(idsOf(documents.state().allDocuments), QStringList{"a1"});
}

TEST_F(DocumentsListTest, RefreshSignedOutShowsTheListButCachesNothing)
{
    user.reset();
    answer("/team-a", {listedDocument("a1", "Plan", "team-a")});
    AllDocumentsNotifier& documents = make();
    EXPECT_FALSE(test::waitForTask(documents.refreshDocuments()));
    EXPECT_EQ(idsOf(documents.state().allDocuments), QStringList{"a1"});
    EXPECT_TRUE(cachedIds("team-a").isEmpty());
}

TEST_F(DocumentsListTest, OptimisticChangesTellOnlyWhatChanged)
{
    answer("alice/team-a", {listedDocument("a1", "Plan", "team-a"), listedDocument("a2", "Notes", "team-a")});
    seed({listedDocument("ghost", "Gone elsewhere", "team-b")}, "team-b");
    AllDocumentsNotifier& documents = make();
    ASSERT_TRUE(test::waitForTask(documents.refreshDocuments()));
    QSignalSpy told(&documents, &StateNotifierBase::changed);

    // A listed id stays where it is.
    documents.addDocumentOptimistic(listedDocument("a2", "Notes again", "team-a"));
    // An unknown id: the transform never runs and nothing is written.
    bool transformed = false;
    documents.patchDocument(QStringLiteral("nobody"), [&](const Document& document) {
        transformed = true;
        return document;
    });
    test::drainEvents();
    EXPECT_EQ(told.count(), 0);
    EXPECT_FALSE(transformed);
    EXPECT_EQ(idsOf(documents.state().allDocuments), (QStringList{"a1", "a2"}));
    EXPECT_EQ(documents.state().allDocuments[1].title, QStringLiteral("Notes"));

    // Removing an unlisted id still drops its cached row.
    documents.removeDocumentOptimistic(QStringLiteral("ghost"));
    EXPECT_EQ(idsOf(documents.state().allDocuments), (QStringList{"a1", "a2"}));
    ASSERT_TRUE(test::pumpUntil([&] { return cachedIds("team-b").isEmpty(); }));

    // A known id is patched in place and its row rewritten.
    documents.patchDocument(QStringLiteral("a2"), [](Document document) {
        document.title = QStringLiteral("Renamed");
        return document;
    });
    test::drainEvents();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(documents.state().allDocuments[1].title, QStringLiteral("Renamed"));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const Document& cached : test::waitForTask(cacheOf(QStringLiteral("alice")).getScopeDocuments(QStringLiteral("team-a"))))
            if (cached.id == QLatin1String("a2") && cached.title == QLatin1String("Renamed"))
                return true;
        return false;
    }));

    // A new one goes first; a document moved away leaves and is cached under its own workspace.
    documents.addDocumentOptimistic(listedDocument("a3", "Fresh", "team-a"));
    documents.moveToOtherWorkspace(listedDocument("a1", "Plan", "team-c"));
    EXPECT_EQ(idsOf(documents.state().allDocuments), (QStringList{"a3", "a2"}));
    ASSERT_TRUE(test::pumpUntil([&] { return cachedIds("team-c") == QStringList{"a1"}; }));
}

TEST_F(DocumentsListTest, ASwitchOfAccountEmptiesTheListBeforeTheNextAccountsRows)
{
    answer("alice/team-a", {listedDocument("a1", "Alice's", "team-a")});
    answer("bob/team-a", {listedDocument("b1", "Bob's", "team-a")});
    AllDocumentsNotifier& documents = make();
    ASSERT_TRUE(test::waitForTask(documents.refreshDocuments()));
    ASSERT_TRUE(documents.holdsActiveList());

    QList<DocumentsListState> seen;
    QObject::connect(&documents, &StateNotifierBase::changed, [&] { seen.append(documents.state()); });
    user = QStringLiteral("bob");
    EXPECT_FALSE(documents.holdsActiveList());
    service.hold = true;
    documents.scopeChanged();
    EXPECT_TRUE(documents.state().allDocuments.isEmpty());
    EXPECT_TRUE(documents.state().isLoading);
    service.release.release();
    ASSERT_TRUE(test::pumpUntil([&] { return documents.holdsActiveList(); }));
    EXPECT_EQ(idsOf(documents.state().allDocuments), QStringList{"b1"});
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().allDocuments.isEmpty());
    for (const DocumentsListState& state : seen)
        EXPECT_FALSE(idsOf(state.allDocuments).contains(QStringLiteral("a1")));
}

TEST_F(DocumentsListTest, ARefreshEndingAfterASwitchIsDropped)
{
    answer("alice/team-a", {listedDocument("a1", "Alice's", "team-a")});
    answer("alice/team-b", {listedDocument("ab", "Alice's other", "team-b")});
    answer("bob/team-a", {listedDocument("b1", "Bob's", "team-a")});
    AllDocumentsNotifier& documents = make();
    service.hold = true;

    struct Case
    {
        const char* name;
        std::function<void()> leave;
        QStringList after;
    };
    const QList<Case> cases = {
        {"account", [&] { user = QStringLiteral("bob"); }, {"b1"}},
        {"workspace", [&] { workspace = QStringLiteral("team-b"); }, {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user = QStringLiteral("alice");
        workspace = QStringLiteral("team-a");
        documents.scopeChanged();
        test::drainEvents();
        std::optional<bool> first;
        spawn([](AllDocumentsNotifier& d, std::optional<bool>& out) -> QCoro::Task<void> {
            out = co_await d.refreshDocuments();
        }(documents, first), "test.refresh");
        c.leave();
        documents.scopeChanged();
        service.release.release();
        ASSERT_TRUE(test::pumpUntil([&] { return first.has_value() && documents.holdsActiveList(); }));
        EXPECT_FALSE(*first);
        EXPECT_EQ(idsOf(documents.state().allDocuments), c.after);
    }
    EXPECT_TRUE(cachedIds("team-a").isEmpty());
}

TEST_F(DocumentsListTest, TheFilteredViewFollowsTheListState)
{
    const Document page = listedDocument("p", "Page", "team-a");
    const Document pdf = listedDocument("f", "Report.pdf", "team-a", DocumentType::imported);
    const DocumentFilters all;
    const DocumentFilters imported{DocumentType::imported};
    struct Case
    {
        const char* name;
        DocumentsListState state;
        DocumentFilters filters;
        DocumentsView::Phase phase;
        QStringList ids;
    };
    const QList<Case> cases = {
        {"loading", {{}, true, std::nullopt}, all, DocumentsView::Phase::loading, {}},
        {"failed with nothing held", {{}, false, QStringLiteral("down")}, all, DocumentsView::Phase::error, {}},
        {"failed over a list", {{page, pdf}, false, QStringLiteral("down")}, all, DocumentsView::Phase::data, {"p", "f"}},
        {"loaded empty", {{}, false, std::nullopt}, all, DocumentsView::Phase::data, {}},
        {"one type", {{page, pdf}, false, std::nullopt}, imported, DocumentsView::Phase::data, {"f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentsView view = documentsViewOf(c.state, c.filters);
        EXPECT_EQ(view.phase, c.phase);
        EXPECT_EQ(idsOf(view.documents), c.ids);
    }
}

TEST_F(DocumentsListTest, ACachedTitleIsToldOnlyWhenItChanges)
{
    answer("alice/team-a", {listedDocument("a1", "Plan", "team-a"), listedDocument("a2", "Notes", "team-a")});
    AllDocumentsNotifier& documents = make();
    ASSERT_TRUE(test::waitForTask(documents.refreshDocuments()));
    CachedDocumentTitleNotifier title(documents, QStringLiteral("a1"));
    QSignalSpy told(&title, &StateNotifierBase::changed);
    EXPECT_EQ(title.state(), QStringLiteral("Plan"));

    documents.patchDocument(QStringLiteral("a2"), [](Document document) {
        document.title = QStringLiteral("Other");
        return document;
    });
    test::drainEvents();
    EXPECT_EQ(told.count(), 0);
    documents.patchDocument(QStringLiteral("a1"), [](Document document) {
        document.title = QStringLiteral("Plan v2");
        return document;
    });
    test::drainEvents();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(title.state(), QStringLiteral("Plan v2"));
    documents.removeDocumentOptimistic(QStringLiteral("a1"));
    EXPECT_EQ(title.state(), std::nullopt);
}

// The workspace's documents and the uploads asked for, over one local file.
class ImportingDocuments final : public DocumentService
{
public:
    QList<Document> listed;
    int uploads = 0;

    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        QList<Document> copy = listed;
        co_return copy;
    }
    QCoro::Task<Document> createDocument(std::optional<QString>, std::optional<QString> teamId, QString title,
                                         DocumentCreateOptions) override
    {
        if (createFailure)
            throw std::runtime_error(createFailure->toStdString());
        Document made = listedDocument("made", "", "");
        made.title = title;
        made.teamId = teamId;
        co_return made;
    }
    std::optional<QString> createFailure;

    QCoro::Task<Document> createImportedDocument(QString filePath, QString teamId, QString title) override
    {
        ++uploads;
        Document stored = listedDocument("uploaded", "", "", DocumentType::imported);
        stored.title = title;
        stored.teamId = teamId;
        stored.fileName = QFileInfo(filePath).fileName();
        co_return stored;
    }
};

class DocumentImportTest : public ::testing::Test
{
protected:
    DocumentImportTest()
        : state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-a"))),
                       documentServiceProvider.overrideWith(
                           [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
                       allDocumentsProvider.inScope(), documentCreationStateProvider.inScope()})
    {
        path = dir.filePath(QStringLiteral("Report.pdf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
    }

    Document stored(const char* id, const char* fileName, qint64 size, const char* team = "team-a") const
    {
        Document document = listedDocument(id, "Report.pdf", team, DocumentType::imported);
        document.fileName = QString::fromLatin1(fileName);
        document.fileSize = size;
        return document;
    }

    QTemporaryDir dir;
    QString path;
    ImportingDocuments documents;
    StateContainer root;
    StateContainer state;
};

TEST_F(DocumentImportTest, OnlyTheSameFileInTheSameWorkspaceIsReused)
{
    Document attached = stored("attached", "Report.pdf", 1234);
    attached.taskId = QStringLiteral("task-1");
    struct Case
    {
        const char* name;
        Document existing;
        bool reused;
    };
    const QList<Case> cases = {
        {"same name and size", stored("same", " report.PDF ", 1234), true},
        {"a new version under the name", stored("older", "Report.pdf", 999), false},
        {"another file of that title", stored("other", "Report.docx", 1234), false},
        {"attached to a task", attached, false},
        {"in another workspace", stored("elsewhere", "Report.pdf", 1234, "team-b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents.listed = {c.existing};
        documents.uploads = 0;
        const std::optional<Document> answered = test::waitForTask(
            state.read(documentCreationStateProvider).createImportedDocument(path, QStringLiteral("Report.pdf")));
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->id, c.reused ? c.existing.id : QStringLiteral("uploaded"));
        EXPECT_EQ(documents.uploads, c.reused ? 0 : 1);
        EXPECT_EQ(state.read(documentCreationStateProvider).state().error, std::nullopt);
    }
}

TEST_F(DocumentImportTest, AFailedCreationAnswersNoneAndTheNextStartClearsItsError)
{
    DocumentCreationNotifier& creation = state.read(documentCreationStateProvider);
    documents.createFailure = QStringLiteral("quota reached");
    EXPECT_EQ(test::waitForTask(creation.createDocument(QStringLiteral("Plan"))), std::nullopt);
    EXPECT_FALSE(creation.state().isLoading);
    EXPECT_EQ(creation.state().error, QStringLiteral("quota reached"));

    documents.createFailure.reset();
    std::optional<bool> loadingAtStart;
    std::optional<QString> errorAtStart = QStringLiteral("unset");
    QObject::connect(&creation, &StateNotifierBase::changed, &creation, [&] {
        if (!loadingAtStart) {
            loadingAtStart = creation.state().isLoading;
            errorAtStart = creation.state().error;
        }
    });
    const std::optional<Document> made = test::waitForTask(creation.createDocument(QStringLiteral("Plan")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->teamId, QStringLiteral("team-a"));
    EXPECT_EQ(creation.state().createdDocument, made);
    EXPECT_EQ(creation.state().error, std::nullopt);
    EXPECT_EQ(loadingAtStart, true);
    EXPECT_EQ(errorAtStart, std::nullopt);
}

TEST_F(DocumentImportTest, DetectedTasksArePublishedWithTheirDocument)
{
    DocumentCreationNotifier& creation = state.read(documentCreationStateProvider);
    std::vector<Json> found;
    bool fail = false;
    creation.setTaskExtractor([&](QString content, QString title) -> QCoro::Task<std::vector<Json>> {
        EXPECT_EQ(content, QStringLiteral("Ship it by Friday"));
        EXPECT_EQ(title, QStringLiteral("Plan"));
        if (fail)
            throw std::runtime_error("model gone");
        std::vector<Json> copy = found;
        co_return copy;
    });
    const Document plan = listedDocument("plan", "Plan", "team-a");

    found = {Json{{"title", "Ship"}, {"priority", "high"}, {"dueDate", "2026-01-09T00:00:00Z"},
                  {"subtasks", Json::array({Json{{"description", "check"}}})}},
             Json{{"title", 7}, {"dueDate", "soon"}}};
    test::waitForTask(creation.checkTasksForDocument(plan, QStringLiteral("Ship it by Friday")));
    ASSERT_TRUE(creation.state().detectedTasks);
    const QList<DetectedTask>& tasks = *creation.state().detectedTasks;
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].title, QStringLiteral("Ship"));
    EXPECT_EQ(tasks[0].priority, QStringLiteral("high"));
    EXPECT_EQ(tasks[0].dueDate, QDate(2026, 1, 9));
    ASSERT_TRUE(tasks[0].subtasks);
    EXPECT_EQ(*tasks[0].subtasks, (QList<DetectedSubtask>{{QStringLiteral("Untitled Subtask"), QStringLiteral("check")}}));
    EXPECT_EQ(tasks[1], (DetectedTask{QStringLiteral("Untitled Task"), QString(), QStringLiteral("medium"), std::nullopt,
                                      std::nullopt}));
    EXPECT_EQ(creation.state().createdDocument, plan);

    // Nothing found is still an answer; a failure changes nothing.
    found.clear();
    test::waitForTask(creation.checkTasksForDocument(plan, QStringLiteral("Ship it by Friday")));
    EXPECT_EQ(creation.state().detectedTasks, QList<DetectedTask>{});
    const DocumentCreationState before = creation.state();
    fail = true;
    test::waitForTask(creation.checkTasksForDocument(plan, QStringLiteral("Ship it by Friday")));
    EXPECT_EQ(creation.state(), before);
    creation.clearState();
    EXPECT_EQ(creation.state(), DocumentCreationState{});
}

} // namespace
} // namespace tolvik
