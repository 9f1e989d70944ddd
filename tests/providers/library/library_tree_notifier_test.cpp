#include "providers/library/library_tree_notifier.h"

#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "models/library/library_nodes.h"
#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "services/http/transport_error.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode treePage(const QString& id, DocumentVisibility visibility = DocumentVisibility::team)
{
    LibraryDocNode page;
    page.id = id;
    page.title = id;
    page.visibility = visibility;
    return page;
}

LibrarySectionNode treeSection(const char* name)
{
    LibrarySectionNode section;
    section.section = QString::fromLatin1(name);
    section.id = QStringLiteral("section:") + section.section;
    return section;
}

QStringList treeIds(const LibraryTreeData& data, const QString& key)
{
    QStringList ids;
    if (const TreeLevel* level = data.levels.find(key))
        for (const LibraryNodeRef& node : level->items)
            ids << node.id();
    return ids;
}

BackendApiException treeNoAnswer()
{
    return BackendApiException(std::nullopt, QStringLiteral("network_error"), QStringLiteral("Couldn't reach the server."));
}

// The library as a server keeps it: levels of nodes, moves applied unless refused, and a gate
// per call so a test decides when each answer comes.
class ScriptedLibraryService final : public LibraryTreeService
{
public:
    ScriptedLibraryService() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}

    struct TreeCall
    {
        LibraryLens lens;
        int limit;
        std::optional<QString> parentId;
        std::optional<QString> meetingSource;
        std::optional<QString> cursor;
    };

    QCoro::Task<LibraryPage> tree(LibraryLens lens, int limit, std::optional<QString>, TreeQuery query) override
    {
        calls.append({lens, limit, query.parentId, query.meetingSource, query.cursor});
        if (treeGate) {
            QCoro::Task<void> waiting = treeGate->task();
            co_await std::move(waiting);
        }
        if (failTree)
            throw treeNoAnswer();
        if (treeFailure)
            std::rethrow_exception(std::exchange(treeFailure, nullptr));
        if (refuseTree)
            throw BackendApiException(500, QStringLiteral("http_500"), QStringLiteral("The server had a problem."));
        const QString key = query.parentId ? childLevelKey(*query.parentId) : rootLevelKey(lens);
        const QList<LibraryNodeRef> all = levels.value(key);
        const qsizetype from = query.cursor ? query.cursor->toLongLong() : 0;
        LibraryPage page;
        page.items = all.mid(from, limit);
        if (from + limit < all.size())
            page.nextCursor = QString::number(from + limit);
        co_return page;
    }

    QCoro::Task<DocMoveOutcome> move(bool, QStringList ids, std::optional<QString> parentId) override
    {
        moves.append(ids);
        if (moveGate) {
            QCoro::Task<void> waiting = moveGate->task();
            co_await std::move(waiting);
        }
        if (moveFailure)
            std::rethrow_exception(moveFailure);
        DocMoveOutcome outcome;
        for (const QString& id : ids) {
            if (refuse.contains(id)) {
                outcome.refused.append({id, refuse.value(id)});
                continue;
            }
            if (keep)
                outcome.waiting.append(id);
            std::optional<LibraryNodeRef> node;
            for (auto it = levels.begin(); it != levels.end(); ++it)
                for (qsizetype at = it->size() - 1; at >= 0; --at)
                    if ((*it)[at].id() == id) {
                        node = (*it)[at];
                        it->removeAt(at);
                    }
            if (node)
                levels[parentId ? childLevelKey(*parentId) : QStringLiteral("p:section:to_file")].append(*node);
        }
        co_return outcome;
    }

    QCoro::Task<Document> setKind(QString id, DocumentClassification change) override
    {
        kinds.append(id);
        Document document;
        document.id = id;
        document.title = id;
        document.label = change.label;
        co_return document;
    }

    QCoro::Task<SavedRoomItem> saveRoomItem(QString messageId, QString, std::optional<QString> url) override
    {
        saves.append({messageId, url});
        if (saveGate) {
            QCoro::Task<void> waiting = saveGate->task();
            co_await std::move(waiting);
        }
        SavedRoomItem saved;
        saved.created = true;
        saved.document.id = QStringLiteral("saved-") + messageId;
        co_return saved;
    }

    QHash<QString, QList<LibraryNodeRef>> levels;
    QList<TreeCall> calls;
    QList<QStringList> moves;
    QStringList kinds;
    QList<QPair<QString, std::optional<QString>>> saves;
    QHash<QString, QString> refuse;
    std::exception_ptr moveFailure;
    // Moves kept in the write queue, not yet sent.
    bool keep = false;
    bool failTree = false;   // no answer
    bool refuseTree = false; // an answer that refuses
    std::exception_ptr treeFailure; // thrown by the next tree read only
    std::optional<Completer<>> treeGate;
    std::optional<Completer<>> moveGate;
    std::optional<Completer<>> saveGate;
};

