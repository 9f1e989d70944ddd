#include "screens/sharing/share_compose_screen.h"

#include "providers/sharing/share_caption_mentions.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "screens/sharing/share_screens_fixture.h"
#include "support/wait_for_task.h"
#include "widgets/chat/composer/composer_controls.h"

#include "core/theme/theme_controller.h"
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>

namespace tolvik {

class ShareComposeScreenTest : public test::ShareScreensFixture
{
protected:
    void SetUp() override
    {
        makeScope({general, launch, planning, direct}, {acme});
    }

    void open(Json item, std::optional<QString> preselected = std::nullopt, int width = 900)
    {
        window = std::make_unique<test::SnackWindow>(width, 700);
        screen = new ShareComposeScreen(*state, std::move(item), std::move(preselected), navigation(), ops(),
                                        &window->window);
        screen->resize(width, 700);
        screen->show();
        test::drainEvents();
    }

    void send() { test::waitForTask(screen->handleSend()); }

    void TearDown() override
    {
        delete screen;
        window.reset();
    }

    const Team acme = test::shareTestTeam(QStringLiteral("acme"), QStringLiteral("Acme"));
    const ChatRoom general = test::shareTestRoom(QStringLiteral("general"), QStringLiteral("General"),
                                                 ChatRoomType::group, QStringLiteral("acme"));
    const ChatRoom launch = test::shareTestRoom(QStringLiteral("launch"), QStringLiteral("Launch"),
                                                ChatRoomType::group, QStringLiteral("acme"));
    const ChatRoom planning = test::shareTestRoom(QStringLiteral("planning"), QStringLiteral("Planning agenda"),
                                                  ChatRoomType::group, QStringLiteral("acme"), QStringLiteral("general"));
    ChatRoom direct = [] {
        ChatRoom room = test::shareTestRoom(QStringLiteral("dm-ana"), QStringLiteral("Ana"), ChatRoomType::direct,
                                            QStringLiteral("acme"));
        room.participantIds = {QStringLiteral("me"), QStringLiteral("ana")};
        return room;
    }();
    std::unique_ptr<test::SnackWindow> window;
    ShareComposeScreen* screen = nullptr;
};

TEST_F(ShareComposeScreenTest, OneChatGetsTheTextAndCaptionStagedWithTheMentionTokenAndOpens)
{
    open(Json{{"type", "text"}, {"content", "hello"}}, general.id);
    EXPECT_EQ(screen->selectedChatIds(), QStringList{general.id});
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("1"));
    screen->mentions()->setValue(QStringLiteral("see @An"));
    screen->mentions()->insert(QStringLiteral("u-ann"), QStringLiteral("Ann"));
    send();
    ASSERT_EQ(record.staged.size(), 1);
    EXPECT_EQ(record.staged.first().first, general.id);
    EXPECT_EQ(record.staged.first().second.value("content", ""), "hello\n\nsee @[user:u-ann:Ann] ");
    EXPECT_TRUE(record.queued.isEmpty());
    EXPECT_EQ(record.draftsCleared, 1);
    EXPECT_EQ(selectedRoom(), general.id);
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(record.locations, QStringList{QStringLiteral("/chats")});
    EXPECT_TRUE(record.roomPages.isEmpty()); // a wide window only selects the room
    EXPECT_TRUE(screen->sending());           // the page is left; the flag stays
}

TEST_F(ShareComposeScreenTest, AnImageWithABlankCaptionIsStagedWithoutACaptionKey)
{
    open(Json{{"type", "image"}, {"filePath", "/tmp/none.png"}}, general.id);
    screen->mentions()->setValue(QStringLiteral("   "));
    send();
    ASSERT_EQ(record.staged.size(), 1);
    EXPECT_FALSE(record.staged.first().second.contains("caption"));
}

TEST_F(ShareComposeScreenTest, OneThreadIsQueuedTheMomentNamesItAndItsRootRoomOpens)
{
    open(Json{{"type", "text"}, {"content", "notes"}});
    screen->toggleChat(planning.id);
    send();
    EXPECT_TRUE(record.staged.isEmpty());
    ASSERT_EQ(record.queued.size(), 1);
    EXPECT_EQ(record.queued.first().roomIds, QStringList{planning.id});
    EXPECT_EQ(record.momentTitles, QStringList{QStringLiteral("Planning agenda")});
    EXPECT_EQ(record.momentMore, QList<int>{0});
    EXPECT_EQ(selectedRoom(), general.id);
}

