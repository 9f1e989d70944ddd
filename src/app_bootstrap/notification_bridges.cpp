#include "app_bootstrap/notification_bridges.h"

#include "app_bootstrap/notification_channel.h"
#include "app_bootstrap/platform_notifications.h"
#include "app_bootstrap/supabase_ready.h"
#include "providers/notifications/alert_presenter.h"
#include "providers/notifications/app_action_transport.h"
#include "providers/notifications/badge_providers.h"
#include "providers/notifications/banner_responses.h"
#include "providers/notifications/call_system_actions.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/notifications/app_badge_service.h"
#include "widgets/alerts/banner_reply_window.h"
#include "widgets/alerts/in_app_alerts.h"
#include "widgets/alerts/message_sound.h"

#include <QPointer>
#include <QString>

namespace tolvik {

void attachNotificationBridges()
{
    static bool attached = false;
    if (attached)
        return;
    attached = true;
    AppActionTransport::attach();
    BannerResponsePorts responses;
    responses.promptReply = [](QString payload, int bannerId) { BannerReplyWindow::open(payload, bannerId); };
    BannerResponses::attach(std::move(responses));

    AlertPresenterPorts ports;
    ports.dismissInApp = [] { InAppAlerts::instance().dismiss(); };
    ports.setInAppTap = [](std::function<void(const AlertFrame&)> onTap) {
        static QMetaObject::Connection tap;
        QObject::disconnect(tap);
        tap = QObject::connect(&InAppAlerts::instance(), &InAppAlerts::tapped, &InAppAlerts::instance(),
                               [onTap = std::move(onTap)](const AlertFrame& frame) { onTap(frame); });
    };
    AlertPresenter::instance().setPorts(std::move(ports));
    AlertPresenter::instance().attachDeviceClears();
    // The leaving user's alerts stop before the realtime inbox does.
    static const auto removeStop =
        AccountSlots::instance().add(AccountSlot::InboxRouterStop, [](AccountSlotContext) -> QCoro::Task<void> {
            AlertPresenter::instance().stop();
            co_return;
        });
    Q_UNUSED(removeStop);
    QtMessageSoundSink::install();
    // Host calls before sign-in: early call actions wait for the sign-in client.
    CallSystemActionPorts callActions;
    callActions.waitForReady = [] { return supabase_ready::waitForSupabaseReady(); };
    CallSystemActions::setProcessPorts(std::move(callActions));
    registerEarlyNotificationChannelHandler();
    installNotificationHandoffs();
}

void startSignedInAlerts(const QString& userId, StateContainer& state, QObject* owner)
{
    AlertPresenter::instance().start(userId);
    // One listener per window for the life of its root view.
    static QPointer<QObject> listening;
    if (listening == owner)
        return;
    listening = owner;
    listen(state.read(appBadgeCountProvider), owner,
           [](int count) { AppBadgeService::instance().updateBadgeCount(count); }, true);
    StateContainer* container = &state;
    listen(state.read(navBadgeCountsProvider), owner,
           [container](const QMap<QString, int>& counts) { container->read(shownNavBadgeCountsProvider).show(counts); },
           true);
}

} // namespace tolvik
