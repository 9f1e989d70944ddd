#include "core/documents/document_import_rules.h"

#include <QUrl>

namespace tolvik {

ImportFileKind importFileKindOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return ImportFileKind::generic;
    const QString ext = fileName.mid(dot + 1).toLower();
    if (ext == QLatin1String("pdf"))
        return ImportFileKind::pdf;
    if (ext == QLatin1String("doc") || ext == QLatin1String("docx"))
        return ImportFileKind::wordProcessing;
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx"))
        return ImportFileKind::spreadsheet;
    if (ext == QLatin1String("ppt") || ext == QLatin1String("pptx"))
        return ImportFileKind::presentation;
    if (ext == QLatin1String("txt") || ext == QLatin1String("md"))
        return ImportFileKind::plainText;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png")
        || ext == QLatin1String("gif"))
        return ImportFileKind::image;
    return ImportFileKind::generic;
}

QString formatImportFileSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    // QString::number formats in the C locale, so the point never becomes a comma.
    if (bytes < kb)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < mb)
        return QString::number(double(bytes) / kb, 'f', 1) + QStringLiteral(" KB");
    if (bytes < gb)
        return QString::number(double(bytes) / mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / gb, 'f', 1) + QStringLiteral(" GB");
}

QString importTitleFromFileName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

std::optional<QString> importUrlFormError(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter a URL");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.path().startsWith(QLatin1Char('/')))
        return QStringLiteral("Please enter a valid URL");
    return std::nullopt;
}

} // namespace tolvik
