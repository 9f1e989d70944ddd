#include "widgets/document_editor/document_viewer_avatars.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include <map>

namespace tolvik {
namespace {

// Memberships as the stand-in's topic would hold them: who joined which document, and who left.
struct ScriptedViewers
{
    std::map<QString, DocumentViewerAvatars::ViewersSink> joined;
    QStringList left;
    bool signedIn = true;

    DocumentViewerAvatars::Join join()
    {
        return [this](const QString& documentId, DocumentViewerAvatars::ViewersSink sink) -> std::function<void()> {
            if (!signedIn)
                return {};
            joined[documentId] = std::move(sink);
            return [this, documentId] { left << documentId; };
        };
    }
};

QList<DocumentViewer> viewers(int count)
{
    QList<DocumentViewer> out;
    for (int i = 0; i < count; ++i)
        out.append({QStringLiteral("user-%1").arg(i), QStringLiteral("Person %1").arg(i)});
    return out;
}

TEST(DocumentViewerAvatarsTest, FiveAvatarsAtMostAndTheRestCounted)
{
    ScriptedViewers script;
    DocumentViewerAvatars row(script.join(), QStringLiteral("d1"), true);
    row.show();
    ASSERT_TRUE(script.joined.count(QStringLiteral("d1"))) << "shown, the user is announced";
    EXPECT_EQ(row.sizeHint(), QSize(0, 0)) << "alone: nothing";

    const struct
    {
        int count;
        int shown;
        const char* more;
    } cases[] = {{6, 5, "+1"}, {5, 5, ""}, {1, 1, ""}, {9, 5, "+4"}, {0, 0, ""}};
    for (const auto& c : cases) {
        script.joined[QStringLiteral("d1")](viewers(c.count));
        EXPECT_EQ(row.shownAvatars(), c.shown) << c.count;
        EXPECT_EQ(row.overflowText(), QString::fromLatin1(c.more)) << c.count;
        EXPECT_EQ(row.findChildren<QLabel*>(QStringLiteral("document-viewers-more")).size(), *c.more ? 1 : 0) << c.count;
        EXPECT_EQ(row.sizeHint().isEmpty(), c.count == 0) << c.count;
    }
}

TEST(DocumentViewerAvatarsTest, AnotherDocumentLeavesTheFirstAndClearsTheRow)
{
    ScriptedViewers script;
    auto row = std::make_unique<DocumentViewerAvatars>(script.join(), QStringLiteral("d1"), false);
    const DocumentViewerAvatars::ViewersSink first = script.joined[QStringLiteral("d1")];
    first(viewers(2));
    row->setDocumentId(QStringLiteral("d2"));
    EXPECT_EQ(script.left, QStringList{QStringLiteral("d1")});
    EXPECT_TRUE(row->viewers().isEmpty()) << "cleared before the new viewers arrive";
    first(viewers(3));
    EXPECT_TRUE(row->viewers().isEmpty()) << "a late report of the first document is dropped";
    script.joined[QStringLiteral("d2")](viewers(1));
    EXPECT_EQ(row->viewers().size(), 1);
    row.reset();
    EXPECT_EQ(script.left, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")})) << "going leaves";

    // Signed out: no membership, nothing shown.
    script.signedIn = false;
    DocumentViewerAvatars alone(script.join(), QStringLiteral("d3"), true);
    EXPECT_FALSE(script.joined.count(QStringLiteral("d3")));
    EXPECT_TRUE(alone.viewers().isEmpty());
}

} // namespace
} // namespace tolvik
