#include "screens/sharing/send_to_screen.h"

#include "widgets/common/bottom_band.h"

#include "core/routing/route_table.h"
#include "providers/sharing/share_caption_mentions.h"
#include "providers/sharing/share_compose_item.h"
#include "screens/sharing/share_compose_route.h"
#include "screens/sharing/share_compose_screen.h"
#include "screens/sharing/share_screens_fixture.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/pressable.h"

#include "core/theme/theme_controller.h"
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>

namespace tolvik {

class SendToScreenTest : public test::ShareScreensFixture
{
protected:
    static SendToChat row(const QString& id, const QString& name, const QString& subtitle, const QString& kind,
                          QList<SendToThread> threads = {})
    {
        SendToChat chat;
        chat.id = id;
        chat.name = name;
        chat.subtitle = subtitle;
        chat.kind = kind;
        chat.isGroup = kind == u"group" || kind == u"team";
        chat.threads = std::move(threads);
        return chat;
    }

    SendToData data() const
    {
        SendToTeam acme;
        acme.id = QStringLiteral("acme");
        acme.name = QStringLiteral("Acme");
        acme.initial = QStringLiteral("A");
        acme.members = {{QStringLiteral("me"), QStringLiteral("Me")}, {QStringLiteral("ana"), QStringLiteral("Ana")}};
        acme.chats = {row(QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("Ben: budget is in"),
                          QStringLiteral("group"),
                          {SendToThread{QStringLiteral("agenda"), QStringLiteral("Agenda"), QStringLiteral("group"), {}}}),
                      row(QStringLiteral("launch"), QStringLiteral("Launch"), QStringLiteral("Group · 3 members"),
                          QStringLiteral("group")),
                      row(QStringLiteral("dm-ben"), QStringLiteral("Ben"), QStringLiteral("Direct message"),
                          QStringLiteral("direct")),
                      row(QStringLiteral("direct:ana"), QStringLiteral("Ana"), QStringLiteral("@ana"),
                          QStringLiteral("direct")),
                      row(QStringLiteral("direct:cleo"), QStringLiteral("Cleo"), QStringLiteral("@cleo"),
                          QStringLiteral("direct"))};
        acme.chats[1].externalSource = std::nullopt;
        SendToTeam home;
        home.id = QStringLiteral("home");
        home.name = QStringLiteral("Personal");
        home.initial = QStringLiteral("P");
        home.isPersonal = true;
        home.chats = {row(QStringLiteral("notes"), QStringLiteral("Notes"), QString(), QStringLiteral("group"))};
        return buildSendToData(QStringLiteral("acme"), {acme, home}, QStringLiteral("me"));
    }

    void open(Json item = Json{{"type", "text"}, {"content", "hi"}}, std::optional<QString> preselected = std::nullopt,
              int width = 900, std::optional<SendToData> shown = std::nullopt, bool useData = true)
    {
        delete screen;
        screen = nullptr;
        window.reset();
        makeScope({test::shareTestRoom(QStringLiteral("general"), QStringLiteral("General"), ChatRoomType::group,
                                       QStringLiteral("acme")),
                   test::shareTestRoom(QStringLiteral("agenda"), QStringLiteral("Agenda"), ChatRoomType::group,
                                       QStringLiteral("acme"), QStringLiteral("general"))},
                  {}, useData ? std::optional<SendToData>(shown.value_or(data())) : std::nullopt);
        window = std::make_unique<test::SnackWindow>(width, 700);
        SendToScreen::Seams seams;
        seams.resolveDirectChat = [this](QString userId, QString teamId) -> QCoro::Task<QString> {
            if (record.unreachable.contains(userId))
                throw std::runtime_error("User not authenticated");
            record.createdFor.append(userId + QLatin1Char('@') + teamId);
            co_return QStringLiteral("dm-") + userId;
        };
        seams.delivery.stage = [this](const QString& roomId, Json staged) { record.staged.append({roomId, std::move(staged)}); };
        seams.delivery.enqueue = [this](std::optional<QString> caption, QList<MessageMention> mentions,
                                        QStringList roomIds, Json queued) -> QCoro::Task<void> {
            record.queued.append({std::move(caption), std::move(mentions), std::move(roomIds), std::move(queued)});
            co_return;
        };
        seams.delivery.clearDraft = [this] { ++record.draftsCleared; };
        seams.fallbackOps = ops();
        screen = new SendToScreen(*state, std::move(item), std::move(preselected), navigation(), std::move(seams),
                                  &window->window);
        screen->resize(width, 700);
        screen->show();
        test::drainEvents();
    }