TEST_F(ShareComposeScreenTest, AQueuedThreadOfAThreadOpensItsRootRoomElseItsParent)
{
    struct Case
    {
        std::optional<QString> root;
        QString opens;
    };
    for (const Case& c : {Case{QStringLiteral("general"), QStringLiteral("general")},
                          Case{std::nullopt, QStringLiteral("planning")}, Case{QString(), QStringLiteral("planning")}}) {
        record = {};
        delete screen;
        screen = nullptr;
        window.reset();
        ChatRoom nested = test::shareTestRoom(QStringLiteral("minutes"), QStringLiteral("Minutes"), ChatRoomType::group,
                                              QStringLiteral("acme"), QStringLiteral("planning"));
        nested.rootRoomId = c.root;
        makeScope({general, launch, planning, direct, nested}, {acme});
        open(Json{{"type", "text"}, {"content", "notes"}});
        screen->toggleChat(nested.id);
        send();
        EXPECT_TRUE(record.staged.isEmpty()) << c.opens.toStdString();
        ASSERT_EQ(record.queued.size(), 1);
        EXPECT_EQ(record.queued.first().roomIds, QStringList{nested.id});
        EXPECT_EQ(selectedRoom(), c.opens);
    }
}

TEST_F(ShareComposeScreenTest, TwoChatsQueueTheUnchangedItemForBothAndGoToTheChatsList)
{
    const Json multiple{{"type", "multiple"},
                        {"items", Json::array({Json{{"type", "file"}, {"filePath", "/tmp/a.pdf"}},
                                               Json{{"type", "file"}, {"filePath", "/tmp/b.pdf"}}})}};
    open(multiple);
    screen->toggleChat(launch.id);
    screen->toggleChat(general.id);
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("2"));
    screen->mentions()->setValue(QStringLiteral("for the offsite"));
    send();
    ASSERT_EQ(record.queued.size(), 1);
    EXPECT_EQ(record.queued.first().roomIds, (QStringList{launch.id, general.id}));
    EXPECT_EQ(record.queued.first().item, multiple);
    EXPECT_EQ(record.queued.first().caption, QStringLiteral("for the offsite"));
    EXPECT_EQ(record.momentMore, QList<int>{1});
    EXPECT_EQ(record.locations, QStringList{QStringLiteral("/chats")});
    EXPECT_EQ(selectedRoom(), std::nullopt); // no room is selected
}

TEST_F(ShareComposeScreenTest, APersonIsReachedThroughADirectChatAndAPersonWhoseChatIsTickedCountsOnce)
{
    open(Json{{"type", "text"}, {"content", "hi"}});
    screen->toggleUser(QStringLiteral("bo"), acme.id);
    send();
    EXPECT_EQ(record.createdFor, QStringList{QStringLiteral("bo")});
    ASSERT_EQ(record.staged.size(), 1); // the new direct chat is the single target
    EXPECT_EQ(record.staged.first().first, QStringLiteral("dm-bo"));
    EXPECT_EQ(selectedRoom(), QStringLiteral("dm-bo"));

    record = {};
    open(Json{{"type", "text"}, {"content", "hi"}});
    screen->toggleChat(QStringLiteral("dm-bo"));
    screen->toggleUser(QStringLiteral("bo"), acme.id);
    send();
    EXPECT_TRUE(record.queued.isEmpty());
    ASSERT_EQ(record.staged.size(), 1);
    EXPECT_EQ(record.staged.first().first, QStringLiteral("dm-bo"));
}

TEST_F(ShareComposeScreenTest, PeopleWhoseChatCannotBeMadeAreReportedAfterTheSend)
{
    open(Json{{"type", "text"}, {"content", "hi"}});
    record.unreachable = {QStringLiteral("cy"), QStringLiteral("di")};
    screen->toggleChat(general.id);
    screen->toggleUser(QStringLiteral("cy"), acme.id);
    screen->toggleUser(QStringLiteral("di"), acme.id);
    send();
    ASSERT_EQ(record.staged.size(), 1);
    EXPECT_EQ(record.staged.first().first, general.id);
    ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->isShowing(); }));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't send to 2 people. Please try again."));
}

