#include "providers/documents/document_actions.h"

#include "providers/documents/documents_state.h"
#include "models/sharing/share.h"
#include "providers/documents/open_documents.h"
#include "providers/documents/recent_documents.h"
#include "providers/documents/shared_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/document_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tolvik {
namespace {

Document actionDocument(const char* id, const char* title)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.teamId = QStringLiteral("team-a");
    return document;
}

QStringList actionIds(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids << document.id;
    return ids;
}

// Saves answer the body applied to the listed copy; each call may be told to fail.
class ActedDocuments final : public DocumentService
{
public:
    QList<Document> listed;
    std::function<void()> failSave;
    std::function<void()> failTrash;
    QList<std::optional<QString>> bases;
    int trashes = 0;
    QList<Document> recent;
    QList<std::optional<QString>> recentReads;
    bool failRecent = false;

    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        QList<Document> copy = listed;
        co_return copy;
    }
    QCoro::Task<Document> updateDocument(QString id, Json updates, std::optional<QString> base) override
    {
        bases.append(base);
        if (failSave)
            failSave();
        Document saved = actionDocument("", "");
        saved.id = id;
        for (const Document& document : listed)
            if (document.id == id)
                saved = document;
        if (updates.contains("title"))
            saved.title = QString::fromStdString(updates["title"].get<std::string>());
        if (updates.contains("content"))
            saved.content = QString::fromStdString(updates["content"].get<std::string>());
        co_return saved;
    }
    QCoro::Task<QList<Document>> getRecentDocuments(std::optional<QString> teamId) override
    {
        recentReads.append(teamId);
        if (failRecent)
            throw std::runtime_error("offline");
        QList<Document> copy = recent;
        co_return copy;
    }
    QCoro::Task<void> trashDocument(QString) override
    {
        ++trashes;
        if (failTrash)
            failTrash();
        co_return;
    }
    QCoro::Task<RestoredDocument> restoreDocument(QString id) override
    {
        RestoredDocument restored{actionDocument("", "Back"), true};
        restored.document.id = id;
        co_return restored;
    }
};

class DocumentActionsTest : public ::testing::Test
{
protected:
    DocumentActionsTest()
        : state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-a"))),
                       documentServiceProvider.overrideWith(
                           [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
                       allDocumentsProvider.inScope(), documentCreationStateProvider.inScope(),
                       openDocumentsProvider.inScope(), documentActionsProvider.inScope(),
                       recentDocumentsProvider.inScope()})
    {
        documents.listed = {actionDocument("d1", "Plan"), actionDocument("d2", "Notes")};
        test::waitForTask(list().refreshDocuments());
        state.read(documentCreationStateProvider).setTaskExtractor([this](QString content, QString) -> QCoro::Task<std::vector<Json>> {
            detections.append(content);
            co_return std::vector<Json>{};
        });
    }

    AllDocumentsNotifier& list() { return state.read(allDocumentsProvider); }
    DocumentActions& actions() { return state.read(documentActionsProvider); }

    ActedDocuments documents;
    QStringList detections;
    StateContainer root;
    StateContainer state;
};

