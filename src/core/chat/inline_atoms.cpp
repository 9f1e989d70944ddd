#include "core/chat/inline_atoms.h"

#include "core/chat/mention_tokens.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

QList<InlineAtom> findInlineAtoms(const QString& text)
{
    // Entities are drawn from the entity reader, which also knows the older forms.
    static const QSet<QString> entityKinds = {QStringLiteral("task"),     QStringLiteral("subtask"),
                                              QStringLiteral("doc"),      QStringLiteral("document"),
                                              QStringLiteral("paragraph"), QStringLiteral("para")};
    QList<InlineAtom> found;
    for (const InlineLink& link : parseInlineLinks(text))
        found.append({link.start, link.end, link, QString()});
    for (const EntityMention& entity : EntityMentionParser::parse(text)) {
        found.append({entity.start, entity.end, std::nullopt,
                      entityTypeIcon(entity.type) + QStringLiteral(" @") + entity.title.value_or(entity.entityId)});
    }
    for (const MentionToken& token : parseMentionTokens(text)) {
        if (!entityKinds.contains(token.kind))
            found.append({token.start, token.end, std::nullopt, QLatin1Char('@') + token.label});
    }
    if (found.isEmpty())
        return found;
    std::stable_sort(found.begin(), found.end(),
                     [](const InlineAtom& a, const InlineAtom& b) { return a.start < b.start; });

    QList<InlineAtom> atoms;
    qsizetype position = 0;
    for (const InlineAtom& atom : std::as_const(found)) {
        if (atom.start < position)
            continue;
        atoms.append(atom);
        position = atom.end;
    }
    return atoms;
}

} // namespace tolvik
