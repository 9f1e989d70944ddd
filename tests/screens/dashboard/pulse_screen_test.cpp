#include "community/community_routes.h"
#include "dev_backend.h"
#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "screens/community/community_create_post_sheet.h"
#include "screens/community/community_post_comments.h"
#include "screens/community/community_post_reader.h"
#include "screens/dashboard/pulse_screen.h"

#include "providers/dashboard/dashboard_bar_aside.h"
#include "services/community/community_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"
#include "widgets/community/community_badges.h"
#include "widgets/community/pulse_stream.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(PulsePartsTest, OnlyWebAddressesReadTheOriginalAndScopeBadgesFollowTheFeed)
{
    EXPECT_EQ(pulseWebPage(QStringLiteral("ftp://x")), std::nullopt);
    EXPECT_EQ(pulseWebPage(QStringLiteral("not a uri")), std::nullopt);
    EXPECT_EQ(pulseWebPage(QStringLiteral("javascript:alert(1)")), std::nullopt);
    EXPECT_EQ(pulseWebPage(std::nullopt), std::nullopt);
    EXPECT_EQ(pulseWebPage(QStringLiteral("HTTPS://x")), std::optional<QString>(QStringLiteral("HTTPS://x")));
    EXPECT_EQ(pulseWebPage(QStringLiteral("http://example.com/a")), std::optional<QString>(QStringLiteral("http://example.com/a")));

    const QHash<QString, QString> names{{QStringLiteral("t-acme"), QStringLiteral("Acme")},
                                        {QStringLiteral("g-design"), QStringLiteral("Design")}};
    const std::optional<QString> acme = QStringLiteral("t-acme");
    CommunityPost post;
    post.teamId = acme;
    EXPECT_EQ(pulseScopeBadgeFor(post, acme, names), std::nullopt) << "the workspace's own post has none";
    post.teamId = QStringLiteral("g-design");
    ASSERT_TRUE(pulseScopeBadgeFor(post, acme, names));
    EXPECT_EQ(CommunityScopeBadge::labelFor(post, *pulseScopeBadgeFor(post, acme, names)), QStringLiteral("Design"));
    post.teamId = QStringLiteral("t-elsewhere");
    EXPECT_EQ(CommunityScopeBadge::labelFor(post, *pulseScopeBadgeFor(post, acme, names)), QStringLiteral("Workspace"));
    post.teamId.reset();
    EXPECT_EQ(CommunityScopeBadge::labelFor(post, *pulseScopeBadgeFor(post, acme, names)), QStringLiteral("Public"));

    PulseUpdate update;
    update.roomName = QStringLiteral("Product");
    update.replies = 1;
    EXPECT_EQ(pulseDiscussLabel(update), QStringLiteral("1 reply in Product"));
    update.roomName.reset();
    update.replies = 0;
    EXPECT_EQ(pulseDiscussLabel(update), QStringLiteral("Discuss"));
    EXPECT_EQ(pulseDraftLabel(QStringLiteral("  "), QStringLiteral(" first line\nsecond")), QStringLiteral("first line"));
    EXPECT_EQ(pulseDraftLabel(QString(), QString()), QString());
}

// Ada's window over the stand-in, in Acme, with posts and updates in its feed.
class PulseScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
    }
    void useWorkspace(bool personal)
    {
        CommunityWorkspace workspace;
        workspace.name = QStringLiteral("Acme");
        workspace.personal = personal;
        workspace.teamId = personal ? std::optional<QString>(QStringLiteral("t-personal")) : std::optional<QString>(acme);
        const QList<PostAudience> audiences{{personal ? std::nullopt : std::optional<QString>(acme), QStringLiteral("Acme"),
                                             QStringLiteral("Everyone in Acme can read this"), std::nullopt}};
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{
                                ownUserIdProvider.overrideWithValue(std::optional<QString>(ada.account().userId)),
                                isGamificationAvailableProvider.overrideWithValue(true),
                                communityWorkspaceProvider.overrideWithValue(workspace),
                                pulseAudiencesProvider.overrideWithValue(audiences),
                            });
    }
    CommunityPost post(const QString& title, std::optional<QString> team)
    {
        CommunityService client(BackendJsonClient(bo.session().credentials().currentToken));
        CommunityPostDraft draft;
        draft.title = title;
        draft.teamId = std::move(team);
        return test::waitForTask(client.createPost(draft));
    }
    void addUpdates(int count)
    {
        // Older than every post, newest first by number.
        for (int i = 0; i < count; ++i) {
            const Instant at = Instant::fromSeconds(1700000000 - i * 60);
            devbackend::standInAddPulseUpdate(
                process.backend()->store(), acme,
                Json{{"id", QStringLiteral("update:%1").arg(i).toStdString()},
                     {"kind", "market"},
                     {"at", formatWireTime(at).toStdString()},
                     {"update", {{"message_id", QStringLiteral("m%1").arg(i).toStdString()},
                                 {"room_id", "r-product"},
                                 {"source_name", "Digest"},
                                 {"title", QStringLiteral("Update %1").arg(i).toStdString()}}}});
        }
    }
    PulseScreen& open(const QString& entryId, int width = 1200)
    {
        host = std::make_unique<test::SnackWindow>(width, 800);
        screen = new PulseScreen(*scope, entryId, &host->window);
        screen->resize(width, 800);
        screen->show();
        return *screen;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestWindow window{process};
    QString acme;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<test::SnackWindow> host;
    PulseScreen* screen = nullptr;
};

