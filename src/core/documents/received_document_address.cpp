#include "core/documents/received_document_address.h"

#include "core/text/inline_links.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvik {

namespace {

bool receivedDocumentStoredPath(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = text.split(separators);
    if (parts.size() < 3)
        return false;
    if (parts.first() != QLatin1String("documents") && parts.first() != QLatin1String("chat_uploads"))
        return false;
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

} // namespace

std::optional<QString> receivedDocumentAddress(const QString& text)
{
    if (isHttpUrl(text) || receivedDocumentStoredPath(text))
        return text;
    return std::nullopt;
}

} // namespace tolvik
