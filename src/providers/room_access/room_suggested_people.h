#pragma once

#include "models/user/suggested_person.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The suggestions as last read: a failure or a new read keeps the list read before.
struct SuggestedPeopleRead
{
    enum class Phase { loading, loaded, failed };
    Phase phase = Phase::loading;
    std::optional<QList<SuggestedPerson>> people; // the loaded list, else the one kept

    bool operator==(const SuggestedPeopleRead&) const = default;
};

struct RoomSuggestedPeopleState
{
    SuggestedPeopleRead people;
    QSet<QString> adding;             // user ids whose addition is on its way
    QMap<QString, QString> failures;  // user id -> sentence shown under the person

    // The current list; with a call id only the people heard on that call.
    QList<SuggestedPerson> shown(const std::optional<QString>& callId = std::nullopt) const;

    RoomSuggestedPeopleState copyWith(std::optional<SuggestedPeopleRead> people,
                                      std::optional<QSet<QString>> adding = std::nullopt,
                                      std::optional<QMap<QString, QString>> failures = std::nullopt) const;
    bool operator==(const RoomSuggestedPeopleState&) const = default;
};

using SuggestedPeopleReader = std::function<QCoro::Task<QList<SuggestedPerson>>(QString roomId)>;
using RoomMemberAdder = std::function<QCoro::Task<void>(QString roomId, QString userId)>;
using RoomParticipantsRefresher = std::function<QCoro::Task<void>(QString roomId)>;
using SuggestionDismisser = std::function<QCoro::Task<void>(QString callId, QString userId)>;

// The five operations a room's suggestions use; tests replace any of them.
extern const Provider<ValueNotifier<std::shared_ptr<const SuggestedPeopleReader>>> suggestedPeopleReaderProvider;
extern const Provider<ValueNotifier<std::shared_ptr<const RoomMemberAdder>>> roomMemberAdderProvider;
// Defined beside the chat state (providers/chat/rooms/chat_lent_holders.cpp), whose rosters it refreshes.
extern const Provider<ValueNotifier<std::shared_ptr<const RoomParticipantsRefresher>>> roomParticipantsRefresherProvider;
extern const Provider<ValueNotifier<std::shared_ptr<const SuggestionDismisser>>> suggestionDismisserProvider;

// Names a call's speaker label in its transcript: call id, label, name, user id (empty: none), merge.
using SpeakerLabelRenamer =
    std::function<QCoro::Task<void>(QString callId, QString speaker, QString name, QString userId, bool merge)>;
// How a room's holder gets its renamer, which the window's root installs from the calls (ranked
// above the rooms); none: an added person's label is left as it was.
using SpeakerLabelRenamerSource = std::function<SpeakerLabelRenamer(StateContainer& state)>;
extern const Provider<ValueNotifier<std::shared_ptr<const SpeakerLabelRenamerSource>>> roomSpeakerRenamerProvider;

// The sentence part that says why a suggestion's add or dismissal failed.
QString suggestedPeopleReason(std::exception_ptr error);

// People heard in a room's calls who are not its members, with adding and
// hiding them. People added or dismissed through this holder stay out of
// every list it publishes for as long as it lives.
class RoomSuggestedPeopleNotifier final : public StateNotifier<RoomSuggestedPeopleState>
{
public:
    struct Operations
    {
        SuggestedPeopleReader read;
        RoomMemberAdder add;
        RoomParticipantsRefresher refresh;
        SpeakerLabelRenamer rename; // none: labels are left as they are
        SuggestionDismisser dismiss;
    };

    RoomSuggestedPeopleNotifier(QString roomId, Operations operations);

    const QString& roomId() const { return _roomId; }

    [[nodiscard]] QCoro::Task<void> load();
    // True when the person was added; false while the same person is being
    // added already, or when the backend refused (the sentence is kept).
    [[nodiscard]] QCoro::Task<bool> add(SuggestedPerson person, std::optional<QString> renameOn = std::nullopt);
    [[nodiscard]] QCoro::Task<void> dismiss(SuggestedPerson person);

private:
    QList<SuggestedPerson> visible(const QList<SuggestedPerson>& people) const;
    std::optional<QList<SuggestedPerson>> currentList() const;

    QString _roomId;
    Operations _operations;
    QSet<QString> _hidden;
};

// One holder per room while something watches it; creating it starts a read.
extern const FamilyProvider<RoomSuggestedPeopleNotifier, QString> roomSuggestedPeopleProvider;

} // namespace tolvik
