#include "screens/document_insert/add_to_document_sheet.h"

#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/message_bubble_wiring.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/common/overlay_host.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Document addToDocumentDoc(const char* id, const char* title, DocumentType type = DocumentType::markdown)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.type = type;
    return document;
}

// The panel over a window's list and panes, signed out, so a refresh of the list fails.
class AddToDocumentPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("w1"))),
                      signedInUserIdProvider.overrideWithValue(std::optional<QString>()),
                      allDocumentsProvider.inScope(), openDocumentsProvider.inScope(),
                      pendingDocumentInsertProvider.inScope()});
        state->read(allDocumentsProvider)
            .upsertDocuments({addToDocumentDoc("a", "Launch plan"), addToDocumentDoc("pdf", "Plan.pdf", DocumentType::imported),
                              addToDocumentDoc("link", "Plan board", DocumentType::linked), addToDocumentDoc("b", ""),
                              addToDocumentDoc("c", "Planning")});
        state->read(openDocumentsProvider).open(addToDocumentDoc("c", "Planning"));
    }

    std::unique_ptr<AddToDocumentPanel> make(const char* label = "Image")
    {
        return std::make_unique<AddToDocumentPanel>(*state, Json::array({Json{{"type", "image"}}}),
                                                    QString::fromLatin1(label),
                                                    [this](const Document& document) { picked << document.id; });
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QStringList picked;
};

TEST_F(AddToDocumentPanelTest, OffersMarkdownOnlyWithThePrimaryFirstAndCurrent)
{
    auto panel = make();
    EXPECT_EQ(panel->titleText(), QStringLiteral("Add image to document"));
    EXPECT_EQ(panel->subtitleText(), QStringLiteral("Pick a document to insert this image into."));
    EXPECT_EQ(panel->shownIds(), (QStringList{"c", "a", "b"}));
    EXPECT_TRUE(panel->isCurrent(QStringLiteral("c")));
    EXPECT_EQ(panel->rowTitle(QStringLiteral("b")), QStringLiteral("Untitled"));

    panel->searchField()->setText(QStringLiteral("LAUNCH"));
    EXPECT_EQ(panel->shownIds(), QStringList{"a"});
    panel->searchField()->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(panel->shownIds(), QStringList());
    EXPECT_EQ(panel->noticeText(), QStringLiteral("No documents found."));
}

TEST_F(AddToDocumentPanelTest, APickSetsThePendingInsertReplacingAnEarlierOne)
{
    auto panel = make("Chart");
    panel->select(addToDocumentDoc("a", "Launch plan"));
    panel->select(addToDocumentDoc("c", "Planning"));
    const std::optional<PendingDocumentInsert> pending = state->read(pendingDocumentInsertProvider).state();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->documentId, QStringLiteral("c"));
    EXPECT_EQ(pending->label, QStringLiteral("Chart"));
    EXPECT_EQ(pending->nodes, Json::array({Json{{"type", "image"}}}));
    EXPECT_EQ(picked, (QStringList{"a", "c"}));
}

TEST_F(AddToDocumentPanelTest, AListThatCouldNotLoadSaysSoAndKeepsWhatItHeld)
{
    auto panel = make();
    (void)test::waitForTask(state->read(allDocumentsProvider).refreshDocuments());
    const std::optional<QString> failure = state->read(allDocumentsProvider).state().error;
    ASSERT_TRUE(failure.has_value());
    ASSERT_TRUE(test::pumpUntil([&] { return panel->noticeText() == *failure; }));
    EXPECT_FALSE(panel->retryButton()->isHidden());
    EXPECT_EQ(panel->shownIds(), (QStringList{"c", "a", "b"}));
    EXPECT_NE(panel->noticeText(), QStringLiteral("No documents found."));
}

TEST_F(AddToDocumentPanelTest, ThePickedDocumentsRouteOpensAndADismissalChangesNothing)
{
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{true, true}; };
    RouterView router(std::move(sources));
    router.resize(1000, 700);
    new OverlayHost(&router);
    auto* context = new QWidget(&router);
    router.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&router));
    router.go(QStringLiteral("/chats"));
    const QString before = router.currentLocation();

    // Opens the sheet unawaited; the flag rises when it has ended.
    auto sheet = [&](std::shared_ptr<bool> ended) {
        spawn([](QPointer<QWidget> at, StateContainer& window, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await showAddToDocumentSheet(at, window, Json::array(), QStringLiteral("Image"));
            *done = true;
        }(QPointer<QWidget>(context), *state, ended), "the sheet under test");
        AddToDocumentPanel* panel = nullptr;
        EXPECT_TRUE(test::pumpUntil([&] {
            for (AddToDocumentPanel* open : router.findChildren<AddToDocumentPanel*>())
                if (open->isVisible())
                    panel = open;
            return panel != nullptr;
        }));
        return panel;
    };

    auto dismissEnded = std::make_shared<bool>(false);
    AddToDocumentPanel* dismissed = sheet(dismissEnded);
    ASSERT_NE(dismissed, nullptr);
    PanelRoute::of(dismissed)->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return *dismissEnded; }));
    EXPECT_EQ(router.currentLocation(), before);
    EXPECT_EQ(state->read(pendingDocumentInsertProvider).state(), std::nullopt);

    QPointer<AddToDocumentPanel> gone(dismissed);
    ASSERT_TRUE(test::pumpUntil([&] { return !gone || !gone->isVisible(); }));
    auto pickEnded = std::make_shared<bool>(false);
    AddToDocumentPanel* panel = sheet(pickEnded);
    ASSERT_NE(panel, nullptr);
    panel->select(addToDocumentDoc("a", "Launch plan"));
    ASSERT_TRUE(test::pumpUntil([&] { return *pickEnded; }));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/documents?id=a"));
    ASSERT_TRUE(state->read(pendingDocumentInsertProvider).state().has_value());
}

// An agent's image in a transcript goes to the sheet the document pages lend the chat screens.
TEST_F(AddToDocumentPanelTest, AgentContentInAChatOpensTheLentSheet)
{
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{true, true}; };
    RouterView router(std::move(sources));
    router.resize(1000, 700);
    new OverlayHost(&router);
    auto* context = new QWidget(&router);
    router.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&router));
    const auto shownPanel = [&] {
        for (AddToDocumentPanel* open : router.findChildren<AddToDocumentPanel*>())
            if (open->isVisible())
                return open;
        return static_cast<AddToDocumentPanel*>(nullptr);
    };

    MessageBubbleContext bubbles;
    wireAgentReplies(bubbles, *state);
    ASSERT_TRUE(bubbles.contentActions.addToDocument);
    // Nothing lent yet: the action does nothing.
    bubbles.contentActions.addToDocument(context, Json::array({Json{{"type", "image"}}}), QStringLiteral("Chart"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownPanel(), nullptr);

    installAddToDocument(*state);
    bubbles.contentActions.addToDocument(context, Json::array({Json{{"type", "image"}}}), QStringLiteral("Chart"));
    ASSERT_TRUE(test::pumpUntil([&] { return shownPanel() != nullptr; }));
    EXPECT_EQ(shownPanel()->titleText(), QStringLiteral("Add chart to document"));
    PanelRoute::of(shownPanel())->dismiss();
}

} // namespace
} // namespace tolvik
