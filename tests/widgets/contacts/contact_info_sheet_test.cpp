#include "widgets/contacts/action_tile.h"
#include "screens/people/contact_gallery_opener.h"
#include "screens/people/contact_info_sheet.h"
#include "widgets/contacts/contact_media_tile.h"
#include "widgets/contacts/contact_profile_header.h"

#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/gateway_presence_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/settings/settings_row.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

namespace tolvik {
namespace {

const QString kSheetMe = QStringLiteral("u-me");
const QString kSheetAna = QStringLiteral("u-ana");

ChatRoom contactSheetRoom(const QString& id, ChatRoomType type, QStringList members, const char* name = nullptr)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.participantIds = std::move(members);
    if (name)
        room.name = QString::fromUtf8(name);
    return room;
}

ChatMessage contactSheetMedia(const QString& id, const QString& sender, const QString& url, qint64 second)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("dm");
    message.messageType = MessageType::image;
    message.senderId = sender;
    message.fileUrl = url;
    message.createdAt = Instant::fromMicros(second * 1'000'000);
    return message;
}

class ContactInfoSheetTest : public ::testing::Test
{
protected:
    ContactInfoSheetTest()
        : gateway([this](const QString&, const std::optional<QString>&) {
              auto made = std::make_unique<test::HandGatewayConnection>();
              connection = made.get();
              return made;
          }),
          service(gateway)
    {
    }

    // A picture saved on this computer, where sent media names it; empty when it could not be written.
    QString savedPhoto()
    {
        const QString file = files.filePath(QStringLiteral("photo.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture.save(file) ? file : QString();
    }

    std::unique_ptr<StateContainer> scope(QList<ChatRoom> rooms, QList<ChatMessage> messages = {},
                                          QHash<QString, QList<ChatParticipant>> rosters = {})
    {
        return std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                ownUserIdProvider.overrideWithValue(std::optional<QString>(kSheetMe)),
                userPresenceProvider.overrideWith([this](StateContainer&, const QString& id) {
                    return std::make_unique<UserPresenceNotifier>(service, id);
                }),
                ownPresenceProvider.overrideWith([this](StateContainer&) {
                    return std::make_unique<OwnPresenceNotifier>(service, [] { return std::optional<QString>(kSheetMe); });
                }),
                ownStatusProvider.inScope(),
                basicUserProvider.overrideWith([](StateContainer&, const QString& id) {
                    return std::make_unique<BasicUserLoader>(id, [](QString) -> QCoro::Task<std::optional<User>> {
                        co_return std::nullopt;
                    });
                }),
                chatRoomsProvider.overrideWithValue(std::move(rooms)),
                chatMessagesProvider.overrideWithValue(MessageList{std::move(messages)}),
                chatParticipantsByRoomProvider.overrideWith([rosters](StateContainer& c, const QString& roomId) {
                    const QList<ChatParticipant> roster = rosters.value(roomId);
                    return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
                })});
    }
    static QStringList names(QWidget* root, const QString& prefix)
    {
        QStringList found;
        for (QWidget* child : root->findChildren<QWidget*>())
            if (child->objectName().startsWith(prefix))
                found << child->objectName().mid(prefix.size());
        return found;
    }
    static QStringList notes(QWidget* root)
    {
        QStringList found;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->objectName() == QLatin1String("contactSheetNote") || label->objectName() == QLatin1String("contactSheetMore"))
                found << label->text();
        return found;
    }

    QTemporaryDir files;
    test::FakeClock clock;
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway;
    GatewayPresenceService service;
    StateContainer root;
};

