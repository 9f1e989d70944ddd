#include "models/agents/draft_filing_preview.h"

#include "utils/json/json_read.h"

#include <QHash>
#include <QRegularExpression>

namespace tolvik {

namespace {

QString draftFilingTextForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QStringList draftFilingNames(const Json& preview)
{
    QStringList names;
    const Json* list = JsonRead::field(preview, "beyond");
    if (!list || !list->is_array())
        return names;
    for (const Json& entry : *list) {
        if (!entry.is_null())
            names.append(draftFilingTextForm(entry));
    }
    return names;
}

} // namespace

std::optional<DraftFilingPreview> DraftFilingPreview::tryParse(const Json& preview)
{
    if (JsonRead::text(preview, "type") != QLatin1String("draft_filing"))
        return std::nullopt;
    const Json* draft = JsonRead::object(preview, "draft");
    if (!draft)
        return std::nullopt;
    const std::optional<QString> id = JsonRead::text(*draft, "id");
    const std::optional<QString> entity = JsonRead::text(*draft, "entity_id");
    if (!id || !entity)
        return std::nullopt;
    DraftFilingPreview p;
    p.draftId = *id;
    p.entityId = *entity;
    p.kind = JsonRead::text(*draft, "kind").value_or(entity->startsWith(QLatin1String("TASK_")) ? QStringLiteral("task")
                                                                                                 : QStringLiteral("document"));
    const qsizetype underscore = entity->indexOf(QLatin1Char('_'));
    p.sourceId = JsonRead::text(*draft, "source_id").value_or(underscore >= 0 ? entity->mid(underscore + 1) : *entity);
    if (const Json* changes = JsonRead::object(*draft, "changes")) {
        for (auto it = changes->begin(); it != changes->end(); ++it)
            p.changes.append({QString::fromStdString(it.key()), it.value()});
    }
    p.summary = JsonRead::text(*draft, "summary").value_or(JsonRead::text(preview, "summary").value_or(QString()));
    p.title = JsonRead::text(*draft, "title");
    if (!p.title)
        p.title = JsonRead::text(preview, "title");
    p.beyond = draftFilingNames(preview);
    return p;
}

QString entityDraftFieldLabel(const QString& key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("title"), QStringLiteral("Title")},
        {QStringLiteral("description"), QStringLiteral("Description")},
        {QStringLiteral("quest_document"), QStringLiteral("Description")},
        {QStringLiteral("key_results"), QStringLiteral("Key results")},
        {QStringLiteral("status"), QStringLiteral("Status")},
        {QStringLiteral("priority"), QStringLiteral("Priority")},
        {QStringLiteral("planning_role"), QStringLiteral("Role")},
        {QStringLiteral("estimated_hours"), QStringLiteral("Estimate")},
        {QStringLiteral("due_date"), QStringLiteral("Due")},
        {QStringLiteral("start_date"), QStringLiteral("Start")},
        {QStringLiteral("depends_on"), QStringLiteral("Depends on")},
        {QStringLiteral("blocks"), QStringLiteral("Blocks")},
        {QStringLiteral("attached_document_ids"), QStringLiteral("Documents")},
        {QStringLiteral("content"), QStringLiteral("Body")},
    };
    if (const auto it = labels.constFind(key); it != labels.constEnd())
        return *it;
    QString label = key;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString entityDraftValueText(const Json& value)
{
    if (value.is_null() || (value.is_array() && value.empty()))
        return QStringLiteral("None");
    if (value.is_array()) {
        QStringList parts;
        for (const Json& entry : value)
            parts.append(draftFilingTextForm(entry));
        return parts.join(QStringLiteral(", "));
    }
    const QString text = draftFilingTextForm(value).trimmed();
    if (text.isEmpty())
        return QStringLiteral("None");
    static const QRegularExpression datePrefix(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
    if (datePrefix.match(text).hasMatch())
        return text.left(10);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return QString(text).replace(spaces, QStringLiteral(" "));
}

QStringList filingBeyond(const Json& preview)
{
    if (JsonRead::boolean(preview, "filing") != true)
        return {};
    return draftFilingNames(preview);
}

} // namespace tolvik
