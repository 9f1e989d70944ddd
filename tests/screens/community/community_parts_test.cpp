#include "dev_backend.h"
#include "models/community/pulse_entry.h"
#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/community/community_create_post_sheet.h"
#include "screens/community/community_delete_undo.h"
#include "screens/community/community_post_comments.h"
#include "screens/community/community_post_reader.h"
#include "screens/community/pulse_sources_binding.h"
#include "providers/chat/composer/composer_router.h"
#include "services/community/community_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/community_badges.h"
#include "widgets/community/community_boost.h"
#include "widgets/community/community_comment_tile.h"
#include "widgets/community/community_post_card.h"
#include "widgets/community/pulse_update_parts.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/amount_field.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tolvik {
namespace {

CommunityPost communityPartsPost(const QString& id, CommunityPostType type = CommunityPostType::discussion)
{
    CommunityPost post;
    post.id = id;
    post.userId = QStringLiteral("u-bo");
    post.postType = type;
    post.title = QStringLiteral("Title ") + id;
    post.authorDisplayName = QStringLiteral("Bo");
    post.createdAt = Clock::instance().now();
    post.teamId = QStringLiteral("t-acme");
    return post;
}

QPushButton* communitySnackAction(SnackBarHost& snacks)
{
    QWidget* bar = snacks.currentBar();
    return bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
}

CommunityBoostPanel* openBoostPanel(QWidget& window, const CommunityBoostPanel* besides = nullptr)
{
    CommunityBoostPanel* panel = nullptr;
    test::pumpUntil([&] {
        for (CommunityBoostPanel* open : window.findChildren<CommunityBoostPanel*>()) {
            if (open != besides && open->isVisible())
                panel = open;
        }
        return panel != nullptr;
    });
    return panel;
}

// The panel starts at 1 with minus off, stops at 10 with plus off; cancelling calls nothing and says
// nothing; a chosen amount reports the boost's own message, or the success text.
TEST(CommunityBoostTest, ThePanelCountsOneToTenAndCancelDoesNothing)
{
    test::SnackWindow snack;
    auto* host = new QWidget(&snack.window);
    host->show();
    int boosts = 0;
    qint64 asked = 0;
    const auto action = [&](qint64 amount) -> QCoro::Task<std::optional<QString>> {
        ++boosts;
        asked = amount;
        co_return std::nullopt;
    };
    QCoro::Task<void> cancelled = promptCommunityBoost(host, action);
    CommunityBoostPanel* panel = openBoostPanel(snack.window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->amount(), 1);
    EXPECT_FALSE(panel->minusButton()->interactionEnabled());
    EXPECT_TRUE(panel->plusButton()->interactionEnabled());
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(panel->plusButton(), Qt::LeftButton);
    EXPECT_EQ(panel->amount(), 10);
    EXPECT_FALSE(panel->plusButton()->interactionEnabled());
    EXPECT_EQ(panel->amountText(), QStringLiteral("10 Influence"));
    const CommunityBoostPanel* first = panel;
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    test::waitForTask(std::move(cancelled));
    EXPECT_EQ(boosts, 0);
    EXPECT_FALSE(snack.snacks->isShowing());

    QCoro::Task<void> chosen = promptCommunityBoost(host, action);
    panel = openBoostPanel(snack.window, first);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->amount(), 1) << "each opening starts at 1";
    QTest::mouseClick(panel->plusButton(), Qt::LeftButton);
    QTest::mouseClick(panel->plusButton(), Qt::LeftButton);
    QTest::mouseClick(panel->boostButton(), Qt::LeftButton);
    test::waitForTask(std::move(chosen));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Boosted with 3 Influence"));
}

