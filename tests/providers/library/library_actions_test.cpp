#include "providers/library/library_actions.h"

#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/document_service.h"
#include "services/documents/pending_document_creates.h"
#include "services/library/library_tree_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode actionsPage(const char* id, const char* title, std::optional<QString> kind = std::nullopt)
{
    LibraryDocNode page;
    page.id = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    page.kind = std::move(kind);
    return page;
}

// Creates answer with the failures queued first, then store the page as asked.
class CreatingDocuments final : public DocumentService
{
public:
    QList<std::function<void()>> failures;
    QList<DocumentCreateOptions> attempts;
    QList<Document> stored;
    QList<Json> updates;
    bool failUpdate = false;

    QCoro::Task<Document> createDocument(std::optional<QString> content, std::optional<QString> teamId, QString title,
                                         DocumentCreateOptions options) override
    {
        Q_UNUSED(content);
        attempts.append(options);
        if (!failures.isEmpty())
            failures.takeFirst()();
        Document page;
        page.id = options.id.value_or(QStringLiteral("server-id"));
        page.title = title.isEmpty() ? QStringLiteral("Untitled") : title;
        page.teamId = teamId;
        page.kind = options.kind;
        stored.append(page);
        co_return page;
    }
    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        QList<Document> copy = stored;
        co_return copy;
    }
    QCoro::Task<Document> updateDocument(QString id, Json body, std::optional<QString>) override
    {
        updates.append(body);
        if (failUpdate)
            throw BackendApiException(500, QStringLiteral("server_error"), QStringLiteral("Broken"));
        Document page;
        page.id = id;
        page.isPinned = body.value("is_pinned", false);
        co_return page;
    }
};

// The library as the server keeps it: one root level, and moves that need the disclosure
// confirmation for the ids of `disclose` until it is given.
class MovingLibrary final : public LibraryTreeService
{
public:
    MovingLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}

    QCoro::Task<LibraryPage> tree(LibraryLens lens, int, std::optional<QString>, TreeQuery query) override
    {
        LibraryPage page;
        page.items = levels.value(query.parentId ? childLevelKey(*query.parentId) : rootLevelKey(lens));
        co_return page;
    }
    QCoro::Task<DocMoveOutcome> move(bool confirm, QStringList ids, std::optional<QString> parentId) override
    {
        moves.append({ids, confirm});
        if (gate) {
            const Completer<> waiting = *gate;
            co_await waiting.task();
        }
        DocMoveOutcome outcome;
        if (!confirm) {
            QStringList held;
            for (const QString& id : ids)
                if (disclose.contains(id))
                    held << id;
            if (ids.size() == 1 && !held.isEmpty())
                throw DisclosureRequired(QStringLiteral("More readers"), readersGained);
            outcome.needsConfirmation = held;
        }
        Q_UNUSED(parentId);
        co_return outcome;
    }
    QCoro::Task<void> place(bool confirm, QString id, QString) override
    {
        moves.append({{id}, confirm});
        if (!confirm && disclose.contains(id))
            throw DisclosureRequired(QStringLiteral("More readers"), readersGained);
        co_return;
    }

    struct Move
    {
        QStringList ids;
        bool confirm = false;
    };
    QHash<QString, QList<LibraryNodeRef>> levels;
    QList<Move> moves;
    QSet<QString> disclose;
    qint64 readersGained = 4;
    // Set: moves answer only once it completes.
    std::optional<Completer<>> gate;
};

struct AskedConfirmation
{
    QString title;
    QString body;
    QString button;
};

