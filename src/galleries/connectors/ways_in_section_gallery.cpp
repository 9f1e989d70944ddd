#include "galleries/connectors/ways_in_section_gallery.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/ways_in/ways_in_service.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "screens/room_info/ways_in/intake_address_row.h"
#include "screens/room_info/ways_in/ways_in_section.h"

#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace ways_in_gallery_detail {

const QString kRoom = QStringLiteral("r-sales");

EventSource gallerySource(const char* id, const char* slug, const char* name, bool accepting, bool withForm)
{
    Json wire = Json::object();
    wire["id"] = id;
    wire["slug"] = slug;
    wire["display_name"] = name;
    wire["room_id"] = kRoom.toStdString();
    wire["accepting"] = accepting;
    if (withForm) {
        wire["settings"] = Json{{"form", defaultFormSettings(QStringLiteral("Sales form")).toJson()}};
        wire["form_url"] = std::string("https://tolvik.app/api/forms/") + kRoom.toStdString() + "/" + slug;
    }
    return EventSource::fromJson(wire);
}

// Answers from memory; nothing reaches a backend.
class GalleryWaysInService final : public WaysInService
{
public:
    GalleryWaysInService(Preferences* prefs, QString look) : WaysInService({}, nullptr, nullptr, prefs), _look(std::move(look))
    {
    }

    QCoro::Task<QList<EventSource>> listRoomSources(QString) override
    {
        QList<EventSource> sources;
        if (_look == QLatin1String("forms")) {
            sources = {gallerySource("f1", "form-k2m9q4xa", "Sales form", true, true),
                       gallerySource("f2", "form-p7c3w8zd", "Referrals", false, true),
                       gallerySource("f3", "form-h4t6v1nb", "Form", true, false)};
        } else if (_look == QLatin1String("webhooks")) {
            sources = {gallerySource("h2", "hook-z8d2k5rm", "Billing alerts", false, false)};
        }
        co_return sources;
    }
    QCoro::Task<EventSource> createSource(QString displayName, QString, QString slug) override
    {
        co_return gallerySource("h1", slug.toUtf8().constData(), displayName.toUtf8().constData(), false, false);
    }
    QCoro::Task<SourceToken> rotateSource(QString sourceId) override
    {
        EventSource source = gallerySource(sourceId.toUtf8().constData(), "hook-x", "Webhook", true, false);
        co_return SourceToken{source, QStringLiteral("https://api.tolvik.app/api/v1/hooks/") + sourceId
                                          + QStringLiteral("/t_4f9c2a7d1e8b")};
    }
    QCoro::Task<RoomIntake> getRoomIntake(QString roomId) override
    {
        RoomIntake intake{roomId, {}};
        if (_look != QLatin1String("intake"))
            intake.addresses = {IntakeAddress{QStringLiteral("a1"), QStringLiteral("sales@acme.io"), {}}};
        co_return intake;
    }
    QCoro::Task<QList<ManagedMailAddress>> intakeCandidates() override
    {
        ManagedMailAddress address;
        address.addressId = QStringLiteral("a2");
        address.address = QStringLiteral("desk@acme.io");
        co_return QList<ManagedMailAddress>{address};
    }
    QCoro::Task<std::optional<HostedMailOffer>> hostedMailOffer(QString) override
    {
        co_return HostedMailOffer{QStringLiteral("inst-mail"), {QStringLiteral("acme.io"), QStringLiteral("mail.acme.io")}};
    }
    QCoro::Task<GitHubInstallations> githubInstallations(QString) override { co_return GitHubInstallations{}; }

private:
    QString _look;
};

ChatRoom galleryRoom()
{
    ChatRoom room;
    room.id = kRoom;
    room.name = QStringLiteral("Sales");
    room.type = ChatRoomType::group;
    room.teamId = QStringLiteral("t-acme");
    room.participantIds = {QStringLiteral("u-me")};
    room.adminIds = {QStringLiteral("u-me")};
    room.mirror = RoomMirror{QStringLiteral("sales-leads"), std::nullopt};
    return room;
}

} // namespace ways_in_gallery_detail

WaysInSectionGallery::WaysInSectionGallery(QString look, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _dir(std::make_unique<QTemporaryDir>()),
      _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("ways-in-section-gallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(palette);
    _prefs = std::make_unique<Preferences>(_dir->filePath(QStringLiteral("prefs.json")));
    _service = std::make_unique<ways_in_gallery_detail::GalleryWaysInService>(_prefs.get(), _look);
    WaysInService* service = _service.get();
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            waysInServiceProvider.overrideWith(
                [service](StateContainer&) { return std::make_unique<AccountServiceNotifier<WaysInService>>(service); }),
            signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) {
                    return FeaturePolicyDecision::open();
                });
            }),
            isOnlineProvider.overrideWithValue(true),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t-acme"))),
            isActiveTeamAdminProvider.overrideWithValue(true),
            connectorsProvider.overrideWith([](StateContainer&) {
                auto connectors = std::make_unique<ConnectorsNotifier>();
                connectors->setOwner(QStringLiteral("u-me"), QStringLiteral("t-acme"));
                return connectors;
            }),
            roomWaysInProvider.inScope(), roomsNotifierProvider.inScope(), roomByIdProvider.inScope()});
    _state->read(roomsNotifierProvider).setRooms({ways_in_gallery_detail::galleryRoom()});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // The room has no team here: the GitHub route needs a workspace's own lists.
    auto* section = new WaysInSection(*_state, ways_in_gallery_detail::kRoom, QStringLiteral("Sales"), std::nullopt,
                                      true, this);
    section->setMaximumWidth(420);
    section->setOpen(true);
    column->addWidget(section);
    column->addStretch(1);
    resize(480, 640);
}

WaysInSectionGallery::~WaysInSectionGallery()
{
    _state.reset();
    _root.reset();
}

void WaysInSectionGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    RoomWaysInNotifier& holder = _state->read(roomWaysInProvider(ways_in_gallery_detail::kRoom));
    if (_look == QLatin1String("webhooks")) {
        spawn(holder.createWebhook(), "ways in gallery webhook");
    } else if (_look == QLatin1String("intake")) {
        for (QWidget* child : findChildren<QWidget*>()) {
            if (auto* row = dynamic_cast<IntakeAddressRow*>(child)) {
                row->openPicker();
                break;
            }
        }
    }
}

} // namespace tolvik