// A boost the stand-in refuses for lack of Influence shows the refusal, and the count shown stays.
TEST(CommunityBoostTest, ARefusalForLackOfInfluenceShowsItsMessageAndTheCountStays)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    CommunityService client(BackendJsonClient(session.credentials().currentToken));
    CommunityPostDraft draft;
    draft.title = QStringLiteral("Boost me");
    const CommunityPost made = test::waitForTask(client.createPost(draft));

    test::SnackWindow snack;
    StateContainer* state = &window.state();
    auto* button = new CommunityBoostButton(
        made.boostCount,
        [state, id = made.id](qint64 amount) -> QCoro::Task<std::optional<QString>> {
            co_return co_await state->read(communityNotifierProvider).boostPost(id, amount);
        },
        &snack.window);
    button->show();
    button->press();
    CommunityBoostPanel* panel = openBoostPanel(snack.window);
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->boostButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return snack.snacks->isShowing(); }));
    EXPECT_TRUE(snack.snacks->currentText().contains(QStringLiteral("Influence")));
    EXPECT_NE(snack.snacks->currentText(), QStringLiteral("Boosted with 1 Influence"));
    EXPECT_FALSE(button->isBusy());
    EXPECT_EQ(button->count(), 0);
}

TEST(CommunityPostCardTest, SampleTagFundingAndGamificationRules)
{
    CommunityPost sample = communityPartsPost(QStringLiteral("s"));
    sample.tags = {QStringLiteral("_sample")};
    CommunityPostCard card({sample, std::nullopt, false, true});
    EXPECT_TRUE(card.showsSamplePill());
    EXPECT_TRUE(card.tagTexts().isEmpty()) << "the sample tag never shows as a chip";
    sample.tags = {QStringLiteral("design"), QStringLiteral("_sample"), QStringLiteral("ops")};
    card.setValues({sample, std::nullopt, false, true});
    EXPECT_EQ(card.tagTexts(), (QStringList{QStringLiteral("#design"), QStringLiteral("#ops")}));

    struct Funding
    {
        std::optional<qint64> goal;
        std::optional<qint64> current;
        int percent;
    };
    for (const Funding& row : {Funding{1000, 999, 99}, Funding{100, 250, 100}, Funding{0, 5, 0}, Funding{std::nullopt, 5, 0},
                               Funding{100, 29, 29}, Funding{100, 0, 0}}) {
        CommunityPost project = communityPartsPost(QStringLiteral("p"), CommunityPostType::project);
        project.fundingGoalCurrency = QStringLiteral("credits");
        project.fundingGoalAmount = row.goal;
        project.fundingCurrentAmount = row.current;
        CommunityPostCard projectCard({project, std::nullopt, false, true});
        EXPECT_EQ(projectCard.fundingPercent(), std::optional<int>(row.percent))
            << row.goal.value_or(-1) << " " << row.current.value_or(-1);
    }

    CommunityPost bounty = communityPartsPost(QStringLiteral("b"), CommunityPostType::bounty);
    bounty.bountyCurrency = QStringLiteral("influence");
    bounty.bountyAmount = 10;
    bounty.bountyStatus = BountyStatus::open;
    CommunityPostCard plain({bounty, std::nullopt, false, false});
    EXPECT_EQ(plain.moneyBarKind(), std::nullopt);
    EXPECT_EQ(plain.boostButton(), nullptr);
    CommunityPostTypeBadge* badge = nullptr;
    for (QWidget* child : plain.findChildren<QWidget*>())
        badge = badge ? badge : dynamic_cast<CommunityPostTypeBadge*>(child);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("Bounty"));
    CommunityPostCard gamified({bounty, std::nullopt, false, true});
    EXPECT_EQ(gamified.moneyBarKind(), std::optional<QString>(QStringLiteral("bounty")));
    EXPECT_NE(gamified.boostButton(), nullptr);
}

