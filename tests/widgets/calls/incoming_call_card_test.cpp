#include "widgets/calls/incoming_call_views.h"

#include "widgets/calls/call_controls.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace incoming_call_card_test {

IncomingCardInputs ringFrom(std::optional<QString> from)
{
    IncomingCardInputs inputs;
    inputs.callerName = QStringLiteral("Ana Costa");
    inputs.callerId = QStringLiteral("user-ana");
    inputs.fromText = from;
    inputs.groupMarker = from.has_value();
    inputs.status = QStringLiteral("Incoming call...");
    return inputs;
}

TEST(IncomingCallCard, AGroupRingShowsItsFromLineAndMarkerAndADirectOneNeither)
{
    struct Case
    {
        const char* what;
        std::optional<QString> from;
        QString fromLine;
    };
    const Case cases[] = {
        {"a ring from a group", QStringLiteral("Standup"), QStringLiteral("from Standup")},
        {"a direct ring", std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IncomingCallCard card;
        card.setInputs(ringFrom(c.from));
        card.resize(card.sizeHint().expandedTo(QSize(IncomingCallCard::kMaxWidth, 0)));
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        EXPECT_EQ(card.fromShown(), c.from.has_value());
        EXPECT_EQ(card.fromText(), c.fromLine);
        EXPECT_EQ(card.markerShown(), c.from.has_value());
        EXPECT_EQ(card.accessibleName(), QStringLiteral("Incoming call from Ana Costa"));
        EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("incomingCallCard.status"))->text(),
                  QStringLiteral("Incoming call..."));
        ASSERT_NE(card.nameLine(), nullptr);
        EXPECT_EQ(card.nameLine()->text(), QStringLiteral("Ana Costa"));
        // The lines take the row's free width (they elide), never nothing.
        EXPECT_GT(card.nameLine()->width(), 100);
        EXPECT_GT(card.findChild<QLabel*>(QStringLiteral("incomingCallCard.status"))->width(), 100);
        if (c.from) {
            // The marker overlaps the avatar's lower-right corner by 2 points.
            auto* marker = card.findChild<QWidget*>(QStringLiteral("incomingCallCard.marker"));
            ASSERT_NE(marker, nullptr);
            auto* avatar = card.findChild<PersonAvatar*>();
            ASSERT_NE(avatar, nullptr);
            EXPECT_EQ(marker->size(), QSize(IncomingCallCard::kMarkerSize, IncomingCallCard::kMarkerSize));
            EXPECT_EQ(marker->geometry().right(), avatar->geometry().right() + 2);
            EXPECT_EQ(marker->geometry().bottom(), avatar->geometry().bottom() + 2);
            EXPECT_TRUE(marker->isVisibleTo(&card));
        }
    }
}

TEST(IncomingCallCard, ClicksAnswerOrDeclineAndWithoutAcceptOnlyDeclineShows)
{
    IncomingCallCard card;
    card.setInputs(ringFrom(std::nullopt));
    card.resize(IncomingCallCard::kMaxWidth, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QSignalSpy accepts(&card, &IncomingCallCard::acceptRequested);
    QSignalSpy declines(&card, &IncomingCallCard::declineRequested);
    ASSERT_TRUE(card.acceptShown());
    EXPECT_EQ(card.acceptButton()->label(), QStringLiteral("Accept"));
    EXPECT_EQ(card.acceptButton()->tone(), CallControlTone::accept);
    EXPECT_EQ(card.declineButton()->label(), QStringLiteral("Decline"));
    EXPECT_EQ(card.declineButton()->tone(), CallControlTone::end);
    EXPECT_EQ(card.declineButton()->controlSize(), IncomingCallCard::kButtonSize);
    QTest::mouseClick(card.acceptButton(), Qt::LeftButton, {}, card.acceptButton()->rect().center());
    EXPECT_EQ(accepts.count(), 1);
    EXPECT_EQ(declines.count(), 0);

    // An answer in flight: its user passes the status and no accept.
    IncomingCardInputs answering = ringFrom(std::nullopt);
    answering.status = QStringLiteral("Connecting...");
    answering.withAccept = false;
    card.setInputs(answering);
    EXPECT_FALSE(card.acceptShown());
    EXPECT_EQ(card.statusText(), QStringLiteral("Connecting..."));
    QTest::mouseClick(card.declineButton(), Qt::LeftButton, {}, card.declineButton()->rect().center());
    EXPECT_EQ(declines.count(), 1);
    EXPECT_EQ(accepts.count(), 1);
}

TEST(IncomingCallCard, SitsAtTheTopCentre16PointsDownAnd12FromTheSidesAtMost384Wide)
{
    struct Case
    {
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1200, 800), QRect(408, 16, 384, 90)},
        {QRect(0, 0, 300, 600), QRect(12, 16, 276, 90)},
        {QRect(10, 20, 408, 600), QRect(22, 36, 384, 90)},
        {QRect(0, 0, 20, 600), QRect(10, 16, 0, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.width());
        EXPECT_EQ(IncomingCallCard::placement(c.area, 90), c.expected);
    }
}

} // namespace incoming_call_card_test
} // namespace tolvik
