#include "models/documents/source_mirror.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Document sourceMirrorDoc(std::optional<QString> category, bool withVendorPage = true)
{
    Document document;
    document.id = QStringLiteral("d1");
    document.category = std::move(category);
    document.createdBy = QStringLiteral("ana");
    if (withVendorPage)
        document.metadata = Json{{"vendor_page", {{"vendor", "notion"}, {"page_id", "page-1"}}}};
    return document;
}

} // namespace

TEST(SourceMirrorTest, OnlyTheExactCategoryMarksAMirrorAndAMirrorHasNoEditablePage)
{
    struct Case
    {
        std::optional<QString> category;
        std::optional<SourceMirror> mirror;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Notion"), SourceMirror::notion},
        {QStringLiteral("Google Drive"), SourceMirror::googleDrive},
        {QStringLiteral("google_drive"), std::nullopt},
        {QStringLiteral("notion"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.value_or(QStringLiteral("(none)")).toStdString());
        const Document document = sourceMirrorDoc(c.category);
        EXPECT_EQ(sourceMirrorOf(document), c.mirror);
        // The vendor page named in the metadata is editable only on a page that is no mirror.
        EXPECT_EQ(editablePageOf(document).has_value(), !c.mirror.has_value());
    }
    EXPECT_EQ(editablePageOf(sourceMirrorDoc(QStringLiteral("Notes")))->pageId, QStringLiteral("page-1"));
    EXPECT_EQ(sourceMirrorRefreshLabel(SourceMirror::googleDrive), QStringLiteral("Refresh from Google"));
    EXPECT_EQ(sourceMirrorKey(SourceMirror::googleDrive), QStringLiteral("google_drive"));
}

TEST(SourceMirrorTest, OnlyTheMirrorsOwnerMayRefreshIt)
{
    Document mirror = sourceMirrorDoc(QStringLiteral("Notion"));
    EXPECT_TRUE(canRefreshFromSource(mirror, QStringLiteral("ana")));
    EXPECT_FALSE(canRefreshFromSource(mirror, QStringLiteral("bo")));
    EXPECT_FALSE(canRefreshFromSource(mirror, std::nullopt));
    // The user id names the owner before the creator.
    mirror.userId = QStringLiteral("bo");
    EXPECT_TRUE(canRefreshFromSource(mirror, QStringLiteral("bo")));
    EXPECT_FALSE(canRefreshFromSource(mirror, QStringLiteral("ana")));
    EXPECT_FALSE(canRefreshFromSource(sourceMirrorDoc(QStringLiteral("Notes")), QStringLiteral("ana")));
}

} // namespace tolvik
