#include "models/documents/document_insert_picker.h"

namespace tolvik {

QList<Document> documentsForInsertPicker(const QList<Document>& documents, const QString& query,
                                         const std::optional<QString>& currentId)
{
    const QString needle = query.trimmed().toLower();
    QList<Document> offered;
    for (const Document& document : documents) {
        if (document.type != DocumentType::markdown)
            continue;
        if (!needle.isEmpty() && !document.title.toLower().contains(needle))
            continue;
        offered.append(document);
    }
    if (currentId) {
        for (qsizetype i = 1; i < offered.size(); ++i)
            if (offered[i].id == *currentId) {
                offered.move(i, 0);
                break;
            }
    }
    return offered;
}

} // namespace tolvik