class LibraryTreeNotifierTest : public ::testing::Test
{
protected:
    std::unique_ptr<LibraryTreeNotifier> makeTree(std::optional<QString> user = QStringLiteral("u1"),
                                                  Scheduler* scheduler = nullptr)
    {
        LibraryTreeDeps deps;
        deps.scheduler = scheduler;
        deps.userId = std::move(user);
        deps.teamId = QStringLiteral("t1");
        deps.service = &service;
        deps.cache = cache;
        deps.trash = [this](QString id) -> QCoro::Task<std::optional<QString>> {
            trashed.append(id);
            if (trashGate) {
                QCoro::Task<void> waiting = trashGate->task();
                co_await std::move(waiting);
            }
            const std::optional<QString> answer = trashRefusal;
            co_return answer;
        };
        deps.restore = [this](QString) -> QCoro::Task<bool> { co_return restoreWorks; };
        deps.updatedDocument = [this](const Document& document) { handedOver.append(document.id); };
        deps.documentChanges = [this](std::function<void(QString, std::optional<QString>)> sink) {
            documentSink = std::move(sink);
            return std::function<void()>([this] { ++unsubscribed; });
        };
        deps.libraryChanges = [this](std::function<void(std::optional<QString>)>) {
            return std::function<void()>([this] { ++unsubscribed; });
        };
        deps.keptMoves = [this](std::function<void(bool, bool)> sink) {
            keptSink = std::move(sink);
            return std::function<void()>([] {});
        };
        return std::make_unique<LibraryTreeNotifier>(std::move(deps));
    }

    void load(LibraryTreeNotifier& tree, const QString& key, bool more = false)
    {
        test::waitForTask(tree.loadLevel(key, more));
    }

    ScriptedLibraryService service;
    DocumentCacheHelper* cache = nullptr;
    QStringList trashed;
    std::optional<QString> trashRefusal;
    std::optional<Completer<>> trashGate;
    bool restoreWorks = true;
    QStringList handedOver;
    std::function<void(QString, std::optional<QString>)> documentSink;
    std::function<void(bool dropped, bool waiting)> keptSink;
    int unsubscribed = 0;
    const QString root = rootLevelKey(LibraryLens::wiki);
};

