#include "core/connectors/import_progress.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json importProgressTestRow(const char* id, const char* source, const char* ref, const char* status)
{
    return Json{{"id", id},         {"source_type", source}, {"source_ref", ref},       {"status", status},
                {"import_phase", "fetching"}, {"files_processed", 1}, {"file_count", 4}, {"error_message", nullptr}};
}

QStringList importProgressIds(const QList<Json>& rows)
{
    QStringList ids;
    for (const Json& row : rows)
        ids << QString::fromStdString(row.value("id", std::string()));
    return ids;
}

TEST(ImportProgress, EveryRowOfTheIdTakesTheEventAndTheInputStaysAsItWas)
{
    const QList<Json> rows{importProgressTestRow("a", "github", "acme/api", "in_progress"),
                           importProgressTestRow("b", "github", "acme/web", "in_progress"),
                           importProgressTestRow("a", "github", "acme/api", "pending")};
    const QList<Json> before = rows;
    const std::optional<QList<Json>> next =
        applyImportProgress(rows, Json{{"import_id", "a"}, {"status", "failed"}, {"error_message", "Gone"},
                                       {"source_ref", "ignored"}});
    ASSERT_TRUE(next);
    EXPECT_EQ(rows, before);
    for (const int i : {0, 2}) {
        EXPECT_EQ((*next)[i]["status"], "failed");
        EXPECT_EQ((*next)[i]["error_message"], "Gone");
        EXPECT_EQ((*next)[i]["source_ref"], "acme/api");
        EXPECT_EQ((*next)[i]["files_processed"], 1);
    }
    EXPECT_EQ((*next)[1], rows[1]);

    // A key present as null is copied as null.
    const std::optional<QList<Json>> cleared = applyImportProgress(rows, Json{{"import_id", "b"}, {"file_count", nullptr}});
    ASSERT_TRUE(cleared);
    EXPECT_TRUE((*cleared)[1]["file_count"].is_null());
}

TEST(ImportProgress, FinishedRowsLeaveAndOnlyRunningGitHubImportsAreKept)
{
    const QList<Json> rows{importProgressTestRow("a", "github", "acme/api", "completed"),
                           importProgressTestRow("b", "github", "acme/web", "in_progress"),
                           importProgressTestRow("c", "notion", "Notion", "in_progress"),
                           importProgressTestRow("d", "github", "acme/ops", "pending"),
                           importProgressTestRow("e", "github", "acme/old", "failed")};
    EXPECT_EQ(importProgressIds(withoutFinishedImport(rows, QStringLiteral("a"))),
              (QStringList{"b", "c", "d", "e"}));
    // Still running: it stays even though its id is named.
    EXPECT_EQ(importProgressIds(withoutFinishedImport(rows, QStringLiteral("b"))).size(), 5);
    EXPECT_EQ(importProgressIds(runningGitHubImports(rows)), (QStringList{"b", "d"}));
}

TEST(ImportProgress, ARepositoryIsNamedOnlyAsAWholeName)
{
    const struct
    {
        const char* ref;
        const char* name;
        bool named;
    } cases[] = {{"acme/api", "acme/api", true},
                 {"ACME/Api", "acme/api", true},
                 {"https://github.com/acme/api", "acme/api", true},
                 {"acme/api@main", "acme/api", true},
                 {"acme/api-gateway", "acme/api", false},
                 {"acme/api.js", "acme/api", false},
                 {"xacme/api", "acme/api", false},
                 {"acme/api-gateway acme/api", "acme/api", true},
                 {"acme/api", "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(importRefNamesRepository(QString::fromUtf8(c.ref), QString::fromUtf8(c.name)), c.named) << c.ref;
}

} // namespace
} // namespace tolvik
