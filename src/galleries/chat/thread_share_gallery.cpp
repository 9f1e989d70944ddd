#include "galleries/chat/thread_share_gallery.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/views/threads/thread_share_sheet.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatRoom threadShareGalleryRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = ChatRoomType::group;
    room.parentRoomId = std::move(parent);
    room.createdBy = QStringLiteral("me");
    room.adminIds = {QStringLiteral("me")};
    return room;
}

ChatParticipant threadShareGallerySeat(const QString& id, const QString& name, bool agent = false,
                                       const QString& level = QStringLiteral("participate"))
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = name;
    participant.accessLevel = level;
    if (agent)
        participant.actorKind = QStringLiteral("agent");
    return participant;
}

} // namespace

ThreadShareGallery::ThreadShareGallery(const QString& look) : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("thread_share_gallery"));
    resize(480, 720);
    const bool separate = look == QLatin1String("private");
    ChatRoom thread = threadShareGalleryRoom(QStringLiteral("t-budget"), QStringLiteral("Budget for the launch"),
                                             QStringLiteral("acme-launch"));
    thread.inheritsMembership = !separate;
    const QList<ChatRoom> rooms{threadShareGalleryRoom(QStringLiteral("acme-launch"), QStringLiteral("Launch")),
                                threadShareGalleryRoom(QStringLiteral("acme-design"), QStringLiteral("Design review")),
                                thread};
    QList<ChatParticipant> seats{threadShareGallerySeat(QStringLiteral("me"), QStringLiteral("Mia Chen"), false,
                                                        QStringLiteral("manage")),
                                 threadShareGallerySeat(QStringLiteral("u-ana"), QStringLiteral("Ana Ruiz")),
                                 threadShareGallerySeat(QStringLiteral("agent-notes"), QStringLiteral("Notes agent"), true)};
    if (!separate)
        seats.insert(2, threadShareGallerySeat(QStringLiteral("u-ben"), QStringLiteral("Ben Okafor"), false,
                                               QStringLiteral("view")));
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>()),
            personalTeamIdProvider.overrideWithValue(std::optional<QString>()),
            chatRoomsProvider.overrideWithValue(rooms),
            ownAssistantParticipantProvider.overrideWithValue(std::optional<ChatParticipant>()),
            participantForViewerProvider.overrideWithValue(ParticipantForViewer{}),
            chatParticipantsByRoomProvider.overrideWith([seats](StateContainer& c, const QString&) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [seats](Watch&) { return seats; });
            }),
            ownAssistantRoomTitleProvider.overrideWith([](StateContainer& c, const QString&) {
                return ComputedNotifier<std::optional<QString>>::create(c, [](Watch&) { return std::optional<QString>(); });
            })});
    // The thread's link needs the app's addresses; the room needs a viewer.
    if (!AppConstants::isEnvironmentLoaded())
        AppConstants::loadEnvironment({});
    _state->read(teamsUserProvider).setUserId(QStringLiteral("me"));
    _state->read(roomsNotifierProvider).setRooms(rooms);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    ThreadShareSheetConfig config;
    config.threadId = thread.id;
    config.close = [] {};
    config.placements = separate ? QList<Json>{}
                                 : QList<Json>{Json{{"id", "o"}, {"placement_kind", "origin"}, {"container_room_id", "acme-launch"}},
                                               Json{{"id", "p1"}, {"placement_kind", "chat"}, {"container_room_id", "acme-design"}},
                                               Json{{"id", "p2"}, {"placement_kind", "chat"}, {"container_room_id", "elsewhere"}}};
    column->addWidget(new ThreadShareSheet(*_state, std::move(config), this));
    column->addStretch(1);
    new OverlayHost(this);
}

ThreadShareGallery::~ThreadShareGallery()
{
    // The widgets read the containers until they go.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ThreadShareGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