    void TearDown() override
    {
        delete screen;
        window.reset();
    }

    std::unique_ptr<test::SnackWindow> window;
    SendToScreen* screen = nullptr;
};

TEST_F(SendToScreenTest, TheRouteWithoutAnItemSharesEmptyTextAndTicksThePreselectedChat)
{
    makeScope({}, {}, data());
    const std::optional<RouteMatch> match =
        RouteTable::app().match(QStringLiteral("/share-compose?preselectedChatId=launch"));
    ASSERT_TRUE(match);
    std::unique_ptr<QWidget> page(buildShareComposeRoute(*state, nullptr, *match));
    auto* sendTo = qobject_cast<SendToScreen*>(page.get());
    ASSERT_NE(sendTo, nullptr);
    EXPECT_EQ(sendTo->previewTitle(), QString());
    EXPECT_EQ(sendTo->previewSubtitle(), QStringLiteral("Text message"));
    EXPECT_EQ(sendTo->selection(), QStringList{QStringLiteral("launch")});
    EXPECT_EQ(sendTo->toLine(), QStringLiteral("To Launch"));

    // An item handed to the route is the one shown.
    state->read(shareComposeItemProvider).setState(Json{{"type", "file"}, {"content", "report.pdf"}, {"fileSize", 2500000}});
    page.reset(buildShareComposeRoute(*state, nullptr, *RouteTable::app().match(QStringLiteral("/share-compose"))));
    sendTo = qobject_cast<SendToScreen*>(page.get());
    EXPECT_EQ(sendTo->previewTitle(), QStringLiteral("report.pdf"));
    EXPECT_EQ(sendTo->previewSubtitle(), QStringLiteral("2.4 MB · PDF"));
    EXPECT_TRUE(sendTo->selection().isEmpty());
}

TEST_F(SendToScreenTest, TheToLineNamesThePicksAndAnUnlistedPreselectedIdStaysAsItself)
{
    open({}, QStringLiteral("elsewhere"));
    EXPECT_EQ(screen->selectedTeamId(), QStringLiteral("acme"));
    EXPECT_EQ(screen->toLine(), QStringLiteral("To elsewhere"));
    screen->toggle(QStringLiteral("elsewhere"));
    EXPECT_FALSE(screen->captionBar()->isVisibleTo(screen));
    screen->toggle(QStringLiteral("direct:ana"));
    screen->toggle(QStringLiteral("dm-ben"));
    EXPECT_EQ(screen->toLine(), QStringLiteral("To Ana, Ben"));
    screen->toggle(QStringLiteral("direct:cleo"));
    EXPECT_EQ(screen->toLine(), QStringLiteral("To Ana + 2 more"));
    EXPECT_TRUE(screen->captionBar()->isVisibleTo(screen));
}

TEST_F(SendToScreenTest, SearchMatchesTitlesAndSubtitlesAndSwitchingTeamEmptiesSelectionAndSearch)
{
    open();
    screen->setSearchText(QStringLiteral("  @CLEO "));
    EXPECT_EQ(screen->listedIds(), QStringList{QStringLiteral("direct:cleo")});
    screen->setSearchText(QStringLiteral("budget"));
    EXPECT_EQ(screen->listedIds(), QStringList{QStringLiteral("general")});

    screen->toggle(QStringLiteral("general"));
    screen->mentions()->setValue(QStringLiteral("hey @Be"));
    screen->mentions()->insert(QStringLiteral("ben"), QStringLiteral("Ben"));
    screen->selectTeam(QStringLiteral("home"));
    EXPECT_EQ(screen->selectedTeamId(), QStringLiteral("home"));
    EXPECT_TRUE(screen->selection().isEmpty());
    EXPECT_TRUE(screen->query().isEmpty());
    EXPECT_EQ(screen->listedIds(), QStringList{QStringLiteral("notes")});
    EXPECT_EQ(screen->mentions()->text(), QStringLiteral("hey Ben "));
    EXPECT_TRUE(screen->mentions()->picks().isEmpty());

    // The current team again: the same emptying.
    screen->toggle(QStringLiteral("notes"));
    screen->setSearchText(QStringLiteral("no"));
    screen->selectTeam(QStringLiteral("home"));
    EXPECT_TRUE(screen->selection().isEmpty());
    EXPECT_TRUE(screen->query().isEmpty());
}

TEST_F(SendToScreenTest, TheTeamPickerListsEveryTeamAndSwitchesToTheTappedOne)
{
    open();
    screen->toggle(QStringLiteral("general"));
    screen->openTeamPicker();
    test::drainEvents();
    const QList<Pressable*> lines = window->window.findChildren<Pressable*>(QStringLiteral("send-to-team-line"));
    ASSERT_EQ(lines.size(), 2);
    Q_EMIT lines.at(1)->tapped();
    test::drainEvents();
    EXPECT_EQ(screen->selectedTeamId(), QStringLiteral("home"));
    EXPECT_TRUE(screen->selection().isEmpty());
    EXPECT_TRUE(window->window.findChildren<Pressable*>(QStringLiteral("send-to-team-line")).isEmpty()
                || !window->window.findChildren<Pressable*>(QStringLiteral("send-to-team-line")).first()->isVisible());
}

TEST_F(SendToScreenTest, APersonRowSwitchesPeopleMentionsOff)
{
    open();
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggle(QStringLiteral("general"));
    screen->toggle(QStringLiteral("agenda")); // a thread of a listed room
    EXPECT_TRUE(screen->allowsCaptionPeople());
    screen->toggle(QStringLiteral("direct:ana"));
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggle(QStringLiteral("direct:ana"));
    screen->toggle(QStringLiteral("dm-ben")); // a direct room
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggle(QStringLiteral("dm-ben"));
    screen->toggle(QStringLiteral("unknown"));
    EXPECT_FALSE(screen->allowsCaptionPeople());
}

TEST_F(SendToScreenTest, AOneRoomSendPushesTheRoomPageOnANarrowWindowAndOnlySelectsItOnAWideOne)
{
    for (const int width : {700, 768}) {
        record = {};
        open(Json{{"type", "text"}, {"content", "hello"}}, std::nullopt, width);
        screen->toggle(QStringLiteral("general"));
        screen->mentions()->setValue(QStringLiteral("see this"));
        test::waitForTask(screen->send());
        ASSERT_EQ(record.staged.size(), 1) << width;
        EXPECT_EQ(record.staged.first().second.value("content", ""), "hello\n\nsee this");
        EXPECT_EQ(selectedRoom(), QStringLiteral("general"));
        EXPECT_EQ(record.locations, QStringList{QStringLiteral("/chats")});
        test::drainEvents();
        EXPECT_EQ(record.roomPages, width < 768 ? QStringList{QStringLiteral("general")} : QStringList{}) << width;
        // Done: selection and caption are cleared.
        EXPECT_TRUE(screen->selection().isEmpty());
        EXPECT_TRUE(screen->mentions()->text().isEmpty());
        EXPECT_FALSE(screen->sending());
        delete screen;
        screen = nullptr;
    }
}

TEST_F(SendToScreenTest, AOneThreadSendStagesIntoTheThreadAndOpensTheThreadNotItsRoot)
{
    open(Json{{"type", "text"}, {"content", "notes"}}, std::nullopt, 700);
    screen->toggle(QStringLiteral("agenda"));
    test::waitForTask(screen->send());
    ASSERT_EQ(record.staged.size(), 1);
    EXPECT_EQ(record.staged.first().first, QStringLiteral("agenda"));
    EXPECT_TRUE(record.queued.isEmpty());
    // The item waits in the thread's composer, so the thread is what opens.
    EXPECT_EQ(selectedRoom(), QStringLiteral("agenda"));
    test::drainEvents();
    EXPECT_EQ(record.roomPages, QStringList{QStringLiteral("agenda")});
}

TEST_F(SendToScreenTest, ARoomAndAPersonAreQueuedInSelectionOrderAfterTheDirectRoomIsMade)
{
    open();
    screen->toggle(QStringLiteral("launch"));
    screen->toggle(QStringLiteral("direct:cleo"));
    test::waitForTask(screen->send());
    EXPECT_EQ(record.createdFor, QStringList{QStringLiteral("cleo@acme")});
    ASSERT_EQ(record.queued.size(), 1);
    EXPECT_EQ(record.queued.first().roomIds, (QStringList{QStringLiteral("launch"), QStringLiteral("dm-cleo")}));
    EXPECT_EQ(record.locations, QStringList{QStringLiteral("/chats")});
}

TEST_F(SendToScreenTest, AFailedSendSaysSoAndKeepsSelectionAndCaption)
{
    open();
    record.unreachable = {QStringLiteral("cleo")};
    screen->toggle(QStringLiteral("direct:ana"));
    screen->toggle(QStringLiteral("direct:cleo"));
    screen->mentions()->setValue(QStringLiteral("hi all"));
    test::waitForTask(screen->send());
    EXPECT_EQ(record.createdFor, QStringList{QStringLiteral("ana@acme")}); // the earlier room stays made
    EXPECT_TRUE(record.queued.isEmpty());
    EXPECT_TRUE(record.staged.isEmpty());
    EXPECT_EQ(screen->selection(), (QStringList{QStringLiteral("direct:ana"), QStringLiteral("direct:cleo")}));
    EXPECT_EQ(screen->mentions()->text(), QStringLiteral("hi all"));
    EXPECT_FALSE(screen->sending());
    ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->isShowing(); }));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Failed to send: User not authenticated"));
}