TEST_F(ShareComposeScreenTest, NobodyReachableFailsTheSendAndKeepsSelectionAndCaption)
{
    open(Json{{"type", "text"}, {"content", "hi"}});
    record.unreachable = {QStringLiteral("cy")};
    screen->toggleUser(QStringLiteral("cy"), acme.id);
    screen->mentions()->setValue(QStringLiteral("caption"));
    send();
    EXPECT_TRUE(record.staged.isEmpty());
    EXPECT_TRUE(record.queued.isEmpty());
    EXPECT_FALSE(screen->sending());
    EXPECT_EQ(screen->totalSelected(), 1);
    EXPECT_EQ(screen->mentions()->text(), QStringLiteral("caption"));
    ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->isShowing(); }));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't send. Please try again."));
}

TEST_F(ShareComposeScreenTest, AudioTakesNoCaptionButStillSends)
{
    open(Json{{"type", "audio"}, {"filePath", "/tmp/memo.ogg"}, {"mimeType", "audio/ogg"}});
    EXPECT_EQ(screen->composer()->field()->placeholderText(), QStringLiteral("No caption"));
    EXPECT_FALSE(screen->composer()->field()->isEnabled());
    screen->toggleChat(general.id);
    screen->toggleChat(launch.id);
    send();
    EXPECT_EQ(record.queued.size(), 1);
}

TEST_F(ShareComposeScreenTest, NothingTickedSendsNothingAndShowsNoCount)
{
    open(Json{{"type", "text"}, {"content", "hi"}});
    EXPECT_FALSE(screen->countLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->composer()->field()->placeholderText(), QStringLiteral("Add a caption"));
    send();
    EXPECT_TRUE(record.staged.isEmpty());
    EXPECT_TRUE(record.queued.isEmpty());
    EXPECT_FALSE(screen->sending());
}

TEST_F(ShareComposeScreenTest, TickingTurnsInsertedMentionsIntoPlainNames)
{
    open(Json{{"type", "text"}, {"content", "hi"}}, general.id);
    screen->mentions()->setValue(QStringLiteral("ask @An"));
    screen->mentions()->insert(QStringLiteral("u-ann"), QStringLiteral("Ann"));
    ASSERT_EQ(screen->mentions()->picks().size(), 1);
    screen->toggleChat(launch.id);
    EXPECT_TRUE(screen->mentions()->picks().isEmpty());
    EXPECT_EQ(screen->mentions()->text(), QStringLiteral("ask Ann "));
    EXPECT_EQ(screen->mentions()->selectionStart(), screen->mentions()->text().size());
    // The caption field shows what the mentions hold.
    EXPECT_EQ(screen->composer()->field()->toPlainText(), QStringLiteral("ask Ann "));
}

TEST_F(ShareComposeScreenTest, PeopleMentionsOnlyForGroupLikeChatsWithoutPeopleTicked)
{
    ChatRoom mirrored = test::shareTestRoom(QStringLiteral("slack"), QStringLiteral("Slack"), ChatRoomType::group,
                                            acme.id);
    mirrored.externalSource = QStringLiteral("slack");
    makeScope({general, launch, direct, mirrored}, {acme});
    open(Json{{"type", "text"}, {"content", "hi"}});
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggleChat(general.id);
    EXPECT_TRUE(screen->allowsCaptionPeople());
    screen->toggleChat(mirrored.id);
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggleChat(mirrored.id);
    screen->toggleChat(direct.id);
    EXPECT_FALSE(screen->allowsCaptionPeople());
    screen->toggleChat(direct.id);
    screen->toggleUser(QStringLiteral("bo"), acme.id);
    EXPECT_FALSE(screen->allowsCaptionPeople());
}

TEST_F(ShareComposeScreenTest, ClosingKeepsTheItemAsThePendingDraft)
{
    const Json item{{"type", "url"}, {"content", "https://tolvik.app"}};
    open(item);
    screen->handleCancel();
    ASSERT_EQ(record.draftsSaved.size(), 1);
    EXPECT_EQ(record.draftsSaved.first(), item);
    EXPECT_EQ(record.pops, 1);
    EXPECT_EQ(record.locations, QStringList{QStringLiteral("/")}); // nothing to pop: home
}

