#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/fixtures/search_stand_in.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "screens/search/command_k_overlay.h"
#include "widgets/search/search_result_item.h"
#include "widgets/shell/search_wrapper.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json overlayTestHit(const char* id, const char* type, Json navigation)
{
    return Json{{"entity_id", id}, {"title", id}, {"type", type}, {"navigation", std::move(navigation)}};
}

// A window with the shell's search wrapper, installed as the app installs it.
class CommandKOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend.signIn(state);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1100, 760);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        page = new QLineEdit(content);
        layout->addWidget(page);
        wrapper = new SearchWrapper(content, &window);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(wrapper);
        new OverlayHost(&window);
        SearchWrapper::setPanelFactory([this] {
            auto* overlay = new CommandKOverlay(state, [this](const QString& location) { visited.append(location); });
            return overlay;
        });
        SearchWrapper::setSearchClosedHandler([this] { state.read(searchProvider).hideSearch(); });
        window.show();
        window.activateWindow();
        page->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        SearchWrapper::setPanelFactory({});
        SearchWrapper::setSearchClosedHandler({});
    }

    CommandKOverlay* open()
    {
        wrapper->openSearch();
        QCoreApplication::processEvents();
        PanelRoute* route = wrapper->openRoute();
        return route ? qobject_cast<CommandKOverlay*>(route->content()) : nullptr;
    }
    void answer(const Json& body, int status = 200) { backend.answerSearch(body, status); }
    // Types into the field and lets the debounce run out and the answer land.
    void typeAndSettle(CommandKOverlay* overlay, const QString& text)
    {
        QTest::keyClicks(overlay->field()->editor(), text);
        clock.advanceMs(CommandKOverlay::kDebounceMs);
        ASSERT_TRUE(test::pumpUntil([&] { return !state.read(searchProvider).state().isLoading; }));
        QCoreApplication::processEvents();
    }
    // What a closed panel leaves once deferred deletions ran.
    PanelRoute* routeAfterClosing()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return wrapper->openRoute();
    }
    void key(CommandKOverlay* overlay, Qt::Key k)
    {
        QTest::keyClick(overlay->field()->editor(), k);
        QCoreApplication::processEvents();
    }
    QList<devbackend::HttpRequest> searchRequests() { return backend.searchRequests(); }
    QString statusText(CommandKOverlay* overlay)
    {
        auto* label = overlay->statusLine()->findChild<QLabel*>(QStringLiteral("command-k-status-text"));
        return label && overlay->statusLine()->isVisible() ? label->text() : QString();
    }

    test::FakeClock clock;
    test::SearchStandIn backend;
    test::RecordingAnalytics analytics;
    StateContainer state;
    QWidget window;
    QLineEdit* page = nullptr;
    SearchWrapper* wrapper = nullptr;
    QStringList visited;
};

Json overlayTestHits(int count, int renamed = -1)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = "t" + std::to_string(i);
        Json hit = overlayTestHit(id.c_str(), "task", {{"kind", "task"}, {"id", id}});
        if (i == renamed)
            hit["title"] = "renamed";
        items.push_back(hit);
    }
    return Json{{"items", items}};
}

