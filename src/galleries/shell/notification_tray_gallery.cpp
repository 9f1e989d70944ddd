#include "galleries/shell/notification_tray_gallery.h"

#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/state_container.h"
#include "screens/settings/notifications_section.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/notifications/notification_settings_service.h"
#include "services/tasks/task_notification_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "widgets/notifications/notification_tray.h"
#include "providers/notifications/notification_tray_sources.h"
#include "widgets/settings/settings_text.h"

#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QString trayGalleryAgo(qint64 seconds)
{
    return formatWireTime(Instant::fromMicros(Clock::instance().now().micros() - seconds * 1000000));
}

// Answers the inbox with fixed rows; nothing leaves the machine.
class TrayGalleryTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        const Json rows = Json::array({
            Json{{"id", "g1"}, {"notification_type", "task_assigned"}, {"title", "You were assigned “Ship the beta”"},
                 {"message", "Ada assigned you a task in Launch"}, {"created_at", trayGalleryAgo(90).toStdString()}},
            Json{{"id", "g2"}, {"notification_type", "document_trashed"}, {"title", "“Q3 plan” moved to trash"},
                 {"message", "Noor removed the page"}, {"reference_id", "d1"}, {"created_at", trayGalleryAgo(3 * 3600).toStdString()}},
            Json{{"id", "g3"}, {"notification_type", "call_speakers_unnamed"}, {"title", "Name the speakers of your call"},
                 {"target_type", "room"}, {"target_id", "r1"}, {"is_read", true},
                 {"created_at", trayGalleryAgo(26 * 3600).toStdString()}},
            Json{{"id", "g4"}, {"created_at", trayGalleryAgo(4 * 86400).toStdString()}, {"is_read", true}},
        });
        HttpResponse response;
        response.status = 200;
        response.body = QByteArray::fromStdString(Json{{"data", rows}}.dump());
        co_return response;
    }
};

class TrayGalleryInvites final : public StateNotifier<TeamLoadState<QList<Json>>>
{
public:
    TrayGalleryInvites() : StateNotifier(TeamLoadState<QList<Json>>{}) {}
    using StateNotifier::setState;
};

class NotificationTrayGallery : public QWidget
{
public:
    NotificationTrayGallery()
    {
        setObjectName(QStringLiteral("notificationTrayGallery"));
        resize(720, 620);
        _overlays = new OverlayHost(this);
        _snacks = std::make_unique<SnackBarHost>(_overlays);
        TaskNotificationServiceOptions inbox;
        inbox.backendUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
        inbox.accessToken = [] { return std::optional<QString>(QStringLiteral("gallery")); };
        _inbox = std::make_unique<TaskNotificationService>(_transport, inbox);
        TeamLoadState<QList<Json>> invites;
        invites.isLoading = false;
        invites.value = QList<Json>{Json{{"id", "i1"}, {"team_name", "Acme Studio"}, {"role", "admin"},
                                         {"message", "Come help us plan the launch."},
                                         {"created_at", trayGalleryAgo(5 * 60).toStdString()}}};
        _invites.setState(invites);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new QWidget(this);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(24, 12, 24, 12);
        auto* title = new SettingsText(QStringLiteral("Needs you"), SettingsText::Role::body, {}, header);
        title->setWeight(QFont::Bold);
        row->addWidget(title);
        row->addStretch(1);
        NotificationTrayOptions options;
        options.inbox = notificationTrayInboxOf(*_inbox);
        options.invites = notificationTrayInvitesOf(_invites);
        options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        _tray = new NotificationTray(notificationTrayOptionsFor(_state, std::move(options)), header);
        row->addWidget(_tray);
        column->addWidget(header);
        column->addStretch(1);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        QPointer<NotificationTray> tray(_tray);
        QTimer::singleShot(0, this, [tray] {
            if (tray)
                tray->showPanel();
        });
    }

private:
    TrayGalleryTransport _transport;
    std::unique_ptr<TaskNotificationService> _inbox;
    TrayGalleryInvites _invites;
    StateContainer _state;
    OverlayHost* _overlays = nullptr;
    std::unique_ptr<SnackBarHost> _snacks;
    NotificationTray* _tray = nullptr;
};

class NotificationsSectionGallery : public QWidget
{
public:
    NotificationsSectionGallery()
    {
        setObjectName(QStringLiteral("notificationsSectionGallery"));
        resize(720, 1280);
        new OverlayHost(this);
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));
        NotificationSettings stored;
        stored.messageLevel = QStringLiteral("mentions");
        stored.quietHoursEnabled = true;
        stored.quietHoursStart = QStringLiteral("22:30:00");
        stored.quietHoursTz = QStringLiteral("Europe/Oslo");
        stored.mobilePushWhenDesktopActive = QStringLiteral("away");
        _prefs->setString(NotificationSettingsService::kCachePrefix + QStringLiteral("gallery-user"),
                          QString::fromStdString(stored.toJson().dump()));
        NotificationSettingsServiceOptions options;
        options.prefs = _prefs.get();
        options.transport = &_refusing;
        options.userId = [] { return std::optional<QString>(QStringLiteral("gallery-user")); };
        options.accessToken = [] { return std::optional<QString>(QStringLiteral("gallery")); };
        options.backendUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
        _service = std::make_unique<NotificationSettingsService>(options);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(notificationSettingsProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<NotificationSettingsNotifier>(*_service); }));
        _scope = std::make_unique<StateContainer>(_root, std::move(overrides));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new NotificationsSection(*_scope, this));
    }

private:
    // The stored copy stands; the backend is never reached.
    class Refusing final : public HttpTransport
    {
    public:
        QCoro::Task<HttpResponse> send(HttpRequest) override
        {
            HttpResponse response;
            response.status = 503;
            co_return response;
        }
    };
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    Refusing _refusing;
    std::unique_ptr<NotificationSettingsService> _service;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace

std::unique_ptr<QWidget> createNotificationTrayGallery()
{
    return std::make_unique<NotificationTrayGallery>();
}

std::unique_ptr<QWidget> createNotificationsSectionGallery()
{
    return std::make_unique<NotificationsSectionGallery>();
}

} // namespace tolvik