TEST_F(ContactInfoSheetTest, FromADocumentTheSheetAsksForAChatAndListsEverySharedGroup)
{
    QList<ChatRoom> rooms;
    for (int i = 0; i < 11; ++i)
        rooms << contactSheetRoom(QStringLiteral("g%1").arg(i), ChatRoomType::group, {kSheetMe, kSheetAna},
                                  i == 0 ? nullptr : "Team");
    rooms << contactSheetRoom(QStringLiteral("dm"), ChatRoomType::direct, {kSheetMe, kSheetAna})
          << contactSheetRoom(QStringLiteral("other"), ChatRoomType::group, {kSheetMe, QStringLiteral("u-bo")});
    auto state = scope(rooms);
    ContactInfoSheet sheet(*state, kSheetAna, std::nullopt);
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("contactSheetMute")), nullptr);
    sheet.toggle(ContactInfoSheet::Section::media);
    sheet.toggle(ContactInfoSheet::Section::starred);
    sheet.toggle(ContactInfoSheet::Section::groups);
    test::drainEvents();
    EXPECT_EQ(notes(&sheet), (QStringList{QStringLiteral("Open from a chat to see shared media."),
                                          QStringLiteral("Open from a chat to see starred messages."),
                                          QStringLiteral("+ 1 more")}));
    const QStringList groups = names(&sheet, QStringLiteral("contactSheetGroup_"));
    EXPECT_EQ(groups.size(), 10);
    EXPECT_EQ(groups.first(), QStringLiteral("g0"));
    EXPECT_FALSE(groups.contains(QStringLiteral("dm")));
    EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("contactSheetGroup_g0"))
                    ->findChild<QLabel*>()->text() == QStringLiteral("Untitled group"));

    // Folding the section takes its body away again.
    sheet.toggle(ContactInfoSheet::Section::groups);
    test::drainEvents();
    EXPECT_TRUE(names(&sheet, QStringLiteral("contactSheetGroup_")).isEmpty());
}

TEST_F(ContactInfoSheetTest, OpenedFromAConversationTheSheetShowsMuteOnlyForADirectRoomAndSkipsThatRoom)
{
    ChatParticipant mine;
    mine.id = kSheetMe;
    mine.isMuted = true;
    const QList<ChatRoom> rooms = {contactSheetRoom(QStringLiteral("dm"), ChatRoomType::direct, {kSheetMe, kSheetAna}),
                                   contactSheetRoom(QStringLiteral("g1"), ChatRoomType::group, {kSheetMe, kSheetAna}),
                                   contactSheetRoom(QStringLiteral("t1"), ChatRoomType::task, {}),
                                   contactSheetRoom(QStringLiteral("team"), ChatRoomType::team, {kSheetMe, kSheetAna})};
    ChatParticipant ana;
    ana.id = kSheetAna;
    // The chat state's roster wins over the room's own member ids.
    auto state = scope(rooms, {}, {{QStringLiteral("dm"), {mine}}, {QStringLiteral("t1"), {mine, ana}}});
    ContactInfoSheet direct(*state, kSheetAna, QStringLiteral("dm"));
    EXPECT_TRUE(direct.isDirectContext());
    auto* mute = direct.findChild<SettingsSwitchRow*>(QStringLiteral("contactSheetMute"));
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->value());
    direct.toggle(ContactInfoSheet::Section::groups);
    test::drainEvents();
    EXPECT_EQ(names(&direct, QStringLiteral("contactSheetGroup_")), (QStringList{QStringLiteral("g1"), QStringLiteral("t1")}));

    ContactInfoSheet group(*state, kSheetAna, QStringLiteral("g1"));
    EXPECT_FALSE(group.isDirectContext());
    EXPECT_EQ(group.findChild<QWidget*>(QStringLiteral("contactSheetMute")), nullptr);
    group.toggle(ContactInfoSheet::Section::groups);
    test::drainEvents();
    EXPECT_EQ(names(&group, QStringLiteral("contactSheetGroup_")), (QStringList{QStringLiteral("t1")}));
}