TEST(CommunityPostCardTest, AuthorFallbacksAndHiddenZeroCounts)
{
    CommunityPost post = communityPartsPost(QStringLiteral("a"));
    post.authorDisplayName.reset();
    CommunityPostCard anonymous({post, std::nullopt, false, false});
    EXPECT_EQ(anonymous.authorText(), QStringLiteral("Anonymous"));
    EXPECT_EQ(anonymous.initialText(), QStringLiteral("?")) << "no name at all has no initial to show";
    post.authorDisplayName = QStringLiteral("");
    CommunityPostCard empty({post, std::nullopt, false, false});
    EXPECT_EQ(empty.initialText(), QStringLiteral("?"));
    EXPECT_EQ(empty.authorText(), QString());
    post.authorDisplayName = QStringLiteral("zoë");
    post.likeCount = 0;
    post.commentCount = 4;
    CommunityPostCard named({post, std::nullopt, false, false});
    EXPECT_EQ(named.initialText(), QStringLiteral("Z"));
    EXPECT_EQ(named.likeAction()->countText(), QString());
    EXPECT_EQ(named.commentAction()->countText(), QStringLiteral("4"));
    EXPECT_EQ(named.likeAction()->label(), QStringLiteral("Like post"));
}

TEST(CommunityBadgesTest, ScopeLabelsAndTypeLabels)
{
    CommunityPost pub = communityPartsPost(QStringLiteral("p"));
    pub.teamId.reset();
    EXPECT_EQ(CommunityScopeBadge::labelFor(pub, QStringLiteral("Acme")), QStringLiteral("Public"));
    CommunityPost group = communityPartsPost(QStringLiteral("g"));
    EXPECT_EQ(CommunityScopeBadge::labelFor(group, QStringLiteral("Design")), QStringLiteral("Design"));
    EXPECT_EQ(CommunityScopeBadge::labelFor(group, std::nullopt), QStringLiteral("Workspace"));
    const QStringList labels{QStringLiteral("Discussion"), QStringLiteral("Bounty"), QStringLiteral("Mission"),
                             QStringLiteral("Project"), QStringLiteral("Job"), QStringLiteral("Announcement"),
                             QStringLiteral("Shipped")};
    for (int i = 0; i < labels.size(); ++i) {
        const auto type = CommunityPostType(i);
        EXPECT_EQ(CommunityPostTypeBadge(type).text(), labels[i]);
        EXPECT_TRUE(communityPostTypeColor(type, Brightness::Light).isValid());
    }
    EXPECT_EQ(communityPostTypeColor(CommunityPostType::job, Brightness::Dark),
              communityPostTypeColor(CommunityPostType::announcement, Brightness::Dark));
}

TEST(PulseUpdatePartsTest, BylineNamesSourceRoomAndAge)
{
    PulseEntry entry;
    entry.id = QStringLiteral("update:1");
    entry.update = PulseUpdate{};
    entry.update->sourceName = QStringLiteral("Digest");
    const Instant now = Clock::instance().now();
    entry.at = now.plusMillis(-5 * 60 * 1000);
    EXPECT_EQ(pulseUpdateByline(entry, now), QStringLiteral("Digest \u00B7 5m ago"));
    entry.update->roomName = QStringLiteral("Product");
    EXPECT_EQ(pulseUpdateByline(entry, now), QStringLiteral("Digest \u00B7 Product \u00B7 5m ago"));
}

// While "Add a source to Pulse" is on its way both buttons are off and a second tap sends nothing;
// a send the router refuses says so and frees the buttons.
TEST(PulseUpdatePartsTest, ASecondTapWhileSendingDoesNothing)
{
    test::SnackWindow snack;
    auto* buttons = new PulseSourcesButtons(Qt::AlignLeft, &snack.window);
    buttons->show();
    QStringList sent;
    Completer<void> gate;
    bindPulseSourcesButtons(buttons, [&](QString text) -> QCoro::Task<ComposerSent> {
        sent << text;
        co_await gate.task();
        throw ComposerSendException(QStringLiteral("no room"));
    });
    QTest::mouseClick(buttons->addButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return buttons->sending().has_value(); }));
    EXPECT_TRUE(buttons->addButton()->isLoading());
    EXPECT_FALSE(buttons->manageButton()->interactionEnabled());
    QTest::mouseClick(buttons->addButton(), Qt::LeftButton);
    QTest::mouseClick(buttons->manageButton(), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{QStringLiteral("Add a source to Pulse")});
    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !buttons->sending(); }));
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Couldn't reach Wendo. Please retry."));
    EXPECT_TRUE(buttons->addButton()->interactionEnabled());
}