class LibraryActionsTest : public ::testing::Test
{
protected:
    LibraryActionsTest()
        : state(rootContainer, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t1"))),
                       documentServiceProvider.overrideWith(
                           [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
                       libraryTreeProvider.overrideWith([this](StateContainer&) {
                           LibraryTreeDeps deps;
                           deps.userId = QStringLiteral("u1");
                           deps.teamId = QStringLiteral("t1");
                           deps.service = &library;
                           return std::make_unique<LibraryTreeNotifier>(std::move(deps));
                       }),
                       allDocumentsProvider.inScope(), openDocumentsProvider.inScope()})
    {
        library.levels[root] = {actionsPage("p1", "Plan"), actionsPage("p2", "Notes"), actionsPage("p3", "Draft"),
                                actionsPage("c1", "Finance", QStringLiteral("collection"))};
        test::waitForTask(tree().loadLevel(root));
        // New workspace pages land in the pages to file.
        test::waitForTask(tree().loadLevel(LibraryTreeNotifier::unfiledLevelKey(actionsPage("new", ""))));
    }

    LibraryActionsHost host()
    {
        LibraryActionsHost host;
        host.signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
        host.creates = &creates;
        host.clock = &clock;
        host.scheduler = &clock;
        host.say = [this](const QString& text) { said.append(text); };
        host.showBanner = [this](const LibraryBanner& shown) { banner = shown; };
        host.hideBanner = [this] { banner.reset(); };
        host.confirm = [this](QString title, QString body, QString button) -> QCoro::Task<bool> {
            asked.append({title, body, button});
            const bool answer = confirmAnswer;
            co_return answer;
        };
        host.removeDraft = [this](QString id, QString user) -> QCoro::Task<void> {
            removedDrafts.append(id + QLatin1Char('/') + user);
            co_return;
        };
        return host;
    }

    LibraryTreeNotifier& tree() { return state.read(libraryTreeProvider); }
    QStringList rootIds()
    {
        QStringList ids;
        if (const TreeLevel* level = tree().state().levels.find(root))
            for (const LibraryNodeRef& node : level->items)
                ids << node.id();
        return ids;
    }
    bool listed(const QString& id)
    {
        for (const Document& document : state.read(allDocumentsProvider).state().allDocuments)
            if (document.id == id)
                return true;
        return false;
    }
    void runTimers(qint64 ms)
    {
        for (qint64 step = 0; step < ms; step += 500) {
            test::drainEvents();
            clock.advanceMs(500);
        }
        test::drainEvents();
    }

    test::FakeClock clock;
    CreatingDocuments documents;
    MovingLibrary library;
    PendingDocumentCreates creates;
    const QString root = rootLevelKey(LibraryLens::wiki);
    StateContainer rootContainer;
    StateContainer state;
    QStringList said;
    std::optional<LibraryBanner> banner;
    QList<AskedConfirmation> asked;
    bool confirmAnswer = true;
    QStringList removedDrafts;
};

TEST_F(LibraryActionsTest, ACreateShowsThePageAtOnceAndTheStoredPageReplacesIt)
{
    LibraryActions actions(state, host());
    std::optional<LibraryPageCreation> creation =
        actions.createNow(QStringLiteral("process"), QStringLiteral("working"), std::nullopt, QStringLiteral("function"));
    ASSERT_TRUE(creation);
    const QString id = creation->page.id;
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_EQ(creation->page.metadata.value("role", std::string()), "function");

    const std::optional<Document> stored = test::waitForTask(creation->created.task());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, id);
    ASSERT_EQ(documents.attempts.size(), 1);
    EXPECT_EQ(documents.attempts[0].id, id);
    EXPECT_EQ(documents.attempts[0].kind, QStringLiteral("process"));
    EXPECT_EQ(documents.attempts[0].lifecycle, QStringLiteral("working"));
    EXPECT_TRUE(tree().state().findDocument(id));
    EXPECT_TRUE(listed(id));
    EXPECT_FALSE(banner);
    EXPECT_FALSE(creates.failureOf(id));

    LibraryActionsHost signedOut = host();
    signedOut.signedInUserId = [] { return std::optional<QString>(); };
    EXPECT_FALSE(LibraryActions(state, signedOut).createNow());
}

// "+": the stored page opens, and its title is the one to take the caret.
TEST_F(LibraryActionsTest, ACreatedPageOpensWithItsTitleToTakeTheCaret)
{
    LibraryActionsHost withOpen = host();
    QStringList opened;
    withOpen.openDocument = [&opened](const Document& page) { opened.append(page.id); };
    const std::optional<Document> stored = test::waitForTask(LibraryActions(state, withOpen).create());
    ASSERT_TRUE(stored);
    EXPECT_EQ(opened, QStringList{stored->id});
    EXPECT_EQ(state.read(pendingDocumentTitleFocusProvider).state(), std::optional<QString>(stored->id));
}