// The wrapper round the whole window is no Tab stop (it has nothing to show for one), yet Ctrl+K
// still opens the search when the focus went nowhere: the wrapper takes it back.
TEST_F(CommandKOverlayTest, TheWrapperIsNoTabStopAndCtrlKIsHeardWhenTheFocusWentNowhere)
{
    // A window that can be active (the fixture's is never on screen).
    QWidget shown;
    shown.resize(800, 600);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* field = new QLineEdit(content);
    layout->addWidget(field);
    auto* outer = new SearchWrapper(content, &shown);
    auto* box = new QVBoxLayout(&shown);
    box->addWidget(outer);
    new OverlayHost(&shown);
    shown.show();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));

    EXPECT_FALSE(outer->focusPolicy() & Qt::TabFocus);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), outer) << "Tab stopped on the whole window";

    field->setFocus();
    field->hide();
    ASSERT_TRUE(test::pumpUntil([] { return QApplication::focusWidget() != nullptr; }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(outer->openRoute(), nullptr);
    outer->openRoute()->dismiss();
    QCoreApplication::processEvents();
}

TEST_F(CommandKOverlayTest, AThousandHitsBuildAScreenfulAndTheKeysBringTheSelectionIntoView)
{
    CommandKOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    answer(overlayTestHits(1000));
    typeAndSettle(overlay, QStringLiteral("t"));
    ASSERT_EQ(state.read(searchProvider).state().results.size(), 1000);
    KeyedList* hits = overlay->hitsList();
    ASSERT_NE(hits, nullptr);
    const int slot = SearchResultItem::kHeight + 2;
    EXPECT_GE(overlay->items().size(), hits->viewport()->height() / slot);
    EXPECT_LE(overlay->items().size(), (hits->viewport()->height() + 2 * hits->overscan()) / slot + 2);
    EXPECT_EQ(overlay->itemAt(999), nullptr);
    EXPECT_LE(overlay->height(), CommandKOverlay::kMaxHeight);

    // Up from the first hit wraps to the last, far below: it comes on screen, selected.
    auto onScreen = [&](int index) {
        SearchResultItem* item = overlay->itemAt(index);
        return item && hits->viewport()->rect().contains(item->parentWidget()->geometry());
    };
    key(overlay, Qt::Key_Up);
    ASSERT_TRUE(onScreen(999));
    EXPECT_TRUE(overlay->itemAt(999)->isSelected());
    EXPECT_EQ(overlay->itemAt(999)->hit().entityId, QStringLiteral("t999"));
    key(overlay, Qt::Key_Down);
    ASSERT_TRUE(onScreen(0));
    EXPECT_TRUE(overlay->itemAt(0)->isSelected());
    EXPECT_LT(hits->createdRowCount(), 40);

    // The same hits again with one renamed: every row stays, the renamed one shows its new title.
    QHash<QString, SearchResultItem*> before;
    for (SearchResultItem* item : overlay->items())
        before.insert(item->hit().entityId, item);
    answer(overlayTestHits(1000, 3));
    typeAndSettle(overlay, QStringLiteral("a"));
    ASSERT_EQ(overlay->itemAt(3)->hit().title, QStringLiteral("renamed"));
    for (SearchResultItem* item : overlay->items())
        EXPECT_EQ(item, before.value(item->hit().entityId)) << item->hit().entityId.toStdString();

    // A click on a hit far down opens it.
    key(overlay, Qt::Key_Up);
    SearchResultItem* last = overlay->itemAt(999);
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(visited.size(), 1);
    EXPECT_TRUE(visited[0].contains(QStringLiteral("t999"))) << visited[0].toStdString();
}

TEST_F(CommandKOverlayTest, TypingWithinTheDebounceSendsOneSearchForTheLastText)
{
    CommandKOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->width(), 600);
    EXPECT_LE(overlay->height(), 500);
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("start"));
    answer(Json{{"items", Json::array({overlayTestHit("t1", "task", {{"kind", "task"}, {"id", "t1"}})})}});

    QTest::keyClick(overlay->field()->editor(), Qt::Key_A);
    clock.advanceMs(100);
    QTest::keyClick(overlay->field()->editor(), Qt::Key_B);
    clock.advanceMs(149);
    EXPECT_TRUE(searchRequests().isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !state.read(searchProvider).state().isLoading; }));
    QCoreApplication::processEvents();
    const auto sent = searchRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString())["q"], "ab");
    const auto performed = analytics.captured(QStringLiteral("search_performed"));
    ASSERT_EQ(performed.size(), 1);
    EXPECT_EQ(performed[0].properties["search_type"], "all");
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("results"));
    ASSERT_EQ(overlay->items().size(), 1);
    EXPECT_TRUE(overlay->items()[0]->isSelected());
    EXPECT_TRUE(overlay->footer()->isVisible());
}