TEST(LibraryTreeFailureMessage, ARefusalSaysItsOwnWordsAndEveryOtherFailureTheServerWasNotReached)
{
    const QString unreachable = QStringLiteral("Couldn't reach the server. Try again.");
    struct Case
    {
        const char* what;
        std::exception_ptr failure;
        QString shown;
    };
    const Case cases[] = {
        {"a refusal with words",
         std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Not yours."))),
         QStringLiteral("Not yours.")},
        {"a refusal without words", std::make_exception_ptr(BackendApiException(500, QStringLiteral("x"), QString())),
         unreachable},
        {"no answer", std::make_exception_ptr(treeNoAnswer()), QStringLiteral("Couldn't reach the server.")},
        {"another failure", std::make_exception_ptr(std::runtime_error("socket closed")), unreachable},
        // A failure of no standard type is worded too, not thrown out of the wording.
        {"a foreign failure", std::make_exception_ptr(7), unreachable},
        {"none", std::exception_ptr(), unreachable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryTreeNotifier::failureMessage(c.failure), c.shown) << c.what;
}

TEST_F(LibraryTreeNotifierTest, WithoutAUserNothingLoads)
{
    auto tree = makeTree(std::nullopt);
    load(*tree, root);
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(tree->state(), LibraryTreeData{});
}

TEST_F(LibraryTreeNotifierTest, LevelKeysBecomeRequests)
{
    auto tree = makeTree();
    load(*tree, rootLevelKey(LibraryLens::mine));
    load(*tree, library_keys::meetingsLevelKey(QStringLiteral("calls")));
    load(*tree, QStringLiteral("root:nonsense"));
    ASSERT_EQ(service.calls.size(), 3);
    EXPECT_EQ(service.calls[0].lens, LibraryLens::mine);
    EXPECT_EQ(service.calls[0].parentId, std::nullopt);
    EXPECT_EQ(service.calls[1].lens, LibraryLens::wiki);
    EXPECT_EQ(service.calls[1].parentId, QStringLiteral("section:meetings"));
    EXPECT_EQ(service.calls[1].meetingSource, QStringLiteral("calls"));
    EXPECT_EQ(service.calls[2].lens, LibraryLens::wiki);
}

TEST_F(LibraryTreeNotifierTest, FirstPagesAskForWhatIsShownWithinLimits)
{
    const struct
    {
        int shown;
        int asked;
    } cases[] = {{150, 150}, {0, 100}, {500, 200}};
    for (const auto& c : cases) {
        const QString key = childLevelKey(QStringLiteral("p%1").arg(c.shown));
        QList<LibraryNodeRef> rows;
        for (int i = 0; i < c.shown; ++i)
            rows.append(treePage(QStringLiteral("r%1").arg(i)));
        service.levels[key] = rows;
        auto tree = makeTree();
        // Pages of 200 until the level shows all its rows, then a refresh asks again.
        load(*tree, key);
        while (tree->state().levels.find(key)->nextCursor)
            load(*tree, key, true);
        ASSERT_EQ(tree->state().levels.find(key)->items.size(), c.shown);
        service.calls.clear();
        load(*tree, key);
        ASSERT_EQ(service.calls.size(), 1);
        EXPECT_EQ(service.calls[0].limit, c.asked) << c.shown;
        EXPECT_EQ(service.calls[0].cursor, std::nullopt);
    }
}

TEST_F(LibraryTreeNotifierTest, FurtherPagesAppendNewIdsOnlyAndFailuresKeepRows)
{
    const QString key = childLevelKey(QStringLiteral("folder"));
    QList<LibraryNodeRef> rows;
    for (int i = 0; i < 150; ++i)
        rows.append(treePage(QStringLiteral("r%1").arg(i)));
    service.levels[key] = rows;
    auto tree = makeTree();
    load(*tree, key);
    EXPECT_EQ(tree->state().levels.find(key)->items.size(), 100);
    EXPECT_EQ(tree->state().levels.find(key)->nextCursor, QStringLiteral("100"));

    // The server's next page starts with a row this level shows already.
    service.levels[key].insert(100, treePage(QStringLiteral("r99")));
    load(*tree, key, true);
    const TreeLevel& level = *tree->state().levels.find(key);
    EXPECT_EQ(level.items.size(), 150);
    EXPECT_EQ(treeIds(tree->state(), key).count(QStringLiteral("r99")), 1);
    EXPECT_EQ(service.calls.last().cursor, QStringLiteral("100"));
    EXPECT_EQ(service.calls.last().limit, 100);
    EXPECT_FALSE(level.nextCursor.has_value());

    // A level without a cursor asks nothing more.
    service.levels[key] = rows.mid(0, 10);
    load(*tree, key);
    const qsizetype asked = service.calls.size();
    load(*tree, key, true);
    EXPECT_EQ(service.calls.size(), asked);

    // Offline, the rows held stand without a failure; a refusal is one.
    service.failTree = true;
    load(*tree, key);
    EXPECT_EQ(tree->state().levels.find(key)->items.size(), 10);
    EXPECT_FALSE(tree->state().levels.find(key)->failed);
    EXPECT_TRUE(tree->state().levels.find(key)->offline);
    EXPECT_FALSE(tree->state().levels.find(key)->loading);
    service.failTree = false;
    service.refuseTree = true;
    load(*tree, key);
    EXPECT_EQ(tree->state().levels.find(key)->items.size(), 10);
    EXPECT_TRUE(tree->state().levels.find(key)->failed);
    EXPECT_FALSE(tree->state().levels.find(key)->offline);
    service.refuseTree = false;
    load(*tree, key);
    EXPECT_FALSE(tree->state().levels.find(key)->failed);
    EXPECT_FALSE(tree->state().levels.find(key)->offline);
}

TEST_F(LibraryTreeNotifierTest, ALevelWhoseReadFailedIsReadAgainByItselfWhileShown)
{
    test::FakeClock clock;
    const QString key = childLevelKey(QStringLiteral("folder"));
    service.levels[key] = {treePage(QStringLiteral("a"))};
    auto tree = makeTree(QStringLiteral("u1"), &clock);
    QObject view;
    QObject::connect(tree.get(), &StateNotifierBase::changed, &view, [] {});
    service.refuseTree = true; // a 500
    load(*tree, key);
    ASSERT_TRUE(tree->state().levels.find(key)->failed);
    service.refuseTree = false;
    const qsizetype asked = service.calls.size();

    clock.advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(service.calls.size(), asked) << "not before the wait is over";
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !tree->state().levels.find(key)->failed; })) << "read again without Retry";
    EXPECT_EQ(treeIds(tree->state(), key), QStringList{QStringLiteral("a")});
    EXPECT_EQ(service.calls.size(), asked + 1);

    // Nothing shows the tree any more: a failed level waits for the next view.
    QObject::disconnect(tree.get(), &StateNotifierBase::changed, &view, nullptr);
    service.refuseTree = true;
    load(*tree, key);
    const qsizetype unseen = service.calls.size();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    test::pumpUntil([] { return false; }, 20);
    EXPECT_EQ(service.calls.size(), unseen);
}

