#pragma once

#include "core/calendar/meeting_proposal.h"
#include "models/calendar/availability.h"
#include "models/meetings/scheduled_call.h"
#include "providers/meetings/meeting_screen_ports.h"
#include "utils/async/alive_token.h"
#include "widgets/calendar/guest_links_list.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class Clock;
class ProposalEditableTitle;
class StateContainer;
struct ChatMessage;

struct MeetingProposalInputs
{
    MeetingProposalCardData card;
    std::optional<QString> viewerId;
    QString agentName;
    QString roomId;
    bool viewerIsGuest = false;
};

// The card an agent's meeting proposal draws in its bubble: suggested times to book, the booked,
// hidden, cancelled and expired lines, and edits of title and length. Every action shows its
// outcome at once and puts the previous status back when it fails, with one error line.
class MeetingProposalOptions : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNarrowBelow = 448;
    static constexpr int kMaxWidth = 600;
    // The length picker's minutes: 15, 30, 45, 60 and 90 with the current length, ascending.
    static QList<int> lengthChoices(int current);

    MeetingProposalOptions(MeetingProposalInputs inputs, MeetingProposalPorts ports, QWidget* parent = nullptr);
    ~MeetingProposalOptions() override;

    // The message changed on the server: a new status drops the optimistic one.
    void setCard(const MeetingProposalCardData& card);

    ProposalStatus status() const { return _localStatus.value_or(_in.card.status); }
    const std::optional<QString>& busyAction() const { return _busy; }
    const std::optional<QString>& errorLine() const { return _error; }
    // The line shown instead of the open body ("Booked …", "Hidden. …"), empty with the body.
    QString lineText() const;
    QString title() const;
    int duration() const;
    bool footerStacked() const { return _narrow; }
    ProposalEditableTitle* titleControl() const { return _titleControl; }
    // The guests' links under "People" while the proposal can be edited; none without guests' ports.
    GuestLinksList* guestLinksList() const { return _linksList; }
    const QList<AvailabilitySlot>& bestSlots() const { return _best; }
    const QList<AvailabilitySlot>& moreSlots() const { return _more; }
    const std::optional<Instant>& selectedStart() const { return _selectedStart; }

    void selectSlot(Instant start);
    [[nodiscard]] QCoro::Task<void> book();
    [[nodiscard]] QCoro::Task<void> dismiss();
    [[nodiscard]] QCoro::Task<void> restore();
    [[nodiscard]] QCoro::Task<void> saveTitle(QString title);
    [[nodiscard]] QCoro::Task<void> saveLength(int minutes);
    // The people: one taken out, or a guest invited by e-mail (sent a link to pick a time).
    [[nodiscard]] QCoro::Task<void> removePerson(QString userId);
    [[nodiscard]] QCoro::Task<void> inviteEmail(QString address);
    [[nodiscard]] QCoro::Task<void> addPerson(QString userId, QString name);
    [[nodiscard]] QCoro::Task<void> removeEmail(QString address);
    QStringList people() const;
    // The invited addresses; none when the card counts some this panel never saw.
    std::optional<QStringList> inviteEmails() const;
    int emailCount() const;
    [[nodiscard]] QCoro::Task<void> retrySave();
    [[nodiscard]] QCoro::Task<void> loadTimes();
    // Other times are open by default only when nothing is a best time.
    bool moreTimesOpen() const { return _moreOpen.value_or(_best.isEmpty()); }
    AvailabilityQuery query() const;
    // The guest view: a live check of the picked time first, then the booking decides.
    [[nodiscard]] QCoro::Task<void> guestBook();
    const std::optional<QString>& guestRefusal() const { return _guestRefusal; }
    void noneWork();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PendingEdit
    {
        QString basis;
        ProposalChange change;
    };
    [[nodiscard]] QCoro::Task<void> run(QString key, ProposalStatus target, std::function<QCoro::Task<void>()> action,
                                        QString failureText, std::optional<Instant> start = std::nullopt,
                                        std::optional<Instant> end = std::nullopt);
    [[nodiscard]] QCoro::Task<void> save(ProposalChange change, QString field);
    [[nodiscard]] QCoro::Task<void> loadMeeting();
    std::optional<ProposalChange> pendingEdit() const;
    ProposalChange currentChange() const;
    bool expired() const;
    bool isReschedule() const { return _in.card.rescheduleMeetingId.has_value(); }
    bool mayAct() const;
    bool editable() const;
    std::optional<AvailabilitySlot> selectedSlot() const;
    bool slotFitsForGuest(const AvailabilitySlot& slot) const;
    QWidget* buildPeople(bool editing);
    QWidget* buildGuestFooter();
    Instant now() const;

    void rebuild();
    // Watches the guest's open times for the current length (a reload reads them again).
    void watchGuestTimes(bool reload);
    void showGuestTimes(const GuestTimesState& times);
    QWidget* buildLine(const QString& text, QWidget* action);
    QWidget* buildOpen();
    QWidget* buildTimes();
    QWidget* buildFooter();

    MeetingProposalInputs _in;
    MeetingProposalPorts _ports;
    std::optional<ProposalStatus> _localStatus;
    std::optional<Instant> _localStart;
    std::optional<Instant> _localEnd;
    std::optional<QString> _busy;
    std::optional<QString> _error;
    std::optional<PendingEdit> _pending;
    int _savesInFlight = 0;
    std::optional<QString> _savingField;
    std::optional<std::pair<ProposalChange, QString>> _saveFailure;
    std::optional<GuestLinksSent> _guestLinks;
    // Kept across rebuilds so its notes and its list survive them.
    QPointer<GuestLinksList> _linksList;
    std::optional<Instant> _selectedStart;
    std::optional<Availability> _availability;
    std::optional<QString> _timesError;
    QList<AvailabilitySlot> _best;
    QList<AvailabilitySlot> _more;
    std::optional<bool> _moreOpen;
    QStringList _knownEmails;
    QMap<QString, QString> _pickedNames;
    bool _addOpen = false;
    std::optional<QString> _guestRefusal;
    bool _guestTimesLoaded = false;
    // The guest's open times: the holder watched for the current length.
    GuestTimesNotifier* _guestTimes = nullptr;
    QMetaObject::Connection _guestTimesWatch;
    std::optional<ScheduledCall> _meeting;
    bool _meetingLoaded = false;
    bool _narrow = false;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    ProposalEditableTitle* _titleControl = nullptr;
    AliveToken _alive;
};

// The card of a "meeting_proposal" message while smart scheduling is on; nullptr otherwise.
QWidget* meetingProposalCardOf(StateContainer& state, const ChatMessage& message, QWidget* parent);

} // namespace tolvik
