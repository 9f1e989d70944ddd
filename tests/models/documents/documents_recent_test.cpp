#include "models/documents/document.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Document recentDocument(const QString& id, const QString& team, std::optional<qint64> updatedMs, bool archived = false)
{
    Document document;
    document.id = id;
    document.teamId = team;
    if (archived)
        document.status = DocumentStatus::archived;
    if (updatedMs)
        document.updatedAt = Instant::fromMillis(*updatedMs);
    return document;
}

QStringList recentDocumentIds(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids.append(document.id);
    return ids;
}

TEST(WorkspaceRecentDocuments, LiveDocumentsOfTheWorkspaceNewestFirst)
{
    const QList<Document> documents{recentDocument("undated", "w", std::nullopt),
                                    recentDocument("old", "w", 1000),
                                    recentDocument("archived", "w", 9000, true),
                                    recentDocument("other", "x", 8000),
                                    recentDocument("new", "w", 5000),
                                    recentDocument("tie", "w", 1000)};
    // Undated (the epoch) last; equal times keep list order; archived and other workspaces never.
    EXPECT_EQ(recentDocumentIds(workspaceRecentDocuments(documents, "w", 10)),
              (QStringList{"new", "old", "tie", "undated"}));
    EXPECT_EQ(recentDocumentIds(workspaceRecentDocuments(documents, "w", 3)), (QStringList{"new", "old", "tie"}));
    EXPECT_TRUE(workspaceRecentDocuments(documents, "w", 0).isEmpty());
    EXPECT_TRUE(workspaceRecentDocuments(documents, "nowhere", 5).isEmpty());
}

} // namespace
} // namespace tolvik
