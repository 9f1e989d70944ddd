#include "providers/documents/open_documents.h"

#include "services/account/account_cleanup.h"
#include "services/session/session_host.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Document openDoc(const char* id, const char* title = "Page")
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    return document;
}

std::optional<QString> paneId(const std::optional<OpenDocument>& pane)
{
    return pane ? std::optional<QString>(pane->document.id) : std::nullopt;
}

// "primary|secondary" with "-" for an empty pane.
QString panesOf(const std::optional<OpenDocument>& primary, const std::optional<OpenDocument>& secondary)
{
    return paneId(primary).value_or(QStringLiteral("-")) + QLatin1Char('|') + paneId(secondary).value_or(QStringLiteral("-"));
}

using Opts = OpenDocumentsNotifier::OpenOptions;
const Opts fromPrimary{std::nullopt, DocumentPane::primary, true};
const Opts fromPrimaryAlone{std::nullopt, DocumentPane::primary, false};
const Opts fromSecondary{std::nullopt, DocumentPane::secondary, true};

} // namespace

class OpenDocumentsTest : public ::testing::Test
{
protected:
    QString panes() const { return panesOf(docs.state().primary, docs.state().secondary); }
    QStringList trail() const
    {
        QStringList steps;
        for (const DocumentPanesSnapshot& step : docs.state().trail)
            steps << panesOf(step.primary, step.secondary);
        return steps;
    }

    QStringList reported;
    OpenDocumentsNotifier docs{[this](const QString& id) { reported << id; }};
};

TEST_F(OpenDocumentsTest, OpeningFromTheListResetsThePanesEvenForTheOpenDocument)
{
    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    ASSERT_EQ(panes(), QStringLiteral("a|b"));
    docs.open(openDoc("a"));
    EXPECT_EQ(panes(), QStringLiteral("a|-"));
    EXPECT_TRUE(trail().isEmpty());
    EXPECT_FALSE(docs.state().primary->hasUnsavedChanges);
    // Every call is reported, also the one that found the document open.
    EXPECT_EQ(reported, (QStringList{"a", "b", "a"}));
}

TEST_F(OpenDocumentsTest, OpeningFromAPaneRecordsOneStepAndPlacesTheDocument)
{
    struct Case
    {
        const char* name;
        QStringList before; // opened from the list, then from the primary beside it
        Opts options;
        const char* opened;
        const char* after;
        int steps;
    };
    const std::vector<Case> cases{
        {"beside the primary", {"a"}, fromPrimary, "c", "a|c", 1},
        {"in the primary's place", {"a", "b"}, fromPrimaryAlone, "c", "c|-", 1},
        {"from the secondary shifts left", {"a", "b"}, fromSecondary, "c", "b|c", 1},
        {"from an empty secondary", {"a"}, fromSecondary, "c", "a|c", 1},
        {"already in the secondary", {"a", "b"}, fromPrimary, "b", "a|b", 0},
        {"already in the primary", {"a", "b"}, fromSecondary, "a", "a|b", 0},
        {"beside an empty primary", {}, fromPrimary, "c", "-|c", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        docs.closeAll();
        for (int i = 0; i < c.before.size(); ++i)
            docs.open(openDoc(c.before[i].toLatin1().constData()), i == 0 ? Opts{} : fromPrimary);
        const QString before = panes();
        const qsizetype stepsBefore = docs.state().trail.size();
        reported.clear();
        docs.open(openDoc(c.opened), c.options);
        EXPECT_EQ(panes(), QString::fromLatin1(c.after));
        EXPECT_EQ(docs.state().trail.size() - stepsBefore, c.steps);
        if (c.steps)
            EXPECT_EQ(trail().last(), before);
        EXPECT_EQ(reported, QStringList{QString::fromLatin1(c.opened)});
    }
}

TEST_F(OpenDocumentsTest, TheTrailKeepsTwentyStepsWithTheirChats)
{
    docs.open(openDoc("d0"));
    for (int i = 1; i <= 21; ++i) {
        const QByteArray id = "d" + QByteArray::number(i);
        docs.open(openDoc(id.constData()), Opts{QStringLiteral("chat-%1").arg(i), DocumentPane::primary, false});
    }
    ASSERT_EQ(docs.state().trail.size(), 20);
    // The oldest step (d0, recorded with chat-1) went.
    EXPECT_EQ(paneId(docs.state().trail.first().primary), std::optional<QString>(QStringLiteral("d1")));
    EXPECT_EQ(docs.state().trail.first().chatId, std::optional<QString>(QStringLiteral("chat-2")));

    const std::optional<DocumentPanesSnapshot> back = docs.goBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->chatId, std::optional<QString>(QStringLiteral("chat-21")));
    EXPECT_EQ(panes(), QStringLiteral("d20|-"));
    docs.goBack();
    EXPECT_EQ(panes(), QStringLiteral("d19|-"));
    EXPECT_EQ(docs.state().trail.size(), 18);
}

