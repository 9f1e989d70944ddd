#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Pure rules shared by every surface that schedules a meeting, invites people to one or files
// something into a room.
namespace tolvik {

// A person offered for inviting.
struct InvitePerson
{
    QString userId;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> email; // only people from a search that have an address

    bool operator==(const InvitePerson&) const = default;
};

// One line of the invite list: a person, an e-mail address to invite, or a note about the typed
// address ("That's you", "<name> is already invited").
struct InviteSuggestion
{
    enum class Kind { person, email, note };
    Kind kind = Kind::person;
    InvitePerson person; // person
    bool fromTeam = false; // person: under the group header rather than found by search
    QString text;          // email: the trimmed, lower-case address; note: the note

    bool operator==(const InviteSuggestion&) const = default;
};

// The one e-mail test of invite fields: `isEmailAddress` of the trimmed text, with a top-level
// part of two or more letters.
bool isInviteEmail(const QString& text);

// The ordered suggestions for `query`: first the group people not excluded whose name holds the
// trimmed, lower-cased query (all of them for an empty query) or whom the search found (given as
// the search's entry); then, for a non-empty query, the other people found and not excluded. A
// query that is an e-mail address adds, last, an e-mail suggestion or a note.
QList<InviteSuggestion> inviteSuggestions(const QSet<QString>& excludedIds, const QStringList& invitedEmails,
                                          const QList<InvitePerson>& found, const QString& query,
                                          const QList<InvitePerson>& group,
                                          const std::optional<QString>& currentUserId = std::nullopt);

struct InviteTeam
{
    QString header;
    QList<InvitePerson> people;

    bool operator==(const InviteTeam&) const = default;
};

// The group header and the people under it: the active workspace's people, or those of the other
// teams when the workspace has nobody.
InviteTeam resolveInviteTeam(const QList<InvitePerson>& otherTeams, const QList<InvitePerson>& workspacePeople,
                             const std::optional<QString>& workspaceName);

// The invited addresses plus a typed valid address not yet added, so it is invited on submit.
QStringList emailsWithTyped(const QStringList& invitedEmails, const QList<InviteSuggestion>& suggestions);

// Given ids then chosen ids, first occurrence kept; none rather than an empty list.
std::optional<QStringList> mergeParticipantIds(const std::optional<QStringList>& givenIds, const QStringList& chosenIds);

QString defaultMeetingTitle(const std::optional<QString>& roomName);

} // namespace tolvik
