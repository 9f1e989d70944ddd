#pragma once

#include "models/notifications/alert_frame.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class DesktopNotifications;
struct DesktopNotificationResponse;
class HostChannels;
class Preferences;

// The one poster and clearer of this device's banners: alerts go to the host
// as "postAlert" on "tolvik/notifications" with a stable numeric id and a
// payload a tap reads back; room banners are remembered (in memory and under
// "brisko_room_banner_ids_<room>") so reading the room can take them down.
// Posting and clearing never fail their caller.
class LocalNotificationService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTrackerNoticeId = 1414679374; // "TRKN"
    static constexpr qint64 kDeliveredListTimeoutMs = 800;
    static inline const QString kRoomBannerIdsPrefix = QStringLiteral("brisko_room_banner_ids_");
    static inline const QString kRoomCardTitlePrefix = QStringLiteral("brisko_room_card_title_");
    static inline const QString kInlineReplyPrefix = QStringLiteral("brisko_inline_reply_");

    // Null collaborators use the process ones.
    LocalNotificationService(HostChannels* channels, DesktopNotifications* plugin, Preferences* prefs,
                             QObject* parent = nullptr);
    ~LocalNotificationService() override;

    static LocalNotificationService& instance();

    // 30-bit one-at-a-time hash of the UTF-16 code units, 1..2^30-1.
    static int bannerIdOf(const QString& text);
    // "chat:<room>:<message>:<team>:<recipient>" for a room alert, else
    // "alert:" + the JSON of the target, room and message.
    static QString payloadOf(const AlertFrame& frame);
    static Json postAlertArguments(const AlertFrame& frame, bool playSound);

    using ResponseHandler = std::function<void(const DesktopNotificationResponse&)>;

    [[nodiscard]] QCoro::Task<void> initialize();
    // Where the plug-in's responses (taps, actions, replies, dismissals) go.
    void setResponseHandler(ResponseHandler handler) { _responseHandler = std::move(handler); }
    // Cancels the banner, also when the host lists it under that id; never fails.
    [[nodiscard]] QCoro::Task<void> cancelActive(int bannerId);
    [[nodiscard]] QCoro::Task<bool> requestPermissions();
    [[nodiscard]] QCoro::Task<void> showAlert(AlertFrame frame, bool playSound);
    // Rooms with a banner posted by this process.
    QSet<QString> roomsWithActiveBanners() const;
    // Those plus the rooms whose banners the host still shows.
    [[nodiscard]] QCoro::Task<QSet<QString>> roomsWithDeliveredBanners();
    [[nodiscard]] QCoro::Task<void> showTrackerNeverNotice(QString key, QString label);
    // A silent notice under a caller's id: a later one of the same id replaces it. A tap hands
    // `payload` (empty: none) to the response handler like any banner's.
    [[nodiscard]] QCoro::Task<void> showNotice(int id, QString title, QString body, QString payload = {});

    [[nodiscard]] QCoro::Task<void> clearForRoom(QString roomId, std::optional<qint64> readThroughSeq = std::nullopt,
                                                 std::optional<QString> recipientId = std::nullopt);
    [[nodiscard]] QCoro::Task<void> clearMessageAlerts(QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> clearPanelAlerts(QStringList panelIds, bool all);
    // True when the push was a dismissal ("type" "notif_dismiss"), handled or not.
    [[nodiscard]] QCoro::Task<bool> applyDismiss(Json data);

    // What must not outlive an account: stored payloads, inline replies, the
    // read records and the room card lines.
    static void clearStoredPayloads(Preferences& prefs);

    // Asks the notification tray to show its panel.
    void openNotificationTray();
    int openNotificationTrayCount() const { return _openTrayCount; }

Q_SIGNALS:
    void openNotificationTrayRequested(int count);

private:
    HostChannels& channels() const;
    DesktopNotifications* plugin() const;
    Preferences& prefs() const;
    void trackBannerId(const QString& roomId, int id);
    QList<int> bannerIdsFor(const QString& roomId) const;

    HostChannels* _channels;
    DesktopNotifications* _plugin;
    Preferences* _prefs;
    bool _initialized = false;
    QHash<QString, QSet<int>> _idsByRoom;
    int _openTrayCount = 0;
    ResponseHandler _responseHandler;
};

} // namespace tolvik
