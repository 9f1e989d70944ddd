#include "services/chat/chat_media_send.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

DioException chatMediaSendDio(DioErrorKind kind, std::optional<int> status = std::nullopt, QByteArray body = {},
                              std::exception_ptr inner = {})
{
    std::optional<HttpResponse> response;
    if (status) {
        response.emplace();
        response->status = *status;
        response->body = std::move(body);
    }
    return DioException(kind, HttpRequest{}, QStringLiteral("failed"), std::move(inner), std::move(response));
}

TransportError chatMediaSendTransport(TransportErrorKind kind)
{
    return TransportError(kind, false, QStringLiteral("failed"));
}

} // namespace

TEST(ChatMediaSendRules, ContentTypesByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pdf", "application/pdf"},
        {"A.JPG", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"x.tar.gz", "application/gzip"},
        {"README", "application/octet-stream"},
        {"notes.", "application/octet-stream"},
        {"clip.webm", "video/webm"},
        {"voice.ogg", "audio/ogg"},
        {"film.M2TS", "video/mp2t"},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"archive.7z", "application/x-7z-compressed"},
        {"dir.v2/plain", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(chatUploadContentType(QString::fromUtf8(name)), QString::fromLatin1(type)) << name;
}

TEST(ChatMediaSendRules, WhichFailuresAreWorthAnotherTry)
{
    struct Case
    {
        const char* what;
        std::exception_ptr error;
        bool transient;
    };
    const Case cases[] = {
        {"backend without status", std::make_exception_ptr(BackendApiException(std::nullopt, "x", "m")), true},
        {"backend 503", std::make_exception_ptr(BackendApiException(503, "x", "m")), true},
        {"backend 413", std::make_exception_ptr(BackendApiException(413, "file_too_large", "m")), false},
        {"backend 404", std::make_exception_ptr(BackendApiException(404, "x", "m")), false},
        {"receive time-out", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::ReceiveTimeout)), true},
        {"send time-out", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::SendTimeout)), true},
        {"connection error", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::ConnectionError)), true},
        {"bad certificate", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadCertificate)), false},
        {"cancelled", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::Cancel)), false},
        {"answer 503", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 503)), true},
        {"answer 413", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 413)), false},
        {"answer 400", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 400)), false},
        {"bad response without answer", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse)), true},
        {"other wrapping a reset",
         std::make_exception_ptr(chatMediaSendDio(DioErrorKind::Unknown, std::nullopt, {},
                                                  std::make_exception_ptr(chatMediaSendTransport(TransportErrorKind::RemoteClosed)))),
         true},
        {"other wrapping an unreadable file",
         std::make_exception_ptr(chatMediaSendDio(DioErrorKind::Unknown, std::nullopt, {},
                                                  std::make_exception_ptr(chatMediaSendTransport(TransportErrorKind::LocalFile)))),
         false},
        {"other without inner error", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::Unknown)), false},
        {"plain transport reset", std::make_exception_ptr(chatMediaSendTransport(TransportErrorKind::RemoteClosed)), true},
        {"plain transport protocol", std::make_exception_ptr(chatMediaSendTransport(TransportErrorKind::Protocol)), true},
        {"plain transport tls", std::make_exception_ptr(chatMediaSendTransport(TransportErrorKind::Tls)), false},
        {"time-out", std::make_exception_ptr(TimeoutError(100)), true},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), false},
        {"not an exception", std::make_exception_ptr(42), false},
        {"nothing", std::exception_ptr(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTransientUploadError(c.error), c.transient) << c.what;
}

TEST(ChatMediaSendRules, TooLargeOnlyFromStorageAnswers)
{
    struct Case
    {
        const char* what;
        std::exception_ptr error;
        bool tooLarge;
    };
    const Case cases[] = {
        {"413", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 413)), true},
        {"400 naming the limit",
         std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 400,
                                                  R"({"error":"x","message":"The object EXCEEDED the maximum allowed size"})")),
         true},
        {"400 with statusCode 413 text",
         std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 400, R"({"statusCode": "413"})")), true},
        {"400 with bare statusCode:413", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 400, "statuscode :413")),
         true},
        {"400 with statusCode 400",
         std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 400, R"({"statusCode":"400"})")), false},
        {"503", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 503, "busy")), false},
        {"no answer", std::make_exception_ptr(chatMediaSendDio(DioErrorKind::ConnectionError)), false},
        {"backend 413", std::make_exception_ptr(BackendApiException(413, "file_too_large", "m")), false},
        {"plain error naming the limit",
         std::make_exception_ptr(std::runtime_error("exceeded the maximum allowed size")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTooLargeUploadError(c.error), c.tooLarge) << c.what;
    // A too-large answer is also final.
    EXPECT_FALSE(isTransientUploadError(std::make_exception_ptr(chatMediaSendDio(DioErrorKind::BadResponse, 413))));
}

TEST(ChatMediaSendRules, AlbumIdsAndEditableCaptions)
{
    test::FakeClock clock;
    EXPECT_EQ(albumIdForBatch(0), std::nullopt);
    EXPECT_EQ(albumIdForBatch(1), std::nullopt);
    const std::optional<QString> first = albumIdForBatch(2);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QStringLiteral("album_%1").arg(clock.now().micros()));
    clock.advanceMs(1);
    EXPECT_NE(albumIdForBatch(5), first);

    for (const char* type : {"image", "video", "file", "audio"}) {
        EXPECT_TRUE(isEditableMediaMessage(QStringLiteral("chat_uploads/r/a"), QString::fromLatin1(type))) << type;
        EXPECT_FALSE(isEditableMediaMessage(QString(), QString::fromLatin1(type))) << type;
        EXPECT_FALSE(isEditableMediaMessage(std::nullopt, QString::fromLatin1(type))) << type;
    }
    EXPECT_FALSE(isEditableMediaMessage(QStringLiteral("chat_uploads/r/a"), QStringLiteral("text")));
    EXPECT_FALSE(isEditableMediaMessage(QStringLiteral("chat_uploads/r/a"), QStringLiteral("Image")));
}

} // namespace tolvik