TEST_F(PulseScreenTest, WideShowsTheFirstEntryAndJAndKMoveUnlessTyping)
{
    useWorkspace(false);
    post(QStringLiteral("Oldest"), acme);
    post(QStringLiteral("Middle"), acme);
    const CommunityPost newest = post(QStringLiteral("Newest"), acme);
    open(QString());
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == newest.id; }));
    EXPECT_EQ(screen->stream()->values().selectedId, newest.id) << "the first row is selected";
    EXPECT_EQ(screen->positionText(), QStringLiteral("1 of 3"));
    ASSERT_TRUE(screen->markedSeen().has_value());

    QTest::keyClick(screen, Qt::Key_K);
    EXPECT_EQ(screen->entryId(), QString()) << "K on the first entry does nothing";
    QTest::keyClick(screen, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(screen->entryId(), QString()) << "with Ctrl held the key is not the screen's";
    QTest::keyClick(screen, Qt::Key_J);
    const QStringList ids = [&] {
        QStringList out;
        for (const PulseEntry& entry : screen->stream()->values().entries)
            out << entry.id;
        return out;
    }();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(screen->entryId(), ids[1]);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == ids[1]; }));
    EXPECT_EQ(screen->positionText(), QStringLiteral("2 of 3"));

    // Typing J in the reader's comment box types the letter.
    auto* reader = qobject_cast<CommunityPostReader*>(screen->readerWidget());
    ASSERT_NE(reader, nullptr);
    QWidget* editor = reader->comments()->input()->editor();
    editor->setFocus();
    host->window.activateWindow();
    QTest::keyClick(editor, Qt::Key_J);
    EXPECT_EQ(reader->comments()->input()->text(), QStringLiteral("j"));
    EXPECT_EQ(screen->entryId(), ids[1]);
}

// The window's assistant bar stands aside while a post is in the reader, and comes back beside an
// update, while composing and once the screen is gone.
TEST_F(PulseScreenTest, TheAssistantBarStandsAsideOnlyWhileAPostIsInTheReader)
{
    useWorkspace(false);
    addUpdates(1);
    const CommunityPost newest = post(QStringLiteral("Newest"), acme);
    const auto aside = [this] { return scope->read(dashboardBarAsideProvider).state(); };
    open(QString());
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == newest.id; }));
    EXPECT_EQ(aside(), screen) << "a post in the reader";

    screen->go(QStringLiteral("update:0"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == QStringLiteral("update:0"); }));
    EXPECT_EQ(aside(), nullptr) << "beside an update";

    screen->go(newest.id);
    ASSERT_TRUE(test::pumpUntil([&] { return aside() == screen; }));
    screen->compose();
    ASSERT_TRUE(test::pumpUntil([&] { return aside() == nullptr; })) << "while composing";

    screen->go(newest.id);
    ASSERT_TRUE(test::pumpUntil([&] { return aside() == screen; }));
    delete screen;
    screen = nullptr;
    EXPECT_EQ(aside(), nullptr) << "the screen went";
}

TEST_F(PulseScreenTest, ALinkedUpdatePagesUntilItTurnsUpOrAHundredAreLoaded)
{
    useWorkspace(false);
    addUpdates(110);
    open(QStringLiteral("update:60"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == QLatin1String("update:60"); }, 10000))
        << "it shows once its page arrives";
    EXPECT_EQ(screen->placeholderKind(), QString());
}

TEST_F(PulseScreenTest, ALinkedUpdateBeyondTheFirstHundredIsNotHere)
{
    useWorkspace(false);
    addUpdates(110);
    open(QStringLiteral("update:105"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->placeholderKind() == QLatin1String("gone"); }, 10000))
        << screen->stream()->values().entries.size() << " " << screen->placeholderKind().toStdString();
    EXPECT_GE(screen->stream()->values().entries.size(), 100);
    EXPECT_LT(screen->stream()->values().entries.size(), 110) << "no page beyond the first 100 entries";
}

