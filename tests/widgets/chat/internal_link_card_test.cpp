#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/chat/transcript/item_preview_hooks.h"

#include "services/backend/backend_api_exception.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "utils/async/completer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Previews by id; "pending" never answers, "refused" is a 403, unknown ids are 404s.
InternalLinkPreviewSource::Fetcher cardTestFetcher(std::shared_ptr<Completer<Json>> pending)
{
    return [pending](InternalLinkTarget target) -> QCoro::Task<Json> {
        if (target.id == QStringLiteral("pending")) {
            Json answer = co_await pending->task();
            co_return answer;
        }
        if (target.id == QStringLiteral("refused"))
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("no"));
        if (target.id == QStringLiteral("d1"))
            co_return Json{{"kind", "document"}, {"id", "d1"}, {"title", "Spec"}, {"status", "Draft"}, {"badges", {"v2"}}};
        if (target.id == QStringLiteral("m1")) {
            Json avatars = Json::array();
            for (const char* name : {"Ann Lee", "Bo", "Cy", "Di", "Ed", "Flo"})
                avatars.push_back(Json{{"name", name}});
            co_return Json{{"kind", "meeting"}, {"id", "m1"}, {"title", "Sync"}, {"avatars", avatars}, {"joinable", true}};
        }
        if (target.id == QStringLiteral("t2"))
            co_return Json{{"kind", "task"}, {"id", "t2"}, {"status", "Open"}};
        throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    };
}

TEST(InternalLinkCard, ShowsEachStateOfThePreview)
{
    const auto pending = std::make_shared<Completer<Json>>();
    InternalLinkPreviewSource source(cardTestFetcher(pending));
    const AppTokens tokens = AppTokens::forCurrentPack(Brightness::Light);
    struct Case
    {
        InternalLinkTarget target;
        QString text;
    };
    const Case cases[] = {
        {{InternalLinkKind::Task, QStringLiteral("pending")}, QStringLiteral("Tolvik Task, Loading")},
        {{InternalLinkKind::Share, QStringLiteral("https://www.example.com/s/1")},
         QStringLiteral("Tolvik Link, Open in Tolvik, example.com")},
        {{InternalLinkKind::Document, QStringLiteral("d1")}, QStringLiteral("Tolvik Doc, Spec, v2")},
        {{InternalLinkKind::Meeting, QStringLiteral("m1")}, QStringLiteral("Tolvik Meet, Sync, Ann Lee, Bo, Cy, Di, Join")},
        {{InternalLinkKind::Task, QStringLiteral("t2")}, QStringLiteral("Tolvik Task, Open in Tolvik, Open")},
        {{InternalLinkKind::Task, QStringLiteral("refused")}, QStringLiteral("Tolvik Task, Task · you can't open this yet")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.id.toStdString());
        InternalLinkCard card(c.target, &source, tokens, [] {});
        EXPECT_EQ(card.accessibleText(), c.text);
        EXPECT_LE(card.layout(600).width(), InternalLinkCard::kMaxWidth);
    }
    InternalLinkCard noSource({InternalLinkKind::Share, QStringLiteral("s1")}, nullptr, tokens);
    EXPECT_EQ(noSource.accessibleText(), QStringLiteral("Tolvik Link, Open in Tolvik"));
}

TEST(InternalLinkCard, ALockedCardIgnoresTapsAndJoinRunsTheCardsAction)
{
    InternalLinkPreviewSource source(cardTestFetcher(std::make_shared<Completer<Json>>()));
    const AppTokens tokens = AppTokens::forCurrentPack(Brightness::Light);
    int taps = 0;
    InternalLinkCard locked({InternalLinkKind::Task, QStringLiteral("refused")}, &source, tokens, [&] { ++taps; });
    const QSize lockedSize = locked.layout(400);
    const QPoint middle(lockedSize.width() / 2, lockedSize.height() / 2);
    EXPECT_FALSE(locked.mousePress(middle, Qt::LeftButton).handled);
    locked.mouseRelease(middle, Qt::LeftButton);
    EXPECT_EQ(locked.mouseMove(middle).cursor, Qt::ArrowCursor);
    EXPECT_EQ(taps, 0);

    InternalLinkCard meeting({InternalLinkKind::Meeting, QStringLiteral("m1")}, &source, tokens, [&] { ++taps; });
    const QSize size = meeting.layout(400);
    const QPoint join(size.width() / 2, size.height() - 20);
    EXPECT_TRUE(meeting.mousePress(join, Qt::LeftButton).handled);
    EXPECT_TRUE(meeting.mouseRelease(join, Qt::LeftButton).handled);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(InternalLinkCardHooks, HoverFloatsTheCardInTheWindowAndHideRemovesIt)
{
    QWidget window;
    window.resize(800, 600);
    auto* row = new QWidget(&window);
    row->setGeometry(0, 300, 800, 100);
    MessageContentActions actions;
    installItemPreviewHooks(actions, row, [] { return QPoint(10, 10); }, nullptr);
    int opened = 0;
    actions.showItemPreview({InternalLinkKind::Share, QStringLiteral("s1")}, QRect(50, 20, 8, 8), false,
                            [&] { ++opened; });
    const QList<InternalLinkCardView*> cards = window.findChildren<InternalLinkCardView*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("Tolvik Link, Open in Tolvik"));
    EXPECT_LT(cards[0]->geometry().bottom(), 330);
    actions.hideItemPreview();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<InternalLinkCardView*>().isEmpty());
    EXPECT_EQ(opened, 0);
}

} // namespace
} // namespace tolvik