TEST_F(LibraryActionsTest, ARefusedCreateGivesUpAtOnceWithTheServersMessageAndDiscardRemovesThePageEverywhere)
{
    documents.failures.append([] {
        throw DocumentRequestException(403, QStringLiteral("forbidden"), Json("You can't add pages here."));
    });
    LibraryActions actions(state, host());
    std::optional<LibraryPageCreation> creation = actions.createNow();
    ASSERT_TRUE(creation);
    const QString id = creation->page.id;
    state.read(openDocumentsProvider).open(creation->page);

    EXPECT_EQ(test::waitForTask(creation->created.task()), std::nullopt);
    EXPECT_EQ(documents.attempts.size(), 1);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text, QStringLiteral("Couldn't create this page. You can't add pages here. What you typed is kept."));
    ASSERT_EQ(banner->actions.size(), 2);
    EXPECT_EQ(banner->actions[0].label, QStringLiteral("Retry"));
    EXPECT_EQ(banner->actions[1].label, QStringLiteral("Discard"));
    ASSERT_TRUE(creates.failureOf(id));
    EXPECT_EQ(creates.failureOf(id)->message, QStringLiteral("You can't add pages here."));
    EXPECT_TRUE(tree().state().findDocument(id)) << "the page stays until discarded";

    const std::function<void()> discard = banner->actions[1].run;
    discard();
    test::drainEvents();
    EXPECT_FALSE(tree().state().findDocument(id));
    EXPECT_FALSE(listed(id));
    EXPECT_FALSE(state.read(openDocumentsProvider).state().primary);
    EXPECT_EQ(removedDrafts, QStringList{id + QStringLiteral("/u1")});
    EXPECT_FALSE(creates.failureOf(id));
    EXPECT_FALSE(banner);
}

TEST_F(LibraryActionsTest, ACreateThatIsThrottledOrUnansweredIsTriedSevenTimesOverSixtyOneSeconds)
{
    const std::function<void()> throttled = [] { throw DocumentRequestException(429, std::nullopt, std::nullopt); };
    const std::function<void()> unanswered = [] {
        throw BackendApiException(std::nullopt, QStringLiteral("network_error"), QString());
    };
    for (const std::function<void()>& failure : {throttled, unanswered}) {
        documents.attempts.clear();
        documents.failures.clear();
        banner.reset();
        for (int i = 0; i < 7; ++i)
            documents.failures.append(failure);
        LibraryActions actions(state, host());
        std::optional<LibraryPageCreation> creation = actions.createNow();
        ASSERT_TRUE(creation);
        bool done = false;
        spawn([](Completer<std::optional<Document>> created, bool* flag) -> QCoro::Task<void> {
            co_await created.task();
            *flag = true;
        }(creation->created, &done), "test: wait for a create");

        runTimers(60500);
        EXPECT_EQ(documents.attempts.size(), 6);
        EXPECT_FALSE(banner) << "no banner before the last wait ends";
        runTimers(1000);
        EXPECT_EQ(documents.attempts.size(), 7);
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->text,
                  QStringLiteral("Couldn't create this page. Couldn't reach the server. Try again. What you typed is kept."));
        EXPECT_TRUE(done);

        // Retry starts over from the first attempt, which now lands.
        const std::function<void()> retry = banner->actions[0].run;
        retry();
        test::drainEvents();
        EXPECT_EQ(documents.attempts.size(), 8);
        EXPECT_FALSE(banner);
        EXPECT_FALSE(creates.failureOf(creation->page.id));
    }
}

