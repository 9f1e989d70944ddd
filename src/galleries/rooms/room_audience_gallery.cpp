#include "galleries/rooms/room_audience_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/mail/mail_audience_service.h"
#include "utils/async/spawn.h"
#include "screens/room_info/room_access/room_audience_panel.h"

#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Answers the fixture audience without a backend.
class RoomAudienceGalleryMail final : public MailAudienceService
{
public:
    explicit RoomAudienceGalleryMail(RoomAudience audience) : _audience(std::move(audience)) {}

    QCoro::Task<RoomAudience> roomAudience(QString) override
    {
        RoomAudience audience = _audience;
        co_return audience;
    }

private:
    RoomAudience _audience;
};

AudienceMember roomAudienceGalleryMember(const char* id, const char* name, const char* level, bool guest = false,
                                         bool bot = false)
{
    AudienceMember member;
    member.userId = QString::fromLatin1(id);
    member.displayName = QString::fromLatin1(name);
    member.accessLevel = QString::fromLatin1(level);
    member.isExternal = guest;
    member.isBot = bot;
    return member;
}

ChatParticipant roomAudienceGallerySeat(const AudienceMember& member)
{
    ChatParticipant participant;
    participant.id = member.userId;
    participant.name = member.displayName;
    participant.accessLevel = member.accessLevel.value_or(QStringLiteral("participate"));
    participant.membershipClass = member.isExternal ? QStringLiteral("external") : QStringLiteral("internal");
    if (member.isBot)
        participant.actorKind = QStringLiteral("agent");
    return participant;
}

} // namespace

RoomAudienceGallery::RoomAudienceGallery(QWidget* parent) : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("room-audience-gallery"));
    resize(440, 760);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    RoomAudience audience;
    audience.canAdminister = true;
    audience.hasExternalParticipants = true;
    audience.members = {roomAudienceGalleryMember("u-me", "Demo User", "manage"),
                        roomAudienceGalleryMember("u-ada", "Ada Lind", "participate"),
                        roomAudienceGalleryMember("u-scout", "Scout", "participate", false, true),
                        roomAudienceGalleryMember("u-lena", "Lena Voss", "participate", true)};
    audience.members[3].alsoEmail = true;
    audience.identities = {AudienceIdentity{QStringLiteral("i-orders"), QStringLiteral("orders@supplier.example"),
                                            std::nullopt, std::nullopt}};
    AudienceAddress desk;
    desk.address = QStringLiteral("deals@tolvik.example");
    desk.canSend = true;
    AddressManager me;
    me.displayName = QStringLiteral("Demo User");
    me.actorKind = QStringLiteral("human");
    AddressManager scout;
    scout.displayName = QStringLiteral("Scout");
    scout.actorKind = QStringLiteral("agent");
    desk.managers = {me, scout};
    audience.addresses = {desk};
    _mail = std::make_unique<RoomAudienceGalleryMail>(audience);

    QList<ChatParticipant> roster;
    for (const AudienceMember& member : audience.members)
        roster.append(roomAudienceGallerySeat(member));

    SuggestedPerson heard;
    heard.userId = QStringLiteral("u-noor");
    heard.displayName = QStringLiteral("Noor Haddad");
    heard.speaker = QStringLiteral("Speaker 2");
    heard.callId = QStringLiteral("c1");
    heard.callIds = {heard.callId};
    RoomSuggestedPeopleNotifier::Operations operations;
    operations.read = [heard](QString) -> QCoro::Task<QList<SuggestedPerson>> { co_return QList<SuggestedPerson>{heard}; };
    operations.add = [](QString, QString) -> QCoro::Task<void> { co_return; };
    operations.refresh = [](QString) -> QCoro::Task<void> { co_return; };
    operations.rename = [](QString, QString, QString, QString, bool) -> QCoro::Task<void> { co_return; };
    operations.dismiss = [](QString, QString) -> QCoro::Task<void> { co_return; };
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            isMeetingCaptureAvailableProvider.overrideWithValue(true),
            chatParticipantsByRoomProvider.overrideWith([roster](StateContainer& c, const QString&) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
            }),
            roomSuggestedPeopleProvider.overrideWith([operations](StateContainer&, const QString& roomId) {
                auto holder = std::make_unique<RoomSuggestedPeopleNotifier>(roomId, operations);
                spawn(holder->load(), "gallery audience suggestions");
                return holder;
            })});

    RoomAudiencePanel::Config config;
    config.roomId = QStringLiteral("r-partners");
    config.viewerId = QStringLiteral("u-me");
    config.room.id = config.roomId;
    config.room.type = ChatRoomType::group;
    config.room.name = QStringLiteral("Partners");
    config.room.createdBy = QStringLiteral("u-me");
    config.mail = RoomAudienceCalls(nullptr, _mail.get());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new RoomAudiencePanel(*_state, std::move(config), this));
    column->addStretch(1);
}

RoomAudienceGallery::~RoomAudienceGallery() = default;

} // namespace tolvik
