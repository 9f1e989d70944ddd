#pragma once

#include "models/calendar/meeting_invite.h"
#include "models/calendar/scheduling_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

class ChatInboxRouter;
class ScheduledCallService;
class SnapshotCache;

// The live delivery state of one meeting's invitations: read once, then "meetings.invites" events
// of that meeting replace it. None until the first read or event.
class MeetingInvitesNotifier final : public StateNotifier<std::optional<QList<MeetingInvite>>>
{
public:
    MeetingInvitesNotifier(QString meetingId, const ScheduledCallService* service, ChatInboxRouter* inbox);
    ~MeetingInvitesNotifier() override;

    // The first read; a failure leaves the state as it is.
    [[nodiscard]] QCoro::Task<void> load();

protected:
    void onDispose() override;

private:
    QString _meetingId;
    const ScheduledCallService* _service;
    QMetaObject::Connection _events;
    AliveToken _alive;
};

struct BookingPageState
{
    std::optional<BookingPageSettings> settings; // none until the first read succeeds
    bool saving = false;
    std::optional<QString> error; // the text of the last failed read or save
    bool operator==(const BookingPageState&) const = default;
};

// The signed-in user's public booking page, read on creation and saved optimistically.
class BookingPageNotifier final : public StateNotifier<BookingPageState>
{
public:
    explicit BookingPageNotifier(const ScheduledCallService* service);
    ~BookingPageNotifier() override;

    [[nodiscard]] QCoro::Task<void> load();
    // Shows the settings at once; a refusal puts the earlier ones back and answers false.
    [[nodiscard]] QCoro::Task<bool> save(BookingPageSettings settings);

protected:
    void onDispose() override;

private:
    const ScheduledCallService* _service;
    AliveToken _alive;
};

struct BusyHiddenState
{
    QSet<HiddenBusyBlock> hidden; // kept out of the busy time others see
    QSet<HiddenBusyBlock> saving; // changes being sent now
    bool loaded = false;          // read from the local copy or the backend at least once
    bool operator==(const BusyHiddenState&) const = default;
};

// The events the user keeps out of the busy time teammates and the assistant see: the local
// snapshot "calendar.busy-hidden" first, then the backend's pages; one change in flight per event.
class BusyHiddenNotifier final : public StateNotifier<BusyHiddenState>
{
public:
    static constexpr const char* kSnapshotKey = "calendar.busy-hidden";
    // The pages one load reads at most before it stops trusting the cursor.
    static constexpr int kMaxPages = 100;

    // Without a service (signed out) it stays empty and not loaded.
    BusyHiddenNotifier(const ScheduledCallService* service, SnapshotCache* snapshots, int maxPages = kMaxPages);
    ~BusyHiddenNotifier() override;

    [[nodiscard]] QCoro::Task<void> hydrate();
    // Every page to the end; a failure changes nothing. Stopped by the page bound, it adds what
    // it read to the set and leaves the local copy alone.
    [[nodiscard]] QCoro::Task<void> load();
    // False when a change of the same event is already in flight (nothing is sent); a refusal
    // puts the event back and is thrown on.
    [[nodiscard]] QCoro::Task<bool> setHidden(HiddenBusyBlock key, bool hidden);

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> start();
    void writeSnapshot();

    const ScheduledCallService* _service;
    SnapshotCache* _snapshots;
    int _maxPages;
    AliveToken _alive;
};

// The snapshot's payload: [{"source", "event_id"}, ...]; decoding keeps objects with both texts.
Json busyHiddenToJson(const QSet<HiddenBusyBlock>& hidden);
QSet<HiddenBusyBlock> busyHiddenFromJson(const Json& payload);

// What a refused setHidden tells the user: the message of a 422 refusal, else "Couldn't change
// whether this event shows as busy".
QString busyChangeFailureText(const std::exception_ptr& failure);

// One per meeting id while watched.
extern const FamilyProvider<MeetingInvitesNotifier, QString> meetingInvitesProvider;
// One per signed-in user, for the window's life.
extern const Provider<BookingPageNotifier> bookingPageProvider;
extern const Provider<BusyHiddenNotifier> busyHiddenProvider;

} // namespace tolvik