// "Undo" pressed while the delete is still on its way waits for it and then restores; a refused
// delete replaces the bar with its text and Undo restores nothing.
TEST(CommunityDeleteUndoTest, UndoWaitsForTheDeleteThenRestores)
{
    test::SnackWindow snack;
    Completer<std::optional<QString>> deleting;
    int restores = 0;
    QCoro::Task<void> run = deletePostWithUndo(
        snack.snacks.get(), [&]() -> QCoro::Task<std::optional<QString>> { co_return co_await deleting.task(); },
        [&]() -> QCoro::Task<std::optional<QString>> {
            ++restores;
            co_return std::nullopt;
        });
    ASSERT_TRUE(test::pumpUntil([&] { return communitySnackAction(*snack.snacks) != nullptr; }));
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Post deleted"));
    QTest::mouseClick(communitySnackAction(*snack.snacks), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(restores, 0) << "the delete has not answered yet";
    deleting.complete(std::nullopt);
    test::waitForTask(std::move(run));
    ASSERT_TRUE(test::pumpUntil([&] { return restores == 1; }));

    Completer<std::optional<QString>> refusing;
    QCoro::Task<void> refused = deletePostWithUndo(
        snack.snacks.get(), [&]() -> QCoro::Task<std::optional<QString>> { co_return co_await refusing.task(); },
        [&]() -> QCoro::Task<std::optional<QString>> {
            ++restores;
            co_return std::nullopt;
        });
    refusing.complete(QStringLiteral("Not yours to delete"));
    test::waitForTask(std::move(refused));
    ASSERT_TRUE(test::pumpUntil([&] { return snack.snacks->currentText() == QLatin1String("Not yours to delete"); }))
        << snack.snacks->currentText().toStdString() << " queued " << snack.snacks->queuedCount();
    EXPECT_EQ(restores, 1);
}

// Ada's window over the stand-in, with posts Bo writes in Acme.
class CommunityReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = &window.signIn(ada);
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{
                                isGamificationAvailableProvider.overrideWithValue(true),
                                ownUserIdProvider.overrideWithValue(std::optional<QString>(ada.account().userId)),
                            });
    }
    CommunityService client(test::TestSession& who) { return CommunityService(BackendJsonClient(who.session().credentials().currentToken)); }
    CommunityService adaClient() { return CommunityService(BackendJsonClient(session->credentials().currentToken)); }
    CommunityPost postAs(CommunityService service, const QString& title)
    {
        CommunityPostDraft draft;
        draft.title = title;
        draft.teamId = acme;
        return test::waitForTask(service.createPost(draft));
    }
    CommunityPostReader& open(const CommunityPost& post)
    {
        reader = new CommunityPostReader(*scope, post, acme, nullptr, nullptr, &snack.window);
        reader->resize(800, 560);
        reader->show();
        return *reader;
    }
    QStringList shownCommentIds() const
    {
        QStringList ids;
        for (const QString& key : reader->comments()->rowKeys()) {
            if (key.startsWith(QLatin1String(CommunityPostComments::kCommentPrefix)))
                ids << key.mid(int(qstrlen(CommunityPostComments::kCommentPrefix)));
        }
        return ids;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    QString acme;
    std::unique_ptr<StateContainer> scope;
    test::SnackWindow snack{900, 640};
    CommunityPostReader* reader = nullptr;
};

