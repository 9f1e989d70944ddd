#include "core/documents/document_file_names.h"

namespace tolvik {

namespace {

QString documentFileNamesStem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

QString normalizeFileName(const QString& name)
{
    if (name.isEmpty())
        return {};
    return documentFileNamesStem(name).trimmed().toLower();
}

bool documentFileNamesMatch(const QString& a, const QString& b)
{
    const QString left = a.trimmed().toLower();
    const QString right = b.trimmed().toLower();
    if (left.isEmpty() || right.isEmpty())
        return false;
    if (left == right)
        return true;
    // Only a name that lacks the other's extension may stand for it.
    return left == documentFileNamesStem(right).trimmed() || documentFileNamesStem(left).trimmed() == right;
}

QString guessDocumentMimeType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    struct Row
    {
        const char* extension;
        const char* mime;
    };
    static constexpr Row kRows[] = {
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"txt", "text/plain"},
        {"md", "text/markdown"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
    };
    for (const Row& row : kRows) {
        if (extension == QLatin1String(row.extension))
            return QString::fromLatin1(row.mime);
    }
    return QStringLiteral("application/octet-stream");
}

} // namespace tolvik