TEST_F(SendToScreenTest, CancelLeavesWithoutSavingAnything)
{
    open();
    record.popAnswer = true;
    screen->cancel();
    EXPECT_EQ(record.pops, 1);
    EXPECT_TRUE(record.locations.isEmpty());
    record.popAnswer = false;
    screen->cancel();
    EXPECT_EQ(record.locations, QStringList{QStringLiteral("/")});
    EXPECT_TRUE(record.draftsSaved.isEmpty());
}

TEST_F(SendToScreenTest, ThePhonesHomeIndicatorShowsOnlyBelowTheDesktopWidthAndFollowsTheWindow)
{
    struct Case
    {
        int width;
        int height;
    };
    for (const Case c : {Case{700, 18}, Case{900, 0}}) {
        open(Json{{"type", "text"}, {"content", "hi"}}, std::nullopt, c.width);
        auto* indicator = screen->findChild<QWidget*>(QStringLiteral("send-to-home-indicator"));
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->height(), c.height) << c.width;
    }
    // The same page, the window narrowed and widened again.
    auto* indicator = screen->findChild<QWidget*>(QStringLiteral("send-to-home-indicator"));
    window->window.resize(700, 700);
    test::drainEvents();
    EXPECT_EQ(indicator->height(), 18);
    window->window.resize(1000, 700);
    test::drainEvents();
    EXPECT_EQ(indicator->height(), 0);
}