TEST_F(CommandKOverlayTest, KeysMoveTheSelectionAndEnterOpensOnlyHitsWithARoute)
{
    CommandKOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    answer(Json{{"items", Json::array({
                    overlayTestHit("x1", "decision", {{"kind", "decision"}, {"id", "x1"}}),
                    overlayTestHit("t1", "chat", {{"kind", "chat"}, {"id", "t1"}, {"parent_id", "p1"}}),
                    overlayTestHit("u1", "human", {{"kind", "user"}, {"id", "u1"}}),
                })}});
    typeAndSettle(overlay, QStringLiteral("plan"));
    ASSERT_EQ(overlay->items().size(), 3);
    SearchNotifier& search = state.read(searchProvider);
    EXPECT_EQ(search.state().selectedIndex, 0);
    // The decision has no route: dimmed, inert, and Enter leaves the panel open.
    EXPECT_FALSE(overlay->items()[0]->isLive());
    key(overlay, Qt::Key_Return);
    EXPECT_EQ(wrapper->openRoute()->content(), overlay);
    EXPECT_TRUE(visited.isEmpty());

    key(overlay, Qt::Key_Up);
    EXPECT_EQ(search.state().selectedIndex, 2);
    key(overlay, Qt::Key_Down);
    EXPECT_EQ(search.state().selectedIndex, 0);
    key(overlay, Qt::Key_Down);
    EXPECT_EQ(search.state().selectedIndex, 1);
    EXPECT_TRUE(overlay->items()[1]->isSelected());
    EXPECT_FALSE(overlay->items()[0]->isSelected());

    // A hover on the inert hit does not select it. Moving onto a widget moves the
    // process's pointer: it goes back after, or a later test's window would show hovered.
    const QPoint pointerBefore = QCursor::pos();
    QTest::mouseMove(overlay->items()[0], QPoint(20, 10));
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
    QCoreApplication::sendEvent(overlay->items()[0], &enter);
    EXPECT_EQ(search.state().selectedIndex, 1);
    QCursor::setPos(pointerBefore);

    key(overlay, Qt::Key_Return);
    EXPECT_EQ(visited, QStringList{QStringLiteral("/chats?id=p1&thread=t1")});
    EXPECT_EQ(routeAfterClosing(), nullptr);
    // Closing reset the state.
    EXPECT_EQ(search.state(), SearchState{});
}

TEST_F(CommandKOverlayTest, TypingRightAfterOpeningSearchesAndHitsOpenTheirRoomOrMessage)
{
    const Json hits{{"items", Json::array({
                         overlayTestHit("r2", "chat", {{"kind", "chat"}, {"id", "r2"}}),
                         Json{{"entity_id", "m9"}, {"title", "Design"}, {"snippet", "ship it friday"},
                              {"type", "chat"}, {"match_reason", "content"},
                              {"navigation", {{"kind", "chat"}, {"id", "r3"}}}},
                     })}};
    // Enter on the room, then a click on the message; each time typed without a click first.
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "enter");
        visited.clear();
        state.read(jumpToMessageProvider).setState(std::nullopt);
        CommandKOverlay* overlay = open();
        ASSERT_NE(overlay, nullptr);
        QCoreApplication::processEvents();
        QWidget* typedInto = window.focusWidget();
        ASSERT_EQ(typedInto, overlay->field()->editor());
        answer(hits);
        QTest::keyClicks(typedInto, QStringLiteral("ship"));
        clock.advanceMs(CommandKOverlay::kDebounceMs);
        ASSERT_TRUE(test::pumpUntil([&] { return !state.read(searchProvider).state().isLoading; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->field()->text(), QStringLiteral("ship"));
        ASSERT_EQ(overlay->items().size(), 2);
        if (byClick) {
            QTest::mouseClick(overlay->items()[1], Qt::LeftButton, {}, QPoint(20, 10));
            EXPECT_EQ(visited, QStringList{QStringLiteral("/chats?id=r3")});
            ASSERT_TRUE(state.read(jumpToMessageProvider).state());
            EXPECT_EQ(*state.read(jumpToMessageProvider).state(),
                      (JumpToMessageTarget{QStringLiteral("r3"), QStringLiteral("m9")}));
        } else {
            key(overlay, Qt::Key_Return);
            EXPECT_EQ(visited, QStringList{QStringLiteral("/chats?id=r2")});
            // A room hit asks for no jump.
            EXPECT_FALSE(state.read(jumpToMessageProvider).state());
        }
        EXPECT_EQ(routeAfterClosing(), nullptr);
    }
}