TEST_F(CommunityReaderTest, CommentsPageReloadFromTheStartAndShowOneLevelOfReplies)
{
    CommunityService boClient = client(bo);
    CommunityPost post = postAs(boClient, QStringLiteral("Many comments"));
    QList<CommunityComment> made;
    for (int i = 0; i < 55; ++i)
        made << test::waitForTask(boClient.addComment(post.id, QStringLiteral("c%1").arg(i), std::nullopt));
    const CommunityComment reply = test::waitForTask(boClient.addComment(post.id, QStringLiteral("reply"), made[0].id));
    const CommunityComment deep = test::waitForTask(boClient.addComment(post.id, QStringLiteral("deep"), reply.id));
    post.commentCount = 7; // what the feed says, not what is listed

    open(post);
    EXPECT_EQ(reader->comments()->heading(), QStringLiteral("Comments (7)"));
    ASSERT_TRUE(test::pumpUntil([&] { return !reader->comments()->isLoading(); }));
    ASSERT_TRUE(reader->comments()->nextCursor().has_value());
    const qsizetype firstPage = reader->comments()->comments().size();
    EXPECT_EQ(firstPage, 50);
    reader->comments()->loadMore();
    ASSERT_TRUE(test::pumpUntil([&] { return reader->comments()->comments().size() > firstPage; }));
    EXPECT_TRUE(shownCommentIds().contains(reply.id) || !reader->comments()->nextCursor());
    EXPECT_FALSE(shownCommentIds().contains(deep.id)) << "a reply to a reply is not shown";

    reader->comments()->load();
    ASSERT_TRUE(test::pumpUntil([&] { return reader->comments()->comments().size() == firstPage; }))
        << "a reload starts again from the first page";
    EXPECT_TRUE(reader->comments()->nextCursor().has_value());
}

TEST_F(CommunityReaderTest, ADeletedOwnCommentStaysDimmedAndComesBackAfterUndo)
{
    CommunityPost post = postAs(client(bo), QStringLiteral("Talk"));
    const CommunityComment mine = test::waitForTask(adaClient().addComment(post.id, QStringLiteral("mine"), std::nullopt));
    const CommunityComment theirs = test::waitForTask(client(bo).addComment(post.id, QStringLiteral("theirs"), std::nullopt));
    open(post);
    ASSERT_TRUE(test::pumpUntil([&] { return reader->comments()->comments().size() == 2; }));
    const QString key = QString::fromLatin1(CommunityPostComments::kCommentPrefix) + mine.id;
    reader->list()->scrollToKey(key);
    ASSERT_TRUE(test::pumpUntil([&] { return reader->list()->rowForKey(key) != nullptr; }));
    auto* own = reader->list()->rowForKey(key)->findChild<CommunityCommentTile*>();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->actions(), nullptr);
    reader->comments()->deleteComment(mine.id);
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const CommunityComment& c : reader->comments()->comments())
            if (c.id == mine.id)
                return c.isDeleted;
        return false;
    }));
    EXPECT_EQ(shownCommentIds(), (QStringList{mine.id, theirs.id})) << "it stays in place";
    ASSERT_TRUE(test::pumpUntil([&] { return communitySnackAction(*snack.snacks) != nullptr; }));
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Comment deleted"));
    QWidget* row = reader->list()->rowForKey(key);
    ASSERT_NE(row, nullptr);
    auto* dimmed = row->findChild<CommunityCommentTile*>();
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->contentOpacity(), 0.5);
    EXPECT_EQ(dimmed->actions(), nullptr);
    QTest::mouseClick(communitySnackAction(*snack.snacks), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const CommunityComment& c : reader->comments()->comments())
            if (c.id == mine.id)
                return !c.isDeleted;
        return false;
    }));
}

