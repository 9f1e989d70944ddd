#include "core/chat/composer_routing.h"

#include "core/chat/mention_tokens.h"

namespace tolvik {
namespace {

qsizetype composerRoutingFirstNonBlank(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

} // namespace

bool isSlashCommand(const QString& text)
{
    const qsizetype at = composerRoutingFirstNonBlank(text);
    return at < text.size() && text.at(at) == QLatin1Char('/');
}

ComposerAddress composerAddress(const QString& text)
{
    if (isSlashCommand(text))
        return ComposerAddress{ComposerAddressKind::command, std::nullopt, {}};
    const QList<MentionToken> tokens = parseMentionTokens(text);
    if (tokens.isEmpty() || tokens.first().start != composerRoutingFirstNonBlank(text))
        return ComposerAddress{};

    const MentionToken& first = tokens.first();
    if (first.kind == QLatin1String("user"))
        return ComposerAddress{ComposerAddressKind::person, first.id, {}};
    ComposerAddressKind kind;
    if (first.kind == QLatin1String("doc") || first.kind == QLatin1String("document"))
        kind = ComposerAddressKind::document;
    else if (first.kind == QLatin1String("task") || first.kind == QLatin1String("subtask"))
        kind = ComposerAddressKind::task;
    else
        return ComposerAddress{};

    QStringList people;
    for (const MentionToken& token : tokens) {
        if (token.kind == QLatin1String("user") && !people.contains(token.id))
            people.append(token.id);
    }
    return ComposerAddress{kind, first.id, people};
}

QString pageMentionToken(const QString& pageId, bool isTask, const QString& title)
{
    const QString label = title.trimmed();
    return buildMentionToken(isTask ? QStringLiteral("task") : QStringLiteral("doc"), pageId,
                             label.isEmpty() ? QStringLiteral("Untitled") : label);
}

} // namespace tolvik
