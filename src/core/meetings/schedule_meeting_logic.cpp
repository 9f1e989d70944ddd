#include "core/meetings/schedule_meeting_logic.h"

#include "core/text/email_address.h"

#include <QHash>
#include <QRegularExpression>


namespace tolvik {

namespace {

InviteSuggestion meetingPersonSuggestion(const InvitePerson& person, bool fromTeam)
{
    InviteSuggestion suggestion;
    suggestion.kind = InviteSuggestion::Kind::person;
    suggestion.person = person;
    suggestion.fromTeam = fromTeam;
    return suggestion;
}

InviteSuggestion meetingTextSuggestion(InviteSuggestion::Kind kind, const QString& text)
{
    InviteSuggestion suggestion;
    suggestion.kind = kind;
    suggestion.text = text;
    return suggestion;
}

} // namespace

bool isInviteEmail(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!isEmailAddress(trimmed))
        return false;
    // The shape is isEmailAddress's; invites further want a real top-level part.
    static const QRegularExpression topLevel(QStringLiteral("\\.[a-z]{2,}$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return topLevel.match(trimmed).hasMatch();
}

QList<InviteSuggestion> inviteSuggestions(const QSet<QString>& excludedIds, const QStringList& invitedEmails,
                                          const QList<InvitePerson>& found, const QString& query,
                                          const QList<InvitePerson>& group,
                                          const std::optional<QString>& currentUserId)
{
    const QString needle = query.trimmed().toLower();
    QHash<QString, InvitePerson> foundById;
    for (const InvitePerson& person : found)
        foundById.insert(person.userId, person); // a later result wins

    QList<InviteSuggestion> out;
    QSet<QString> kept;
    for (const InvitePerson& person : group) {
        if (excludedIds.contains(person.userId))
            continue;
        const auto searched = foundById.constFind(person.userId);
        const bool hit = searched != foundById.constEnd();
        if (!needle.isEmpty() && !person.name.toLower().contains(needle) && !hit)
            continue;
        out.append(meetingPersonSuggestion(hit ? *searched : person, true));
        kept.insert(person.userId);
    }
    if (!needle.isEmpty()) {
        for (const InvitePerson& person : found) {
            if (kept.contains(person.userId) || excludedIds.contains(person.userId))
                continue;
            out.append(meetingPersonSuggestion(person, false));
        }
    }
    if (!isInviteEmail(needle))
        return out;

    const InvitePerson* match = nullptr;
    for (const InvitePerson& person : found) {
        if (person.email.value_or(QString()).toLower() == needle) {
            match = &person;
            break;
        }
    }
    if (match && excludedIds.contains(match->userId)) {
        const bool self = currentUserId && match->userId == *currentUserId;
        out.append(meetingTextSuggestion(InviteSuggestion::Kind::note,
                                         self ? QStringLiteral("That's you")
                                              : match->name + QStringLiteral(" is already invited")));
    } else if (!match && !invitedEmails.contains(needle)) {
        out.append(meetingTextSuggestion(InviteSuggestion::Kind::email, needle));
    }
    return out;
}

InviteTeam resolveInviteTeam(const QList<InvitePerson>& otherTeams, const QList<InvitePerson>& workspacePeople,
                             const std::optional<QString>& workspaceName)
{
    if (workspacePeople.isEmpty())
        return {QStringLiteral("People in your teams"), otherTeams};
    if (workspaceName && !workspaceName->isEmpty())
        return {QStringLiteral("Your team · ") + *workspaceName, workspacePeople};
    return {QStringLiteral("Your team"), workspacePeople};
}

QStringList emailsWithTyped(const QStringList& invitedEmails, const QList<InviteSuggestion>& suggestions)
{
    for (const InviteSuggestion& suggestion : suggestions) {
        if (suggestion.kind == InviteSuggestion::Kind::email)
            return invitedEmails + QStringList{suggestion.text};
    }
    return invitedEmails;
}

std::optional<QStringList> mergeParticipantIds(const std::optional<QStringList>& givenIds, const QStringList& chosenIds)
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            if (!seen.contains(id)) {
                seen.insert(id);
                out.append(id);
            }
        }
    };
    if (givenIds)
        add(*givenIds);
    add(chosenIds);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString defaultMeetingTitle(const std::optional<QString>& roomName)
{
    const QString trimmed = roomName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Meeting") : trimmed;
}

} // namespace tolvik