TEST_F(CommandKOverlayTest, AFailureAfterHitsKeepsThemWithRetryAndEscapeStartsOverNextTime)
{
    CommandKOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    answer(Json{{"items", Json::array({overlayTestHit("u1", "human", {{"kind", "user"}, {"id", "u1"}})})}});
    typeAndSettle(overlay, QStringLiteral("bo"));
    ASSERT_EQ(overlay->items().size(), 1);

    answer(Json{{"detail", "down"}}, 500);
    typeAndSettle(overlay, QStringLiteral("b"));
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("results"));
    EXPECT_EQ(overlay->items().size(), 1);
    EXPECT_EQ(statusText(overlay),
              QStringLiteral("Search is unavailable. Try again in a moment. Showing earlier results."));
    auto* retry = overlay->statusLine()->findChild<AppButton*>(QStringLiteral("command-k-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QStringLiteral("Retry"));

    // Retry searches the field's text at once, here with success.
    answer(Json{{"items", Json::array({overlayTestHit("u2", "human", {{"kind", "user"}, {"id", "u2"}})})}});
    const qsizetype before = searchRequests().size();
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == before + 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return !state.read(searchProvider).state().isLoading; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Json::parse(searchRequests().last().body.toStdString())["q"], "bob");
    EXPECT_EQ(statusText(overlay), QString());
    EXPECT_EQ(overlay->items()[0]->hit().entityId, QStringLiteral("u2"));

    key(overlay, Qt::Key_Escape);
    EXPECT_EQ(routeAfterClosing(), nullptr);
    CommandKOverlay* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->bodyKind(), QStringLiteral("start"));
    EXPECT_EQ(again->field()->text(), QString());
}

TEST_F(CommandKOverlayTest, SpacesOnlyShowNoResultsWithoutSendingAndAFailureWithoutHitsOffersRetry)
{
    CommandKOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    typeAndSettle(overlay, QStringLiteral("   "));
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("noResults"));
    EXPECT_TRUE(searchRequests().isEmpty());
    EXPECT_FALSE(overlay->footer()->isVisible());

    answer(Json{{"detail", "down"}}, 502);
    typeAndSettle(overlay, QStringLiteral("x"));
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("failed"));
    EXPECT_FALSE(overlay->statusLine()->isVisible());
    EXPECT_NE(overlay->findChild<AppButton*>(QStringLiteral("command-k-retry")), nullptr);

    // The clear control empties the field and the state at once.
    overlay->field()->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->bodyKind(), QStringLiteral("start"));
    EXPECT_EQ(state.read(searchProvider).state().error, std::nullopt);
}

TEST_F(CommandKOverlayTest, ADocumentHitOpensItsDocumentEvenWhenTheReadOutlastsThePanel)
{
    int reads = 0;
    bool late = false;
    state.read(documentProvider).install([&](QString id) -> QCoro::Task<std::optional<Document>> {
        ++reads;
        if (late)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return Document{id, QStringLiteral("Doc ") + id};
    });
    const Json items = Json::array({
        overlayTestHit("d1", "document", {{"kind", "document"}, {"id", "d1"}}),
        overlayTestHit("t9", "task", {{"kind", "document"}, {"id", "d9"}}),
    });
    struct Case
    {
        int index;
        bool late;
        int reads;
        std::optional<QString> opened;
    };
    const Case cases[] = {
        {0, false, 1, QStringLiteral("d1")}, // read at once: opened in the panes
        {1, false, 0, std::nullopt},          // "document" kind on a task hit: only the route
        {0, true, 1, QStringLiteral("d1")},   // the read ends after the panel is gone: still opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        reads = 0;
        late = c.late;
        visited.clear();
        state.invalidate(openDocumentsProvider);
        CommandKOverlay* overlay = open();
        ASSERT_NE(overlay, nullptr);
        answer(Json{{"items", items}});
        typeAndSettle(overlay, QStringLiteral("doc"));
        ASSERT_EQ(overlay->items().size(), 2);
        QTest::mouseClick(overlay->items()[c.index], Qt::LeftButton, {}, QPoint(40, 20));
        EXPECT_EQ(visited, QStringList{QStringLiteral("/documents")});
        EXPECT_EQ(routeAfterClosing(), nullptr);
        const std::optional<QString> wanted = c.opened;
        test::pumpUntil([&] {
            const std::optional<OpenDocument>& shown = state.read(openDocumentsProvider).state().primary;
            return wanted && shown && shown->document.id == *wanted;
        }, 2000);
        EXPECT_EQ(reads, c.reads);
        const std::optional<OpenDocument>& primary = state.read(openDocumentsProvider).state().primary;
        EXPECT_EQ(primary ? std::optional<QString>(primary->document.id) : std::nullopt, c.opened);
    }
}

} // namespace
} // namespace tolvik
