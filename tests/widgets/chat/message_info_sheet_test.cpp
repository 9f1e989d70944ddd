#include "widgets/chat/actions/message_info_sheet.h"

#include "widgets/common/keyed_list.h"

#include "utils/async/completer.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"

#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_button.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>

#include <memory>

namespace tolvik {
namespace {

ChatParticipant infoTestMember(const char* id, const char* name, bool agent = false)
{
    ChatParticipant p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    if (agent)
        p.actorKind = QStringLiteral("agent");
    return p;
}

QStringList infoTestIds(const QList<ChatParticipant>& members)
{
    QStringList out;
    for (const ChatParticipant& m : members)
        out << m.id;
    return out;
}

Instant infoTestLocal(int year, int month, int day, int hour, int minute)
{
    return Instant::fromMicros(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch()
                               * 1000);
}

TEST(MessageInfoRules, SectionsSkipTheViewerAndAgentsAndReadWinsOverDelivered)
{
    const QList<ChatParticipant> members{infoTestMember("me", "Me"), infoTestMember("ann", "Ann"),
                                         infoTestMember("bot", "Bot", true), infoTestMember("bob", "Bob"),
                                         infoTestMember("cy", "Cy")};
    const MessageInfoSections s =
        computeInfoSections(QStringLiteral("me"), {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("bot")},
                            members, {QStringLiteral("bob"), QStringLiteral("me")});
    EXPECT_EQ(infoTestIds(s.read), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(infoTestIds(s.delivered), QStringList{QStringLiteral("ann")});
    EXPECT_EQ(infoTestIds(s.notDelivered), QStringList{QStringLiteral("cy")});
}

TEST(MessageInfoRules, TimesReadTodayOrDayAndMonthOnATwelveHourClock)
{
    const Instant now = infoTestLocal(2025, 3, 14, 18, 0);
    const struct
    {
        Instant at;
        const char* text;
    } cases[] = {
        {infoTestLocal(2025, 3, 14, 14, 5), "today 2:05 PM"},
        {infoTestLocal(2025, 3, 14, 0, 30), "today 12:30 AM"},
        {infoTestLocal(2025, 3, 14, 12, 0), "today 12:00 PM"},
        {infoTestLocal(2025, 3, 3, 0, 30), "3/3 12:30 AM"},
        {infoTestLocal(2025, 2, 14, 9, 7), "14/2 9:07 AM"},
        {infoTestLocal(2024, 3, 14, 9, 7), "14/3 9:07 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageInfoTimeText(c.at, now), QString::fromUtf8(c.text)) << c.text;
    EXPECT_TRUE(messageInfoTimeText(std::nullopt, now).isEmpty());
}

class MessageInfoSheetTest : public ::testing::Test
{
protected:
    MessageInfoSheetInputs inputs(std::function<std::optional<MessageReceiptInfo>()> answer)
    {
        MessageInfoSheetInputs in;
        in.roomId = QStringLiteral("r1");
        in.message.id = QStringLiteral("m1");
        in.members = {infoTestMember("me", "Me"), infoTestMember("ann", "Ann"), infoTestMember("bob", "Bob")};
        in.viewerId = QStringLiteral("me");
        in.load = [this, answer]() -> QCoro::Task<std::optional<MessageReceiptInfo>> {
            ++loads;
            return [](std::optional<MessageReceiptInfo> value) -> QCoro::Task<std::optional<MessageReceiptInfo>> {
                co_return value;
            }(answer());
        };
        return in;
    }
    static QStringList rowTexts(const MessageInfoSheet& sheet, const QString& userId)
    {
        QStringList out;
        const QList<QWidget*> rows = sheet.findChildren<QWidget*>(QStringLiteral("messageInfoRow:") + userId);
        for (QWidget* row : rows) {
            // PersonName has no meta-object of its own, so findChild would match any widget.
            for (QWidget* child : row->findChildren<QWidget*>()) {
                if (auto* name = dynamic_cast<PersonName*>(child))
                    out << name->text();
            }
            for (auto* label : row->findChildren<QLabel*>())
                out << label->text();
        }
        return out;
    }
    // The rows are a virtual list: only a shown sheet builds the rows it has room for.
    static void showSheet(MessageInfoSheet& sheet)
    {
        sheet.resize(440, 800);
        static_cast<QWidget&>(sheet).show();
    }
    static bool shows(const MessageInfoSheet& sheet, const char* key)
    {
        return sheet.findChild<QLabel*>(QString::fromLatin1(key)) != nullptr;
    }

    test::FakeClock clock;
    int loads = 0;
};

TEST_F(MessageInfoSheetTest, ADirectChatReadByItsOtherMemberAndAReaderWhoLeft)
{
    clock.setWallClock(infoTestLocal(2025, 3, 14, 18, 0));
    auto sheetInputs = inputs([] {
        MessageReceiptInfo info;
        info.reads.append(MessageReadReceipt{QStringLiteral("ann"), infoTestLocal(2025, 3, 14, 14, 5)});
        info.reads.append(MessageReadReceipt{QStringLiteral("left"), std::nullopt});
        info.deliveredAt.insert(QStringLiteral("ann"), infoTestLocal(2025, 3, 14, 14, 0));
        info.deliveredAt.insert(QStringLiteral("bob"), std::nullopt);
        return std::optional<MessageReceiptInfo>(info);
    });
    MessageInfoSheet sheet(sheetInputs);
    showSheet(sheet);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet.loadState() == MessageInfoSheet::Load::loaded; }, 2000));
    // Bob has it without a time; nobody is left undelivered.
    EXPECT_EQ(rowTexts(sheet, QStringLiteral("bob")), (QStringList{QStringLiteral("Bob"), QStringLiteral("Delivered")}));
    EXPECT_TRUE(shows(sheet, "messageInfoAllDelivered"));
    EXPECT_FALSE(shows(sheet, "messageInfoNoReads"));
    EXPECT_EQ(rowTexts(sheet, QStringLiteral("ann")),
              (QStringList{QStringLiteral("Ann"), QStringLiteral("delivered today 2:00 PM"),
                           QStringLiteral("today 2:05 PM")}));
    EXPECT_EQ(rowTexts(sheet, QStringLiteral("left")), QStringList{QStringLiteral("Unknown")});
    EXPECT_TRUE(sheet.findChildren<QWidget*>(QStringLiteral("messageInfoRow:me")).isEmpty());
}

TEST_F(MessageInfoSheetTest, TheOpenPanelGrowsFromItsSpinnerToTheReceipts)
{
    Completer<std::optional<MessageReceiptInfo>> answer;
    MessageInfoSheetInputs in = inputs([] { return std::optional<MessageReceiptInfo>(); });
    in.load = [answer]() { return answer.task(); };
    QWidget window;
    new OverlayHost(&window);
    window.resize(900, 700);
    window.show();
    PanelRoute* route = MessageInfoSheet::show(&window, std::move(in));
    ASSERT_NE(route, nullptr);
    auto* panel = qobject_cast<AdaptivePanel*>(route->content());
    ASSERT_NE(panel, nullptr);
    auto* sheet = panel->findChild<MessageInfoSheet*>();
    ASSERT_NE(sheet, nullptr);
    test::pumpUntil([] { return false; }, 100);
    const int loadingHeight = panel->height();

    MessageReceiptInfo info;
    info.deliveredAt.insert(QStringLiteral("ann"), std::nullopt);
    info.deliveredAt.insert(QStringLiteral("bob"), std::nullopt);
    info.reads.append(MessageReadReceipt{QStringLiteral("ann"), std::nullopt});
    answer.complete(info);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->loadState() == MessageInfoSheet::Load::loaded; }, 2000));
    // The panel is placed again at the height its rows need, not left at the spinner's.
    EXPECT_TRUE(test::pumpUntil([&] { return panel->height() > loadingHeight; }, 2000))
        << loadingHeight << " -> " << panel->height();
    EXPECT_GE(panel->height(), std::min(panel->preferredHeight(panel->width()), window.height() - 80));
    // Every row shows whole, the close button included.
    auto* close = sheet->findChild<AppButton*>(QStringLiteral("messageInfoClose"));
    ASSERT_NE(close, nullptr);
    const QRect closeInPanel(close->mapTo(panel, QPoint()), close->geometry().size());
    EXPECT_TRUE(panel->rect().contains(closeInPanel)) << closeInPanel.y() << " in " << panel->height();
}

