#include "screens/knowledge/content_comments_sheet.h"

#include "providers/knowledge/content_comments_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/knowledge/content_interaction_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

ContentComment sheetComment(const QString& id, const QString& user, std::optional<QString> parent = std::nullopt)
{
    ContentComment c;
    c.id = id;
    c.userId = user;
    c.contentId = QStringLiteral("article_1");
    c.body = QStringLiteral("Body of ") + id;
    c.parentCommentId = std::move(parent);
    c.authorDisplayName = QStringLiteral("Name of ") + user;
    return c;
}

class SheetComments final : public KnowledgeComments
{
public:
    QCoro::Task<ContentCommentsPage> getComments(QString, std::optional<QString> cursor) override
    {
        asked.push_back(cursor.value_or(QString()));
        const auto found = pages.find(cursor.value_or(QString()));
        if (found == pages.end())
            throw std::runtime_error("offline");
        co_return ContentCommentsPage(found->second);
    }
    QCoro::Task<ContentComment> addComment(QString body, QString, QString type, std::optional<QString> parent) override
    {
        added.push_back({body, type, parent});
        if (stored.empty())
            throw BackendApiException(400, QStringLiteral("invalid"), QStringLiteral("Too long"));
        ContentComment c = stored.front();
        stored.pop_front();
        co_return c;
    }
    QCoro::Task<void> deleteComment(QString) override { co_return; }

    struct Added
    {
        QString body;
        QString type;
        std::optional<QString> parent;
    };
    std::map<QString, ContentCommentsPage> pages;
    std::vector<QString> asked;
    std::vector<Added> added;
    std::deque<ContentComment> stored;
};

class ContentCommentsSheetTest : public ::testing::Test
{
protected:
    ContentCommentsSheetTest()
    {
        service.pages[QString()] = {{sheetComment(QStringLiteral("c1"), QStringLiteral("me")),
                                     sheetComment(QStringLiteral("c2"), QStringLiteral("other"))},
                                    std::nullopt};
    }

    std::unique_ptr<ContentCommentsSheet> open(std::optional<QString> me = QStringLiteral("me"))
    {
        auto sheet = std::make_unique<ContentCommentsSheet>(notifier, QStringLiteral("articles"), me, clock);
        sheet->resize(480, 900);
        sheet->show();
        const size_t before = service.asked.size();
        test::pumpUntil([&] { return service.asked.size() > before && !notifier.state().isLoading; });
        QApplication::processEvents();
        return sheet;
    }
    static QStringList keys(const ContentCommentsSheet& sheet)
    {
        QStringList out;
        for (int i = 0; i < sheet.list()->count(); ++i)
            out.append(sheet.list()->keyAt(i));
        return out;
    }
    static bool offersDelete(const ContentCommentsSheet& sheet, const QString& id)
    {
        QWidget* row = sheet.list()->rowForKey(id);
        EXPECT_TRUE(row) << id.toStdString();
        return row && row->findChild<Pressable*>(QStringLiteral("comment-delete"));
    }

    test::FakeClock clock;
    SheetComments service;
    ContentCommentsNotifier notifier{QStringLiteral("article_1"), service};
};

TEST_F(ContentCommentsSheetTest, EachOpeningReloadsTheFirstPageIntoTheSameHolder)
{
    auto first = open();
    EXPECT_EQ(service.asked, std::vector<QString>{QString()});
    EXPECT_EQ(keys(*first), (QStringList{"c1", "c2"}));
    EXPECT_EQ(first->headerCountText(), QStringLiteral("2"));
    EXPECT_EQ(first->body(), ContentCommentsSheet::Body::list);
    first.reset();

    service.pages[QString()] = {{sheetComment(QStringLiteral("c3"), QStringLiteral("other"))}, std::nullopt};
    auto second = open();
    EXPECT_EQ(service.asked.size(), 2u);
    EXPECT_EQ(keys(*second), QStringList{"c3"});
    EXPECT_EQ(second->headerCountText(), QStringLiteral("1"));
}

