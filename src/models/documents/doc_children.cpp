#include "models/documents/doc_children.h"

#include "core/chat/mention_tokens.h"
#include "core/documents/entity_id.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

bool hasDocChildren(const std::optional<QString>& text, int threadRoomCount)
{
    if (threadRoomCount > 0)
        return true;
    return text && !parseMentionTokens(*text).isEmpty();
}

DocChildren docChildren(const std::optional<QString>& text, const QList<DocCommentThread>& threads)
{
    DocChildren children;
    QList<DocCommentThread> ordered = threads;
    std::stable_sort(ordered.begin(), ordered.end(), [](const DocCommentThread& a, const DocCommentThread& b) {
        return !a.isResolved() && b.isResolved();
    });
    for (const DocCommentThread& thread : ordered) {
        const QString label = thread.info.anchorText.isEmpty() ? QStringLiteral("Comment") : thread.info.anchorText;
        children.threads.append({thread.chatRoomId, label, thread.isResolved(), thread.id});
    }
    QSet<QString> seen;
    for (const MentionToken& token : parseMentionTokens(text.value_or(QString()))) {
        const QString id = normalizeEntityId(token.id);
        const QString mark = token.kind + QLatin1Char('|') + id;
        if (seen.contains(mark))
            continue;
        seen.insert(mark);
        children.entities.append({id, token.label, token.kind});
    }
    return children;
}

} // namespace tolvik
