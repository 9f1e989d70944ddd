#include "services/chat/signed_upload.h"

#include "chat_media_backend_fixture.h"
#include "services/auth_http/dio_request.h"

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {

class SignedUploadTest : public test::ChatMediaBackendTest
{
protected:
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(SignedUploadTest, MultipartFormReachesStorageWithProgressAndNoUpsert)
{
    const QByteArray bytes(200000, 'x');
    const Json link = signedUploadLink(QStringLiteral("chat_uploads/r/report.txt"));
    QList<double> fractions;
    backend->clearRequestLog();
    test::waitForTask(uploadToSignedLink(link, writeFile(bytes), QStringLiteral("text/plain"),
                                         [&fractions](double fraction) { fractions.append(fraction); }));

    const auto puts = backend->requestsTo(QStringLiteral("/storage/v1/object/upload/sign/documents/chat_uploads/r/report.txt"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].header("x-upsert"), "false");
    EXPECT_TRUE(puts[0].header("Authorization").isEmpty());
    const auto parts = puts[0].formParts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0].name, "cacheControl");
    EXPECT_EQ((*parts)[0].data, "31536000");
    EXPECT_EQ((*parts)[1].fileName, "report.txt");
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    for (double fraction : fractions)
        EXPECT_TRUE(fraction >= 0.0 && fraction <= 1.0) << fraction;

    const HttpResponse stored = call("GET", QStringLiteral("/storage/v1/object/documents/chat_uploads/r/report.txt"));
    EXPECT_EQ(stored.body, bytes);

    // The same object again is refused, and the client's error carries the answer.
    try {
        test::waitForTask(uploadToSignedLink(link, writeFile("other"), QStringLiteral("text/plain")));
        ADD_FAILURE() << "an existing object was replaced";
    } catch (const DioException& error) {
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->status, 409);
    }
}

TEST_F(SignedUploadTest, RawBodyStreamsTheFile)
{
    const Json link = signedUploadLink(QStringLiteral("documents/d1/v1.pdf"));
    test::waitForTask(uploadFileToSignedUrl(QUrl(link["upload_url"].get<QString>()), writeFile("%PDF-1.7"),
                                            QStringLiteral("application/pdf")));
    const HttpResponse stored = call("GET", QStringLiteral("/storage/v1/object/documents/documents/d1/v1.pdf"));
    EXPECT_EQ(stored.body, "%PDF-1.7");
    EXPECT_EQ(stored.header("Content-Type"), "application/pdf");
}

TEST_F(SignedUploadTest, BadLinksAndTypesFailBeforeSending)
{
    const QString file = writeFile("x");
    backend->clearRequestLog();
    EXPECT_THROW(test::waitForTask(uploadToSignedLink(Json{{"path", "chat_uploads/r/a.txt"}}, file, QStringLiteral("text/plain"))),
                 std::invalid_argument);
    EXPECT_THROW(test::waitForTask(uploadToSignedLink(Json{{"path", "a"}, {"upload_url", backend.baseUrl().toString()}}, file,
                                                      QStringLiteral("not a type"))),
                 std::invalid_argument);
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // A forged token is refused by storage.
    try {
        test::waitForTask(uploadFileToSignedUrl(
            QUrl(backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/upload/sign/documents/x/y.txt?token=forged")),
            file, QStringLiteral("text/plain")));
        ADD_FAILURE() << "a forged upload token was accepted";
    } catch (const DioException& error) {
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->status, 400);
    }
}

} // namespace tolvik
