#include "services/media/local_media_copy.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "services/http/transport_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class LocalMediaCopyTest : public test::ChatMediaBackendTest
{
protected:
    QString storageUrl(const QString& name) const
    {
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/chat/") + name;
    }

    LocalMediaRequest requestFor(const QString& url, bool own, LocalMediaPurpose purpose = LocalMediaPurpose::share)
    {
        LocalMediaRequest request;
        request.url = url;
        request.name = QStringLiteral("photo.png");
        request.ownMessage = own;
        request.purpose = purpose;
        request.folder = temp.path();
        return request;
    }

    // The error text of a failed copy; empty when it succeeded.
    QString failureOf(LocalMediaRequest request)
    {
        try {
            test::waitForTask(localMediaFileFor(std::move(request)));
        } catch (const LocalMediaCopyError& error) {
            return QString::fromUtf8(error.what());
        } catch (const TransportError& error) {
            return QStringLiteral("transport: ") + error.message();
        }
        return {};
    }

    QTemporaryDir temp;
    QTemporaryDir device;
};

TEST_F(LocalMediaCopyTest, ReadsADeviceFileOnlyForTheViewersOwnMessage)
{
    const QString path = device.filePath(QStringLiteral("x.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();

    for (const QString& url : {QUrl::fromLocalFile(path).toString(), path}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(test::waitForTask(localMediaFileFor(requestFor(url, true))), path);
        // Someone else's message naming the same file gets nothing of it.
        EXPECT_EQ(failureOf(requestFor(url, false)), QStringLiteral("Local image does not exist: ") + url);
        EXPECT_EQ(failureOf(requestFor(url, false, LocalMediaPurpose::edit)), QStringLiteral("Local image does not exist"));
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());

    const QString missing = QUrl::fromLocalFile(device.filePath(QStringLiteral("gone.png"))).toString();
    EXPECT_EQ(failureOf(requestFor(missing, true)), QStringLiteral("Local image does not exist: ") + missing);
}

TEST_F(LocalMediaCopyTest, FetchesARemoteFileWithoutCredentialsIntoANamedTemporaryCopy)
{
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/chat/p.png"),
                           devbackend::ScriptedAnswer{200, {}, "picture-bytes"});
    const QString copy = test::waitForTask(localMediaFileFor(requestFor(storageUrl(QStringLiteral("p.png")), false)));

    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("photo.png"));
    EXPECT_TRUE(copy.startsWith(temp.path() + QLatin1Char('/')));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("picture-bytes"));
    const auto sent = backend->requestsTo(QStringLiteral("/storage/v1/object/public/chat/p.png"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().header("Authorization").isEmpty());

    // No usable name: the fallback.
    LocalMediaRequest unnamed = requestFor(storageUrl(QStringLiteral("p.png")), true);
    unnamed.name = QStringLiteral("  ");
    unnamed.fallbackName = QStringLiteral("image_42.jpg");
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/chat/p.png"),
                           devbackend::ScriptedAnswer{200, {}, "again"});
    EXPECT_EQ(QFileInfo(test::waitForTask(localMediaFileFor(unnamed))).fileName(), QStringLiteral("image_42.jpg"));
}

TEST_F(LocalMediaCopyTest, AnswersOtherThanAWholeFileFailInTheActionsWords)
{
    struct Case
    {
        int status;
        QByteArray body;
        LocalMediaPurpose purpose;
        QString expected;
    };
    const QList<Case> cases{
        {404, "missing", LocalMediaPurpose::share, QStringLiteral("Failed to download image (status 404)")},
        {404, "missing", LocalMediaPurpose::edit, QStringLiteral("Failed to load image (status 404)")},
        {200, "", LocalMediaPurpose::share, QStringLiteral("Failed to download image (status 200)")},
        {206, "part", LocalMediaPurpose::edit, QStringLiteral("Failed to load image (status 206)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/chat/q.png"),
                               devbackend::ScriptedAnswer{c.status, {}, c.body});
        EXPECT_EQ(failureOf(requestFor(storageUrl(QStringLiteral("q.png")), false, c.purpose)), c.expected);
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(LocalMediaCopyTest, NeverFetchesFromThisMachineOrItsNetworkUnlessItIsTheBackend)
{
    const int port = backend.baseUrl().port();
    backend->overrideRoute("GET", QStringLiteral("/private.png"), devbackend::ScriptedAnswer{200, {}, "x", 0, false, false, 0});
    // Another sender's address outside the chat storage and the web: refused before any request.
    for (const QString& url : {QStringLiteral("http://localhost:%1/private.png").arg(port),
                               QStringLiteral("ftp://example.com/a.png"), QStringLiteral("data:image/png;base64,AAAA"),
                               QStringLiteral("http://10.0.0.7/a.png")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(failureOf(requestFor(url, false)), QStringLiteral("Not a downloadable address"));
    }
    // An own message naming a loopback host other than the backend: the transport refuses it.
    EXPECT_EQ(failureOf(requestFor(QStringLiteral("http://localhost:%1/private.png").arg(port), true)),
              QStringLiteral("transport: refused: not a public host"));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/private.png")).isEmpty());
}

} // namespace
} // namespace tolvik