TEST_F(LibraryTreeNotifierTest, ALevelShownOfflineIsReadAgainByItselfWithoutAReconnect)
{
    const QString key = childLevelKey(QStringLiteral("folder"));
    service.levels[key] = {treePage(QStringLiteral("a"))};
    const std::exception_ptr offline[] = {
        std::make_exception_ptr(TransportError(TransportErrorKind::Proxy, false, QStringLiteral("proxy gone"))),
        std::make_exception_ptr(std::runtime_error("Connection reset by peer")),
    };
    for (const std::exception_ptr& failure : offline) {
        test::FakeClock clock;
        auto tree = makeTree(QStringLiteral("u1"), &clock);
        QObject view;
        QObject::connect(tree.get(), &StateNotifierBase::changed, &view, [] {});
        service.treeFailure = failure;
        load(*tree, key);
        ASSERT_TRUE(tree->state().levels.find(key)->offline);
        const qsizetype asked = service.calls.size();

        clock.advanceMs(FailedReadRetry::kFirstWaitMs);
        ASSERT_TRUE(test::pumpUntil([&] { return !tree->state().levels.find(key)->offline; })) << "no reconnect came";
        EXPECT_EQ(treeIds(tree->state(), key), QStringList{QStringLiteral("a")});
        EXPECT_EQ(service.calls.size(), asked + 1);
    }
}

TEST_F(LibraryTreeNotifierTest, ASecondLoadWhileOneRunsIsIgnored)
{
    auto tree = makeTree();
    service.treeGate.emplace();
    QCoro::Task<void> first = tree->loadLevel(root);
    QCoro::Task<void> second = tree->loadLevel(root);
    test::waitForTask(std::move(second));
    EXPECT_EQ(service.calls.size(), 1);
    EXPECT_TRUE(tree->state().levels.find(root)->loading);
    service.treeGate->complete();
    test::waitForTask(std::move(first));
    EXPECT_FALSE(tree->state().levels.find(root)->loading);
}

TEST_F(LibraryTreeNotifierTest, AMoveRefusedForOneOfThreeKeepsTheOthersAndRefreshes)
{
    const QString folder = childLevelKey(QStringLiteral("folder"));
    service.levels[root] = {treePage("folder"), treeSection("drafts")};
    service.levels[QStringLiteral("p:section:to_file")] = {treePage("a"), treePage("b"), treePage("c")};
    auto tree = makeTree();
    load(*tree, root);
    load(*tree, QStringLiteral("p:section:to_file"));
    load(*tree, folder);
    service.refuse.insert(QStringLiteral("c"), QStringLiteral("Only the owner can move this page."));

    const LibraryMoveResult result = test::waitForTask(tree->move({"a", "b", "c"}, QStringLiteral("folder"), false));
    EXPECT_EQ(result.error, QStringLiteral("Only the owner can move this page."));
    ASSERT_TRUE(result.outcome);
    EXPECT_EQ(result.outcome->refused.size(), 1);
    EXPECT_TRUE(tree->state().pending.isEmpty());
    // The refresh brings back what the server kept.
    ASSERT_TRUE(test::pumpUntil([&] { return treeIds(tree->state(), folder) == QStringList{"a", "b"}; }));
    EXPECT_EQ(treeIds(tree->state(), QStringLiteral("p:section:to_file")), QStringList{"c"});
}

TEST_F(LibraryTreeNotifierTest, AKeptMoveShowsMovedButPendingUntilTheQueueHasSentIt)
{
    const QString folder = childLevelKey(QStringLiteral("folder"));
    service.levels[root] = {treePage("folder"), treeSection("drafts")};
    service.levels[QStringLiteral("p:section:to_file")] = {treePage("a"), treePage("b")};
    auto tree = makeTree();
    load(*tree, root);
    load(*tree, QStringLiteral("p:section:to_file"));
    load(*tree, folder);
    ASSERT_TRUE(keptSink);
    service.keep = true;

    const LibraryMoveResult result = test::waitForTask(tree->move({"a"}, QStringLiteral("folder"), false));
    EXPECT_EQ(result.error, std::nullopt);
    ASSERT_TRUE(result.outcome);
    EXPECT_EQ(result.outcome->waiting, QStringList{"a"});
    EXPECT_EQ(treeIds(tree->state(), folder), QStringList{"a"});
    EXPECT_TRUE(tree->state().pending.contains(QStringLiteral("a"))) << "waiting, not done";

    keptSink(false, true); // another kept move still waits
    EXPECT_TRUE(tree->state().pending.contains(QStringLiteral("a")));
    keptSink(false, false);
    EXPECT_TRUE(tree->state().pending.isEmpty()) << "sent: done";
    EXPECT_EQ(treeIds(tree->state(), folder), QStringList{"a"});
}

