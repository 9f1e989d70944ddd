#pragma once

#include "core/calls/call_tile_inputs.h"
#include "models/calls/call_people.h"
#include "models/chat/rooms/chat_participant.h"
#include "screens/sharing/people_search_results.h"
#include "utils/time/clock.h"
#include "widgets/common/layer_controller.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class CallPersonMenuButton;
class CallSidePanel;
class JoinRequestRow;
class SectionLabel;

struct CallPeopleActions
{
    // Invites the addresses; an empty list asks for a guest link only.
    std::function<QCoro::Task<CreateCallInvitesResult>(QStringList emails)> inviteEmails;
    // True when the text reached the clipboard.
    std::function<bool(const QString& text)> copyToClipboard;
};

// What the page hands the people panel; it rebuilds the panel's inputs on every change.
struct CallPeoplePanelInputs
{
    QList<CallPerson> roster;
    std::function<CallPersonControls(const CallPerson&)> controlsFor;
    std::function<std::optional<PeerAudio>(const CallPerson&)> peerAudioFor;
    QList<PendingJoinRequest> knocks;
    bool knocksLoading = false;
    std::function<QCoro::Task<void>(PendingJoinRequest)> onAdmit;
    std::function<QCoro::Task<void>(PendingJoinRequest)> onDeny;
    QList<ChatParticipant> ringing;
    std::function<void(const ChatParticipant&)> onRing;
    std::shared_ptr<const ParticipantSearchFunction> search;
    QSet<QString> excludeIds;
    CallPeopleActions actions;
    std::optional<QString> meetingLink;
};

// The body of the call's people panel: the search field, then those waiting to join (knocks),
// who is in the call and who is being rung; a search term hides the knocks and the ringing and
// lists people to ring or an address to invite. Its header actions copy an invite link and the
// meeting's link. Outcomes are told as toasts of the nearest layer scope (none without one); the
// roster, knocks and ringing are the page's, the panel only shows them.
class CallPeoplePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kCopiedMs = 2000;
    static constexpr qint64 kInviteLinkToastMs = 30000;

    explicit CallPeoplePanel(CallPeoplePanelInputs inputs, Scheduler& scheduler, QWidget* parent = nullptr);
    ~CallPeoplePanel() override;

    // The side panel "People" around a new panel, with its header actions; closing is told by
    // the side panel's closeRequested.
    static CallSidePanel* inSidePanel(CallPeoplePanelInputs inputs, Scheduler& scheduler);

    void setInputs(CallPeoplePanelInputs inputs);
    const CallPeoplePanelInputs& inputs() const { return _inputs; }

    // Left to right, for the side panel's header.
    QList<QWidget*> headerActions() const;
    AppSearchField* searchField() const { return _field; }
    AppIconButton* inviteLinkButton() const { return _inviteLink; }
    AppIconButton* meetingLinkButton() const { return _meetingLink; }
    PeopleSearchResults* searchResults() const { return _results; }

    QString query() const { return _query; }
    void setQuery(const QString& query);
    bool creatingInviteLink() const { return _creatingInviteLink; }
    bool meetingLinkCopied() const { return _meetingLinkCopied; }

    // What the body shows now, top to bottom (tests and the screenshot tour read it).
    QStringList captions() const;
    QList<JoinRequestRow*> knockRows() const;
    // The in-call rows: the people, then those being rung.
    QList<QWidget*> callRows() const;
    // The options button of a person's row; nullptr when the row has none.
    CallPersonMenuButton* menuButtonOf(const QWidget* row) const;

    [[nodiscard]] QCoro::Task<void> inviteEmail(QString address);
    [[nodiscard]] QCoro::Task<void> copyInviteLink();
    void copyMeetingLink();

Q_SIGNALS:
    void pinToggled(const QString& identity);
    void volumeChanged(const QString& identity, int volume, bool save);
    void mutedForMeChanged(const QString& identity, bool muted);

private:
    void rebuildKnocks();
    void rebuildCall();
    void applyTerm();
    void syncSearch();
    void syncHeader();
    void toast(const QString& message, LayerToastTone tone = LayerToastTone::neutral,
               std::optional<QString> description = std::nullopt,
               std::optional<LayerToastAction> action = std::nullopt, qint64 durationMs = 4000);
    QWidget* personRow(const CallPerson& person);
    QWidget* ringingRow(const ChatParticipant& participant);
    QWidget* resultTrailing(const ChatParticipant& participant);
    QString term() const;

    CallPeoplePanelInputs _inputs;
    Scheduler& _scheduler;
    QString _query;
    bool _creatingInviteLink = false;
    bool _meetingLinkCopied = false;
    int _toastCounter = 0;
    TimerHandle _copiedTimer;
    AppSearchField* _field = nullptr;
    QVBoxLayout* _knocks = nullptr;
    QVBoxLayout* _call = nullptr;
    PeopleSearchResults* _results = nullptr;
    QPointer<AppIconButton> _inviteLink;
    QPointer<AppIconButton> _meetingLink;
    QStringList _knockCaptions;
    QStringList _callCaptions;
    QList<JoinRequestRow*> _knockRows;
    QList<QWidget*> _callRows;
    SectionLabel* _callCaption = nullptr;
    QList<std::pair<QString, QWidget*>> _personRows;
    QList<QWidget*> _ringingRows;
};

} // namespace tolvik
