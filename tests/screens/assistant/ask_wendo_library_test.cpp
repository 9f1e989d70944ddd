#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/library/library_actions.h"
#include "providers/linked_work/linked_threads.h"
#include "screens/assistant/ask_wendo_library.h"
#include "services/documents/document_service.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

namespace {

// Discussion rooms the test hands out, each held until released.
class AskLibraryDocuments final : public DocumentService
{
public:
    QStringList roomsAskedFor;
    QList<Completer<QString>> rooms;
    QMap<QString, Document> stored;
    bool failReads = false;

    QCoro::Task<QString> openDiscussionRoom(QString id) override
    {
        roomsAskedFor.append(id);
        rooms.append(Completer<QString>());
        const Completer<QString> gate = rooms.last();
        co_return co_await gate.task();
    }
    QCoro::Task<std::optional<Document>> getDocument(QString id) override
    {
        if (failReads)
            throw std::runtime_error("offline");
        co_return stored.contains(id) ? std::optional<Document>(stored.value(id)) : std::nullopt;
    }
};

// Pages made at once, or held, or refused (signed out).
class AskLibraryActions final : public LibraryActions
{
public:
    using LibraryActions::LibraryActions;
    bool signedOut = false;
    std::optional<std::optional<Document>> answer; // none: held
    QList<Completer<std::optional<Document>>> pending;

    std::optional<LibraryPageCreation> createNow(std::optional<QString>, std::optional<QString>,
                                                 std::optional<QString>, std::optional<QString>,
                                                 std::optional<QString>, QString) override
    {
        if (signedOut)
            return std::nullopt;
        LibraryPageCreation creation;
        creation.page.id = QStringLiteral("p-new");
        if (answer)
            creation.created.complete(*answer);
        pending.append(creation.created);
        return creation;
    }
};

Document askLibraryPage(const char* id, const char* title)
{
    Document page;
    page.id = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    return page;
}


class AskWendoLibraryTest : public AskWendoFixture
{
protected:
    void SetUp() override
    {
        AskWendoFixture::SetUp();
        library = std::make_unique<AskLibraryActions>(*ask);
        library->answer = std::optional<Document>(askLibraryPage("p-new", ""));
        linked.startPrivateWendoThread = [this](QString pageId, QString hint) -> QCoro::Task<std::optional<ChatRoom>> {
            threadsAskedFor.append(pageId + QLatin1Char('|') + hint);
            ChatRoom thread;
            thread.id = QStringLiteral("pending-1");
            co_return thread;
        };
        linked.openLinkedThread = [this](const ChatRoom& room) { linkedOpened.append(room.id); };
    }
    void TearDown() override
    {
        pages.reset();
        library.reset();
        AskWendoFixture::TearDown();
    }

    StateContainer& scopeWith(bool linkedWork, bool knownAssistant = true)
    {
        std::vector<ProviderOverride> overrides{
            documentServiceProvider.overrideWith([this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
            linkedWorkAvailableProvider.overrideWithValue(linkedWork),
            linkedThreadCallsProvider.overrideWithValue(linked),
        };
        std::optional<ChatParticipant> assistant;
        if (knownAssistant) {
            assistant = ChatParticipant{};
            assistant->id = wendo.userId;
            assistant->name = QStringLiteral("Wendo");
        }
        overrides.push_back(ownAssistantParticipantProvider.overrideWithValue(assistant));
        overrides.push_back(ownAssistantSharedNameProvider.overrideWithValue(QStringLiteral("Ada's Wendo")));
        pages = std::make_unique<StateContainer>(*ask, std::move(overrides));
        return *pages;
    }
    QString draftOf(const QString& roomId) { return pages->read(draftsNotifierProvider).state().draftsByChatId.value(roomId); }
    std::optional<Document> active() { return pages->read(activeDocumentProvider).state(); }
    QString mention() { return QStringLiteral("@[agent:") + wendo.userId + QStringLiteral(":Ada's Wendo] "); }

    AskLibraryDocuments documents;
    std::unique_ptr<AskLibraryActions> library;
    LinkedThreadCalls linked;
    QStringList threadsAskedFor;
    QStringList linkedOpened;
    std::unique_ptr<StateContainer> pages;
};

TEST_F(AskWendoLibraryTest, ANarrowWindowCreatesAndOpensThePageButNoConversation)
{
    QWidget window;
    window.resize(767, 500);
    StateContainer& state = scopeWith(false);
    const std::optional<QString> id = test::waitForTask(
        createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("Help me write this page.")));
    EXPECT_EQ(id, QStringLiteral("p-new"));
    ASSERT_TRUE(active());
    EXPECT_EQ(active()->id, QStringLiteral("p-new"));
    EXPECT_TRUE(documents.roomsAskedFor.isEmpty());
    EXPECT_TRUE(threadsAskedFor.isEmpty());
    EXPECT_TRUE(state.read(draftsNotifierProvider).state().draftsByChatId.isEmpty());
}

TEST_F(AskWendoLibraryTest, AWideWindowWithoutLinkedWorkPutsTheStarterIntoTheDiscussionRoomAndSelectsIt)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(false);
    QCoro::Task<std::optional<QString>> creating =
        createWithWendo(&window, state, *library, QStringLiteral("parent-1"), QStringLiteral("Help me write this page."));
    ASSERT_TRUE(test::pumpUntil([&] { return documents.rooms.size() == 1; }));
    EXPECT_EQ(documents.roomsAskedFor, QStringList{QStringLiteral("p-new")});
    documents.rooms[0].complete(QStringLiteral("room-9"));
    EXPECT_EQ(test::waitForTask(std::move(creating)), QStringLiteral("p-new"));
    EXPECT_EQ(draftOf(QStringLiteral("room-9")), mention() + QStringLiteral("Help me write this page."));
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), QStringLiteral("room-9"));
    EXPECT_TRUE(threadsAskedFor.isEmpty());
}

