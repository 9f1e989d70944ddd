#include "services/chat/chat_media_send.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/time/clock.h"

#include <QHash>
#include <QRegularExpression>

#include <functional>

namespace tolvik {
namespace {

const QHash<QString, QString>& chatMediaSendTypes()
{
    static const QHash<QString, QString> types = [] {
        struct Row
        {
            const char* type;
            std::initializer_list<const char*> extensions;
        };
        const Row rows[] = {
            {"image/jpeg", {"jpg", "jpeg"}},
            {"image/png", {"png"}},
            {"image/gif", {"gif"}},
            {"image/webp", {"webp"}},
            {"image/bmp", {"bmp"}},
            {"image/svg+xml", {"svg"}},
            {"image/heic", {"heic"}},
            {"image/heif", {"heif"}},
            {"application/pdf", {"pdf"}},
            {"application/msword", {"doc"}},
            {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}},
            {"application/vnd.ms-excel", {"xls"}},
            {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {"xlsx"}},
            {"application/vnd.ms-powerpoint", {"ppt"}},
            {"application/vnd.openxmlformats-officedocument.presentationml.presentation", {"pptx"}},
            {"text/plain", {"txt"}},
            {"application/rtf", {"rtf"}},
            {"text/markdown", {"md"}},
            {"text/csv", {"csv"}},
            {"application/json", {"json"}},
            {"application/xml", {"xml"}},
            {"application/zip", {"zip"}},
            {"application/x-rar-compressed", {"rar"}},
            {"application/x-7z-compressed", {"7z"}},
            {"application/x-tar", {"tar"}},
            {"application/gzip", {"gz"}},
            {"audio/mpeg", {"mp3"}},
            {"audio/wav", {"wav"}},
            {"audio/ogg", {"ogg"}},
            {"audio/mp4", {"m4a"}},
            {"audio/aac", {"aac"}},
            {"video/mp4", {"mp4", "m4v"}},
            {"video/quicktime", {"mov", "qt"}},
            {"video/x-msvideo", {"avi", "divx", "xvid"}},
            {"video/x-matroska", {"mkv", "mk3d", "mks"}},
            {"video/webm", {"webm"}},
            {"video/x-flv", {"flv", "f4v", "f4p"}},
            {"video/x-ms-wmv", {"wmv", "asf"}},
            {"video/3gpp", {"3gp", "3g2", "3gpp", "3gpp2"}},
            {"video/mpeg", {"mpg", "mpeg", "m2v", "mpv"}},
            {"video/mp2t", {"ts", "mts", "m2ts"}},
            {"video/dvd", {"vob"}},
            {"video/ogg", {"ogv"}},
            {"video/vnd.rn-realvideo", {"rm", "rmvb"}},
            {"video/x-dv", {"dv"}},
            {"application/mxf", {"mxf"}},
            {"video/x-ms-wtv", {"wtv"}},
        };
        QHash<QString, QString> map;
        for (const Row& row : rows) {
            for (const char* extension : row.extensions)
                map.insert(QString::fromLatin1(extension), QString::fromLatin1(row.type));
        }
        return map;
    }();
    return types;
}

// Failures of the plain transport: a failure reading the local file or a
// refused certificate will fail the same way again.
bool chatMediaSendTransientTransport(const TransportError& error)
{
    switch (error.kind()) {
    case TransportErrorKind::Tls:
    case TransportErrorKind::LocalFile:
        return false;
    default:
        return true;
    }
}

bool chatMediaSendTransientDio(const DioException& error)
{
    switch (error.kind()) {
    case DioErrorKind::ConnectTimeout:
    case DioErrorKind::SendTimeout:
    case DioErrorKind::ReceiveTimeout:
    case DioErrorKind::ConnectionError:
        return true;
    case DioErrorKind::BadCertificate:
    case DioErrorKind::Cancel:
        return false;
    case DioErrorKind::BadResponse: {
        const auto& response = error.response();
        return !response || response->status <= 0 || response->status >= 500;
    }
    case DioErrorKind::Unknown:
        return error.error() && isTransientUploadError(error.error());
    }
    return false;
}

// The rule applied to the exception inside; false for none or a non-exception.
bool chatMediaSendJudge(const std::exception_ptr& error, const std::function<bool(const std::exception&)>& rule)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught && rule(*caught);
}

} // namespace

QString chatUploadContentType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    return chatMediaSendTypes().value(extension, QStringLiteral("application/octet-stream"));
}

bool isTransientUploadError(const std::exception& error)
{
    if (const auto* dio = dynamic_cast<const DioException*>(&error))
        return chatMediaSendTransientDio(*dio);
    if (const auto* backend = plainBackendApiException(error))
        return !backend->status() || *backend->status() >= 500;
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return chatMediaSendTransientTransport(*transport);
    return dynamic_cast<const TimeoutError*>(&error) != nullptr;
}

bool isTransientUploadError(const std::exception_ptr& error)
{
    return chatMediaSendJudge(error, [](const std::exception& caught) { return isTransientUploadError(caught); });
}

bool isTooLargeUploadError(const std::exception& error)
{
    const auto* dio = dynamic_cast<const DioException*>(&error);
    if (!dio || !dio->response())
        return false;
    if (dio->response()->status == 413)
        return true;
    static const QRegularExpression tooLarge(
        QStringLiteral(R"(exceeded the maximum allowed size|"?statusCode"?\s*:\s*"?413)"),
        QRegularExpression::CaseInsensitiveOption);
    return tooLarge.match(QString::fromUtf8(dio->response()->body)).hasMatch();
}

bool isTooLargeUploadError(const std::exception_ptr& error)
{
    return chatMediaSendJudge(error, [](const std::exception& caught) { return isTooLargeUploadError(caught); });
}

std::optional<QString> albumIdForBatch(int imageCount)
{
    if (imageCount <= 1)
        return std::nullopt;
    return QStringLiteral("album_") + QString::number(Clock::instance().now().micros());
}

} // namespace tolvik
