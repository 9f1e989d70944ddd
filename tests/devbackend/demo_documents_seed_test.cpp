#include "support/fixtures/devbackend_fixture.h"
#include "store.h"

#include "documents/document_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// The document screen shows the title above the body, so a seeded body that opens with a top
// heading shows its title twice.
TEST(DemoSeedTest, NoSeededDocumentOpensWithATopHeading)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-docs"));
    ASSERT_FALSE(seeded.workspaceId.isEmpty());
    devbackend::Store& store = server->store();
    QList<devbackend::Json> documents = devbackend::documentRoutesOfTeam(store, seeded.workspaceId);
    for (const char* id : {"demo-doc-notes", "demo-doc-meeting-notes"}) {
        const std::optional<devbackend::Json> linked = devbackend::documentRoutesRead(store, QString::fromLatin1(id));
        ASSERT_TRUE(linked.has_value()) << id;
        documents.append(*linked);
    }
    int withText = 0;
    for (const devbackend::Json& document : documents) {
        const QString content = QString::fromStdString(document.value("content", std::string()));
        const QString title = QString::fromStdString(document.value("title", std::string()));
        if (!content.trimmed().isEmpty())
            ++withText;
        EXPECT_FALSE(content.trimmed().startsWith(QLatin1String("# "))) << title.toStdString();
    }
    EXPECT_GE(withText, 5) << "the library's pages and the linked notes are read";
}

} // namespace
} // namespace tolvik::test
