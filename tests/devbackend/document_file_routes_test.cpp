#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>
#include <QUuid>

namespace tolvik::test {
namespace {

// A stored file behind a document: its signed address reads it, in ranges too, and a bad
// signature is answered as a file host's gateway does, with an HTML page.
class DocumentFileRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        server->store().putObject(QStringLiteral("documents"), QStringLiteral("documents/imports/plan.pdf"),
                                  devbackend::StoredObject{mia.userId, QStringLiteral("application/pdf"), file, 0});
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        devbackend::documentRoutesWrite(server->store(), Json{{"id", id.toStdString()},
                                                              {"title", "Plan"},
                                                              {"type", "imported"},
                                                              {"file_url", "documents/imports/plan.pdf"},
                                                              {"team_id", team.toStdString()},
                                                              {"created_by", mia.userId.toStdString()}});
    }

    QString signedPath()
    {
        const HttpResult answer = http.get(QStringLiteral("/api/v1/documents/") + id + QStringLiteral("/file-url"), mia.accessToken);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json()["expires_in"], 3600);
        const QUrl url(QString::fromStdString(answer.json()["url"].get<std::string>()));
        return url.path(QUrl::FullyEncoded) + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount mia = server.createAccount(QStringLiteral("mia@example.com"));
    QString team;
    QString id;
    QByteArray file = QByteArray("%PDF-1.4\n") + QByteArray(3000, 'x');
};

TEST_F(DocumentFileRoutesTest, ASignedAddressReadsTheFileWholeOrByRange)
{
    const QString path = signedPath();
    EXPECT_NE(signedPath(), path); // every signing is a new address

    const HttpResult whole = http.get(path);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, file);

    struct Case
    {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    const QList<Case> cases{
        {"bytes=0-1023", 206, file.left(1024), "bytes 0-1023/3009"},
        {"bytes=3000-", 206, file.mid(3000), "bytes 3000-3008/3009"},
        {"bytes=0-99999", 206, file, "bytes 0-3008/3009"},
        {"bytes=5000-6000", 416, {}, "bytes */3009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        const HttpResult part = http.send("GET", path, {}, {{"Range", c.range}});
        EXPECT_EQ(part.status, c.status);
        EXPECT_EQ(part.body, c.body);
        EXPECT_EQ(part.header("Content-Range"), c.contentRange);
    }
}

TEST_F(DocumentFileRoutesTest, ABadSignatureGetsAnHtmlPageWithStatus200)
{
    const HttpResult page = http.get(QStringLiteral("/storage/v1/object/files/documents/documents/imports/plan.pdf?token=stale"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    // A signature for another object reads nothing of this one.
    server->store().putObject(QStringLiteral("documents"), QStringLiteral("documents/imports/other.pdf"),
                              devbackend::StoredObject{mia.userId, QStringLiteral("application/pdf"), "%PDF-other", 0});
    QString path = signedPath();
    path.replace(QStringLiteral("plan.pdf"), QStringLiteral("other.pdf"));
    EXPECT_TRUE(http.get(path).body.startsWith("<!DOCTYPE html>"));
}

} // namespace
} // namespace tolvik::test