TEST_F(PulseScreenTest, ALinkedPostThatIsNotThereOrFailsToLoad)
{
    useWorkspace(false);
    post(QStringLiteral("Shown"), acme);
    open(QStringLiteral("p-missing"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->placeholderKind() == QLatin1String("gone"); }));

    const CommunityPost elsewhere = post(QStringLiteral("Public one"), std::nullopt);
    devbackend::ScriptedAnswer drop;
    drop.dropConnection = true;
    drop.times = 0; // the transport may try a read again
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/feed"), drop);
    screen->setEntryId(elsewhere.id);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->placeholderKind() == QLatin1String("failed"); }));
    auto* retry = screen->findChild<QWidget*>(QStringLiteral("pulse-retry-post"));
    ASSERT_NE(retry, nullptr);
    process.backend()->clearOverrides();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == elsewhere.id; }));
    EXPECT_EQ(screen->positionText(), QString()) << "a post opened by link that is not loaded has no position";
}

TEST_F(PulseScreenTest, ALinkedPostThatFailedIsReadAgainByItselfWhenTheServiceIsBack)
{
    useWorkspace(false);
    post(QStringLiteral("Shown"), acme);
    open(QStringLiteral("p-missing"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->placeholderKind() == QLatin1String("gone"); }));
    const CommunityPost elsewhere = post(QStringLiteral("Public one"), std::nullopt);
    devbackend::ScriptedAnswer drop;
    drop.dropConnection = true;
    drop.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/feed"), drop);
    screen->setEntryId(elsewhere.id);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->placeholderKind() == QLatin1String("failed"); }));

    process.backend()->clearOverrides();
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownId() == elsewhere.id; })) << "read again without Retry";
}

TEST_F(PulseScreenTest, NewOnANarrowWindowOpensTheComposerOverTheStream)
{
    useWorkspace(false);
    open(QStringLiteral("new"), 420);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->sheetOpen() && screen->entryId().isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (CommunityCreatePostSheet* sheet : host->window.findChildren<CommunityCreatePostSheet*>())
            if (sheet->isVisible())
                return true;
        return false;
    }));
}

TEST_F(PulseScreenTest, ThePersonalSpaceShowsThePublicFeedWithoutChipsAndIsNeverMarkedSeen)
{
    useWorkspace(true);
    open(QString());
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->emptyTitle().isEmpty() && screen->emptyTitle() != QLatin1String("loading"); }));
    EXPECT_EQ(screen->emptyTitle(), QStringLiteral("No public posts yet"));
    EXPECT_FALSE(screen->chipsShown());
    EXPECT_FALSE(screen->markedSeen().has_value());
}

// Each line of an empty feed's texts and its buttons lie inside the window, wide and narrow.
TEST_F(PulseScreenTest, AnEmptyFeedsTextsWrapInsideTheWindowAtEveryWidth)
{
    useWorkspace(false);
    for (const int width : {1200, 400}) {
        for (const std::optional<PulseKind> kind : {std::optional<PulseKind>(PulseKind::market), std::optional<PulseKind>()}) {
            SCOPED_TRACE(width);
            scope->read(communityFilterProvider).setState(CommunityFilter{kind});
            open(QString(), width);
            AppEmptyState* empty = nullptr;
            ASSERT_TRUE(test::pumpUntil([&] {
                empty = screen->findChild<AppEmptyState*>(QStringLiteral("pulse-empty"));
                return empty && empty->isVisible() && empty->width() > 0;
            }));
            QApplication::processEvents();
            const QRect window = host->window.rect();
            std::vector<QWidget*> parts{empty->titleLabel(), empty->messageLabel()};
            if (empty->actionWidget())
                parts.push_back(empty->actionWidget());
            for (QWidget* part : parts) {
                const QRect box(part->mapTo(&host->window, QPoint(0, 0)), part->size());
                EXPECT_TRUE(window.contains(box)) << part->objectName().toStdString();
                // Inside every holder up to the window, so no holder cuts it off either.
                for (QWidget* holder = part->parentWidget(); holder && holder != &host->window;
                     holder = holder->parentWidget())
                    EXPECT_TRUE(QRect(holder->mapTo(&host->window, QPoint(0, 0)), holder->size()).contains(box))
                        << part->objectName().toStdString() << " in " << holder->metaObject()->className();
                if (auto* label = qobject_cast<QLabel*>(part))
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
            screen = nullptr;
            host.reset();
        }
    }
}

} // namespace
} // namespace tolvik
