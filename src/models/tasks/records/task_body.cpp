#include "models/tasks/records/task_body.h"

#include "models/tasks/records/task.h"

#include <QRegularExpression>

namespace tolvik {

TaskBodyParts extractFirstImage(const QString& body)
{
    TaskBodyParts parts;
    if (body.isEmpty())
        return parts;
    static const QRegularExpression image(QStringLiteral(R"re(!\[([^\]]*)\]\(([^)\s]+)(?:\s+"[^"]*")?\))re"));
    const QRegularExpressionMatch match = image.match(body);
    if (!match.hasMatch()) {
        parts.bodyText = body;
        return parts;
    }
    const QString before = body.left(match.capturedStart());
    QString after = body.mid(match.capturedEnd());
    if (after.startsWith(QLatin1String("\n\n")))
        after.remove(0, 2);
    else if (after.startsWith(QLatin1Char('\n')))
        after.remove(0, 1);
    parts.bodyText = QString(before + after).trimmed();
    const QString alt = match.captured(1);
    parts.imageAlt = alt.isEmpty() ? QStringLiteral("Reported screenshot") : alt;
    parts.imageUrl = match.captured(2);
    parts.imageMarkdown = match.captured(0);
    return parts;
}

QString taskBodyColumn(const Task& task)
{
    return !task->questDocument.isEmpty() || task->description.isEmpty() ? QStringLiteral("quest_document")
                                                                           : QStringLiteral("description");
}

} // namespace tolvik
