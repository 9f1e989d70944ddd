#include "models/library/library_bulk.h"

namespace tolvik {

QString libraryDocumentCount(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" document") : QStringLiteral(" documents"));
}

QString libraryBulkMessage(LibraryBulkAction action, int total, int failures)
{
    const bool archive = action == LibraryBulkAction::archive;
    if (failures >= total && total > 0)
        return QStringLiteral("Couldn't ") + (archive ? QStringLiteral("archive") : QStringLiteral("move to trash"))
               + QStringLiteral(" the documents");
    const QString done = archive ? QStringLiteral("Archived") : QStringLiteral("Moved to trash");
    if (failures <= 0)
        return done + QStringLiteral(": ") + libraryDocumentCount(total);
    return done + QStringLiteral(": ") + libraryDocumentCount(total - failures) + QStringLiteral(", ")
           + QString::number(failures) + QStringLiteral(" failed");
}

} // namespace tolvik
