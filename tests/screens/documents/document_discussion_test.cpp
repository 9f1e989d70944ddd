#include "screens/documents/document_discussion.h"

#include "core/routing/location_history.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/state/state_container.h"
#include "screens/shell/window_router.h"
#include "services/documents/document_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Whether linked work is open, as the feature policy would say.
const Provider<ValueNotifier<bool>> discussionLinkedWorkSwitch{
    "discussionLinkedWorkSwitch", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

// Answers the discussion room the server would make, counting the asks.
class DiscussedDocuments final : public DocumentService
{
public:
    QStringList asked;
    QCoro::Task<QString> openDiscussionRoom(QString id) override
    {
        asked.append(id);
        co_return QStringLiteral("made-for-") + id;
    }
};

ChatRoom discussionTestRoom(const char* id, const char* documentId, const char* parent = nullptr)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.documentId = QString::fromLatin1(documentId);
    if (parent)
        room.parentRoomId = QString::fromLatin1(parent);
    return room;
}

class DocumentDiscussionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
                      openDocumentsProvider.inScope(), discussionLinkedWorkSwitch.inScope(),
                      linkedWorkAvailableProvider.overrideWith(
                          [](Watch& w) { return w.watch(discussionLinkedWorkSwitch); }),
                      linkedThreadCallsProvider.overrideWith([this](StateContainer&) {
                          LinkedThreadCalls calls;
                          calls.startPrivateWendoThread = [this](QString pageId,
                                                                 QString) -> QCoro::Task<std::optional<ChatRoom>> {
                              started.append(pageId);
                              co_return thread;
                          };
                          calls.openLinkedThread = [this](const ChatRoom& room) { openedThreads.append(room.id); };
                          return std::make_unique<ValueNotifier<LinkedThreadCalls>>(calls);
                      }),
                      chatSelectHookProvider.inScope(),
                      roomsNotifierProvider.inScope()});
        auth.signedIn = true;
        RouterSources sources;
        sources.auth = [this] { return auth; };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        router = makeWindowRouter(std::move(sources), state.get(), window.get());
        snacks = new SnackBarHost(new OverlayHost(window.get()));
        context = new QWidget(router);
        state->read(chatSelectHookProvider).setHandler([this](const QString& id) { selected.append(id); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        state.reset();
        LocationHistory::resetForTesting();
    }

    // Linked work on, with a thread start the test scripts.
    void linkedWork(std::optional<ChatRoom> next)
    {
        state->read(discussionLinkedWorkSwitch).setState(true);
        thread = std::move(next);
    }

    DiscussedDocuments documents;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    RedirectAuthSnapshot auth;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    SnackBarHost* snacks = nullptr;
    QWidget* context = nullptr;
    QStringList selected;
    QStringList started;
    QStringList openedThreads;
    std::optional<ChatRoom> thread;
};

TEST_F(DocumentDiscussionTest, AHeldRoomOpensWithoutARequestAndAThreadIsNeverTheDiscussion)
{
    state->read(roomsNotifierProvider).setRooms({discussionTestRoom("thread", "d1", "room-x"),
                                                 discussionTestRoom("room-1", "d1"), discussionTestRoom("other", "d2")});
    test::waitForTask(openDocumentDiscussionRoom(context, *state, QStringLiteral("d1")));
    EXPECT_EQ(selected, QStringList{"room-1"});
    EXPECT_TRUE(documents.asked.isEmpty());
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));

    // Only a thread about d3 is known: the server is asked for the room.
    state->read(roomsNotifierProvider).setRooms({discussionTestRoom("thread-3", "d3", "room-y")});
    test::waitForTask(openDocumentDiscussionRoom(context, *state, QStringLiteral("d3")));
    EXPECT_EQ(documents.asked, QStringList{"d3"});
    EXPECT_EQ(selected.last(), QStringLiteral("made-for-d3"));
}

TEST_F(DocumentDiscussionTest, AskingTheAssistantFallsBackToTheDiscussionWhereItCannotBeBeside)
{
    struct Case
    {
        const char* name;
        bool linked;
        int width;
    };
    for (const Case& c : {Case{"linked work not allowed", false, 1000}, Case{"narrow window", true, 700}}) {
        SCOPED_TRACE(c.name);
        selected.clear();
        if (c.linked)
            linkedWork(discussionTestRoom("private", "d1", "room"));
        window->resize(c.width, 700);
        test::waitForTask(askWendoAboutDocument(context, *state, QStringLiteral("d1")));
        EXPECT_EQ(selected, QStringList{"made-for-d1"});
        EXPECT_TRUE(started.isEmpty());
    }
}

TEST_F(DocumentDiscussionTest, AskingTheAssistantOpensAPrivateThreadOrSaysItCouldNot)
{
    linkedWork(discussionTestRoom("private", "d1", "room"));
    test::waitForTask(askWendoAboutDocument(context, *state, QStringLiteral("d1")));
    EXPECT_EQ(started, QStringList{"d1"});
    EXPECT_EQ(openedThreads, QStringList{"private"});
    EXPECT_TRUE(selected.isEmpty());

    linkedWork(std::nullopt);
    test::waitForTask(askWendoAboutDocument(context, *state, QStringLiteral("d1")));
    EXPECT_EQ(openedThreads.size(), 1);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't start the conversation with Wendo. Please retry."));
}

} // namespace
} // namespace tolvik