TEST_F(DocumentActionsTest, ASaveSpreadsTheServersCopyAndOffersTasksOnlyForText)
{
    OpenDocumentsNotifier& open = state.read(openDocumentsProvider);
    open.open(actionDocument("d1", "Plan"));
    open.markChanged(QStringLiteral("d1"), true);

    struct Case
    {
        const char* name;
        Json updates;
        QStringList detected;
    };
    const QList<Case> cases = {
        {"title only", Json{{"title", "Plan v2"}}, {}},
        {"white space", Json{{"content", "  \n\t "}}, {}},
        {"text", Json{{"title", "Plan v3"}, {"content", "Ship by Friday"}}, {"Ship by Friday"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detections.clear();
        const Document saved = test::waitForTask(actions().saveDocument(QStringLiteral("d1"), c.updates, QStringLiteral("h1")));
        test::drainEvents();
        EXPECT_EQ(detections, c.detected);
        EXPECT_EQ(list().state().allDocuments[0], saved);
        const std::optional<OpenDocument> shown = open.find(QStringLiteral("d1"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->document, saved);
        EXPECT_TRUE(shown->hasUnsavedChanges);
    }
    EXPECT_EQ(documents.bases.last(), QStringLiteral("h1"));
    EXPECT_EQ(state.read(documentCreationStateProvider).state().createdDocument->id, QStringLiteral("d1"));

    // The editor's own saves never offer tasks.
    detections.clear();
    test::waitForTask(actions().saveDocument(QStringLiteral("d1"), Json{{"content", "More"}}, std::nullopt, false));
    test::drainEvents();
    EXPECT_TRUE(detections.isEmpty());
}

TEST_F(DocumentActionsTest, TheRecentListIsReadAgainOnceAfterChangesAndOnlyWhenTheWindowHoldsOne)
{
    test::waitForTask(actions().saveDocument(QStringLiteral("d1"), Json{{"title", "Plan v2"}}));
    test::drainEvents();
    EXPECT_FALSE(state.contains(recentDocumentsProvider)) << "a save makes no recent list";
    EXPECT_TRUE(documents.recentReads.isEmpty());

    documents.recent = {actionDocument("d2", "Notes")};
    RecentDocumentsNotifier& recent = state.read(recentDocumentsProvider);
    test::waitForTask(recent.reload()); // the window here has no session to start it
    EXPECT_EQ(actionIds(recent.state()), QStringList{"d2"});
    EXPECT_EQ(documents.recentReads, (QList<std::optional<QString>>{QStringLiteral("team-a")}));

    // Two saves and a restore in one turn: one read.
    documents.recent = {actionDocument("d1", "Plan v3"), actionDocument("d2", "Notes")};
    test::waitForTask(actions().saveDocument(QStringLiteral("d1"), Json{{"title", "Plan v3"}}));
    test::waitForTask(actions().saveDocument(QStringLiteral("d1"), Json{{"title", "Plan v3"}}));
    EXPECT_TRUE(test::waitForTask(actions().restoreDocument(QStringLiteral("d2"))));
    ASSERT_TRUE(test::pumpUntil([&] { return recent.state().size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(documents.recentReads.size(), 2);
    EXPECT_EQ(actionIds(recent.state()), (QStringList{"d1", "d2"}));

    // A failed read keeps what was shown.
    documents.failRecent = true;
    recent.invalidate();
    ASSERT_TRUE(test::pumpUntil([&] { return documents.recentReads.size() == 3; }));
    test::drainEvents();
    EXPECT_EQ(actionIds(recent.state()), (QStringList{"d1", "d2"}));
}

TEST_F(DocumentActionsTest, AFailedSaveReachesTheCallerAndTouchesNothing)
{
    OpenDocumentsNotifier& open = state.read(openDocumentsProvider);
    open.open(actionDocument("d1", "Plan"));
    open.markChanged(QStringLiteral("d1"), true);
    const DocumentsListState before = list().state();
    documents.failSave = [] { throw DocumentModifiedException(QStringLiteral("stale"), std::nullopt); };
    EXPECT_THROW(test::waitForTask(actions().saveDocument(QStringLiteral("d1"), Json{{"content", "Mine"}}, QStringLiteral("old"))),
                 DocumentModifiedException);
    EXPECT_EQ(list().state(), before);
    EXPECT_EQ(open.find(QStringLiteral("d1"))->document.title, QStringLiteral("Plan"));
    EXPECT_TRUE(open.find(QStringLiteral("d1"))->hasUnsavedChanges);
    // updateDocument turns the same failure into none.
    EXPECT_EQ(test::waitForTask(actions().updateDocument(QStringLiteral("d1"), Json{{"title", "X"}})), std::nullopt);
}

TEST_F(DocumentActionsTest, TrashAnswersTheSentenceOfItsFailure)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        std::optional<QString> answer;
        QStringList listed;
    };
    const QList<Case> cases = {
        {"refused", [] { throw DocumentRequestException(403, std::nullopt, std::nullopt); },
         QString::fromLatin1(DocumentActions::kTrashRefused), {"d1", "d2"}},
        {"other refusal", [] { throw DocumentRequestException(422, std::nullopt, std::nullopt); },
         QString::fromLatin1(DocumentActions::kTrashFailed), {"d1", "d2"}},
        {"unreachable", [] { throw std::runtime_error("offline"); }, QString::fromLatin1(DocumentActions::kTrashFailed),
         {"d1", "d2"}},
        {"trashed", nullptr, std::nullopt, {"d2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents.failTrash = c.fail;
        EXPECT_EQ(test::waitForTask(actions().trashDocument(QStringLiteral("d1"))), c.answer);
        EXPECT_EQ(actionIds(list().state().allDocuments), c.listed);
    }
    EXPECT_EQ(QString::fromLatin1(DocumentActions::kTrashRefused),
              QStringLiteral("Only the owner or someone with edit access can delete this document."));

    // Restored, it comes back at the head of the list.
    EXPECT_TRUE(test::waitForTask(actions().restoreDocument(QStringLiteral("d1"))));
    EXPECT_EQ(actionIds(list().state().allDocuments), (QStringList{"d1", "d2"}));
    EXPECT_EQ(list().state().allDocuments[0].title, QStringLiteral("Back"));
}

TEST_F(DocumentActionsTest, ReplayingSignedOutSendsNothing)
{
    EXPECT_EQ(test::waitForTask(actions().replayDrafts({})), 0);
    EXPECT_TRUE(documents.bases.isEmpty());
    EXPECT_FALSE(state.read(documentNoticeProvider).state());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

Share sharedDocumentShare(const char* resourceId, std::optional<Json> info)
{
    Share share;
    share.resourceId = QString::fromLatin1(resourceId);
    share.resourceInfo = std::move(info);
    return share;
}

TEST(SharedDocumentsOf, SharesWithoutReadableInformationAreFetchedById)
{
    const QList<Share> shares = {
        sharedDocumentShare("a", Json{{"id", "a"}, {"title", "Read from the share"}}),
        sharedDocumentShare("b", std::nullopt),
        sharedDocumentShare("c", Json{{"title", "No id"}}),
        sharedDocumentShare("d", Json{{"id", 7}}),
    };
    QList<QStringList> asked;
    bool fail = false;
    DocumentsByIds byIds = [&](QStringList ids) -> QCoro::Task<QList<Document>> {
        asked.append(ids);
        if (fail)
            throw std::runtime_error("offline");
        QList<Document> found;
        for (const QString& id : ids)
            found.append(actionDocument(id.toLatin1().constData(), "Fetched"));
        co_return found;
    };
    const Instant now = Instant::fromSeconds(1'772'000'000);
    const QList<Document> all = test::waitForTask(sharedDocumentsOf(shares, byIds, now));
    EXPECT_EQ(actionIds(all), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(all[0].title, QStringLiteral("Read from the share"));
    EXPECT_EQ(asked, (QList<QStringList>{{"b", "c", "d"}}));

    // A failing fetch keeps what the shares gave; readable shares alone ask nothing.
    fail = true;
    EXPECT_EQ(actionIds(test::waitForTask(sharedDocumentsOf(shares, byIds, now))), QStringList{"a"});
    asked.clear();
    EXPECT_EQ(actionIds(test::waitForTask(sharedDocumentsOf({shares[0]}, byIds, now))), QStringList{"a"});
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace tolvik
