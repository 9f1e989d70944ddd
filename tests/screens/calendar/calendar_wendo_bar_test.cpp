#include "screens/calendar/calendar_wendo_bar.h"

#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

class CalendarWendoBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        room.id = QStringLiteral("home");
        calls.homeRoom = [this]() -> QCoro::Task<std::optional<ChatRoom>> { co_return hasRoom ? std::optional(room) : std::nullopt; };
        calls.send = [this](ChatRoom to, QString prompt, std::function<bool()>) -> QCoro::Task<void> {
            prompts.append(prompt);
            sentTo = to.id;
            co_await pending.task();
        };
        calls.accountCheck = [this] { return std::function<bool()>([this] { return sameUser; }); };
        calls.notify = [this](const QString& text) { notices.append(text); };
        calls.openRoom = [this](const ChatRoom& opened) { openedRooms.append(opened.id); };
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }

    StateContainer state;
    CalendarWendoCalls calls;
    ChatRoom room;
    bool hasRoom = true;
    bool sameUser = true;
    Completer<void> pending;
    QStringList prompts;
    QString sentTo;
    QStringList notices;
    QStringList openedRooms;
};

TEST_F(CalendarWendoBarTest, SendsTheRequestWithTheDraftAndClosesOnSuccess)
{
    CalendarWendoBar bar(state, calls);
    QSignalSpy closed(&bar, &CalendarWendoBar::closeRequested);
    const EntryDraft draft = EntryDraft::at(Instant::fromSeconds(1'772'442'000));
    bar.setDraft(draft);
    EXPECT_TRUE(bar.submit(QStringLiteral("Find a time with Bo")));
    ASSERT_TRUE(test::pumpUntil([&] { return !prompts.isEmpty(); }));
    EXPECT_EQ(prompts[0], QStringLiteral("Find a time with Bo\n\n") + draftContext(draft));
    EXPECT_EQ(sentTo, QStringLiteral("home"));
    EXPECT_TRUE(bar.isSending());
    EXPECT_FALSE(bar.submit(QStringLiteral("again"))) << "refused while the first is sending";

    pending.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !bar.isSending(); }));
    EXPECT_EQ(notices, (QStringList{CalendarWendoBar::kSentText}));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(prompts.size(), 1);
}

TEST_F(CalendarWendoBarTest, FailuresShowOneLineAndKeepTheBarOpen)
{
    {
        hasRoom = false;
        CalendarWendoBar bar(state, calls);
        QSignalSpy closed(&bar, &CalendarWendoBar::closeRequested);
        EXPECT_TRUE(bar.submit(QStringLiteral("Plan it")));
        ASSERT_TRUE(test::pumpUntil([&] { return !bar.isSending(); }));
        EXPECT_EQ(notices, (QStringList{CalendarWendoBar::kFailedText}));
        EXPECT_EQ(closed.size(), 0);
        bar.open();
        EXPECT_TRUE(test::pumpUntil([] { return true; }));
        EXPECT_TRUE(openedRooms.isEmpty()) << "no room: nothing opens";
    }
    notices.clear();
    hasRoom = true;
    {
        CalendarWendoBar bar(state, calls);
        EXPECT_TRUE(bar.submit(QStringLiteral("Plan it")));
        ASSERT_TRUE(test::pumpUntil([&] { return bar.isSending() && !prompts.isEmpty(); }));
        sameUser = false; // the account changed meanwhile: nothing is shown
        pending.fail(std::runtime_error("refused"));
        ASSERT_TRUE(test::pumpUntil([&] { return !bar.isSending(); }));
        EXPECT_TRUE(notices.isEmpty());
        bar.open();
        ASSERT_TRUE(test::pumpUntil([&] { return !openedRooms.isEmpty(); }));
        EXPECT_EQ(openedRooms, (QStringList{"home"}));
    }
}

} // namespace
} // namespace tolvik