TEST_F(LibraryTreeNotifierTest, ALostSinglePageMovePutsTheTreeBack)
{
    service.levels[root] = {treePage("folder"), treeSection("drafts")};
    service.levels[QStringLiteral("p:section:to_file")] = {treePage("a"), treePage("b")};
    auto tree = makeTree();
    load(*tree, root);
    load(*tree, QStringLiteral("p:section:to_file"));
    load(*tree, childLevelKey(QStringLiteral("folder")));
    const LibraryTreeData before = tree->state();

    service.moveFailure = std::make_exception_ptr(treeNoAnswer());
    service.moveGate.emplace();
    QCoro::Task<LibraryMoveResult> moving = tree->move({"a"}, QStringLiteral("folder"), false);
    EXPECT_TRUE(tree->state().pending.contains(QStringLiteral("a")));
    EXPECT_EQ(treeIds(tree->state(), childLevelKey(QStringLiteral("folder"))), QStringList{"a"});
    service.moveGate->complete();
    const LibraryMoveResult result = test::waitForTask(std::move(moving));
    EXPECT_EQ(result.error, QStringLiteral("Couldn't reach the server."));
    EXPECT_EQ(result.outcome, std::nullopt);
    EXPECT_EQ(tree->state(), before);
}

TEST_F(LibraryTreeNotifierTest, ADisclosureRefusalReachesTheCallerWithTheTreeBack)
{
    service.levels[QStringLiteral("p:section:drafts")] = {treePage("secret", DocumentVisibility::private_)};
    auto tree = makeTree();
    load(*tree, QStringLiteral("p:section:drafts"));
    const LibraryTreeData before = tree->state();
    service.moveFailure = std::make_exception_ptr(DisclosureRequired(QStringLiteral("Two more people"), 2));
    EXPECT_THROW(test::waitForTask(tree->move({"secret"}, QStringLiteral("shared"), false)), DisclosureRequired);
    EXPECT_EQ(tree->state(), before);
}

TEST_F(LibraryTreeNotifierTest, AFailedTrashUndoesOnlyItself)
{
    service.levels[QStringLiteral("p:section:to_file")] = {treePage("keep"), treePage("moving"), treePage("doomed")};
    service.levels[childLevelKey(QStringLiteral("folder"))] = {};
    auto tree = makeTree();
    load(*tree, QStringLiteral("p:section:to_file"));
    load(*tree, childLevelKey(QStringLiteral("folder")));
    load(*tree, rootLevelKey(LibraryLens::trash));

    trashGate.emplace();
    trashRefusal = QStringLiteral("Only the owner or someone with edit access can delete this document.");
    QCoro::Task<std::optional<QString>> trashing = tree->trash(QStringLiteral("doomed"));
    EXPECT_FALSE(tree->state().levels.contains(rootLevelKey(LibraryLens::trash)));
    const LibraryMoveResult moved = test::waitForTask(tree->move({"moving"}, QStringLiteral("folder"), false));
    EXPECT_EQ(moved.error, std::nullopt);
    trashGate->complete();
    EXPECT_EQ(test::waitForTask(std::move(trashing)),
              QStringLiteral("Only the owner or someone with edit access can delete this document."));

    // The move that landed meanwhile stays; the trashed page is back where it was.
    EXPECT_EQ(treeIds(tree->state(), QStringLiteral("p:section:to_file")), (QStringList{"keep", "doomed"}));
    EXPECT_EQ(treeIds(tree->state(), childLevelKey(QStringLiteral("folder"))), QStringList{"moving"});
    EXPECT_TRUE(tree->state().levels.contains(rootLevelKey(LibraryLens::trash)));
    EXPECT_TRUE(tree->state().pending.isEmpty());
}

TEST_F(LibraryTreeNotifierTest, RestoreAndNewPages)
{
    service.levels[rootLevelKey(LibraryLens::trash)] = {treePage("gone")};
    service.levels[root] = {treePage("home"), treeSection("drafts")};
    service.levels[QStringLiteral("p:section:drafts")] = {};
    auto tree = makeTree();
    load(*tree, rootLevelKey(LibraryLens::trash));
    load(*tree, root);
    load(*tree, QStringLiteral("p:section:drafts"));

    restoreWorks = false;
    EXPECT_EQ(test::waitForTask(tree->restore(QStringLiteral("gone"))), QStringLiteral("Couldn't restore it. Try again."));
    EXPECT_EQ(treeIds(tree->state(), rootLevelKey(LibraryLens::trash)), QStringList{"gone"});

    Document draft;
    draft.id = QStringLiteral("new-draft");
    draft.visibility = DocumentVisibility::private_;
    tree->addCreated(draft, std::nullopt);
    EXPECT_EQ(treeIds(tree->state(), QStringLiteral("p:section:drafts")), QStringList{"new-draft"});

    Document function;
    function.id = QStringLiteral("fn");
    function.kind = QStringLiteral("collection");
    function.metadata = Json{{"role", "function"}};
    tree->addCreated(function, std::nullopt);
    EXPECT_EQ(treeIds(tree->state(), root), (QStringList{"home", "fn", "section:drafts"}));

    tree->addCreated(draft, QStringLiteral("home"));
    EXPECT_TRUE(tree->state().findDocument(QStringLiteral("home"))->hasChildren);
    tree->discardCreated(QStringLiteral("new-draft"));
    EXPECT_FALSE(tree->state().findDocument(QStringLiteral("new-draft")));
}