// Under the phone layout's bottom bar (a window that names its band) the page keeps the bar's room
// at its bottom: the caption bar and Send stand above the bar. Before, Send lay under the bar.
TEST_F(SendToScreenTest, TheCaptionBarStandsAboveThePhonesBottomBar)
{
    constexpr int kBand = 62;
    window.reset();
    open(Json{{"type", "text"}, {"content", "hi"}}, std::nullopt, 400);
    // The band is named before the page settles at its size, as the phone layout names it.
    window->window.setProperty(kBottomBarBand, kBand);
    window->window.resize(400, 690);
    screen->resize(400, 690);
    test::drainEvents();
    screen->toggle(QStringLiteral("direct:ana"));
    test::drainEvents();
    ASSERT_TRUE(screen->captionBar()->isVisibleTo(screen));
    auto* send = screen->findChild<QWidget*>(QStringLiteral("send-to-send"));
    ASSERT_NE(send, nullptr);
    const int sendBottom = send->mapTo(&window->window, QPoint(0, send->height())).y();
    EXPECT_LE(sendBottom, window->window.height() - kBand) << "Send lies under the bar";

    // Without the bar the page keeps only the phone's home indicator.
    window->window.setProperty(kBottomBarBand, 0);
    window->window.resize(401, 700);
    screen->resize(401, 700);
    test::drainEvents();
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("send-to-home-indicator"))->height(), 18);
}