TEST_F(AskWendoLibraryTest, MovingToAnotherPageBeforeTheRoomArrivesLeavesTheStarterNowhere)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(false);
    QCoro::Task<std::optional<QString>> creating =
        createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("Help me write this page."));
    ASSERT_TRUE(test::pumpUntil([&] { return documents.rooms.size() == 1; }));
    state.read(openDocumentsProvider).open(askLibraryPage("other", "Other"));
    documents.rooms[0].complete(QStringLiteral("room-9"));
    EXPECT_EQ(test::waitForTask(std::move(creating)), QStringLiteral("p-new"));
    EXPECT_TRUE(state.read(draftsNotifierProvider).state().draftsByChatId.isEmpty());
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), std::nullopt);
}

TEST_F(AskWendoLibraryTest, WithoutAKnownAssistantTheStarterGoesInWithoutTheMention)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(false, false);
    QCoro::Task<std::optional<QString>> creating =
        createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("Help me write this page."));
    ASSERT_TRUE(test::pumpUntil([&] { return documents.rooms.size() == 1; }));
    documents.rooms[0].complete(QStringLiteral("room-9"));
    (void)test::waitForTask(std::move(creating));
    EXPECT_EQ(draftOf(QStringLiteral("room-9")), QStringLiteral("Help me write this page."));
    EXPECT_EQ(addressedToAssistant(state, QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(AskWendoLibraryTest, WithLinkedWorkAPendingPrivateThreadOpensBesideThePage)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(true);
    EXPECT_EQ(test::waitForTask(createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("Start here"))),
              QStringLiteral("p-new"));
    EXPECT_EQ(threadsAskedFor, QStringList{QStringLiteral("p-new|Start here")});
    EXPECT_EQ(linkedOpened, QStringList{QStringLiteral("pending-1")});
    EXPECT_TRUE(documents.roomsAskedFor.isEmpty());

    // Linked work is only for wide windows.
    window.resize(700, 600);
    threadsAskedFor.clear();
    (void)test::waitForTask(createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("Start here")));
    EXPECT_TRUE(threadsAskedFor.isEmpty());
}

TEST_F(AskWendoLibraryTest, NothingCreatedMeansNoAnswerAndNoConversation)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(false);
    library->signedOut = true;
    EXPECT_EQ(test::waitForTask(createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("x"))), std::nullopt);
    EXPECT_FALSE(active());

    library->signedOut = false;
    library->answer = std::optional<Document>();
    EXPECT_EQ(test::waitForTask(createWithWendo(&window, state, *library, std::nullopt, QStringLiteral("x"))), std::nullopt);
    EXPECT_TRUE(documents.roomsAskedFor.isEmpty());
}

TEST_F(AskWendoLibraryTest, OpeningAPageWithWendoFetchesItWhenNotOpenAndOffersTheWrapUp)
{
    QWidget window;
    window.resize(1024, 600);
    StateContainer& state = scopeWith(false);
    documents.stored.insert(QStringLiteral("p-7"), askLibraryPage("p-7", "Launch plan"));
    QCoro::Task<void> opening = openWithWendo(&window, state, QStringLiteral("p-7"));
    ASSERT_TRUE(test::pumpUntil([&] { return documents.rooms.size() == 1; }));
    EXPECT_EQ(active()->title, QStringLiteral("Launch plan"));
    documents.rooms[0].complete(QStringLiteral("room-7"));
    test::waitForTask(std::move(opening));
    EXPECT_EQ(draftOf(QStringLiteral("room-7")),
              mention() + QStringLiteral("Wrap this up: record the outcome, update anything that changed and archive it if "
                                         "it's finished."));

    // What the user had typed in the room stays, under the starter.
    state.read(draftsNotifierProvider).setText(QStringLiteral("room-7"), QStringLiteral("my notes"));
    QCoro::Task<void> again = openWithWendo(&window, state, QStringLiteral("p-7"));
    ASSERT_TRUE(test::pumpUntil([&] { return documents.rooms.size() == 2; }));
    documents.rooms[1].complete(QStringLiteral("room-7"));
    test::waitForTask(std::move(again));
    EXPECT_TRUE(draftOf(QStringLiteral("room-7")).endsWith(QStringLiteral("\nmy notes")));
    EXPECT_TRUE(draftOf(QStringLiteral("room-7")).startsWith(mention() + QStringLiteral("Wrap this up")));

    // A page that cannot be read opens nothing.
    documents.failReads = true;
    test::waitForTask(openWithWendo(&window, state, QStringLiteral("p-missing")));
    EXPECT_EQ(active()->id, QStringLiteral("p-7"));
    EXPECT_EQ(documents.rooms.size(), 2);
}

} // namespace
} // namespace tolvik