TEST_F(LibraryTreeNotifierTest, ClassifyingAPageNotLoadedStillTakesTheAnswer)
{
    auto tree = makeTree();
    EXPECT_EQ(test::waitForTask(tree->classify(QStringLiteral("elsewhere"),
                                                DocumentClassification::labelOnly(QStringLiteral("Finance")))),
              std::nullopt);
    EXPECT_EQ(service.kinds, QStringList{"elsewhere"});
    EXPECT_EQ(tree->state().labels, QStringList{"Finance"});
    EXPECT_EQ(handedOver, QStringList{"elsewhere"});
    EXPECT_TRUE(tree->state().levels.isEmpty());

    EXPECT_EQ(LibraryTreeNotifier::withLabel({"finance", "Ops", "Finance team"}, QStringLiteral("FINANCE")),
              (QStringList{"FINANCE", "Ops", "Finance team"}));
}

TEST_F(LibraryTreeNotifierTest, ClassifiedNodeKeepsWhatTheChangeDoesNotName)
{
    LibraryDocNode working = treePage("w");
    working.kind = QStringLiteral("meeting");
    working.lifecycle = Lifecycle::working;
    working.label = QStringLiteral("Ops");
    const LibraryDocNode relabelled =
        LibraryTreeNotifier::classifiedNode(working, DocumentClassification::labelOnly(QStringLiteral("Fin")));
    EXPECT_EQ(relabelled.kind, working.kind);
    EXPECT_EQ(relabelled.lifecycle, Lifecycle::working);
    EXPECT_EQ(relabelled.label, QStringLiteral("Fin"));

    const LibraryDocNode plain =
        LibraryTreeNotifier::classifiedNode(working, DocumentClassification::kindAndRole(std::nullopt, std::nullopt));
    EXPECT_EQ(plain.kind, std::nullopt);
    EXPECT_EQ(plain.lifecycle, Lifecycle::working);
    const LibraryDocNode transcript = LibraryTreeNotifier::classifiedNode(
        working, DocumentClassification::kindAndRole(QStringLiteral("transcript"), std::nullopt));
    EXPECT_EQ(transcript.lifecycle, Lifecycle::source);
}

TEST_F(LibraryTreeNotifierTest, SavingARoomItemOnceAtATime)
{
    LibraryRoomItemNode item;
    item.id = QStringLiteral("item:m1");
    item.messageId = QStringLiteral("m1");
    item.roomId = QStringLiteral("r1");
    item.kind = QStringLiteral("link");
    item.url = QStringLiteral("https://example.com");
    service.levels[childLevelKey(QStringLiteral("room:r1"))] = {item};
    auto tree = makeTree();
    load(*tree, childLevelKey(QStringLiteral("room:r1")));

    service.saveGate.emplace();
    QCoro::Task<LibraryRoomItemSave> first = tree->saveRoomItem(item);
    const LibraryRoomItemSave second = test::waitForTask(tree->saveRoomItem(item));
    EXPECT_EQ(second.documentId, std::nullopt);
    EXPECT_EQ(second.error, std::nullopt);
    service.saveGate->complete();
    const LibraryRoomItemSave saved = test::waitForTask(std::move(first));
    EXPECT_EQ(saved.documentId, QStringLiteral("saved-m1"));
    ASSERT_EQ(service.saves.size(), 1);
    EXPECT_EQ(service.saves[0].second, QStringLiteral("https://example.com"));
    const auto* row = tree->state().levels.find(childLevelKey(QStringLiteral("room:r1")))->items[0].as<LibraryRoomItemNode>();
    EXPECT_EQ(row->savedDocumentId, QStringLiteral("saved-m1"));
    EXPECT_TRUE(tree->state().pending.isEmpty());
    // The rooms level is loaded so the room shows its new collection.
    EXPECT_TRUE(test::pumpUntil([&] { return service.calls.last().parentId == QStringLiteral("section:rooms"); }));
}

