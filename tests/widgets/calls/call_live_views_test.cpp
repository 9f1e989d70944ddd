#include "widgets/calls/call_live_views.h"

#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace call_live_views_test {

CallCaption caption(int seq, const char* speaker, const char* text, bool isFinal = true)
{
    CallCaption line;
    line.id = QStringLiteral("seq:") + QString::number(seq);
    line.speaker = QString::fromUtf8(speaker);
    line.text = QString::fromUtf8(text);
    line.isFinal = isFinal;
    return line;
}

LiveListeningState listening(bool paused, bool off, bool unavailable)
{
    LiveListeningState state;
    state.paused = paused;
    state.off = off;
    state.unavailable = unavailable;
    return state;
}

TEST(CallCaptionsStrip, ShowsTheLastFourLinesAndNamesEachSpeakerOncePerRun)
{
    CallCaptionsStrip strip;
    strip.setLines({caption(1, "Ana", "one"), caption(2, "Ben", "two"), caption(3, "Ana", "three"),
                    caption(4, "Ana", "four"), caption(5, "Ben", "five", false), caption(6, "Ben", "six")});
    // The run of Ana starts the strip, so she is named even though she spoke just before.
    EXPECT_EQ(strip.shownTexts(), (QStringList{QStringLiteral("Ana  three"), QStringLiteral("four"),
                                               QStringLiteral("Ben  five"), QStringLiteral("six")}));
    EXPECT_FALSE(strip.isHidden());
    EXPECT_NE(strip.findChild<QWidget*>(QStringLiteral("caption-seq:6")), nullptr);
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("caption-seq:2")), nullptr);

    strip.setLines({});
    EXPECT_TRUE(strip.isHidden());
    EXPECT_TRUE(strip.shownTexts().isEmpty());
}

TEST(CallLiveViews, ListeningLabelsWhoPausedAndWhenTheStripShows)
{
    struct Case
    {
        const char* name;
        LiveListeningState state;
        QString label;
        bool strip;
    };
    const Case cases[] = {
        {"listening", listening(false, false, false), QStringLiteral("Wendo is listening"), true},
        {"paused", listening(true, false, false), QStringLiteral("Paused by you"), false},
        {"unavailable", listening(false, false, true), QStringLiteral("Listening unavailable"), false},
        {"off", listening(false, true, false), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callListeningLabel(c.state, QStringLiteral("you")), c.label);
        EXPECT_EQ(callCaptionsStripShown(true, c.state), c.strip);
        EXPECT_FALSE(callCaptionsStripShown(false, c.state));
    }
    const std::optional<QString> me = QStringLiteral("u-me");
    EXPECT_EQ(callPausedByName(QStringLiteral("u-me"), me, QStringLiteral("Me Myself")), QStringLiteral("you"));
    EXPECT_EQ(callPausedByName(QStringLiteral("u-ana"), me, QStringLiteral("Ana Lee")), QStringLiteral("Ana Lee"));
    EXPECT_EQ(callPausedByName(QStringLiteral("u-ana"), me, std::nullopt), QStringLiteral("someone"));
    EXPECT_EQ(callPausedByName(std::nullopt, me, std::nullopt), QStringLiteral("someone"));
}

TEST(CallLiveChips, ShowWhatListeningAllowsAndTheButtonsAskForTheToggles)
{
    CallLiveChips chips;
    chips.resize(400, 40);
    CallLiveChipsInputs inputs;
    inputs.captionsAvailable = true;
    chips.setInputs(inputs);
    chips.show();
    EXPECT_EQ(chips.chipText(), QStringLiteral("Wendo is listening"));
    EXPECT_TRUE(chips.captionsButtonShown());
    EXPECT_EQ(chips.captionsButton()->accessibleName(), QStringLiteral("Hide captions"));

    QSignalSpy listen(&chips, &CallLiveChips::listeningToggleRequested);
    QSignalSpy captions(&chips, &CallLiveChips::captionsToggleRequested);
    QTest::mouseClick(chips.captionsButton(), Qt::LeftButton, {}, chips.captionsButton()->rect().center());
    EXPECT_EQ(captions.count(), 1);
    QTest::mouseClick(chips.listeningButton(), Qt::LeftButton, {}, chips.listeningButton()->rect().center());
    ASSERT_EQ(listen.count(), 1);
    EXPECT_FALSE(listen.at(0).at(0).toBool()) << "listening: the button pauses";

    // Paused by someone: resume, no captions button; busy while the request is in flight.
    inputs.listening = listening(true, false, false);
    inputs.whoPaused = QStringLiteral("someone");
    inputs.toggling = true;
    chips.setInputs(inputs);
    EXPECT_EQ(chips.chipText(), QStringLiteral("Paused by someone"));
    EXPECT_FALSE(chips.captionsButtonShown());
    EXPECT_EQ(chips.listeningButton()->accessibleName(), QStringLiteral("Resume listening"));
    QTest::mouseClick(chips.listeningButton(), Qt::LeftButton, {}, chips.listeningButton()->rect().center());
    EXPECT_EQ(listen.count(), 1) << "disabled while busy";
    inputs.toggling = false;
    chips.setInputs(inputs);
    QTest::mouseClick(chips.listeningButton(), Qt::LeftButton, {}, chips.listeningButton()->rect().center());
    ASSERT_EQ(listen.count(), 2);
    EXPECT_TRUE(listen.at(1).at(0).toBool()) << "paused: the button resumes";

    // A failed request is said on the chip in place of the label.
    inputs.failure = QStringLiteral("Couldn't resume");
    chips.setInputs(inputs);
    EXPECT_EQ(chips.chipText(), QStringLiteral("Couldn't resume"));
    EXPECT_TRUE(chips.chipFailed());

    // Unavailable: its own words and no captions button; off: nothing at all.
    inputs.failure.reset();
    inputs.listening = listening(false, false, true);
    chips.setInputs(inputs);
    EXPECT_EQ(chips.chipText(), QStringLiteral("Listening unavailable"));
    EXPECT_FALSE(chips.captionsButtonShown());
    inputs.listening = listening(false, true, false);
    chips.setInputs(inputs);
    EXPECT_FALSE(chips.isVisible());
    EXPECT_FALSE(chips.chipShown());
    EXPECT_FALSE(chips.captionsButtonShown());
}

} // namespace call_live_views_test
} // namespace tolvik
