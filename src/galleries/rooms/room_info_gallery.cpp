#include "galleries/rooms/room_info_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/mail/external_publish_exception.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "screens/room_info/suggested_people_section.h"
#include "providers/chat/rooms/open_room_views.h"
#include "screens/room_info/room_info_panel.h"
#include "utils/time/iso_time.h"

#include <QPalette>
#include <QVBoxLayout>

#include "core/theme/apple_typography.h"
#include "widgets/ui/text/themed_label.h"

namespace tolvik {

namespace {

SuggestedPerson roomInfoGalleryPerson(const QString& id, const QString& name, const QString& speaker)
{
    SuggestedPerson person;
    person.userId = id;
    person.displayName = name;
    person.speaker = speaker;
    person.callId = QStringLiteral("c1");
    person.callIds = {person.callId};
    return person;
}

} // namespace

RoomInfoGallery::RoomInfoGallery(QWidget* parent) : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("room-info-gallery"));
    resize(400, 300);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    const QList<SuggestedPerson> people = {
        roomInfoGalleryPerson(QStringLiteral("u-cy"), QStringLiteral("Cy Berg"), QStringLiteral("Speaker 2")),
        roomInfoGalleryPerson(QStringLiteral("u-dee"), QStringLiteral("Dee Lo"), QStringLiteral("dee lo")),
        roomInfoGalleryPerson(QStringLiteral("u-eli"), QStringLiteral("Eli Park"), QString()),
    };
    RoomSuggestedPeopleNotifier::Operations operations;
    operations.read = [people](QString) -> QCoro::Task<QList<SuggestedPerson>> { co_return people; };
    operations.add = [](QString, QString) -> QCoro::Task<void> {
        throw ExternalPublishException(QStringLiteral("not_allowed"), QStringLiteral("Guests can't be members here."));
        co_return;
    };
    operations.refresh = [](QString) -> QCoro::Task<void> { co_return; };
    operations.rename = [](QString, QString, QString, QString, bool) -> QCoro::Task<void> { co_return; };
    operations.dismiss = [](QString, QString) -> QCoro::Task<void> { co_return; };
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    isMeetingCaptureAvailableProvider.overrideWithValue(true),
                    roomSuggestedPeopleProvider.overrideWith([operations](StateContainer&, const QString& roomId) {
                        auto holder = std::make_unique<RoomSuggestedPeopleNotifier>(roomId, operations);
                        spawn(holder->load(), "gallery suggestions");
                        return holder;
                    })});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new SuggestedPeopleSection(*_state, {QStringLiteral("r1"), std::nullopt, {}, QMargins(0, 16, 0, 0)}, this));
    column->addStretch(1);
    RoomSuggestedPeopleNotifier& holder = _state->read(roomSuggestedPeopleProvider(QStringLiteral("r1")));
    spawn(holder.add(people.first()), "gallery refused add");
}

RoomInfoGallery::~RoomInfoGallery() = default;

namespace room_info_panel_gallery {

ChatParticipant seat(const char* id, const char* name, const char* level, bool guest = false)
{
    ChatParticipant participant;
    participant.id = QString::fromLatin1(id);
    participant.name = QString::fromUtf8(name);
    participant.accessLevel = QString::fromLatin1(level);
    participant.membershipClass = guest ? QStringLiteral("external") : QStringLiteral("internal");
    return participant;
}

} // namespace room_info_panel_gallery

RoomInfoPanelGallery::RoomInfoPanelGallery(bool direct, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    using room_info_panel_gallery::seat;
    setObjectName(direct ? QStringLiteral("room-info-panel-direct") : QStringLiteral("room-info-panel-group"));
    resize(420, 820);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    const QString me = QStringLiteral("u-me");
    ChatRoom room;
    room.id = direct ? QStringLiteral("dm-ana") : QStringLiteral("g-launch");
    room.type = direct ? ChatRoomType::direct : ChatRoomType::group;
    room.createdBy = QStringLiteral("u-ana");
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    QList<ChatParticipant> roster;
    if (direct) {
        // The viewer is a guest here, so the panel asks the network for no audience.
        roster = {seat("u-me", "Me", "participate", true), seat("u-ana", "Ana Lima", "participate")};
        room.participantIds = {me, QStringLiteral("u-ana")};
    } else {
        room.name = QStringLiteral("Launch crew");
        room.viewerMayManage = true;
        room.notificationLevel = QStringLiteral("mentions");
        roster = {seat("u-ana", "Ana Lima", "manage"), seat("u-bo", "Bo Chen", "participate"),
                  seat("u-cy", "Cy Berg", "view"), seat("u-me", "Me", "participate", true)};
        for (const ChatParticipant& participant : roster)
            room.participantIds << participant.id;
    }
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            chatViewerIdProvider.overrideWithValue(std::optional<QString>(me)),
            chatParticipantsByRoomProvider.overrideWith([roster](StateContainer& c, const QString&) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
            }),
            viewerIsInternalInRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                return ComputedNotifier<bool>::create(c, [](Watch&) { return false; });
            }),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
            })});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    auto* title = new ThemedLabel(
        direct ? QStringLiteral("Contact info") : QStringLiteral("Group info"),
        [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::title()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    title->setContentsMargins(16, 4, 16, 12);
    column->addWidget(title);
    RoomInfoOptions options;
    options.callUnavailable = false;
    column->addWidget(new RoomInfoPanel(*_state, room, options, nullptr, this), 1);
}

RoomInfoPanelGallery::~RoomInfoPanelGallery() = default;

} // namespace tolvik