TEST_F(ContactInfoSheetTest, OnOnesOwnProfileMessageAndCallAreInertAndInfoWorks)
{
    auto state = scope({});
    QString opened;
    ContactInfoActions actions;
    actions.openProfile = [&opened](const QString& id) { opened = id; };
    ContactInfoSheet own(*state, kSheetMe, std::nullopt, actions);
    EXPECT_TRUE(own.isOwnProfile());
    auto* message = own.findChild<ActionTile*>(QStringLiteral("actionTile_Message"));
    auto* call = own.findChild<ActionTile*>(QStringLiteral("actionTile_Call"));
    auto* info = own.findChild<ActionTile*>(QStringLiteral("actionTile_Info"));
    ASSERT_TRUE(message && call && info);
    EXPECT_FALSE(message->hasAction());
    EXPECT_FALSE(call->isInteractive());
    message->activate();
    call->activate();
    test::drainEvents();
    EXPECT_TRUE(own.findChild<ActionTile*>(QStringLiteral("actionTile_Message")));
    info->activate();
    EXPECT_EQ(opened, kSheetMe);
}

TEST_F(ContactInfoSheetTest, TheMediaGridShowsTheTwelveNewestAndLoadsOnlyTheViewersOwnLocalFiles)
{
    const QString file = savedPhoto();
    ASSERT_FALSE(file.isEmpty());
    QList<ChatMessage> messages;
    for (int i = 0; i < 13; ++i)
        messages << contactSheetMedia(QStringLiteral("m%1").arg(i), i % 2 ? kSheetMe : kSheetAna, file, 100 + i);
    auto state = scope({contactSheetRoom(QStringLiteral("dm"), ChatRoomType::direct, {kSheetMe, kSheetAna})}, messages);
    std::optional<ChatMediaIndex> gallery;
    ContactInfoActions actions;
    actions.openGallery = [&gallery](const ChatMediaIndex& index) { gallery = index; };
    ContactInfoSheet sheet(*state, kSheetAna, QStringLiteral("dm"), actions);
    sheet.toggle(ContactInfoSheet::Section::media);
    test::drainEvents();
    const QList<ContactMediaTile*> tiles = sheet.findChildren<ContactMediaTile*>();
    ASSERT_EQ(tiles.size(), 12);
    QStringList order;
    for (ContactMediaTile* tile : tiles)
        order << tile->objectName().mid(QStringLiteral("contactSheetMedia_").size());
    EXPECT_EQ(order.first(), QStringLiteral("m12"));
    EXPECT_FALSE(order.contains(QStringLiteral("m0")));
    // m11 is the viewer's own file; m12 names a file on Ana's device.
    EXPECT_TRUE(sheet.findChild<ContactMediaTile*>(QStringLiteral("contactSheetMedia_m11"))->showsPicture());
    EXPECT_FALSE(sheet.findChild<ContactMediaTile*>(QStringLiteral("contactSheetMedia_m12"))->loadsAnything());

    tiles.first()->onTap();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->items.at(gallery->initialIndex).messageId, QStringLiteral("m12"));
}

// An opener that names no way opens the gallery the window lent, and with none lent a tap opens nothing.
TEST_F(ContactInfoSheetTest, WithoutItsOwnOpenerATileOpensTheLentGallery)
{
    const QString file = savedPhoto();
    ASSERT_FALSE(file.isEmpty());
    auto state = scope({contactSheetRoom(QStringLiteral("dm"), ChatRoomType::direct, {kSheetMe, kSheetAna})},
                       {contactSheetMedia(QStringLiteral("m1"), kSheetAna, file, 100)});
    {
        ContactInfoSheet bare(*state, kSheetAna, QStringLiteral("dm"));
        bare.toggle(ContactInfoSheet::Section::media);
        test::drainEvents();
        auto* tile = bare.findChild<ContactMediaTile*>(QStringLiteral("contactSheetMedia_m1"));
        ASSERT_NE(tile, nullptr);
        tile->onTap();
    }

    std::optional<ChatMediaIndex> gallery;
    QWidget* openedOver = nullptr;
    auto opener = std::make_shared<ContactGalleryOpener>();
    opener->open = [&](QWidget* window, StateContainer&, ChatNotifier*, const ChatMediaServices&,
                       const ChatMediaIndex& index) {
        openedOver = window;
        gallery = index;
    };
    state->read(contactGalleryOpenerProvider).setState(std::move(opener));
    ContactInfoSheet sheet(*state, kSheetAna, QStringLiteral("dm"));
    sheet.toggle(ContactInfoSheet::Section::media);
    test::drainEvents();
    auto* tile = sheet.findChild<ContactMediaTile*>(QStringLiteral("contactSheetMedia_m1"));
    ASSERT_NE(tile, nullptr);
    tile->onTap();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->items.at(gallery->initialIndex).messageId, QStringLiteral("m1"));
    EXPECT_EQ(openedOver, sheet.window());
}