TEST_F(MessageInfoSheetTest, ADialogOnDesktopWidthsAndAHandledSheetOnNarrowOnes)
{
    struct Case
    {
        int width;
        bool sheet;
    };
    for (const Case c : {Case{1440, false}, Case{768, false}, Case{767, true}, Case{420, true}}) {
        QWidget window;
        new OverlayHost(&window);
        window.resize(c.width, 800);
        window.show();
        PanelRoute* route = MessageInfoSheet::show(&window, inputs([] {
                                                       return std::optional<MessageReceiptInfo>(MessageReceiptInfo{});
                                                   }));
        ASSERT_NE(route, nullptr);
        auto* panel = qobject_cast<AdaptivePanel*>(route->content());
        ASSERT_NE(panel, nullptr);
        auto* sheet = panel->findChild<MessageInfoSheet*>();
        ASSERT_TRUE(test::pumpUntil([&] { return sheet->loadState() == MessageInfoSheet::Load::loaded; }, 2000));
        test::pumpUntil([] { return false; }, 50);
        EXPECT_EQ(panel->isSheetForm(), c.sheet) << c.width;
        EXPECT_EQ(panel->handle()->isVisible(), c.sheet) << c.width;
        if (c.sheet) {
            EXPECT_EQ(panel->width(), c.width);
            EXPECT_EQ(panel->geometry().bottom(), route->rect().bottom()) << c.width;
        } else {
            EXPECT_LT(panel->width(), 600) << c.width;
            EXPECT_GT(panel->geometry().top(), 0) << c.width;
            EXPECT_LT(panel->geometry().bottom(), route->rect().bottom()) << c.width;
        }
        route->dismiss();
        test::pumpUntil([] { return false; }, 20);
    }
}

