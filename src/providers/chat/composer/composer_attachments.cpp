#include "providers/chat/composer/composer_attachments.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_media_send.h"
#include "utils/async/async_errors.h"

#include <QSet>

#include <cmath>
#include <initializer_list>

namespace tolvik {

namespace {

constexpr qint64 kComposerAttachmentsMiB = 1048576LL;
constexpr qint64 kComposerAttachmentsGiB = 1073741824LL;

QString composerAttachmentsExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

QSet<QString> composerAttachmentsSet(std::initializer_list<const char*> items)
{
    QSet<QString> out;
    for (const char* item : items)
        out.insert(QString::fromLatin1(item));
    return out;
}

} // namespace

bool isComposerVideoExtension(const QString& extension)
{
    static const QSet<QString> video = composerAttachmentsSet(
        {"mp4", "m4v", "mov", "mpg", "mpeg", "m2v", "mpv", "avi", "divx", "xvid", "mkv", "mk3d", "mka", "mks",
         "webm", "flv", "f4v", "f4p", "f4a", "f4b", "wmv", "wma", "asf", "qt", "3gp", "3g2", "3gpp", "3gpp2",
         "ts", "mts", "m2ts", "vob", "ogv", "ogg", "rm", "rmvb", "ra", "rv", "ifo", "mod", "tod", "dv", "hdv",
         "amv", "drc", "gifv", "mng", "nsv", "roq", "svi", "viv", "yuv", "wtv", "mxf"});
    return video.contains(extension);
}

bool isComposerAudioExtension(const QString& extension)
{
    static const QSet<QString> audio = composerAttachmentsSet({"mp3", "m4a", "m4b", "aac", "wav", "wave", "oga",
                                                               "opus", "flac", "aiff", "aif", "aifc", "amr", "weba",
                                                               "caf", "3ga"});
    return audio.contains(extension);
}

MessageType stagedMessageType(const QString& fileName)
{
    static const QSet<QString> image = composerAttachmentsSet({"jpg", "jpeg", "png", "gif", "webp", "bmp", "svg"});
    const QString extension = composerAttachmentsExtension(fileName);
    if (image.contains(extension))
        return MessageType::image;
    if (isComposerVideoExtension(extension))
        return MessageType::video;
    if (isComposerAudioExtension(extension))
        return MessageType::audio;
    return MessageType::file;
}

QString stagedAttachmentId(qint64 epochMs, qsizetype pendingCount)
{
    return QStringLiteral("att_%1_%2").arg(epochMs).arg(pendingCount);
}

QString uploadTooLargeText(const QString& fileName, qint64 size, qint64 limit)
{
    const auto amount = [](qint64 bytes) -> QString {
        if (bytes < kComposerAttachmentsGiB)
            return QString::number(double(bytes) / double(kComposerAttachmentsMiB), 'f', 0) + QStringLiteral(" MB");
        return QString::number(double(bytes) / double(kComposerAttachmentsGiB), 'f', 1) + QStringLiteral(" GB");
    };
    return fileName + QStringLiteral(" is ") + amount(size) + QStringLiteral(", larger than the ") + amount(limit)
           + QStringLiteral(" this server accepts.");
}

QString formatUploadBytes(qint64 bytes)
{
    if (bytes < kComposerAttachmentsGiB)
        return QString::number(double(bytes) / double(kComposerAttachmentsMiB), 'f', 2) + QStringLiteral(" MB");
    return QString::number(double(bytes) / double(kComposerAttachmentsGiB), 'f', 2) + QStringLiteral(" GB");
}

QString formatEstimatedUploadDuration(qint64 bytes)
{
    constexpr qint64 bytesPerSecond = 2097152;
    const qint64 seconds = bytes <= 0 ? 0 : (bytes + bytesPerSecond - 1) / bytesPerSecond;
    if (seconds < 90)
        return QString::number(seconds) + QStringLiteral("s");
    const qint64 minutes = std::llround(double(seconds) / 60.0);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral("h");
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QStringLiteral("m");
}

QString largeUploadShownName(const QString& fileName)
{
    if (fileName.size() <= 48)
        return fileName;
    return fileName.left(45) + QStringLiteral("…");
}

bool isComposerTooLargeError(const std::exception_ptr& error)
{
    if (const auto* upload = failureAs<DioException>(error))
        return isTooLargeUploadError(*upload);
    // The backend refuses the upload link itself with 413 "file_too_large".
    if (const auto* backend = failureAs<BackendApiException>(error))
        return backend->status() == 413;
    const auto* other = failureAs<std::exception>(error);
    return other && isTooLargeUploadError(*other);
}

std::optional<int> uploadErrorStatus(const std::exception_ptr& error)
{
    if (const auto* dio = failureAs<DioException>(error)) {
        if (dio->response() && dio->response()->status > 0)
            return dio->response()->status;
        return std::nullopt;
    }
    if (const auto* backend = failureAs<BackendApiException>(error))
        return backend->status();
    return std::nullopt;
}

} // namespace tolvik