TEST_F(LibraryActionsTest, AMoveThatWouldGainReadersAsksFirstAndDecliningLeavesIt)
{
    library.disclose = {QStringLiteral("p1")};
    confirmAnswer = false;
    LibraryActions actions(state, host());
    test::waitForTask(actions.relocate({QStringLiteral("p1")}, QStringLiteral("c1"), false, QStringLiteral("Plan")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Move Plan to Finance?"));
    EXPECT_EQ(asked[0].body, QStringLiteral("4 more people will be able to read 'Plan' once it's in Finance."));
    EXPECT_EQ(asked[0].button, QStringLiteral("Move it"));
    ASSERT_EQ(library.moves.size(), 1);
    EXPECT_TRUE(rootIds().contains(QStringLiteral("p1")));

    confirmAnswer = true;
    asked.clear();
    test::waitForTask(actions.relocate({QStringLiteral("p1")}, QStringLiteral("c1"), false, QStringLiteral("Plan")));
    ASSERT_EQ(library.moves.size(), 3);
    EXPECT_TRUE(library.moves[2].confirm);
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();

    // Adding asks in its own words.
    asked.clear();
    test::waitForTask(actions.relocate({QStringLiteral("p1")}, QStringLiteral("c1"), true, QStringLiteral("Plan")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Also add Plan to Finance?"));
    EXPECT_EQ(asked[0].button, QStringLiteral("Add it there"));
}

// A view spawns a drop's move from actions it made as a local, which end before the move is
// answered: the asking and the confirmed move still happen, through nothing of the ended actions.
TEST_F(LibraryActionsTest, AMoveStartedFromActionsThatEndedMeanwhileStillAsksAndMoves)
{
    library.disclose = {QStringLiteral("p1"), QStringLiteral("p2")};
    struct Case
    {
        const char* name;
        QStringList ids;
        QString asked;
    };
    for (const Case& c : {Case{"one page", {QStringLiteral("p1")}, QStringLiteral("Move Plan to Finance?")},
                          Case{"held back in a batch", {QStringLiteral("p2"), QStringLiteral("p3")},
                               QStringLiteral("Move Notes to Finance?")}}) {
        SCOPED_TRACE(c.name);
        asked.clear();
        library.moves.clear();
        library.gate = Completer<>();
        auto actions = std::make_unique<LibraryActions>(state, host());
        spawn(actions->relocate(c.ids, QStringLiteral("c1"), false, QStringLiteral("Plan")), "test: drop a page");
        actions.reset();
        ASSERT_TRUE(test::pumpUntil([&] { return library.moves.size() == 1; }));
        Completer<> gate = *library.gate;
        library.gate.reset();
        gate.complete();
        ASSERT_TRUE(test::pumpUntil([&] { return library.moves.size() == 2; }));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].title, c.asked);
        EXPECT_TRUE(library.moves[1].confirm);
        EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(LibraryActionsTest, ABatchMoveAsksOnceForThePagesTheServerHeldBackAndMovesOnlyThose)
{
    library.disclose = {QStringLiteral("p2"), QStringLiteral("p3")};
    LibraryActions actions(state, host());
    test::waitForTask(actions.relocate({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")},
                                       QStringLiteral("c1"), false, QStringLiteral("3 pages")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Move 2 documents to Finance?"));
    EXPECT_EQ(asked[0].body, QStringLiteral("More people will be able to read 2 of them once they're in Finance."));
    EXPECT_EQ(asked[0].button, QStringLiteral("Move them"));
    ASSERT_EQ(library.moves.size(), 2);
    EXPECT_EQ(library.moves[1].ids, (QStringList{QStringLiteral("p2"), QStringLiteral("p3")}));
    EXPECT_TRUE(library.moves[1].confirm);
}

TEST_F(LibraryActionsTest, APinFailureSaysWhichWayItFailed)
{
    documents.failUpdate = true;
    LibraryActions actions(state, host());
    LibraryDocNode pinned = actionsPage("p1", "Plan");
    pinned.isPinned = true;
    test::waitForTask(actions.togglePin(pinned));
    ASSERT_EQ(documents.updates.size(), 1);
    EXPECT_EQ(documents.updates[0].value("is_pinned", true), false);
    EXPECT_EQ(said, QStringList{QStringLiteral("Couldn't unpin it. Try again.")});
}

TEST_F(LibraryActionsTest, TheRowMenuFollowsTheLensTheStateAndTheKind)
{
    LibraryActions actions(state, host());
    const auto labels = [&](bool createInside, LibraryLens lens, const LibraryDocNode& row,
                            std::optional<QString> under) {
        QStringList out;
        for (const LibraryMenuRow& menuRow : actions.menuRows(createInside, lens, row, under))
            out << menuRow.label + (menuRow.danger ? QStringLiteral("!") : QString());
        return out;
    };
    const LibraryDocNode plain = actionsPage("p1", "Plan");
    LibraryDocNode archived = plain;
    archived.status = DocumentStatus::archived;
    LibraryDocNode pinnedFolder = actionsPage("c1", "Finance", QStringLiteral("collection"));
    pinnedFolder.isPinned = true;

    EXPECT_EQ(labels(false, LibraryLens::trash, plain, std::nullopt), QStringList{QStringLiteral("Restore")});
    EXPECT_EQ(labels(false, LibraryLens::wiki, archived, std::nullopt),
              (QStringList{QStringLiteral("Unarchive"), QStringLiteral("Move to trash!")}));
    EXPECT_EQ(labels(false, LibraryLens::wiki, plain, std::nullopt),
              (QStringList{QStringLiteral("Pin"), QStringLiteral("Move to…"), QStringLiteral("Also add to…"),
                           QStringLiteral("Kind and label…"), QStringLiteral("Archive"), QStringLiteral("Move to trash!")}));
    EXPECT_EQ(labels(true, LibraryLens::wiki, pinnedFolder, QStringLiteral("c0")),
              (QStringList{QStringLiteral("New page inside"), QStringLiteral("New collection inside"),
                           QStringLiteral("Unpin"), QStringLiteral("Move to…"), QStringLiteral("Also add to…"),
                           QStringLiteral("Remove from here"), QStringLiteral("Access…"),
                           QStringLiteral("Kind and label…"), QStringLiteral("Archive"),
                           QStringLiteral("Move to trash!")}));
}

} // namespace
} // namespace tolvik