TEST_F(MessageInfoSheetTest, AFailedLoadSaysSoWithRetryInsteadOfListingEveryoneAsWaiting)
{
    bool fail = true;
    MessageInfoSheet sheet(inputs([&fail] {
        return fail ? std::nullopt : std::optional<MessageReceiptInfo>(MessageReceiptInfo{});
    }));
    showSheet(sheet);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet.loadState() == MessageInfoSheet::Load::failed; }, 2000));
    EXPECT_TRUE(shows(sheet, "messageInfoError"));
    EXPECT_TRUE(sheet.findChildren<QWidget*>(QStringLiteral("messageInfoRow:ann")).isEmpty());
    EXPECT_FALSE(shows(sheet, "messageInfoNoReads"));

    // Retry asks again; an answer with no receipts is shown as such.
    fail = false;
    auto* retry = sheet.findChild<AppButton*>(QStringLiteral("messageInfoRetry"));
    ASSERT_NE(retry, nullptr);
    Q_EMIT retry->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return sheet.loadState() == MessageInfoSheet::Load::loaded; }, 2000));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(rowTexts(sheet, QStringLiteral("ann")), (QStringList{QStringLiteral("Ann"), QStringLiteral("Not delivered")}));
    EXPECT_TRUE(shows(sheet, "messageInfoNoReads"));
    EXPECT_TRUE(shows(sheet, "messageInfoNoneWaiting"));
}

TEST_F(MessageInfoSheetTest, AThousandReadersBuildAScreenfulOfRowsInAListOfBoundedHeight)
{
    auto sheetInputs = inputs([] {
        MessageReceiptInfo info;
        for (int i = 0; i < 1000; ++i)
            info.reads.append(MessageReadReceipt{QStringLiteral("u%1").arg(i), std::nullopt});
        return std::optional<MessageReceiptInfo>(info);
    });
    for (int i = 0; i < 1000; ++i)
        sheetInputs.members << infoTestMember(qPrintable(QStringLiteral("u%1").arg(i)), qPrintable(QStringLiteral("Reader %1").arg(i)));
    MessageInfoSheet sheet(sheetInputs);
    showSheet(sheet);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet.loadState() == MessageInfoSheet::Load::loaded; }, 2000));
    test::drainEvents();
    KeyedList* list = sheet.list();
    // Headings and notes, then a thousand readers, scrolling inside a list that keeps Close in reach.
    EXPECT_GT(list->count(), 1000);
    EXPECT_LT(sheet.sizeHint().height(), 800);
    EXPECT_GT(list->contentHeight(), list->height());
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 18 + 2);
    EXPECT_LT(list->createdRowCount(), 60);
    EXPECT_TRUE(sheet.findChildren<QWidget*>(QStringLiteral("messageInfoRow:u999")).isEmpty());

    // A scroll binds only the rows coming into view, each with its own reader.
    const int binds = sheet.bindCount();
    list->scrollToKey(QStringLiteral("r:u999"));
    EXPECT_EQ(rowTexts(sheet, QStringLiteral("u999")), QStringList{QStringLiteral("Reader 999")});
    EXPECT_LE(sheet.bindCount() - binds, list->liveRowCount());
    EXPECT_LT(list->createdRowCount(), 60);
}

} // namespace
} // namespace tolvik
