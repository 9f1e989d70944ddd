#include "platform/linux/meeting_notices/meeting_notices_host.h"

#include "models/meeting_capture/meeting_card.h"
#include "platform/host_channels.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

struct CardHostCall
{
    QString method;
    Json arguments;
};

MeetingCard cardHostOffer()
{
    MeetingCard card;
    card.id = QStringLiteral("offer:o1");
    card.title = QStringLiteral("Record this Zoom call?");
    card.body = QStringLiteral("Pick where the notes go.");
    card.picks = {CardPick{QStringLiteral("room"), QStringLiteral("Room"),
                           {CardOption{QString(), QStringLiteral("New room"), true},
                            CardOption{QStringLiteral("r1"), QStringLiteral("Design"), false}}}};
    card.actions = {CardAction{QStringLiteral("notNow"), QStringLiteral("Not now"), false},
                    CardAction{QStringLiteral("record"), QStringLiteral("Record"), true}};
    card.aside = CardAction{QStringLiteral("neverRecord"), QStringLiteral("Never record Zoom"), false};
    return card;
}

} // namespace

class MeetingNoticesHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channels.setAppHandler(QStringLiteral("tolvik/meeting_notices"), [this](QString method, Json args) -> QCoro::Task<Json> {
            told.append(CardHostCall{method, args});
            co_return Json();
        });
        host.install();
    }
    void invoke(const char* method, Json arguments)
    {
        test::waitForTask(channels.invoke(QStringLiteral("tolvik/meeting_notices"), QString::fromUtf8(method), std::move(arguments)));
    }
    QAbstractButton* control(const QString& name) const
    {
        return host.window() ? host.window()->findChild<QAbstractButton*>(name) : nullptr;
    }

    HostChannels channels;
    MeetingNoticesHost host{channels};
    QList<CardHostCall> told;
};

TEST_F(MeetingNoticesHostTest, TheCardIsDrawnAsToldAndItsClicksGoBackToTheApp)
{
    invoke("showCard", cardHostOffer().toMap());
    ASSERT_TRUE(host.window());
    EXPECT_EQ(host.window()->card(), cardHostOffer());
    EXPECT_EQ(host.window()->findChild<QLabel*>(QStringLiteral("meetingCard.title"))->text(),
              QStringLiteral("Record this Zoom call?"));
    EXPECT_FALSE(host.window()->closesByItself());

    ASSERT_TRUE(control(QStringLiteral("meetingCard.action.record")));
    control(QStringLiteral("meetingCard.action.record"))->click();
    control(QStringLiteral("meetingCard.aside"))->click();
    auto* rooms = host.window()->findChild<QComboBox*>(QStringLiteral("meetingCard.menu.room"));
    ASSERT_TRUE(rooms);
    EXPECT_EQ(rooms->currentData(), QVariant(QString()));
    rooms->setCurrentIndex(1);
    Q_EMIT rooms->activated(1); // as the user's choice in the menu
    ASSERT_TRUE(test::pumpUntil([&] { return told.size() == 3; }));
    EXPECT_EQ(told[0].method, QStringLiteral("cardAction"));
    EXPECT_EQ(told[0].arguments, (Json{{"cardId", "offer:o1"}, {"action", "record"}}));
    EXPECT_EQ(told[1].arguments, (Json{{"cardId", "offer:o1"}, {"action", "neverRecord"}}));
    EXPECT_EQ(told[2].method, QStringLiteral("cardPick"));
    EXPECT_EQ(told[2].arguments, (Json{{"cardId", "offer:o1"}, {"pick", "room"}, {"option", "r1"}}));

    // Only the card shown is closed by its id.
    invoke("closeCard", Json{{"cardId", "offer:other"}, {"intoPill", false}});
    EXPECT_TRUE(host.window());
    invoke("closeCard", Json{{"cardId", "offer:o1"}, {"intoPill", true}});
    EXPECT_FALSE(host.window());
    EXPECT_EQ(told.size(), 3);
}

