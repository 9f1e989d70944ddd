#include "models/sharing/shared_item.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>

namespace tolvik {

namespace {

QString sharedItemTextOr(const Json& item, std::string_view key, const QString& fallback)
{
    return JsonRead::text(item, key).value_or(fallback);
}

bool sharedItemIsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool sharedItemIsWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// The part after the last "." when it is at most five characters long.
std::optional<QString> sharedItemDotExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString ext = name.mid(dot + 1);
    if (ext.isEmpty() || ext.size() > 5)
        return std::nullopt;
    return ext;
}

} // namespace

QString sharedItemType(const Json& item)
{
    return sharedItemTextOr(item, "type", QStringLiteral("text"));
}

Json emptySharedTextItem()
{
    return Json{{"type", "text"}, {"content", ""}};
}

Json sharedItemForFile(const QString& path)
{
    const QFileInfo info(path);
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    QString type = QStringLiteral("file");
    if (mime.startsWith(u"image/"))
        type = QStringLiteral("image");
    else if (mime.startsWith(u"video/"))
        type = QStringLiteral("video");
    else if (mime.startsWith(u"audio/"))
        type = QStringLiteral("audio");
    Json item = Json::object();
    item["type"] = type;
    item["content"] = info.fileName();
    item["filePath"] = info.absoluteFilePath();
    item["mimeType"] = mime;
    item["fileSize"] = static_cast<qint64>(info.size());
    return item;
}

std::optional<Json> sharedItemFromArguments(const QStringList& arguments)
{
    QStringList given;
    for (const QString& argument : arguments) {
        if (!argument.isEmpty())
            given.append(argument);
    }
    if (given.isEmpty())
        return std::nullopt;
    const bool allFiles = std::all_of(given.cbegin(), given.cend(), sharedItemIsFile);
    if (allFiles) {
        if (given.size() == 1)
            return sharedItemForFile(given.first());
        Json items = Json::array();
        for (const QString& path : std::as_const(given))
            items.push_back(sharedItemForFile(path));
        return Json{{"type", "multiple"}, {"items", std::move(items)}};
    }
    if (given.size() == 1 && sharedItemIsWebAddress(given.first())) {
        Json item{{"type", "url"}};
        item["content"] = given.first().trimmed();
        return item;
    }
    Json item{{"type", "text"}};
    item["content"] = given.join(QLatin1Char(' '));
    return item;
}

QStringList absoluteShareArguments(const QStringList& arguments, const QString& folder)
{
    QStringList out;
    const QDir base(folder);
    for (const QString& argument : arguments) {
        const QFileInfo info(base, argument);
        out.append(!argument.isEmpty() && QFileInfo(argument).isRelative() && info.isFile() ? info.absoluteFilePath()
                                                                                             : argument);
    }
    return out;
}

bool shareComposeSupportsCaption(const Json& item)
{
    static const QStringList captioned{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                                       QStringLiteral("multiple"), QStringLiteral("text"), QStringLiteral("url")};
    return captioned.contains(sharedItemType(item));
}

QString shareComposeHumanSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824, 'f', 1) + QStringLiteral(" GB");
}

SharedFileIcon shareComposeFileIcon(const std::optional<QString>& mimeType)
{
    if (!mimeType)
        return SharedFileIcon::file;
    const QString& mime = *mimeType;
    if (mime.startsWith(u"audio/"))
        return SharedFileIcon::audio;
    if (mime == u"application/pdf")
        return SharedFileIcon::pdf;
    if (mime.contains(u"word"))
        return SharedFileIcon::document;
    if (mime.contains(u"sheet") || mime.contains(u"excel"))
        return SharedFileIcon::spreadsheet;
    if (mime.contains(u"zip"))
        return SharedFileIcon::archive;
    return SharedFileIcon::file;
}