TEST_F(CommunityReaderTest, OnlyTheAuthorHasMoreAndATitleOfSpacesSavesNothing)
{
    const CommunityPost theirs = postAs(client(bo), QStringLiteral("Bo's"));
    open(theirs);
    EXPECT_FALSE(reader->isAuthor());
    EXPECT_EQ(reader->moreMenu(), nullptr);
    delete reader;

    const CommunityPost mine = postAs(adaClient(), QStringLiteral("Mine"));
    open(mine);
    EXPECT_TRUE(reader->isAuthor());
    EXPECT_NE(reader->moreMenu(), nullptr);
    reader->setEditing(true);
    ASSERT_TRUE(test::pumpUntil([&] { return reader->titleField() != nullptr; }));
    EXPECT_EQ(reader->titleField()->text(), QStringLiteral("Mine"));
    reader->titleField()->setText(QStringLiteral("   "));
    reader->saveEdit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reader->isSaving());
    EXPECT_TRUE(reader->isEditing());
    EXPECT_FALSE(snack.snacks->isShowing());

    reader->titleField()->setText(QStringLiteral("  Better  "));
    reader->bodyField()->setText(QStringLiteral("   "));
    reader->saveEdit();
    ASSERT_TRUE(test::pumpUntil([&] { return !reader->isEditing(); }));
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Post updated"));
    const std::optional<CommunityPost> stored = test::waitForTask(adaClient().getPost(mine.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Better"));
    EXPECT_EQ(stored->body, QString());
}

// The reader closed while its edit is on its way: the edit still lands, and its answer reaches
// neither the closed reader nor the window's snack bar.
TEST_F(CommunityReaderTest, AnEditAnsweredAfterTheReaderClosedLandsAndTellsNothing)
{
    const CommunityPost mine = postAs(adaClient(), QStringLiteral("Mine"));
    open(mine);
    reader->setEditing(true);
    ASSERT_TRUE(test::pumpUntil([&] { return reader->titleField() != nullptr; }));
    reader->titleField()->setText(QStringLiteral("Later"));
    reader->saveEdit();
    ASSERT_TRUE(reader->isSaving());
    CommunityNotifier& posts = scope->read(communityNotifierProvider);
    ASSERT_TRUE(posts.state().isLoading);
    delete reader;
    reader = nullptr;

    ASSERT_TRUE(test::pumpUntil([&] { return !posts.state().isLoading; }));
    EXPECT_FALSE(snack.snacks->isShowing());
    const std::optional<CommunityPost> stored = test::waitForTask(adaClient().getPost(mine.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Later"));
}

TEST_F(CommunityReaderTest, AFailedRestoreLeavesThePostDeletedWithTheError)
{
    const CommunityPost mine = postAs(adaClient(), QStringLiteral("Going"));
    open(mine);
    bool left = false;
    QObject::connect(reader, &CommunityPostReader::deleted, [&] { left = true; });
    reader->deletePost();
    EXPECT_TRUE(left) << "the host leaves before the delete is sent";
    ASSERT_TRUE(test::pumpUntil([&] { return !test::waitForTask(adaClient().getPost(mine.id)).has_value(); }));
    // The restore is refused: the post stays deleted and the refusal shows.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/community/posts/") + mine.id + QStringLiteral("/restore"),
                                     devbackend::ScriptedAnswer::json(
                                         403, Json{{"detail", "You can't restore this post."}}));
    ASSERT_TRUE(test::pumpUntil([&] { return communitySnackAction(*snack.snacks) != nullptr; }))
        << snack.snacks->currentText().toStdString();
    QTest::mouseClick(communitySnackAction(*snack.snacks), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(50); // the snack bars' gap runs on the stand-in's clock
        return snack.snacks->currentText() == QLatin1String("You can't restore this post.");
    }))
        << snack.snacks->currentText().toStdString();
    EXPECT_FALSE(test::waitForTask(adaClient().getPost(mine.id)).has_value());
}

