#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// A person offered for inviting.
struct InvitePerson
{
    QString userId;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> email;

    bool operator==(const InvitePerson&) const = default;
};

// One line of the invite list: a person, an e-mail address to invite, or a note about the typed
// address ("That's you", "<name> is already invited").
struct InviteSuggestion
{
    enum class Kind { person, email, note };
    Kind kind = Kind::person;
    InvitePerson person; // person
    QString text;        // email: the address; note: the note

    bool operator==(const InviteSuggestion&) const = default;
};

// The ordered suggestions for `query`: first the team members not invited whose name holds the
// trimmed, lower-cased query (all of them for an empty query) or whom the search found (given as
// the search's entry); then, for a non-empty query, the other people found and not invited. A
// query that is an e-mail address adds, last, an e-mail suggestion or a note.
QList<InviteSuggestion> inviteSuggestions(const QSet<QString>& invitedIds, const QSet<QString>& invitedEmails,
                                          const QList<InvitePerson>& found, const QString& query,
                                          const QList<InvitePerson>& members,
                                          const std::optional<QString>& currentUserId = std::nullopt);

// Whether `text` (trimmed) reads as one e-mail address.
bool looksLikeEmail(const QString& text);

} // namespace tolvik