TEST_F(ShareComposeScreenTest, ANarrowWindowAlsoOpensTheRoomAsAPage)
{
    open(Json{{"type", "text"}, {"content", "hi"}}, general.id, 700);
    window->window.resize(700, 700);
    send();
    ASSERT_TRUE(test::pumpUntil([&] { return !record.roomPages.isEmpty(); }));
    EXPECT_EQ(record.roomPages, QStringList{general.id});
}

TEST_F(ShareComposeScreenTest, TheListGroupsByWorkspaceWithThreadsAndPeopleWithoutAChat)
{
    members.insert(acme.id, {TeamMember{}, TeamMember{}, TeamMember{}});
    members[acme.id][0].userId = QStringLiteral("ana");
    members[acme.id][0].displayName = QStringLiteral("Ana");
    members[acme.id][1].userId = QStringLiteral("bo");
    members[acme.id][1].displayName = QStringLiteral("Bo");
    members[acme.id][2].userId = QStringLiteral("me");
    open(Json{{"type", "text"}, {"content", "hi"}}, planning.id);
    ShareComposeChatList* list = screen->chatList();
    // The preselected thread opens its section and its root chat's threads.
    EXPECT_TRUE(list->headersShown());
    EXPECT_EQ(list->entryKeys(),
              (QStringList{QStringLiteral("gap:0"), QStringLiteral("header:acme"), QStringLiteral("chat:general"),
                           QStringLiteral("thread:planning"), QStringLiteral("chat:launch"),
                           QStringLiteral("chat:dm-ana"), QStringLiteral("people:acme"),
                           QStringLiteral("member:acme:bo"), QStringLiteral("gap:1"), QStringLiteral("gap:2")}));
    // Search mode: only matches, people dimmed; a thread hit unfolds its chat.
    screen->setSearchText(QStringLiteral(" agenda "));
    EXPECT_EQ(list->entryKeys(), (QStringList{QStringLiteral("gap:0"), QStringLiteral("header:acme"),
                                              QStringLiteral("chat:general"), QStringLiteral("thread:planning"),
                                              QStringLiteral("gap:1"), QStringLiteral("gap:2")}));
    screen->setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(list->statusTitle(), QStringLiteral("No matches"));
    EXPECT_EQ(list->statusMessage(), QStringLiteral("No chats or people match \"zzz\"."));
}

// The sheet stays up while the text size changes: its title, preview and list captions follow at once.
TEST_F(ShareComposeScreenTest, TheSheetsTextsFollowTheTextSizeWhileItIsShown)
{
    struct SizeBack
    {
        ~SizeBack() { ThemeController::instance().setFontScale(1.0); }
    } back;
    members.insert(acme.id, {TeamMember{}});
    members[acme.id][0].userId = QStringLiteral("bo");
    members[acme.id][0].displayName = QStringLiteral("Bo");
    members[acme.id].append(TeamMember{});
    members[acme.id][1].userId = QStringLiteral("me");
    open(Json{{"type", "text"}, {"content", "hello"}}, general.id);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("share-picker-people")); }));
    QList<QLabel*> labels;
    for (const char* name : {"share-compose-title", "share-preview-text"})
        labels.append(screen->findChild<QLabel*>(QString::fromLatin1(name)));
    if (QWidget* people = screen->findChild<QWidget*>(QStringLiteral("share-picker-people")))
        labels.append(people->findChild<QLabel*>());
    ASSERT_EQ(labels.size(), 3);
    QList<int> before;
    for (QLabel* label : labels) {
        ASSERT_NE(label, nullptr);
        before.append(QFontInfo(label->font()).pixelSize());
    }
    ThemeController::instance().setFontScale(1.3);
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_GT(QFontInfo(labels[i]->font()).pixelSize(), before[i]) << labels[i]->text().toStdString();
    ThemeController::instance().setFontScale(1.0);
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_EQ(QFontInfo(labels[i]->font()).pixelSize(), before[i]) << labels[i]->text().toStdString();
}

} // namespace tolvik
