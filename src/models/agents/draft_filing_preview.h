#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tolvik {

// An approval that files a draft change to a task or document.
struct DraftFilingPreview
{
    QString draftId;
    QString entityId;
    QString kind;     // "task" or "document"
    QString sourceId; // the task's or document's own id
    QList<std::pair<QString, Json>> changes; // in the map's order
    QString summary;
    std::optional<QString> title;
    QStringList beyond;

    // A preview map of "type" "draft_filing" whose "draft" has text "id" and "entity_id".
    static std::optional<DraftFilingPreview> tryParse(const Json& preview);
};

// "Title", "Key results", "Due"...; other keys with "_" made blanks.
QString entityDraftFieldLabel(const QString& key);
// "None" for nothing; lists joined with ", "; dates without their time.
QString entityDraftValueText(const Json& value);
// The names under "beyond" when "filing" is true.
QStringList filingBeyond(const Json& preview);

} // namespace tolvik
