#include "core/meetings/invite_suggestions.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

const InvitePerson* findById(const QList<InvitePerson>& people, const QString& id)
{
    for (const InvitePerson& person : people) {
        if (person.userId == id)
            return &person;
    }
    return nullptr;
}

const InvitePerson* findByEmail(const QList<InvitePerson>& people, const QString& email)
{
    for (const InvitePerson& person : people) {
        if (person.email && person.email->trimmed().compare(email, Qt::CaseInsensitive) == 0)
            return &person;
    }
    return nullptr;
}

InviteSuggestion personSuggestion(const InvitePerson& person)
{
    InviteSuggestion suggestion;
    suggestion.kind = InviteSuggestion::Kind::person;
    suggestion.person = person;
    return suggestion;
}

} // namespace

bool looksLikeEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(text.trimmed()).hasMatch();
}

QList<InviteSuggestion> inviteSuggestions(const QSet<QString>& invitedIds, const QSet<QString>& invitedEmails,
                                          const QList<InvitePerson>& found, const QString& query,
                                          const QList<InvitePerson>& members,
                                          const std::optional<QString>& currentUserId)
{
    const QString needle = query.trimmed().toLower();
    QList<InviteSuggestion> out;
    QSet<QString> listed;
    for (const InvitePerson& member : members) {
        if (invitedIds.contains(member.userId) || listed.contains(member.userId))
            continue;
        const InvitePerson* searched = findById(found, member.userId);
        if (!needle.isEmpty() && !member.name.toLower().contains(needle) && !searched)
            continue;
        out.append(personSuggestion(searched ? *searched : member));
        listed.insert(member.userId);
    }
    if (!needle.isEmpty()) {
        for (const InvitePerson& person : found) {
            if (invitedIds.contains(person.userId) || listed.contains(person.userId))
                continue;
            out.append(personSuggestion(person));
            listed.insert(person.userId);
        }
    }
    if (looksLikeEmail(query)) {
        const QString email = query.trimmed();
        const InvitePerson* owner = findByEmail(found, email);
        if (!owner)
            owner = findByEmail(members, email);
        InviteSuggestion line;
        if (owner && currentUserId && owner->userId == *currentUserId) {
            line.kind = InviteSuggestion::Kind::note;
            line.text = QStringLiteral("That's you");
        } else if ((owner && invitedIds.contains(owner->userId)) || invitedEmails.contains(email.toLower())
                   || invitedEmails.contains(email)) {
            line.kind = InviteSuggestion::Kind::note;
            line.text = (owner ? owner->name : email) + QStringLiteral(" is already invited");
        } else {
            line.kind = InviteSuggestion::Kind::email;
            line.text = email;
        }
        out.append(line);
    }
    return out;
}

} // namespace tolvik