QString shareComposeFileDetail(const Json& item)
{
    QStringList parts;
    if (const std::optional<QString> mime = JsonRead::text(item, "mimeType"))
        parts.append(*mime);
    if (const std::optional<qint64> size = JsonRead::integer(item, "fileSize"))
        parts.append(shareComposeHumanSize(*size));
    return parts.join(QStringLiteral(" · "));
}

QStringList shareComposeImagePaths(const Json& item)
{
    QStringList paths;
    for (const Json& part : JsonRead::objectList(item, "items")) {
        const QString path = JsonRead::text(part, "filePath").value_or(QString());
        if (JsonRead::text(part, "type") == QStringLiteral("image") && !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QStringList sendToImagePaths(const Json& item)
{
    const QString type = sharedItemType(item);
    QStringList paths;
    if (type == u"image") {
        const QString path = JsonRead::text(item, "filePath").value_or(QString());
        if (sharedItemIsFile(path))
            paths.append(path);
    } else if (type == u"multiple") {
        for (const QString& path : shareComposeImagePaths(item)) {
            if (sharedItemIsFile(path))
                paths.append(path);
        }
    }
    return paths;
}

QString sendToPreviewTitle(const Json& item)
{
    const QString type = sharedItemType(item);
    if (type == u"image") {
        const qsizetype shown = sendToImagePaths(item).size();
        return shown <= 1 ? QStringLiteral("Photo") : QString::number(shown) + QStringLiteral(" Photos");
    }
    if (type == u"video")
        return QStringLiteral("Video");
    if (type == u"audio")
        return QStringLiteral("Audio");
    if (type == u"url")
        return sharedItemTextOr(item, "content", QStringLiteral("Link"));
    if (type == u"text")
        return sharedItemTextOr(item, "content", QStringLiteral("Text"));
    if (type == u"multiple") {
        const Json* items = JsonRead::field(item, "items");
        const qsizetype count = items && items->is_array() ? qsizetype(items->size()) : 0;
        return QString::number(count) + QStringLiteral(" items");
    }
    return sharedItemTextOr(item, "content", QStringLiteral("File"));
}

QString sendToPreviewSubtitle(const Json& item)
{
    const QString type = sharedItemType(item);
    if (type == u"text")
        return QStringLiteral("Text message");
    if (type == u"url")
        return sharedItemTextOr(item, "content", QStringLiteral("Link"));
    QStringList parts;
    if (const std::optional<qint64> size = sendToFileSize(item))
        parts.append(sendToSizeText(*size));
    if (const std::optional<QString> ext = sendToExtension(item))
        parts.append(ext->toUpper());
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" · "));
    if (type == u"video")
        return QStringLiteral("Video");
    if (type == u"audio")
        return QStringLiteral("Audio");
    if (type == u"multiple")
        return QStringLiteral("Attachments");
    return QStringLiteral("File");
}

std::optional<qint64> sendToFileSize(const Json& item)
{
    if (const std::optional<qint64> size = JsonRead::integer(item, "fileSize"))
        return size;
    const QString path = JsonRead::text(item, "filePath").value_or(QString());
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

QString sendToSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

std::optional<QString> sendToExtension(const Json& item)
{
    const std::optional<QString> name = JsonRead::has(item, "content") ? JsonRead::text(item, "content")
                                                                       : JsonRead::text(item, "filePath");
    if (name) {
        if (const std::optional<QString> ext = sharedItemDotExtension(*name))
            return ext->toUpper();
    }
    const QString mime = JsonRead::text(item, "mimeType").value_or(QString());
    const qsizetype slash = mime.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= mime.size())
        return std::nullopt;
    return mime.mid(slash + 1).toUpper();
}

QString sendToSummary(const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first();
    if (names.size() == 2)
        return names.first() + QStringLiteral(", ") + names.at(1);
    return names.first() + QStringLiteral(" + ") + QString::number(names.size() - 1) + QStringLiteral(" more");
}

} // namespace tolvik
