#pragma once

#include "models/calendar/calendar_person.h"
#include "models/meetings/scheduled_call.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

// Who an address is shown as while its write is unsettled.
struct AddressIdentity
{
    bool linked = false;
    std::optional<QString> memberId; // none after an unlink
    QString name;
    bool operator==(const AddressIdentity&) const = default;
};

// The guests of a re-read meeting, by lower-cased address.
struct AddressLinksRead
{
    QMap<QString, CalendarPerson> guests;
    Instant updatedAt;
    bool operator==(const AddressLinksRead&) const = default;

    static AddressLinksRead fromMeeting(const ScheduledCall& meeting);
};

struct AddressLinksState
{
    QMap<QString, AddressIdentity> identities; // the optimistic overlay
    QSet<QString> pending;                     // addresses with a write in flight
    QMap<QString, QString> errors;             // the last failed write's message
    QMap<QString, AddressLinksRead> reads;     // by meeting id

    AddressLinksState _copy(std::optional<QMap<QString, AddressIdentity>> identities_ = {},
                            std::optional<QSet<QString>> pending_ = {},
                            std::optional<QMap<QString, QString>> errors_ = {},
                            std::optional<QMap<QString, AddressLinksRead>> reads_ = {}) const;

    // Whether the meeting's read serves a meeting copy updated at `updatedAt` (equal times stand).
    bool readStands(const QString& meetingId, Instant updatedAt) const;
    // The person a guest row shows for the meeting copy updated at `updatedAt`.
    CalendarPerson resolve(const CalendarPerson& person, const QString& meetingId, Instant updatedAt) const;

    bool operator==(const AddressLinksState&) const = default;
};

// Links and unlinks meeting guests' addresses to workspace members with an
// optimistic overlay, one write per address at a time, and re-reads the
// meeting after every write; the last-started re-read of a meeting counts.
class AddressLinksNotifier : public StateNotifier<AddressLinksState>
{
public:
    struct Actions
    {
        std::function<QCoro::Task<void>(QString address, QString memberId)> link;
        std::function<QCoro::Task<void>(QString address)> unlink;
        std::function<QCoro::Task<ScheduledCall>(QString meetingId)> read;
        std::function<void(const ScheduledCall& meeting)> apply;
    };

    explicit AddressLinksNotifier(Actions actions);

    // Complete once the write and its settle are done; failures stay in the state.
    [[nodiscard]] QCoro::Task<void> link(CalendarPerson guest, QString meetingId, QString memberId, QString name);
    [[nodiscard]] QCoro::Task<void> unlink(CalendarPerson guest, QString meetingId);
    // Forgets the meeting's read when the copy on screen is newer.
    void dropStaleRead(const QString& meetingId, Instant updatedAt);

    int readSeq() const { return _readSeq; }

    static QString linkFailureText(const std::exception_ptr& error);
    static QString unlinkFailureText(const std::exception_ptr& error);

private:
    [[nodiscard]] QCoro::Task<void> _write(CalendarPerson person, QString (*failureText)(const std::exception_ptr&),
                                           QString meetingId, std::function<QCoro::Task<void>(QString)> action,
                                           AddressIdentity identity);
    [[nodiscard]] QCoro::Task<void> _settle(QString meetingId, QString address);

    Actions _actions;
    int _readSeq = 0;
    QMap<QString, int> _appliedSeq;
};

// One notifier per signed-in user of the meetings, wired to the backend.
extern const Provider<AddressLinksNotifier> addressLinksProvider;

// The members offered for an address: no guests, no empty names, each user
// once (the first wins), sorted by lower-cased name.
QList<User> addressLinkCandidates(const QList<TeamMember>& members);

} // namespace tolvik
