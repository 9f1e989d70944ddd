#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallSystem;
class Preferences;
struct CallMediaCredentials;

// One banner as a push describes it.
struct PushAlert
{
    QString id;
    QString roomId;
    QString panelId;
    QString title;
    QString body;
    QString soundKind; // "message" or "none"
    std::optional<Instant> createdAt;

    // Nothing unless the push carries a title or a body.
    static std::optional<PushAlert> fromPush(const Json& data);
};

// This device's banners, as the push worker uses them.
class PushBanners
{
public:
    virtual ~PushBanners() = default;
    virtual void initialize() = 0;
    virtual void showAlert(const PushAlert& alert, bool playSound) = 0;
    // Removes the banners that a dismissal from another device names.
    virtual void applyDismiss(const Json& data) = 0;
};

// What the push worker reads and calls; unset members skip their step.
struct BackgroundPushPorts
{
    std::shared_ptr<CallSystem> calls;
    std::function<void(const CallMediaCredentials&)> prepareMedia;
    std::shared_ptr<PushBanners> banners;
    // This room was read through that sequence on some device.
    std::function<bool(QString roomId, QString serverSeq)> isPushAlreadyRead;
    std::function<bool(std::optional<Instant> createdAt, QString panelId)> isPanelAlreadyRead;
    std::function<bool(QString kind)> isNeedsYou;
    // The signed-in user's token for work without the interface; none: no request.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // Empty: AppConstants::backendUrl().
    std::function<QString()> backendUrl;
    // The auth client's user (calendar refresh).
    std::function<std::optional<QString>()> signedInUserId;
    // Holds "brisko_last_auth_user_id" and "callShown_<id>".
    Preferences* prefs = nullptr;
    // The folder of the per-user notification ledgers.
    QString ledgerFolder;
};

// Handles one push that arrives while no window of the app runs: rings and
// their stand-downs, chat banners (unless read or already announced) with a
// delivery acknowledgement, needs-you alerts, dismissals and the calendar.
class BackgroundPushHandler
{
public:
    explicit BackgroundPushHandler(BackgroundPushPorts ports);

    // Returns when the push is handled; never throws.
    [[nodiscard]] QCoro::Task<void> handleBackgroundPush(Json data);
    [[nodiscard]] QCoro::Task<void> dismissRingFromBackground(Json data);

private:
    [[nodiscard]] QCoro::Task<void> presentRing(Json data);
    [[nodiscard]] QCoro::Task<void> showChatBanner(Json data);
    [[nodiscard]] QCoro::Task<void> ackChatDelivery(QString roomId);
    [[nodiscard]] QCoro::Task<void> refreshCalendar();
    void showNeedsYouAlert(const Json& data);
    QString backendUrl() const;
    std::optional<QString> lastUserId() const;

    BackgroundPushPorts _ports;
};

// Where pushes enter: the carrier (or a test) delivers a push's data map.
class PushIntake
{
public:
    explicit PushIntake(std::shared_ptr<BackgroundPushHandler> handler) : _handler(std::move(handler)) {}
    [[nodiscard]] QCoro::Task<void> deliver(Json data);

private:
    std::shared_ptr<BackgroundPushHandler> _handler;
};

} // namespace tolvik
