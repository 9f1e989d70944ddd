#include "screens/documents/open_library_document.h"

#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/document_link_hooks.h"
#include "providers/documents/documents_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/routing/router_view.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<std::optional<ChatRoom>>> openLibraryTestChatProvider{
    "openLibraryTestChatProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(std::nullopt); }};

Document openLibraryTestPage(const char* id)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = document.id;
    return document;
}

// A window whose selected chat the test sets, over a router, with pages open in its panes.
class OpenLibraryDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{selectedChatProvider.overrideWith(
                      [](Watch& w) { return w.watch(openLibraryTestChatProvider); })});
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        router = std::make_unique<RouterView>(std::move(sources));
        view = new QWidget(router.get());
        router->show();
    }

    void resize(int width)
    {
        router->resize(width, 600);
        view->resize(width, 600);
    }

    void open(const char* id, DocumentPane from)
    {
        test::waitForTask(openLibraryDocument(QPointer<QWidget>(view), *window, QString::fromLatin1(id), from));
    }

    std::optional<QString> primary() const
    {
        const auto& panes = window->read(openDocumentsProvider).state();
        return panes.primary ? std::optional<QString>(panes.primary->document.id) : std::nullopt;
    }
    std::optional<QString> secondary() const
    {
        const auto& panes = window->read(openDocumentsProvider).state();
        return panes.secondary ? std::optional<QString>(panes.secondary->document.id) : std::nullopt;
    }

    void selectChat(const char* id, bool discussion = false)
    {
        ChatRoom room;
        room.id = QString::fromLatin1(id);
        if (discussion)
            room.documentId = QStringLiteral("doc");
        window->read(openLibraryTestChatProvider).setState(room);
    }

    StateContainer root;
    std::unique_ptr<StateContainer> window;
    std::unique_ptr<RouterView> router;
    QWidget* view = nullptr;
};

TEST_F(OpenLibraryDocumentTest, FromThePrimaryPaneTheWindowWidthDecides)
{
    const struct
    {
        int width;
        const char* primary;
        const char* secondary;
    } cases[] = {{767, "b", nullptr}, {768, "a", "b"}};
    window->read(allDocumentsProvider).addDocumentOptimistic(openLibraryTestPage("b"));
    for (const auto& c : cases) {
        resize(c.width);
        window->read(openDocumentsProvider).closeAll();
        window->read(openDocumentsProvider).open(openLibraryTestPage("a"));
        open("b", DocumentPane::primary); // listed, not open
        EXPECT_EQ(primary(), QString::fromLatin1(c.primary)) << c.width;
        EXPECT_EQ(secondary(), c.secondary ? std::optional<QString>(QString::fromLatin1(c.secondary)) : std::nullopt)
            << c.width;
    }
    // From the list the page fills the primary pane alone, even when it is open on the right.
    open("b", DocumentPane::list);
    EXPECT_EQ(primary(), QStringLiteral("b"));
    EXPECT_EQ(secondary(), std::nullopt);
    EXPECT_FALSE(window->read(openDocumentsProvider).state().canGoBack());
}

TEST_F(OpenLibraryDocumentTest, APageNobodyHasGoesToItsRoute)
{
    resize(1000);
    window->read(libraryMainViewProvider).setState(LibraryMainView::photos);
    const QString id = QStringLiteral("not here/at all");
    test::waitForTask(openLibraryDocument(QPointer<QWidget>(view), *window, id, DocumentPane::list));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents?id=not+here%2Fat+all"));
    EXPECT_EQ(primary(), std::nullopt);
    // Nothing was shown, so the main view stays.
    EXPECT_EQ(window->read(libraryMainViewProvider).state(), LibraryMainView::photos);

    window->read(allDocumentsProvider).addDocumentOptimistic(openLibraryTestPage("a"));
    open("a", DocumentPane::list);
    EXPECT_EQ(primary(), QStringLiteral("a"));
    EXPECT_EQ(window->read(libraryMainViewProvider).state(), std::nullopt);
}

TEST_F(OpenLibraryDocumentTest, SteppingBackRestoresTheChatOfThatStep)
{
    resize(700);
    window->read(allDocumentsProvider).addDocumentOptimistic(openLibraryTestPage("b"));
    selectChat("room-1");
    window->read(openDocumentsProvider).open(openLibraryTestPage("a"));
    open("b", DocumentPane::primary);
    ASSERT_EQ(primary(), QStringLiteral("b"));
    ASSERT_TRUE(window->read(openDocumentsProvider).state().canGoBack());
    EXPECT_EQ(window->read(openDocumentsProvider).state().trail.last().chatId, QStringLiteral("room-1"));

    selectChat("room-2");
    goBackInDocuments(*window);
    EXPECT_EQ(primary(), QStringLiteral("a"));
    EXPECT_EQ(window->read(chatSelectHookProvider).state(), QStringLiteral("room-1"));

    // The same room selected already is left alone.
    window->read(chatSelectHookProvider).setHandler({});
    window->read(openDocumentsProvider).open(openLibraryTestPage("b"), {QStringLiteral("room-1"), DocumentPane::primary, false});
    selectChat("room-1");
    window->read(chatSelectHookProvider).selectChat(QStringLiteral("marker"));
    goBackInDocuments(*window);
    EXPECT_EQ(window->read(chatSelectHookProvider).state(), QStringLiteral("marker"));
}

TEST_F(OpenLibraryDocumentTest, ClosingTheDocumentsArea)
{
    resize(1000);
    window->read(openDocumentsProvider).open(openLibraryTestPage("a"));
    window->read(libraryMainViewProvider).setState(LibraryMainView::photos);
    closeDocumentPane(view, *window);
    EXPECT_EQ(window->read(libraryMainViewProvider).state(), std::nullopt);
    EXPECT_EQ(primary(), QStringLiteral("a"));

    closeDocumentPane(view, *window);
    EXPECT_EQ(primary(), std::nullopt);
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents"));
}

TEST_F(OpenLibraryDocumentTest, LinksOpenThroughTheInstalledHooks)
{
    resize(1000);
    installLibraryDocumentHooks(*window, view);
    window->read(allDocumentsProvider).addDocumentOptimistic(openLibraryTestPage("linked"));
    const DocumentLinkHooks& hooks = window->read(documentLinkHooksProvider).hooks();
    ASSERT_TRUE(hooks.openLibraryDocument);
    EXPECT_TRUE(hooks.openLibraryDocument(QStringLiteral("linked")));
    EXPECT_TRUE(test::pumpUntil([&] { return primary() == QStringLiteral("linked"); }));
    EXPECT_EQ(documentPaneOf(*window, QStringLiteral("linked")), DocumentPane::primary);
}

} // namespace
} // namespace tolvik
