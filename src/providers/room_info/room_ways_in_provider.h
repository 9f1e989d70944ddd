#pragma once

#include "models/ways_in/event_source.h"
#include "models/ways_in/room_intake.h"
#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

class WaysInService;

// The item keys of the actions that are not about one existing source.
inline const QString kWaysInNewHook = QStringLiteral("new-hook");
inline const QString kWaysInNewForm = QStringLiteral("new-form");
inline const QString kWaysInIntake = QStringLiteral("intake");
inline const QString kWaysInGitHub = QStringLiteral("github");

struct RoomWaysInState
{
    std::optional<RoomIntake> intake;         // none: nothing loaded yet
    std::optional<QList<EventSource>> sources; // none: nothing loaded yet
    bool loadFailed = false;
    QMap<QString, bool> busy;        // item key -> running
    QMap<QString, QString> errors;   // item key -> the last failure's sentence
    // Source id -> secret hook URL revealed by this client's last rotation.
    // Only ever in memory: never in the snapshot, never logged.
    QMap<QString, QString> hookUrls;

    bool isBusy(const QString& item) const { return busy.value(item, false); }

    // A value left out keeps the old one.
    RoomWaysInState copyWith(std::optional<RoomIntake> intake = std::nullopt,
                             std::optional<QList<EventSource>> sources = std::nullopt,
                             std::optional<bool> loadFailed = std::nullopt,
                             std::optional<QMap<QString, bool>> busy = std::nullopt,
                             std::optional<QMap<QString, QString>> errors = std::nullopt,
                             std::optional<QMap<QString, QString>> hookUrls = std::nullopt) const;
    bool operator==(const RoomWaysInState&) const = default;
};

// One room's ways in: cached first, then fetched; every action marks its item
// busy and leaves its failure as a sentence under the item, never as an
// exception. Actions started before the holder goes still finish on the
// server, but their outcome is neither shown nor cached.
class RoomWaysInNotifier final : public StateNotifier<RoomWaysInState>
{
public:
    // `service` outlives the holder and every action it starts.
    RoomWaysInNotifier(QString roomId, WaysInService* service, QString userId);

    const QString& roomId() const { return _roomId; }
    const QString& userId() const { return _userId; }

    // The snapshot (unless a refresh filled the state first), then a refresh.
    [[nodiscard]] QCoro::Task<void> load();
    // The intake and the sources at once; a failure keeps what was shown and sets loadFailed.
    [[nodiscard]] QCoro::Task<void> refreshWaysIn();

    [[nodiscard]] QCoro::Task<void> createWebhook();
    [[nodiscard]] QCoro::Task<void> createForm(QString title);
    [[nodiscard]] QCoro::Task<void> finishForm(EventSource source, QString title);
    [[nodiscard]] QCoro::Task<bool> saveForm(EventSource source, SourceFormSettings form);
    // Shown at once, put back when the server refuses.
    [[nodiscard]] QCoro::Task<void> setNotify(EventSource source, bool notify);
    [[nodiscard]] QCoro::Task<void> rotate(EventSource source);
    // Under `item` when given ("github" for the route), else the source's id.
    [[nodiscard]] QCoro::Task<void> disable(EventSource source, std::optional<QString> item = std::nullopt);
    // Binds an existing address (`addressId`) or makes one on the hosted-mail tool (`create`).
    [[nodiscard]] QCoro::Task<bool> bindIntake(std::optional<QString> addressId,
                                               std::optional<HostedIntakeAddress> create = std::nullopt);
    [[nodiscard]] QCoro::Task<void> releaseIntake();
    [[nodiscard]] QCoro::Task<void> routeGitHubHere();

private:
    using Self = QPointer<RoomWaysInNotifier>;
    static bool alive(const Self& self) { return self && !self->isDisposed(); }

    void startItem(const QString& item);
    static void endItem(const Self& self, const QString& item, std::exception_ptr error = nullptr);
    // Sets the state and writes the snapshot of its lists.
    void commit(RoomWaysInState next);
    static void upsert(const Self& self, const EventSource& source);
    static void storeHookUrl(const Self& self, const QString& sourceId, const QString& hookUrl);
    [[nodiscard]] static QCoro::Task<void> mint(Self self, WaysInService* service, EventSource source);
    [[nodiscard]] static QCoro::Task<EventSource> createAndPlace(Self self, WaysInService* service,
                                                                 QString displayName, QString roomId, QString slug);
    // rotate and finishForm, safe to run once the holder is gone.
    [[nodiscard]] static QCoro::Task<void> mintUnderId(Self self, WaysInService* service, EventSource source);
    [[nodiscard]] static QCoro::Task<void> finishUnderId(Self self, WaysInService* service, EventSource source,
                                                         QString title);
    [[nodiscard]] static QCoro::Task<void> finishFormSteps(Self self, WaysInService* service, EventSource source,
                                                           QString title);

    QString _roomId;
    WaysInService* _service;
    QString _userId;
};

// The ways-in service handed to screens (the process-wide instance).
extern const Provider<AccountServiceNotifier<WaysInService>> waysInServiceProvider;

// One holder per room while something watches it, made afresh when the
// signed-in user changes; creating it starts load().
extern const FamilyProvider<RoomWaysInNotifier, QString> roomWaysInProvider;

} // namespace tolvik