TEST(ContactProfileHeaderTest, DotsInitialsAndAgentsFollowWhatTheHeaderIsGiven)
{
    ContactProfileHeaderConfig offline;
    offline.name = QStringLiteral("Ana");
    offline.userId = QStringLiteral("u-ana");
    offline.status = UserStatus::offline;
    ContactProfileHeader person(offline);
    EXPECT_TRUE(person.hasStatusDot());
    EXPECT_NE(qobject_cast<PersonAvatar*>(person.avatar()), nullptr);

    ContactProfileHeaderConfig group;
    group.avatarUrl = QStringLiteral("https://127.0.0.1:1/none.png");
    ContactProfileHeader unnamed(group);
    EXPECT_FALSE(unnamed.hasStatusDot());
    EXPECT_EQ(unnamed.initial(), QStringLiteral("?"));

    EXPECT_EQ(ContactProfileHeader::initialOf(QStringLiteral("élan")), QStringLiteral("É"));
    // A flag is one user-perceived character of two code points.
    EXPECT_EQ(ContactProfileHeader::initialOf(QStringLiteral("\U0001F1EB\U0001F1F7 team")),
              QStringLiteral("\U0001F1EB\U0001F1F7"));

    ContactProfileHeaderConfig agent;
    agent.name = QStringLiteral("Helper");
    agent.agent = true;
    agent.userId = QStringLiteral("u-agent");
    auto* given = new AssistantAvatar(ContactProfileHeader::avatarDiameter, std::nullopt, std::nullopt);
    agent.agentAvatar = given;
    ContactProfileHeader bot(agent);
    EXPECT_EQ(qobject_cast<PersonAvatar*>(bot.avatar()), nullptr);
    EXPECT_EQ(bot.avatar(), given);
    EXPECT_EQ(given->parentWidget()->parentWidget(), &bot);
    EXPECT_TRUE(bot.initial().isEmpty());

    // A person's header has no use for an agent's avatar and frees it.
    ContactProfileHeaderConfig named;
    named.name = QStringLiteral("Mira");
    named.userId = QStringLiteral("u-mira");
    QPointer<QWidget> unused = new AssistantAvatar(ContactProfileHeader::avatarDiameter, std::nullopt, std::nullopt);
    named.agentAvatar = unused;
    ContactProfileHeader mira(named);
    EXPECT_NE(qobject_cast<PersonAvatar*>(mira.avatar()), nullptr);
    EXPECT_TRUE(unused.isNull());
}

TEST(ActionTileTest, ATileWithoutAnActionIsDimmedDisabledAndInert)
{
    int taps = 0;
    auto* live = new ActionTile(0xE133, QStringLiteral("Call"), [&taps] { ++taps; });
    auto* dead = new ActionTile(0xE133, QStringLiteral("Search"));
    ActionTileRow row({live, dead});
    live->activate();
    dead->activate();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(live->isInteractive());
    EXPECT_FALSE(dead->isInteractive());
    dead->setAction([&taps] { taps += 10; });
    dead->activate();
    EXPECT_EQ(taps, 11);
}

} // namespace
} // namespace tolvik