TEST_F(OpenDocumentsTest, GoBackOnAnEmptyTrailChangesNothing)
{
    docs.open(openDoc("a"));
    const OpenDocuments before = docs.state();
    EXPECT_FALSE(docs.goBack());
    EXPECT_EQ(docs.state(), before);
    EXPECT_FALSE(docs.state().canGoBack());
}

TEST_F(OpenDocumentsTest, OpenCreatedRecordsAStepAndShowsThePageAlone)
{
    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    reported.clear();
    docs.openCreated(openDoc("new"), QStringLiteral("chat-1"));
    EXPECT_EQ(panes(), QStringLiteral("new|-"));
    EXPECT_EQ(trail(), (QStringList{"a|-", "a|b"}));
    EXPECT_EQ(docs.state().trail.last().chatId, std::optional<QString>(QStringLiteral("chat-1")));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(paneId(docs.find(QStringLiteral("new"))), std::optional<QString>(QStringLiteral("new")));
    EXPECT_FALSE(docs.find(QStringLiteral("a")));
}

TEST_F(OpenDocumentsTest, ClosingADocumentMovesTheSecondaryUpAndCleansTheTrail)
{
    // Trail: a|-, a|b, b|c; panes c|d.
    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    docs.open(openDoc("c"), fromSecondary);
    docs.open(openDoc("d"), fromSecondary);
    ASSERT_EQ(panes(), QStringLiteral("c|d"));
    ASSERT_EQ(trail(), (QStringList{"a|-", "a|b", "b|c"}));

    struct Case
    {
        const char* closed;
        const char* panes;
        QStringList trail;
    };
    const std::vector<Case> cases{
        {"c", "d|-", {"a|-", "a|b", "b|-"}},
        // Only the trail holds b: steps with b as primary go, b as secondary is emptied.
        {"b", "c|d", {"a|-", "a|-"}},
        {"d", "c|-", {"a|-", "a|b", "b|c"}},
    };
    const OpenDocuments start = docs.state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed);
        docs.open(openDoc("a"));
        docs.open(openDoc("b"), fromPrimary);
        docs.open(openDoc("c"), fromSecondary);
        docs.open(openDoc("d"), fromSecondary);
        ASSERT_EQ(docs.state(), start);
        docs.closeDocument(QString::fromLatin1(c.closed));
        EXPECT_EQ(panes(), QString::fromLatin1(c.panes));
        EXPECT_EQ(trail(), c.trail);
    }
}

TEST_F(OpenDocumentsTest, ASecondaryWithoutPrimaryMovesUpWhenAnotherDocumentCloses)
{
    docs.open(openDoc("s"), fromPrimary);
    ASSERT_EQ(panes(), QStringLiteral("-|s"));
    docs.closeDocument(QStringLiteral("elsewhere"));
    EXPECT_EQ(panes(), QStringLiteral("s|-"));
    // The step recorded with no primary has nothing to go back to.
    EXPECT_TRUE(trail().isEmpty());
}

TEST_F(OpenDocumentsTest, ChangesReachEveryCopyInThePanesAndTheTrail)
{
    docs.open(openDoc("a", "Old"));
    docs.open(openDoc("b"), fromPrimary);
    docs.open(openDoc("c"), fromSecondary);
    ASSERT_EQ(panes(), QStringLiteral("b|c"));

    docs.markChanged(QStringLiteral("b"), true);
    docs.patchDocument(QStringLiteral("a"), [](const Document& d) { return d.copyWith(QStringLiteral("New")); });
    EXPECT_TRUE(docs.state().primary->hasUnsavedChanges);
    EXPECT_TRUE(docs.state().trail.last().secondary->hasUnsavedChanges);
    EXPECT_EQ(docs.state().trail.first().primary->document.title, QStringLiteral("New"));

    Document reloaded = openDoc("b", "Reloaded");
    docs.updateDocument(reloaded);
    EXPECT_EQ(docs.state().primary->document.title, QStringLiteral("Reloaded"));
    EXPECT_TRUE(docs.state().primary->hasUnsavedChanges);
    const std::optional<DocumentPanesSnapshot> back = docs.goBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->secondary->document.title, QStringLiteral("Reloaded"));
    EXPECT_EQ(docs.state().primary->document.title, QStringLiteral("New"));

    const OpenDocuments before = docs.state();
    docs.markChanged(QStringLiteral("nowhere"), true);
    EXPECT_EQ(docs.state(), before);
}

