#include "models/documents/document_contribution_preview.h"

#include "utils/json/json_read.h"

namespace tolvik {
namespace {

std::optional<QString> contributionText(const Json& preview, const char* key)
{
    const std::optional<QString> text = JsonRead::text(preview, key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<DocumentContributionKind> documentContributionKindFrom(const Json& value)
{
    const std::optional<QString> wire = JsonRead::text(value);
    if (wire == QLatin1String("document_contribution_confirm"))
        return DocumentContributionKind::confirm;
    if (wire == QLatin1String("document_suggestion"))
        return DocumentContributionKind::suggestion;
    if (wire == QLatin1String("document_contribution_undo"))
        return DocumentContributionKind::undo;
    return std::nullopt;
}

QString documentContributionWire(DocumentContributionKind kind)
{
    switch (kind) {
    case DocumentContributionKind::confirm:
        return QStringLiteral("document_contribution_confirm");
    case DocumentContributionKind::suggestion:
        return QStringLiteral("document_suggestion");
    case DocumentContributionKind::undo:
        return QStringLiteral("document_contribution_undo");
    }
    return {};
}

QString documentContributionAcceptLabel(DocumentContributionKind kind)
{
    switch (kind) {
    case DocumentContributionKind::confirm:
        return QStringLiteral("Add to document");
    case DocumentContributionKind::suggestion:
        return QStringLiteral("Accept suggestion");
    case DocumentContributionKind::undo:
        return QStringLiteral("Undo");
    }
    return {};
}

QString documentContributionDeclineLabel(DocumentContributionKind kind)
{
    switch (kind) {
    case DocumentContributionKind::confirm:
        return QStringLiteral("Don't add");
    case DocumentContributionKind::suggestion:
        return QStringLiteral("Decline");
    case DocumentContributionKind::undo:
        return QStringLiteral("Keep");
    }
    return {};
}

std::optional<DocumentContributionPreview> DocumentContributionPreview::fromPreview(const Json& preview)
{
    const Json* type = JsonRead::field(preview, "type");
    const std::optional<DocumentContributionKind> kind = type ? documentContributionKindFrom(*type) : std::nullopt;
    if (!kind)
        return std::nullopt;
    DocumentContributionPreview out;
    out.type = *kind;
    out.documentTitle = contributionText(preview, "document_title").value_or(QStringLiteral("Untitled"));
    out.authorName = contributionText(preview, "author_name");
    out.summary = contributionText(preview, "summary");
    for (const Json& edit : JsonRead::objectList(preview, "diff"))
        out.edits.append({JsonRead::text(edit, "old").value_or(QString()), JsonRead::text(edit, "new").value_or(QString())});
    out.peopleGainingAccess = JsonRead::truncatedInteger(preview, "people_gaining_access");
    out.versionNumber = JsonRead::truncatedInteger(preview, "version_number");
    out.outsideContent = JsonRead::boolean(preview, "outside_content") == true;
    return out;
}

QString DocumentContributionPreview::headline() const
{
    switch (type) {
    case DocumentContributionKind::confirm: return QStringLiteral("Add your message to ") + documentTitle;
    case DocumentContributionKind::suggestion: return QStringLiteral("Suggested change to ") + documentTitle;
    case DocumentContributionKind::undo: return QStringLiteral("Added to ") + documentTitle;
    }
    return documentTitle;
}

} // namespace tolvik
