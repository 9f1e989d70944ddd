#include "galleries/sharing/share_screens_gallery.h"

#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/sharing/send_to_data.h"
#include "providers/sharing/share_caption_mentions.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "models/user/user.h"
#include "screens/sharing/send_to_screen.h"
#include "screens/sharing/share_compose_chat_list.h"
#include "screens/sharing/share_compose_screen.h"
#include "utils/time/clock.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatRoom shareGalleryRoom(const QString& id, const QString& name, ChatRoomType type, std::optional<QString> team,
                          const QString& last, int minutesAgo, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room = gallerySampleRoom(id, name, std::move(team), type);
    room.parentRoomId = parent;
    room.rootRoomId = parent;
    room.participantIds = {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("noor")};
    room.lastMessageContent = last;
    room.lastMessageAt = Instant::fromMicros(Clock::instance().now().micros() - qint64(minutesAgo) * 60'000'000);
    room.createdAt = *room.lastMessageAt;
    room.updatedAt = *room.lastMessageAt;
    return room;
}

TeamMember shareGalleryMember(const QString& id, const QString& name)
{
    TeamMember member;
    member.userId = id;
    member.teamId = QStringLiteral("acme");
    member.displayName = name;
    return member;
}

SendToChat shareGalleryRow(const QString& id, const QString& name, const QString& subtitle, bool group)
{
    SendToChat chat;
    chat.id = id;
    chat.name = name;
    chat.subtitle = subtitle;
    chat.isGroup = group;
    chat.kind = group ? QStringLiteral("group") : QStringLiteral("direct");
    return chat;
}

} // namespace

std::unique_ptr<QWidget> makeShareScreensGallery(const QString& look)
{
    const bool narrow = look.endsWith(u".narrow");
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("share_screens_gallery"));
    page->resize(narrow ? 420 : 760, 860);

    Team acme;
    acme.id = QStringLiteral("acme");
    acme.name = QStringLiteral("Tolvik Demo");
    acme.teamType = TeamType::company;
    acme.isWorkspace = true;
    ChatRoom ada = shareGalleryRoom(QStringLiteral("dm-ada"), QStringLiteral("Ada Lind"), ChatRoomType::direct,
                                    acme.id, QStringLiteral("Great, I will ship them after lunch."), 12);
    ada.participantIds = {QStringLiteral("me"), QStringLiteral("ada")};
    const QList<ChatRoom> rooms{
        shareGalleryRoom(QStringLiteral("general"), QStringLiteral("General"), ChatRoomType::group, acme.id,
                         QStringLiteral("Planning is on Thursday at 10:00."), 4),
        ada,
        shareGalleryRoom(QStringLiteral("launch"), QStringLiteral("Launch"), ChatRoomType::group, acme.id,
                         QStringLiteral("Launch note 300: checklist item 11 is done."), 30),
        shareGalleryRoom(QStringLiteral("design"), QStringLiteral("Design"), ChatRoomType::group, acme.id,
                         QStringLiteral("New icons are in the shared folder."), 95),
        shareGalleryRoom(QStringLiteral("agenda"), QStringLiteral("Planning agenda"), ChatRoomType::group, acme.id,
                         QStringLiteral("Agenda: release, hiring, offsite."), 6, QStringLiteral("general")),
        shareGalleryRoom(QStringLiteral("notes"), QStringLiteral("Notes to self"), ChatRoomType::group, std::nullopt,
                         QStringLiteral("Buy film for the offsite"), 240),
    };

    SendToTeam team;
    team.id = acme.id;
    team.name = acme.name;
    team.initial = QStringLiteral("T");
    team.members = {{QStringLiteral("me"), QStringLiteral("Demo User")}, {QStringLiteral("ada"), QStringLiteral("Ada Lind")},
                    {QStringLiteral("noor"), QStringLiteral("Noor Haddad")}, {QStringLiteral("lena"), QStringLiteral("Lena Voss")}};
    team.chats = {shareGalleryRow(QStringLiteral("general"), QStringLiteral("General"),
                                  QStringLiteral("Ada: Planning is on Thursday at 10:00."), true),
                  shareGalleryRow(QStringLiteral("dm-ada"), QStringLiteral("Ada Lind"),
                                  QStringLiteral("Great, I will ship them after lunch."), false),
                  shareGalleryRow(QStringLiteral("launch"), QStringLiteral("Launch"),
                                  QStringLiteral("Noor: Launch note 300: checklist item 11 is done."), true),
                  shareGalleryRow(QStringLiteral("design"), QStringLiteral("Design"),
                                  QStringLiteral("Noor: New icons are in the shared folder."), true),
                  shareGalleryRow(QStringLiteral("direct:noor"), QStringLiteral("Noor Haddad"), QStringLiteral("@noor"), false),
                  shareGalleryRow(QStringLiteral("direct:lena"), QStringLiteral("Lena Voss"), QStringLiteral("@lena"), false)};
    SendToTeam personal;
    personal.id = QStringLiteral("home");
    personal.name = QStringLiteral("Personal");
    personal.initial = QStringLiteral("P");
    personal.isPersonal = true;
    personal.chats = {shareGalleryRow(QStringLiteral("notes"), QStringLiteral("Notes to self"), QString(), true)};
    const SendToData data = buildSendToData(acme.id, {team, personal}, QStringLiteral("me"));

    auto* root = new StateContainer(page.get());
    auto* state = new StateContainer(
        *root,
        std::vector<ProviderOverride>{
            shareComposeSignInProvider.overrideWithValue(ShareComposeSignIn{QStringLiteral("me"), false}),
            myTeamsAsyncProvider.overrideWithValue(std::optional<QList<Team>>(QList<Team>{acme})),
            allRoomsProvider.overrideWithValue(rooms),
            threadsByParentRoomProvider.overrideWithValue(threadsByParent(rooms)),
            personalTeamIdProvider.overrideWithValue(std::optional<QString>()),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(acme.id)),
            sendToDataProvider.overrideWithValue(std::optional<SendToData>(data)),
        },
        page.get());

    User adaUser;
    adaUser.id = QStringLiteral("ada");
    adaUser.displayName = QStringLiteral("Ada Lind");
    state->read(userCacheProvider).upsert(adaUser);

    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (look.startsWith(u"send_to")) {
        auto* screen = new SendToScreen(*state, Json{{"type", "url"}, {"content", "https://tolvik.app/release-notes"}},
                                        std::nullopt, {});
        layout->addWidget(screen);
        for (const char* id : {"general", "dm-ada", "direct:noor"})
            screen->toggle(QString::fromLatin1(id));
        screen->mentions()->setValue(QStringLiteral("Release notes for Thursday"));
        return page;
    }
    ShareSendOps ops;
    ops.membersOf = [](const Team&) {
        return QList<TeamMember>{shareGalleryMember(QStringLiteral("ada"), QStringLiteral("Ada Lind")),
                                 shareGalleryMember(QStringLiteral("noor"), QStringLiteral("Noor Haddad")),
                                 shareGalleryMember(QStringLiteral("lena"), QStringLiteral("Lena Voss"))};
    };
    auto* screen = new ShareComposeScreen(
        *state, Json{{"type", "file"}, {"content", "release-notes.pdf"}, {"mimeType", "application/pdf"}, {"fileSize", 2500000}},
        QStringLiteral("agenda"), {}, std::move(ops));
    layout->addWidget(screen);
    screen->toggleChat(QStringLiteral("launch"));
    screen->toggleUser(QStringLiteral("noor"), acme.id);
    screen->mentions()->setValue(QStringLiteral("Notes for Thursday"));
    return page;
}

} // namespace tolvik