TEST_F(LibraryTreeNotifierTest, DroppingAMeetingAndUndoingIt)
{
    LibraryMeetingNode meeting;
    meeting.id = LibraryMeetingNode::nodeIdOf(QStringLiteral("s1"));
    const QString all = library_keys::meetingsLevelKey();
    const QString calls = library_keys::meetingsLevelKey(QStringLiteral("calls"));
    service.levels[QStringLiteral("p:section:meetings")] = {treePage("x"), meeting, treePage("y")};
    auto tree = makeTree();
    load(*tree, all);
    service.levels[QStringLiteral("p:section:meetings")] = {meeting};
    load(*tree, calls);

    const std::function<void()> undo = tree->dropMeeting(QStringLiteral("s1"));
    EXPECT_EQ(treeIds(tree->state(), all), (QStringList{"x", "y"}));
    EXPECT_TRUE(treeIds(tree->state(), calls).isEmpty());
    // The calls list shows the meeting again meanwhile; the undo leaves it there once.
    service.levels[QStringLiteral("p:section:meetings")] = {meeting};
    load(*tree, calls);
    undo();
    EXPECT_EQ(treeIds(tree->state(), all), (QStringList{"x", "meeting:s1", "y"}));
    EXPECT_EQ(treeIds(tree->state(), calls), QStringList{"meeting:s1"});
    tree->dropMeeting(QStringLiteral("unknown"))(); // nothing to undo
}

TEST_F(LibraryTreeNotifierTest, EventsRefreshTheOpenLevels)
{
    service.levels[root] = {treePage("a")};
    auto tree = makeTree();
    load(*tree, root);
    ASSERT_TRUE(documentSink);
    const qsizetype before = service.calls.size();
    documentSink(QStringLiteral("updated"), QStringLiteral("t1"));
    documentSink(QStringLiteral("created"), QStringLiteral("other-team"));
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(service.calls.size(), before);
    service.levels[root] = {treePage("a"), treePage("b")};
    documentSink(QStringLiteral("created"), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return treeIds(tree->state(), root).size() == 2; }));

    // Disposed, it hears nothing more.
    tree->dispose();
    EXPECT_EQ(unsubscribed, 2);
    const qsizetype afterDispose = service.calls.size();
    documentSink(QStringLiteral("created"), std::nullopt);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(service.calls.size(), afterDispose);

    EXPECT_TRUE(documentEventChangesTree(QStringLiteral("access_changed"), QStringLiteral("t1"), QStringLiteral("t1")));
    EXPECT_FALSE(documentEventChangesTree(QStringLiteral("renamed"), std::nullopt, QStringLiteral("t1")));
    EXPECT_TRUE(libraryEventChangesTree(std::nullopt, QStringLiteral("t1")));
    EXPECT_FALSE(libraryEventChangesTree(QStringLiteral("t2"), QStringLiteral("t1")));
}

TEST_F(LibraryTreeNotifierTest, ExpandRequestsAndFollowingDocuments)
{
    service.levels[root] = {treePage("a")};
    auto tree = makeTree();
    load(*tree, root);
    tree->requestExpand(QStringLiteral("doc:a"));
    EXPECT_EQ(tree->state().expandRequest, (LibraryExpandRequest{QStringLiteral("doc:a"), 1}));
    tree->requestExpand(QStringLiteral("doc:a"));
    EXPECT_EQ(tree->state().expandRequest->seq, 2);

    Document renamed;
    renamed.id = QStringLiteral("a");
    renamed.title = QStringLiteral("Renamed");
    renamed.isPinned = true;
    tree->followDocuments({renamed});
    EXPECT_EQ(tree->state().findDocument(QStringLiteral("a"))->title, QStringLiteral("Renamed"));
    EXPECT_TRUE(tree->state().findDocument(QStringLiteral("a"))->isPinned);
}

TEST(LibraryExpandedFolders, EachWorkspaceKeepsItsShareOfTheLimit)
{
    QStringList many;
    for (int i = 0; i < 250; ++i)
        many << QStringLiteral("doc:%1").arg(i);
    const Json alone = library_tree_state::withExpandedFolders(Json::object(), QStringLiteral("w"), many);
    EXPECT_EQ(alone["w"].size(), 200u);
    EXPECT_EQ(library_tree_state::expandedFoldersFor(alone, QStringLiteral("w")).size(), 200);

    const auto list = [](int count) {
        Json ids = Json::array();
        for (int i = 0; i < count; ++i)
            ids.push_back("x" + std::to_string(i));
        return ids;
    };
    Json stored = Json::object();
    stored["a"] = list(120);
    stored["b"] = list(90);
    stored["c"] = list(10);
    stored["d"] = "not a list";
    const Json kept = library_tree_state::withExpandedFolders(stored, QStringLiteral("w"), many.mid(0, 150));
    QStringList keys;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"a", "c", "w"}));
    EXPECT_EQ(kept["a"].size(), 120u);
    EXPECT_EQ(kept["w"].size(), 150u);

    const Json messy = Json{{"w", {"doc:1", "", 3, "doc:1", "doc:2"}}};
    EXPECT_EQ(library_tree_state::expandedFoldersFor(messy, QStringLiteral("w")), (QStringList{"doc:1", "doc:2"}));
    EXPECT_TRUE(library_tree_state::expandedFoldersFor(messy, QStringLiteral("other")).isEmpty());
}

