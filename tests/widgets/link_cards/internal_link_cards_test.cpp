#include "widgets/link_cards/internal_link_cards.h"

#include "services/backend/backend_api_exception.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "support/pump_until.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/chat/transcript/item_preview_hooks.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Every task previews as itself, but "refused" is a 403.
InternalLinkPreviewSource::Fetcher cardsTestFetcher()
{
    return [](InternalLinkTarget target) -> QCoro::Task<Json> {
        if (target.id == QStringLiteral("refused"))
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("no"));
        co_return Json{{"kind", internalLinkKindName(target.kind).toStdString()},
                       {"id", target.id.toStdString()},
                       {"title", "Item " + target.id.toStdString()}};
    };
}

QString cardsTestTaskLink(const QString& id)
{
    return QStringLiteral("https://tolvik.app/tasks/") + id;
}

TEST(InternalLinkCards, OneCardPerDistinctLinkAtMostFive)
{
    InternalLinkPreviewSource source(cardsTestFetcher());
    QWidget page;
    InternalLinkCards cards(&source, {}, &page);
    struct Case
    {
        const char* name;
        QString text;
        int cards;
    };
    QString six;
    for (int i = 1; i <= 6; ++i)
        six += QStringLiteral("see ") + cardsTestTaskLink(QStringLiteral("t%1").arg(i)) + QLatin1Char(' ');
    const Case cases[] = {
        {"six different tasks", six, 5},
        {"the same task twice", cardsTestTaskLink(QStringLiteral("t1")) + QStringLiteral(" and again ")
                                    + cardsTestTaskLink(QStringLiteral("t1")),
         1},
        {"a task and a document", cardsTestTaskLink(QStringLiteral("t1")) + QStringLiteral(" https://tolvik.app/docs/d1"), 2},
        {"no in-app links", QStringLiteral("plain words and https://example.com/tasks/t1"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards.setText(c.text);
        EXPECT_EQ(cards.targets().size(), c.cards);
        EXPECT_EQ(cards.cards().size(), c.cards);
        EXPECT_EQ(cards.findChildren<InternalLinkCardView*>().size(), c.cards);
        // Hidden with no links: a layout around it gives it no room at all.
        EXPECT_EQ(!cards.isHidden(), c.cards > 0);
    }
    cards.setText(six);
    ASSERT_EQ(cards.targets().size(), 5);
    EXPECT_EQ(cards.targets().front(), (InternalLinkTarget{InternalLinkKind::Task, QStringLiteral("t1")}));
    EXPECT_EQ(cards.targets().back(), (InternalLinkTarget{InternalLinkKind::Task, QStringLiteral("t5")}));
}

TEST(InternalLinkCards, TextWithoutLinksAddsNothingToTheLayout)
{
    InternalLinkPreviewSource source(cardsTestFetcher());
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* cards = new InternalLinkCards(&source, {});
    cards->setText(QStringLiteral("no links here"));
    column->addWidget(cards);
    page.show();
    EXPECT_EQ(page.sizeHint().height(), 0);
    cards->setText(cardsTestTaskLink(QStringLiteral("t1")));
    EXPECT_GT(page.sizeHint().height(), InternalLinkCards::kGap);

    // Cards given their text before their place never open as a window of their own.
    auto* early = new InternalLinkCards(&source, {});
    early->setText(cardsTestTaskLink(QStringLiteral("t2")));
    EXPECT_FALSE(early->isVisible());
    column->addWidget(early);
    EXPECT_TRUE(early->isVisible());
    EXPECT_FALSE(early->isWindow());
}

TEST(InternalLinkCards, TapsOpenTheTargetUnlessLockedOrACallInvite)
{
    InternalLinkPreviewSource source(cardsTestFetcher());
    QList<InternalLinkTarget> opened;
    QWidget page;
    InternalLinkCards cards(&source, [&opened](const InternalLinkTarget& target) { opened.append(target); }, &page);
    const InternalLinkTarget task{InternalLinkKind::Task, QStringLiteral("t1")};
    const InternalLinkTarget refused{InternalLinkKind::Task, QStringLiteral("refused")};
    const InternalLinkTarget invite{InternalLinkKind::CallInvite, QStringLiteral("call-1")};
    cards.setTargets({task, refused, invite, task});
    ASSERT_EQ(cards.cards().size(), 3);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return source.state(refused).preview.has_value(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return source.state(task).preview.has_value(); }));
    for (InternalLinkCardView* card : cards.cards())
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, QList<InternalLinkTarget>{task});
    EXPECT_TRUE(cards.cards()[1]->card().isLocked());
    EXPECT_FALSE(cards.cards()[2]->card().isTappable());
}

TEST(InternalLinkCards, RoutesReplaceTheLocationWithTheTargetsPage)
{
    struct Case
    {
        InternalLinkTarget target;
        std::optional<QString> route;
    };
    const Case cases[] = {
        {{InternalLinkKind::Task, QStringLiteral("t1")}, taskRoute(QStringLiteral("t1"))},
        {{InternalLinkKind::Document, QStringLiteral("d 1")}, documentRoute(QStringLiteral("d 1"))},
        // One decoding must never turn a code into a path step.
        {{InternalLinkKind::Meeting, QStringLiteral("..")}, QStringLiteral("/meet/%252E%252E")},
        {{InternalLinkKind::Share, QStringLiteral("abc")}, QStringLiteral("/share/abc")},
        {{InternalLinkKind::CallInvite, QStringLiteral("c1")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.id.toStdString());
        EXPECT_EQ(internalLinkRoute(c.target), c.route);
    }
    EXPECT_TRUE(taskRoute(QStringLiteral("t1")).startsWith(QStringLiteral("/tasks/")));
    EXPECT_TRUE(documentRoute(QStringLiteral("d1")).startsWith(QStringLiteral("/documents?id=")));
}

} // namespace
} // namespace tolvik
