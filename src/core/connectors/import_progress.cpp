#include "core/connectors/import_progress.h"

namespace tolvik {

namespace {

QString importProgressText(const Json& row, const char* key)
{
    if (!row.is_object())
        return {};
    const auto value = row.find(key);
    return value != row.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

bool importProgressNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-';
}

} // namespace

std::optional<QList<Json>> applyImportProgress(const QList<Json>& rows, const Json& event)
{
    if (!event.is_object())
        return std::nullopt;
    const auto id = event.find("import_id");
    if (id == event.end() || !id->is_string())
        return std::nullopt;
    std::optional<QList<Json>> next;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        if (!row.is_object())
            continue;
        const auto rowId = row.find("id");
        if (rowId == row.end() || *rowId != *id)
            continue;
        if (!next)
            next = rows;
        Json updated = row;
        for (const char* key : {"status", "import_phase", "files_processed", "file_count", "error_message"}) {
            if (const auto value = event.find(key); value != event.end())
                updated[key] = *value;
        }
        (*next)[i] = std::move(updated);
    }
    return next;
}

bool isRunningImport(const Json& row)
{
    const QString status = importProgressText(row, "status");
    return status == QStringLiteral("pending") || status == QStringLiteral("in_progress");
}

QList<Json> withoutFinishedImport(const QList<Json>& rows, const QString& importId)
{
    QList<Json> kept;
    for (const Json& row : rows) {
        if (importProgressText(row, "id") != importId || isRunningImport(row))
            kept.append(row);
    }
    return kept;
}

QList<Json> runningGitHubImports(const QList<Json>& rows)
{
    QList<Json> running;
    for (const Json& row : rows) {
        if (importProgressText(row, "source_type") == QStringLiteral("github") && isRunningImport(row))
            running.append(row);
    }
    return running;
}

bool importRefNamesRepository(const QString& sourceRef, const QString& fullName)
{
    if (fullName.isEmpty())
        return false;
    for (qsizetype at = sourceRef.indexOf(fullName, 0, Qt::CaseInsensitive); at >= 0;
         at = sourceRef.indexOf(fullName, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + fullName.size();
        const bool openBefore = at == 0 || !importProgressNameChar(sourceRef[at - 1]);
        const bool openAfter = end >= sourceRef.size() || !importProgressNameChar(sourceRef[end]);
        if (openBefore && openAfter)
            return true;
    }
    return false;
}

} // namespace tolvik
