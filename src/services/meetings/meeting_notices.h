#pragma once

#include "models/calendar/calendar_item.h"
#include "models/meeting_capture/capture_offer.h"
#include "models/meeting_capture/meeting_card.h"
#include "services/meetings/meeting_capture_port.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class Clock;
struct LiveCapture;
class MeetingCaptureService;

// The cards and the recording pill the host draws outside the app window: the offer to record a
// detected call, the reminder before a meeting, the short notices about a recording. Every decision
// is taken here from the capture service's state; the host only draws and reports clicks over
// "tolvik/meeting_notices". One per account session, beside its capture service.
class MeetingNotices final : public QObject
{
public:
    static inline const QString kChannel = QStringLiteral("tolvik/meeting_notices");
    static constexpr int kRoomOptionLimit = 15;
    static constexpr qint64 kNoticeCloseMs = 8'000;
    static constexpr qint64 kReminderShownMs = 600'000;
    static inline const QString kMoreRoomsId = QStringLiteral("__more");

    struct Parts
    {
        MeetingCaptureService* service = nullptr;
        Clock* clock = nullptr; // required
        // One app-to-host call; its result and failure are ignored.
        std::function<QCoro::Task<void>(QString method, Json arguments)> invokeHost;
        // Whether the app is active (the application state by default).
        std::function<bool()> appActive;
        // Shows the main window and gives it focus.
        std::function<void()> showApp;
    };

    explicit MeetingNotices(Parts parts);
    ~MeetingNotices() override;
    static MeetingNotices& of(AccountSession& session);

    // Stores the lookups; the first call also starts following the service and refreshes.
    void attach(NoticeLookups lookups);
    bool attached() const { return _attached; }
    // Brings cards and pill in line with the service; nothing before attach.
    void refresh();
    void setHomeShown(bool shown);
    std::optional<QString> workspaceName(const QString& workspaceId) const;
    void setShowApp(std::function<void()> showApp) { _parts.showApp = std::move(showApp); }

    // The host's calls: "cardAction", "cardPick", "cardClosed", "pillClicked", "pillStopClicked",
    // "quitRequested".
    [[nodiscard]] QCoro::Task<Json> handleNativeCall(QString method, Json arguments);

    const std::optional<MeetingCard>& shownCard() const { return _shown; }

    // The card builders, with their exact texts.
    struct OfferCardInput
    {
        CaptureOffer offer;
        QList<CardOption> workspaces;
        QList<CardOption> rooms;
        std::optional<QString> workspaceName; // of the offer's workspace; only with workspace choices
        std::optional<QString> roomName;
        bool expanded = false;
    };
    static MeetingCard offerCard(const OfferCardInput& input);
    static MeetingCard upcomingCard(const CalendarMeetingItem& meeting, Instant now);
    static MeetingCard teamCard(const LiveCapture& live);
    static MeetingCard stopRefusedCard(const LiveCapture& live);
    static MeetingCard endedCard(const LiveCapture& live, qint64 sinceConnectMs);
    // "New room", the first 15 rooms and "More rooms…" when there are more.
    static QList<CardOption> offerRoomOptions(const QList<QPair<QString, QString>>& rooms,
                                              const std::optional<QString>& roomId);

private:
    struct PillState
    {
        bool homeShown = false;
        bool recording = false;
        std::optional<Instant> connectedAt;
        std::optional<QString> title;
        bool operator==(const PillState&) const = default;
    };

    MeetingCard _offerCard(const CaptureOffer& offer) const;
    void _show(const MeetingCard& card);
    void _close(bool intoPill = false);
    void _pushPill();
    void _recordingEnded(const LiveCapture& live);
    [[nodiscard]] QCoro::Task<void> _cardAction(QString kind, QString action);
    [[nodiscard]] QCoro::Task<void> _cardPick(QString pick, std::optional<QString> option);
    void _showApp();
    bool _appActive() const;
    void _invoke(QString method, Json arguments);
    Instant _now() const;

    Parts _parts;
    QPointer<MeetingCaptureService> _service;
    std::optional<NoticeLookups> _lookups;
    bool _attached = false;
    std::optional<MeetingCard> _shown;
    std::optional<QString> _shownMap; // the text form of the shown card's map
    std::optional<QString> _expandedOfferId;
    std::optional<QString> _teamShownFor;
    std::optional<QString> _endedRoomId;
    std::optional<QString> _endedThreadId;
    std::optional<PillState> _pill;
    bool _homeShown = false;
};

} // namespace tolvik