TEST(OpenDocumentsSignOutTest, SigningOutOrSwitchingAccountsClosesEverything)
{
    AccountSlots slots;
    OpenDocumentsNotifier docs({}, &slots);
    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    test::waitForTask(slots.run(AccountSlot::OpenDocumentsClose, AccountSlotContext{}));
    EXPECT_EQ(docs.state(), OpenDocuments{});
    docs.dispose();
    // A disposed holder's hook is gone.
    EXPECT_FALSE(slots.has(AccountSlot::OpenDocumentsClose));
}

TEST(OpenDocumentsProvidersTest, TheWindowsPanesCloseInTheSignInStatesSlot)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    const test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    window.signIn(ada);
    OpenDocumentsNotifier& docs = window.state().read(openDocumentsProvider);
    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    AccountSlotContext leaving;
    leaving.oldUserId = ada.account().userId;
    test::waitForTask(window.host().runSlot(AccountSlot::OpenDocumentsClose, leaving));
    EXPECT_EQ(window.state().read(openDocumentsProvider).state(), OpenDocuments{});
    window.signOut();
}

TEST(OpenDocumentsProvidersTest, SelectorsFollowThePanes)
{
    StateContainer state;
    OpenDocumentsNotifier& docs = state.read(openDocumentsProvider);
    EXPECT_FALSE(state.read(documentPaneOpenProvider).state());
    state.read(libraryMainViewProvider).setState(LibraryMainView::meetings);
    EXPECT_TRUE(state.read(documentPaneOpenProvider).state());
    state.read(libraryMainViewProvider).setState(std::nullopt);

    docs.open(openDoc("a"));
    docs.open(openDoc("b"), fromPrimary);
    EXPECT_EQ(state.read(activeDocumentProvider).state()->id, QStringLiteral("a"));
    EXPECT_EQ(state.read(secondaryDocumentProvider).state()->id, QStringLiteral("b"));
    EXPECT_TRUE(state.read(documentPaneOpenProvider).state());
    EXPECT_EQ(state.read(liveDocumentEditorsProvider).state(), (QSet<QString>{"a", "b"}));
    // The primary is touched last, so it is the most recent.
    EXPECT_EQ(state.read(liveEditorLruProvider).lru().order(), (QStringList{"a", "b"}));

    docs.open(openDoc("c"), fromSecondary);
    EXPECT_EQ(state.read(liveDocumentEditorsProvider).state(), (QSet<QString>{"b", "c"}));
    docs.closeAll();
    EXPECT_TRUE(state.read(liveDocumentEditorsProvider).state().isEmpty());
    EXPECT_FALSE(state.read(activeDocumentProvider).state());
    EXPECT_FALSE(state.read(documentPaneOpenProvider).state());
}

// A document opened from a chat's file card remembers the room for the back arrow: through
// pages opened beside it, once, and not past another opening from the list.
TEST_F(OpenDocumentsTest, ADocumentOpenedFromAChatReturnsToItsRoomOnce)
{
    Opts fromChat;
    fromChat.returnTo = QStringLiteral("/chats/r1");
    docs.open(openDoc("a"), fromChat);
    EXPECT_EQ(docs.state().returnTo, QStringLiteral("/chats/r1"));
    docs.open(openDoc("b"), fromPrimary);
    ASSERT_TRUE(docs.goBack());
    EXPECT_EQ(panes(), QStringLiteral("a|-"));
    EXPECT_EQ(docs.takeReturnTo(), QStringLiteral("/chats/r1"));
    EXPECT_EQ(docs.takeReturnTo(), std::nullopt);

    docs.open(openDoc("a"), fromChat);
    docs.open(openDoc("c"));
    EXPECT_EQ(docs.takeReturnTo(), std::nullopt) << "opened from the list, it stays in Documents";
    docs.open(openDoc("a"), fromChat);
    docs.closeAll();
    EXPECT_EQ(docs.takeReturnTo(), std::nullopt);
}

} // namespace tolvik
