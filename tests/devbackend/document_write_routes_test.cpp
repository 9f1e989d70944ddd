// Saving a document's text against the hash it was read at: the demo pages take their first
// edit, a stale base is refused, and a row kept without a hash takes one edit and its hash.
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "documents/document_records.h"
#include "store.h"

#include "utils/cache/content_hash.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class DocumentWriteRoutesTest : public ::testing::Test
{
protected:
    DocumentWriteRoutesTest()
    {
        seeded = server->seedDemo(QStringLiteral("demo-pass-documents"));
        token = server->signIn(seeded.demoUserId);
    }
    HttpResult patch(const QString& id, const Json& body)
    {
        return http.send("PATCH", QStringLiteral("/api/v1/documents/") + id, QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(token).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    // The base a client sends: the row's hash, else the hash of the text it read.
    static QString clientBase(const Json& row)
    {
        const QString stored = QString::fromStdString(row.value("content_sha256", Json()).is_string()
                                                          ? row["content_sha256"].get<std::string>()
                                                          : std::string());
        const Json content = row.value("content", Json());
        return stored.isEmpty() ? contentSha256(content.is_string() ? QString::fromStdString(content.get<std::string>())
                                                                    : QString())
                                : stored;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    devbackend::SeedSummary seeded;
    QString token;
};

TEST_F(DocumentWriteRoutesTest, EverySeededDocumentTakesAnEditReadAtItsStoredText)
{
    QList<Json> pages = devbackend::documentRoutesOfTeam(server->store(), seeded.workspaceId);
    pages.append(*devbackend::documentRoutesRead(server->store(), QStringLiteral("demo-doc-notes")));
    int edited = 0;
    for (const Json& row : pages) {
        const QString id = QString::fromStdString(row["id"].get<std::string>());
        const QString content = row.value("content", Json()).is_string()
                                    ? QString::fromStdString(row["content"].get<std::string>())
                                    : QString();
        ASSERT_TRUE(row.value("content_sha256", Json()).is_string()) << id.toStdString();
        EXPECT_EQ(QString::fromStdString(row["content_sha256"].get<std::string>()), contentSha256(content));
        if (row.value("kind", std::string()) == "collection")
            continue;
        const HttpResult saved = patch(id, Json{{"content", devbackend::toStd(content + QStringLiteral("\n\nMore."))},
                                                {"base_content_sha256", devbackend::toStd(clientBase(row))}});
        EXPECT_EQ(saved.status, 200) << id.toStdString() << " " << saved.body.toStdString();
        ++edited;
    }
    EXPECT_GE(edited, 6);
}

TEST_F(DocumentWriteRoutesTest, ARowWithoutAHashTakesTheFirstEditThenRefusesAStaleBase)
{
    const QString id = QStringLiteral("doc-unhashed");
    devbackend::documentRoutesWrite(server->store(),
                                    Json{{"id", devbackend::toStd(id)}, {"title", "Old"}, {"type", "markdown"},
                                         {"content", "# Old\n"}, {"content_sha256", nullptr},
                                         {"team_id", devbackend::toStd(seeded.workspaceId)},
                                         {"created_by", devbackend::toStd(seeded.demoUserId)}});
    const QString readBase = contentSha256(QStringLiteral("# Old\n"));
    const HttpResult first = patch(id, Json{{"content", "# New\n"}, {"base_content_sha256", devbackend::toStd(readBase)}});
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const Json stored = *devbackend::documentRoutesRead(server->store(), id);
    EXPECT_EQ(stored["content"], "# New\n");
    EXPECT_EQ(QString::fromStdString(stored["content_sha256"].get<std::string>()), contentSha256(QStringLiteral("# New\n")));

    // The same stale base again: the text changed since it was read.
    const HttpResult stale = patch(id, Json{{"content", "# Other\n"}, {"base_content_sha256", devbackend::toStd(readBase)}});
    EXPECT_EQ(stale.status, 409) << stale.body.toStdString();
    EXPECT_EQ(devbackend::documentRoutesRead(server->store(), id)->value("content", std::string()), "# New\n");
}

} // namespace
} // namespace tolvik::test