TEST_F(CommunityReaderTest, CreateSheetAudiencesTypesTagsAndMoneyFields)
{
    const PostAudience workspace{acme, QStringLiteral("Acme"), QStringLiteral("Everyone in Acme can read this"), QStringLiteral("3 members")};
    const PostAudience group{QStringLiteral("g-design"), QStringLiteral("Design"), QStringLiteral("Only Design can read this"), std::nullopt};
    const PostAudience vandry{std::nullopt, QStringLiteral("The Vandry"), QStringLiteral("Everyone on Tolvik can read this"), std::nullopt};
    {
        CommunityCreatePostSheet one(*scope, {workspace});
        EXPECT_EQ(one.audienceField(), nullptr);
        EXPECT_EQ(one.destinationText(), QStringLiteral("Everyone in Acme can read this."));
    }
    CommunityCreatePostSheet sheet(*scope, {workspace, group, vandry}, &snack.window);
    ASSERT_NE(sheet.audienceField(), nullptr);
    EXPECT_EQ(sheet.postType(), CommunityPostType::announcement);
    sheet.pickType(CommunityPostType::bounty);
    sheet.pickAudience(1);
    EXPECT_EQ(sheet.postType(), CommunityPostType::bounty) << "the same kind of audience keeps the type";
    sheet.pickAudience(2);
    EXPECT_EQ(sheet.postType(), CommunityPostType::bounty) << "bounty is offered publicly too";
    sheet.pickAudience(0);
    sheet.pickType(CommunityPostType::announcement);
    sheet.pickAudience(2);
    EXPECT_EQ(sheet.postType(), CommunityPostType::discussion) << "public has no announcement: its first type";
    EXPECT_EQ(sheet.headingText(), QStringLiteral("Post to The Vandry"));
    EXPECT_EQ(sheet.postButton()->label(), QStringLiteral("Post publicly"));

    EXPECT_EQ(communityTagsFrom(QStringLiteral(", a ,, b ,")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    sheet.pickType(CommunityPostType::bounty);
    ASSERT_NE(sheet.bountyAmountField(), nullptr);
    sheet.bountyAmountField()->setText(QStringLiteral("1,000"));
    EXPECT_EQ(sheet.bountyAmountField()->text(), QStringLiteral("1000"));
    auto* editor = qobject_cast<QLineEdit*>(sheet.bountyAmountField()->input()->editor());
    if (editor) {
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("10.5"));
        EXPECT_EQ(sheet.bountyAmountField()->text(), QStringLiteral("105"));
    }
}

TEST_F(CommunityReaderTest, CreatingKeepsTheDraftUntilPostedAndSendsTheReward)
{
    const PostAudience workspace{acme, QStringLiteral("Acme"), QStringLiteral("Everyone in Acme can read this"), std::nullopt};
    {
        CommunityCreatePostSheet sheet(*scope, {workspace}, &snack.window);
        sheet.titleField()->setText(QStringLiteral("Half written"));
        sheet.bodyField()->setText(QStringLiteral("More later"));
    }
    CommunityCreatePostSheet sheet(*scope, {workspace}, &snack.window);
    EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("Half written"));
    EXPECT_EQ(sheet.bodyField()->text(), QStringLiteral("More later"));
    sheet.pickType(CommunityPostType::bounty);
    sheet.bountyAmountField()->setText(QStringLiteral("1,000"));
    sheet.tagsField()->setText(QStringLiteral(" x, ,y"));
    std::optional<CommunityPost> made;
    QObject::connect(&sheet, &CommunityCreatePostSheet::created, [&](const CommunityPost& post) { made = post; });
    sheet.submit();
    EXPECT_TRUE(sheet.isSubmitting());
    ASSERT_TRUE(test::pumpUntil([&] { return made.has_value(); }));
    EXPECT_EQ(made->bountyAmount, std::optional<qint64>(1000));
    EXPECT_EQ(made->tags, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(scope->read(communityPostDraftProvider).state(), CommunityPostDraftText{});
    EXPECT_TRUE(sheet.isSubmitting()) << "the host closes the sheet";
}

TEST_F(CommunityReaderTest, ACreateThatFailsOtherwiseEndsSubmittingAndKeepsTheFields)
{
    const PostAudience workspace{acme, QStringLiteral("Acme"), QStringLiteral("Everyone in Acme can read this"), std::nullopt};
    CommunityCreatePostSheet sheet(*scope, {workspace}, &snack.window);

    // A failed create ends submitting, keeps the fields and says so.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/community/posts"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"nonsense", true}}));
    sheet.titleField()->setText(QStringLiteral("Again"));
    sheet.submit();
    EXPECT_TRUE(sheet.isSubmitting());
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet.isSubmitting(); }));
    EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("Again"));
    EXPECT_TRUE(sheet.postButton()->interactionEnabled());
    EXPECT_EQ(snack.snacks->currentText(), QStringLiteral("Couldn't post. Try again."));
}

} // namespace
} // namespace tolvik