TEST_F(MeetingNoticesHostTest, ACardClosedHereIsReportedAndATimedCardClosesItself)
{
    MeetingCard ended;
    ended.id = QStringLiteral("ended:r1");
    ended.title = QStringLiteral("Zoom ended");
    ended.body = QStringLiteral("1 min. Wendo is writing the notes.");
    ended.actions = {CardAction{QStringLiteral("open"), QStringLiteral("Open notes"), true}};
    ended.closeAfterMs = 8000;
    invoke("showCard", ended.toMap());
    ASSERT_TRUE(host.window());
    EXPECT_TRUE(host.window()->closesByItself());
    control(QStringLiteral("meetingCard.close"))->click();
    ASSERT_TRUE(test::pumpUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told[0].method, QStringLiteral("cardClosed"));
    EXPECT_EQ(told[0].arguments, (Json{{"cardId", "ended:r1"}}));
    EXPECT_FALSE(host.window());

    // A map without an id shows nothing; the pill's state is kept for its window.
    invoke("showCard", Json{{"title", "No id"}});
    EXPECT_FALSE(host.window());
    invoke("setRecording", Json{{"recording", true}, {"title", "Zoom"}, {"startedAtMs", 1.0}, {"homeShown", false}});
    Json pill;
    host.setPillSink([&](const Json& state) { pill = state; });
    EXPECT_EQ(pill["recording"], true);
}

TEST_F(MeetingNoticesHostTest, ClosingTheMainWindowWhileRecordingWaitsForTheAppsStop)
{
    Completer<> stopped;
    channels.setAppHandler(QStringLiteral("tolvik/meeting_notices"), [&](QString method, Json) -> QCoro::Task<Json> {
        told.append(CardHostCall{method, Json()});
        co_await stopped.task();
        co_return Json(true);
    });
    QWidget window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.show();

    // Nothing recording: the window closes at once.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(told.isEmpty());

    window.show();
    invoke("setRecording", Json{{"recording", true}, {"title", "Zoom"}, {"startedAtMs", 1.0}, {"homeShown", false}});
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(host.holdingQuit());
    EXPECT_FALSE(window.close()); // asked again: still one request
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].method, QStringLiteral("quitRequested"));

    stopped.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !window.isVisible(); }));
    EXPECT_FALSE(host.holdingQuit());
}

// At the process's end the host goes while a recording's state and a card window are still held:
// the window's last events pass the host's filter, which must still have its state to read.
TEST(MeetingNoticesHostEnd, GoesWithACardUpWhileARecordingRuns)
{
    for (const bool shown : {true, false}) {
        HostChannels channels;
        channels.setAppHandler(QStringLiteral("tolvik/meeting_notices"), [](QString, Json) -> QCoro::Task<Json> { co_return Json(); });
        auto host = std::make_unique<MeetingNoticesHost>(channels);
        host->install();
        const auto invoke = [&](const char* method, Json arguments) {
            test::waitForTask(channels.invoke(QStringLiteral("tolvik/meeting_notices"), QString::fromUtf8(method), std::move(arguments)));
        };
        Json recording{{"recording", true}, {"title", "In-person meeting"}, {"startedAtMs", 1.0}, {"homeShown", false}};
        for (int i = 0; i < 32; ++i)
            recording["extra" + std::to_string(i)] = std::string(64, char('a' + i % 26));
        invoke("setRecording", recording);
        invoke("showCard", cardHostOffer().toMap());
        ASSERT_TRUE(host->window());
        QPointer<QWidget> card(host->window());
        if (!shown)
            invoke("closeCard", Json{{"cardId", "offer:o1"}, {"intoPill", true}});
        host.reset();
        EXPECT_FALSE(card) << "the card window outlived its host";
        // The application still delivers closes to windows once the host is gone.
        QWidget main;
        main.setObjectName(QStringLiteral("mainWindow"));
        main.show();
        EXPECT_TRUE(main.close());
    }
}

TEST(MeetingCardMap, ReadsBackWhatTheAppSends)
{
    MeetingCard card = cardHostOffer();
    card.link = QStringLiteral("Change");
    card.closeAfterMs = 630'500;
    EXPECT_EQ(MeetingCard::fromMap(card.toMap()), card);
    EXPECT_EQ(MeetingCard::kindOf(QStringLiteral("stop-refused:r1:x")), QStringLiteral("stop-refused"));
    EXPECT_FALSE(MeetingCard::fromMap(Json::array()));
    // A negative or absurd time is no time.
    EXPECT_FALSE(MeetingCard::fromMap(Json{{"id", "x"}, {"closeAfterSeconds", -1}})->closeAfterMs);
}

} // namespace tolvik
