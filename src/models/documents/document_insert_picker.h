#pragma once

#include "models/documents/document.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The documents chat content may be put into: the Markdown ones whose title holds the query
// (trimmed, any case), in list order, with the current document moved to the front.
QList<Document> documentsForInsertPicker(const QList<Document>& documents, const QString& query,
                                         const std::optional<QString>& currentId);

} // namespace tolvik