class LibraryTreeCacheTest : public test::CacheFolderTest
{
};

TEST_F(LibraryTreeCacheTest, TheTreeComesBackFromTheCacheUnderFresherLevels)
{
    DocumentCacheHelper helper{QStringLiteral("u1")};
    ScriptedLibraryService service;
    service.levels[QStringLiteral("root:wiki")] = {treePage("cached"), treeSection("drafts")};
    const auto deps = [&] {
        LibraryTreeDeps deps;
        deps.userId = QStringLiteral("u1");
        deps.teamId = QStringLiteral("t1");
        deps.service = &service;
        deps.cache = &helper;
        return deps;
    };
    {
        LibraryTreeNotifier first(deps());
        test::waitForTask(first.loadLevel(QStringLiteral("root:wiki")));
        ASSERT_TRUE(test::pumpUntil([&] { return !first.isPersisting(); }));
    }
    // A cached level that is not an object is skipped.
    QMap<QString, QString> stored = test::waitForTask(helper.getLibraryLevels(QStringLiteral("t1")));
    ASSERT_EQ(stored.size(), 1);
    stored.insert(QStringLiteral("p:broken"), QStringLiteral("[1,2]"));
    stored.insert(QStringLiteral("p:fresh"), QStringLiteral(R"({"items":[{"id":"stale"}]})"));
    test::waitForTask(helper.replaceLibraryLevels(stored, QStringLiteral("t1")));

    service.levels[QStringLiteral("p:fresh")] = {treePage("fresh")};
    LibraryTreeNotifier second(deps());
    test::waitForTask(second.loadLevel(QStringLiteral("p:fresh")));
    ASSERT_TRUE(test::pumpUntil([&] { return second.state().levels.contains(QStringLiteral("root:wiki")); }));
    EXPECT_EQ(treeIds(second.state(), QStringLiteral("root:wiki")), (QStringList{"cached", "section:drafts"}));
    EXPECT_EQ(treeIds(second.state(), QStringLiteral("p:fresh")), QStringList{"fresh"});
    EXPECT_FALSE(second.state().levels.contains(QStringLiteral("p:broken")));
}

// Offline the levels fail at once, often before the cache is read: every lens still shows its
// last copy, marked offline, and a level the server answers since stands.
TEST_F(LibraryTreeCacheTest, OfflineEveryLensShowsItsLastCopyEvenWhenTheLoadFailsFirst)
{
    DocumentCacheHelper helper{QStringLiteral("u1")};
    ScriptedLibraryService service;
    service.levels[QStringLiteral("root:wiki")] = {treePage("wiki-page")};
    service.levels[QStringLiteral("root:mine")] = {treePage("my-page")};
    const auto deps = [&] {
        LibraryTreeDeps deps;
        deps.userId = QStringLiteral("u1");
        deps.teamId = QStringLiteral("t1");
        deps.service = &service;
        deps.cache = &helper;
        return deps;
    };
    {
        LibraryTreeNotifier first(deps());
        test::waitForTask(first.loadLevel(QStringLiteral("root:wiki")));
        test::waitForTask(first.loadLevel(QStringLiteral("root:mine")));
        ASSERT_TRUE(test::pumpUntil([&] { return !first.isPersisting(); }));
    }
    service.failTree = true;
    LibraryTreeNotifier second(deps());
    // Both loads fail before the notifier's cache read has had a turn.
    test::waitForTask(second.loadLevel(QStringLiteral("root:wiki")));
    test::waitForTask(second.loadLevel(QStringLiteral("root:mine")));
    ASSERT_TRUE(test::pumpUntil([&] { return !treeIds(second.state(), QStringLiteral("root:mine")).isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(treeIds(second.state(), QStringLiteral("root:wiki")), QStringList{"wiki-page"});
    EXPECT_EQ(treeIds(second.state(), QStringLiteral("root:mine")), QStringList{"my-page"});
    EXPECT_TRUE(second.state().levels.value(QStringLiteral("root:wiki")).offline);
    // Back: the server's level replaces the copy.
    service.failTree = false;
    service.levels[QStringLiteral("root:wiki")] = {treePage("wiki-page"), treePage("new-page")};
    test::waitForTask(second.loadLevel(QStringLiteral("root:wiki")));
    EXPECT_EQ(treeIds(second.state(), QStringLiteral("root:wiki")), (QStringList{"wiki-page", "new-page"}));
    EXPECT_FALSE(second.state().levels.value(QStringLiteral("root:wiki")).offline);
}

} // namespace
} // namespace tolvik