TEST_F(ContentCommentsSheetTest, DeleteIsOfferedOnlyOnTheSignedInUsersOwnComments)
{
    auto signedIn = open();
    EXPECT_TRUE(offersDelete(*signedIn, QStringLiteral("c1")));
    EXPECT_FALSE(offersDelete(*signedIn, QStringLiteral("c2")));
    EXPECT_TRUE(signedIn->list()->rowForKey(QStringLiteral("c2"))->findChild<Pressable*>(QStringLiteral("comment-reply")));
    signedIn.reset();
    auto nobody = open(std::nullopt);
    EXPECT_FALSE(offersDelete(*nobody, QStringLiteral("c1")));
    EXPECT_FALSE(offersDelete(*nobody, QStringLiteral("c2")));
}

TEST_F(ContentCommentsSheetTest, BlankTextIsIgnoredARefusalRestoresTheTextAndAReplyGoesOnTopIndented)
{
    auto sheet = open();
    sheet->input()->setText(QStringLiteral("   "));
    sheet->submit();
    QApplication::processEvents();
    EXPECT_TRUE(service.added.empty());

    // A refused reply: the text returns, the reply target does not, the message is shown.
    QSignalSpy messages(sheet.get(), &ContentCommentsSheet::messageShown);
    sheet->setReply(notifier.state().comments.at(1));
    EXPECT_EQ(sheet->replyToId(), QStringLiteral("c2"));
    sheet->input()->setText(QStringLiteral("  Agreed  "));
    sheet->submit();
    test::pumpUntil([&] { return messages.count() > 0; });
    ASSERT_EQ(service.added.size(), 1u);
    EXPECT_EQ(service.added[0].body, QStringLiteral("Agreed"));
    EXPECT_EQ(service.added[0].parent, QStringLiteral("c2"));
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Too long"));
    EXPECT_EQ(sheet->input()->text(), QStringLiteral("Agreed"));
    EXPECT_EQ(sheet->replyToId(), std::nullopt);

    // Stored this time: the reply leads the list, indented as a reply.
    service.stored.push_back(sheetComment(QStringLiteral("r1"), QStringLiteral("me"), QStringLiteral("c2")));
    sheet->setReply(notifier.state().comments.at(1));
    sheet->input()->setText(QStringLiteral("Agreed"));
    sheet->submit();
    test::pumpUntil([&] { return keys(*sheet).size() == 3; });
    EXPECT_EQ(keys(*sheet), (QStringList{"r1", "c1", "c2"}));
    QApplication::processEvents();
    QWidget* reply = sheet->list()->rowForKey(QStringLiteral("r1"));
    QWidget* top = sheet->list()->rowForKey(QStringLiteral("c1"));
    ASSERT_TRUE(reply && top);
    EXPECT_EQ(reply->property("indent").toInt(), 56);
    EXPECT_EQ(top->property("indent").toInt(), 16);
    EXPECT_EQ(sheet->headerCountText(), QStringLiteral("3"));
}

TEST_F(ContentCommentsSheetTest, AFailedFirstPageShowsTheEmptyView)
{
    service.pages.clear();
    auto sheet = open();
    EXPECT_EQ(notifier.state().error, QStringLiteral("Failed to load comments"));
    EXPECT_EQ(sheet->body(), ContentCommentsSheet::Body::empty);
}

TEST_F(ContentCommentsSheetTest, PresentedOverAWindowItShowsTheThreadInsideItsOwnSheet)
{
    QWidget window;
    window.resize(1000, 800);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PanelRoute* route = ContentCommentsSheet::present(&window, notifier, QStringLiteral("articles"), QStringLiteral("me"),
                                                      clock);
    ASSERT_TRUE(route);
    test::pumpUntil([&] { return notifier.state().comments.size() == 2; });
    auto* sheet = route->findChild<ContentCommentsSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->headerCountText(), QStringLiteral("2"));
    EXPECT_GE(sheet->height(), 480); // most of the window's height
    route->dismiss();
}

} // namespace
} // namespace tolvik
