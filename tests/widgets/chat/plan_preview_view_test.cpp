#include "widgets/chat/agents/plan_preview_view.h"

#include "utils/json/json.h"
#include "widgets/chat/transcript/chat_markdown_body.h"
#include "widgets/chat/transcript/item_preview_hooks.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

PlanPreview planOf(const char* json)
{
    const Json map = *parseJson(QString::fromUtf8(json));
    return *PlanPreview::tryParse(&map);
}

} // namespace

TEST(PlanPreviewView, ShowsOnlyWhatThePlanHas)
{
    QStringList opened;
    PlanPreviewView::Context context;
    context.openDocument = [&opened](const QString& id) { opened << id; };
    PlanPreviewView onlyDocument(planOf(R"({"type": "plan", "title": " ", "summary": "", "document_id": " doc1 "})"), context);
    EXPECT_FALSE(onlyDocument.summary());
    EXPECT_FALSE(onlyDocument.findChild<QLabel*>(QStringLiteral("plan-preview-title")));
    ASSERT_TRUE(onlyDocument.documentCard());
    EXPECT_EQ(onlyDocument.documentCard()->objectName(), QStringLiteral("plan-document-link"));
    onlyDocument.resize(400, 200);
    onlyDocument.show();
    QTest::mouseClick(onlyDocument.documentCard(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, QStringList{QStringLiteral("doc1")});

    PlanPreviewView titled(planOf(R"({"type": "plan", "title": "Migrate", "summary": "Two steps."})"), context);
    EXPECT_TRUE(titled.findChild<QLabel*>(QStringLiteral("plan-preview-title")));
    ASSERT_TRUE(titled.summary());
    EXPECT_FALSE(titled.documentCard());
}

TEST(PlanPreviewView, ALinkInTheSummaryIsRoutedInsideTheApp)
{
    QStringList routed;
    PlanPreviewView::Context context;
    context.routeInApp = [&routed](const QString& link) { routed << link; };
    PlanPreviewView view(planOf(R"({"type": "plan", "summary": "See [the task](https://app.tolvik.com/tasks/T1) first."})"),
                         context);
    view.resize(480, 200);
    view.show();
    ChatMarkdownBody* body = view.summary();
    ASSERT_TRUE(body);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::optional<QPoint> onLink;
    for (int x = 0; x < body->width() && !onLink; x += 2) {
        for (int y = 0; y < body->height() && !onLink; y += 2) {
            if (!body->keyAt(QPoint(x, y)).isEmpty())
                onLink = QPoint(x, y);
        }
    }
    ASSERT_TRUE(onLink);
    QTest::mouseClick(body, Qt::LeftButton, {}, *onLink);
    EXPECT_EQ(routed, QStringList{QStringLiteral("https://app.tolvik.com/tasks/T1")});
}

} // namespace tolvik
