#include "models/documents/document_page_text.h"

#include "core/text/editor_js_serializer.h"
#include "models/documents/document.h"

#include <QRegularExpression>

namespace tolvik {

bool isPersistedDocumentId(const QString& id)
{
    // Anchored on both ends: "$" alone would let a trailing newline through.
    static const QRegularExpression uuid(
        QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(id).hasMatch();
}

QString editorMarkdownOf(const Document& document)
{
    const QString content = document.content.value_or(QString());
    if (EditorJSSerializer::isValidDocumentJson(content))
        return EditorJSSerializer::extractMarkdownFromJson(content);
    return content;
}

QString documentEntityKey(const QString& documentId)
{
    return QStringLiteral("DOC_") + documentId;
}

} // namespace tolvik