// A banner above the page moves it without resizing the window or the page: moved into the bar's
// band, the page takes the bar's room at once and gives it back when it moves out, whether the page
// moved itself or only the container it sits in did.
TEST_F(SendToScreenTest, ThePageMovedIntoTheBandWithoutAResizeStandsSendAboveTheBar)
{
    constexpr int kBand = 62;
    constexpr int kHeight = 700;
    for (const bool inContainer : {false, true}) {
        SCOPED_TRACE(inContainer ? "the page's container moves" : "the page moves");
        open(Json{{"type", "text"}, {"content", "hi"}}, std::nullopt, 400);
        window->window.setProperty(kBottomBarBand, kBand);
        window->window.resize(400, kHeight);
        QWidget* placed = screen;
        if (inContainer) {
            placed = new QWidget(&window->window);
            screen->setParent(placed);
            screen->move(0, 0);
            placed->show();
            screen->show();
        }
        // Ends 30 points above the bar where it stands, 30 into the bar moved down by 60.
        placed->setGeometry(0, 0, 400, kHeight - kBand - 30);
        screen->resize(placed->size());
        test::drainEvents();
        screen->toggle(QStringLiteral("direct:ana"));
        test::drainEvents();
        auto* indicator = screen->findChild<QWidget*>(QStringLiteral("send-to-home-indicator"));
        auto* send = screen->findChild<QWidget*>(QStringLiteral("send-to-send"));
        ASSERT_NE(indicator, nullptr);
        ASSERT_NE(send, nullptr);
        ASSERT_TRUE(screen->captionBar()->isVisibleTo(screen));
        EXPECT_EQ(indicator->height(), 18);
        const QSize size = screen->size();

        placed->move(0, 60);
        test::drainEvents();
        ASSERT_EQ(screen->size(), size) << "only moved";
        EXPECT_EQ(indicator->height(), kBand);
        EXPECT_LE(send->mapTo(&window->window, QPoint(0, send->height())).y(), kHeight - kBand)
            << "Send lies under the bar";

        placed->move(0, 0);
        test::drainEvents();
        EXPECT_EQ(indicator->height(), 18) << "moved out of the band again";
    }
}

TEST_F(SendToScreenTest, WithoutAWorkspaceTheShareComposeScreenShowsTheSameItem)
{
    const Json item{{"type", "url"}, {"content", "https://tolvik.app"}};
    open(item, QStringLiteral("general"), 900, buildSendToData(QString(), {}, QStringLiteral("me")));
    ASSERT_NE(screen->fallback(), nullptr);
    EXPECT_EQ(screen->fallback()->sharedData(), item);
    EXPECT_EQ(screen->fallback()->selectedChatIds(), QStringList{QStringLiteral("general")});

    open(item, std::nullopt, 900, std::nullopt, false);
    EXPECT_TRUE(screen->showsLoading());
    EXPECT_EQ(screen->fallback(), nullptr);
}

// The title and the preview's title follow the text size while the sheet is up.
TEST_F(SendToScreenTest, TheTitlesFollowTheTextSizeWhileTheSheetIsShown)
{
    struct SizeBack
    {
        ~SizeBack() { ThemeController::instance().setFontScale(1.0); }
    } back;
    open();
    for (const char* name : {"send-to-title", "send-to-preview-title"}) {
        SCOPED_TRACE(name);
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const int before = QFontInfo(label->font()).pixelSize();
        EXPECT_TRUE(label->font().weight() >= QFont::DemiBold);
        ThemeController::instance().setFontScale(1.3);
        EXPECT_GT(QFontInfo(label->font()).pixelSize(), before);
        ThemeController::instance().setFontScale(1.0);
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), before);
    }
}

} // namespace tolvik
