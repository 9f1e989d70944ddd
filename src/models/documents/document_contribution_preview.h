#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// An agent's proposal to put conversation text into a document, as its
// approval preview describes it. Pure.
enum class DocumentContributionKind { confirm, suggestion, undo };
// "document_contribution_confirm", "document_suggestion", "document_contribution_undo".
std::optional<DocumentContributionKind> documentContributionKindFrom(const Json& value);
QString documentContributionWire(DocumentContributionKind kind);
// The approval card's actions: "Add to document" / "Don't add", "Accept suggestion" / "Decline",
// "Undo" / "Keep".
QString documentContributionAcceptLabel(DocumentContributionKind kind);
QString documentContributionDeclineLabel(DocumentContributionKind kind);

struct DocumentContributionEdit
{
    QString oldText;
    QString newText;

    bool operator==(const DocumentContributionEdit&) const = default;
};

struct DocumentContributionPreview
{
    DocumentContributionKind type = DocumentContributionKind::confirm;
    QString documentTitle = QStringLiteral("Untitled");
    std::optional<QString> authorName;
    std::optional<QString> summary;
    QList<DocumentContributionEdit> edits;
    std::optional<qint64> peopleGainingAccess;
    bool outsideContent = false;
    std::optional<qint64> versionNumber;

    // None unless a map whose "type" is one of the three kinds.
    static std::optional<DocumentContributionPreview> fromPreview(const Json& preview);
    QString headline() const;

    bool operator==(const DocumentContributionPreview&) const = default;
};

} // namespace tolvik
