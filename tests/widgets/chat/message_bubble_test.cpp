#include "services/media/chat_audio_session.h"
#include "widgets/chat/media/audio_message_playback.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat/actions/failed_send_sheet.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/row_text_lines.h"

#include "support/fakes/fake_audio_player.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/person_avatar.h"
#include "utils/format/chat_time_format.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QFile>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

class MessageBubbleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        context->viewerId = QStringLiteral("me");
        context->currentUserName = QStringLiteral("Sam Hill");
    }

    ChatMessage message(const QString& sender, const QString& content) const
    {
        ChatMessage m;
        m.id = QStringLiteral("m1");
        m.roomId = QStringLiteral("r1");
        m.senderId = sender;
        m.senderName = sender == QLatin1String("me") ? QStringLiteral("Sam Hill") : QStringLiteral("Ann Lee");
        m.content = content;
        m.createdAt = clock.now();
        return m;
    }

    MessageBubble* bubble(MessageBubbleInputs inputs, double layoutWidth = 1000)
    {
        auto* row = new MessageBubble(context, window);
        QObject::connect(row, &MessageBubble::replyRequested, row, [this](const ChatMessage&) { ++replies; });
        QObject::connect(row, &MessageBubble::longPressSelected, row, [this](const ChatMessage&) { ++selected; });
        QObject::connect(row, &MessageBubble::quotedMessageOpened, row, [this](const QString& id) { opened << id; });
        row->setLayoutWidth(layoutWidth);
        row->bind(std::move(inputs));
        row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
        row->show();
        return row;
    }

    PanelRoute* topRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window);
        return routes.isEmpty() ? nullptr : routes.last();
    }

    test::FakeClock clock;
    std::shared_ptr<MessageBubbleContext> context = std::make_shared<MessageBubbleContext>();
    // What the rows told.
    int replies = 0;
    int selected = 0;
    QStringList opened;
    test::SnackWindow host{1000, 700};
    QWidget* window = &host.window;
    SnackBarHost* snacks = host.snacks.get();
};

TEST_F(MessageBubbleTest, PendingRowShowsTheClockFrom800MsAndNeverWhenSentSooner)
{
    ChatMessage pending = message(QStringLiteral("me"), QStringLiteral("on its way"));
    pending.status = MessageStatus::pending;
    MessageBubble* row = bubble({pending});
    clock.advanceMs(799);
    EXPECT_EQ(row->statusMark(), StatusMark::none);
    clock.advanceMs(1);
    EXPECT_EQ(row->statusMark(), StatusMark::clock);

    ChatMessage quick = message(QStringLiteral("me"), QStringLiteral("quick"));
    quick.id = QStringLiteral("m2");
    quick.status = MessageStatus::pending;
    MessageBubble* other = bubble({quick});
    clock.advanceMs(700);
    EXPECT_EQ(other->statusMark(), StatusMark::none);
    ChatMessage sent = quick;
    sent.status = MessageStatus::sent;
    other->bind({sent});
    EXPECT_EQ(other->statusMark(), StatusMark::sent);
    clock.advanceMs(5000);
    EXPECT_FALSE(other->showsSendingClock());
    EXPECT_EQ(other->statusMark(), StatusMark::sent);

    // Others' rows and rows placed from elsewhere carry no marks.
    ChatMessage theirs = message(QStringLiteral("u2"), QStringLiteral("hi"));
    theirs.status = MessageStatus::failed;
    EXPECT_EQ(bubble({theirs})->statusMark(), StatusMark::none);
    ChatMessage placed = sent;
    MessageBubbleInputs placedInputs{placed};
    placedInputs.countsInRoom = false;
    EXPECT_EQ(bubble(placedInputs)->statusMark(), StatusMark::none);
}

TEST_F(MessageBubbleTest, FailedMarkOpensTheSheetWithTheRefusalAndItsActions)
{
    QStringList retried;
    context->refusalOf = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("m1"))
            return QStringLiteral("you blocked this person; unblock them to send a message");
        return std::nullopt;
    };
    context->callbacks.retryFailed = [&](const QString& room, const QString& id) { retried << room + '/' + id; };
    // A file row: its footer carries the mark.
    ChatMessage failed = message(QStringLiteral("me"), QStringLiteral("📄 Document"));
    failed.messageType = MessageType::file;
    failed.fileName = QStringLiteral("plan.pdf");
    failed.status = MessageStatus::failed;
    MessageBubble* row = bubble({failed});
    ASSERT_EQ(row->statusMark(), StatusMark::failed);
    ASSERT_FALSE(row->failedMarkRect().isEmpty());
    EXPECT_EQ(row->failedMarkRect().width(), 18); // 14 in padding 2: the one mark that is a button

    QTest::mouseClick(row, Qt::LeftButton, {}, row->failedMarkRect().center().toPoint());
    PanelRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    auto* sheet = route->findChild<FailedSendSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(FailedSendSheet::headerText(), QStringLiteral("Your message was not sent."));
    EXPECT_EQ(sheet->refusalText(), QStringLiteral("You blocked this person. Unblock them to send a message."));
    auto* again = sheet->findChild<QWidget*>(QStringLiteral("failed_send_again"));
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(retried, QStringList{QStringLiteral("r1/m1")});
    EXPECT_TRUE(test::pumpUntil([&] { return topRoute() == nullptr; }));

    // Without a refusal the sheet has only its header.
    context->refusalOf = {};
    QTest::mouseClick(row, Qt::LeftButton, {}, row->failedMarkRect().center().toPoint());
    ASSERT_NE(topRoute(), nullptr);
    EXPECT_TRUE(topRoute()->findChild<FailedSendSheet*>()->refusalText().isEmpty());
    EXPECT_EQ(topRoute()->findChild<QLabel*>(QStringLiteral("failed_send_reason")), nullptr);
}

TEST_F(MessageBubbleTest, FailingDeleteTellsTheSameAccountOnly)
{
    for (const bool sameAccount : {true, false}) {
        SCOPED_TRACE(sameAccount);
        snacks->clear();
        bool discarded = false;
        context->callbacks.discardFailed = [&](QString, QString) -> QCoro::Task<void> {
            discarded = true;
            throw std::runtime_error("outbox refused");
            co_return;
        };
        context->callbacks.accountCheck = [sameAccount] { return [sameAccount] { return sameAccount; }; };
        ChatMessage failed = message(QStringLiteral("me"), QStringLiteral("hello?"));
        failed.status = MessageStatus::failed;
        MessageBubble* row = bubble({failed});
        row->showFailedSendSheet();
        ASSERT_NE(topRoute(), nullptr);
        QTest::mouseClick(topRoute()->findChild<QWidget*>(QStringLiteral("failed_send_delete")), Qt::LeftButton);
        ASSERT_TRUE(test::pumpUntil([&] { return discarded; }));
        test::drainEvents();
        if (sameAccount) {
            ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
            EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't delete the message. Try again."));
        } else {
            EXPECT_FALSE(snacks->isShowing());
        }
        test::pumpUntil([&] { return topRoute() == nullptr; });
    }
}

TEST_F(MessageBubbleTest, SwipeRepliesFrom56PointsAndStopsAt80)
{
    context->offers.reply = true;
    MessageBubble* row = bubble({message(QStringLiteral("u2"), QStringLiteral("swipe me"))});
    const QPoint start(300, row->height() / 2);
    const auto drag = [&](int dx) {
        QTest::mousePress(row, Qt::LeftButton, {}, start);
        // The first move passes the drag slop; the rest is the swipe.
        QTest::mouseMove(row, start + QPoint(dx / 2, 0));
        QTest::mouseMove(row, start + QPoint(dx, 0));
        const double shown = row->swipeOffset();
        QTest::mouseRelease(row, Qt::LeftButton, {}, start + QPoint(dx, 0));
        return shown;
    };
    EXPECT_EQ(drag(55), 55);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(drag(56), 56);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(drag(200), 80);
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(row->swipeOffset(), 0);
    // Regular layout: never leftwards.
    EXPECT_EQ(drag(-100), 0);
    EXPECT_EQ(replies, 2);
}

TEST_F(MessageBubbleTest, LongPressSelectsWhenCompactAndOpensOptionsOtherwise)
{
    int options = 0;
    context->offers.longPressSelect = true;
    context->callbacks.openOptions = [&](const ChatMessage&, const QPoint&) { ++options; };
    MessageBubble* compact = bubble({message(QStringLiteral("u2"), QStringLiteral("hold"))}, 600);
    QTest::mousePress(compact, Qt::LeftButton, {}, QPoint(200, 10));
    clock.advanceMs(500);
    QTest::mouseRelease(compact, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(options, 0);

    MessageBubble* regular = bubble({message(QStringLiteral("u2"), QStringLiteral("hold"))}, 1000);
    QTest::mousePress(regular, Qt::LeftButton, {}, QPoint(200, 10));
    clock.advanceMs(499);
    EXPECT_EQ(options, 0);
    clock.advanceMs(1);
    QTest::mouseRelease(regular, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(options, 1);

    // After a partial swipe a long press does nothing.
    QTest::mousePress(regular, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseMove(regular, QPoint(230, 10));
    clock.advanceMs(600);
    QTest::mouseRelease(regular, Qt::LeftButton, {}, QPoint(230, 10));
    EXPECT_EQ(options, 1);

    // A right click opens the options in both layouts.
    QTest::mousePress(compact, Qt::RightButton, {}, QPoint(200, 10));
    EXPECT_EQ(options, 2);
    // Leaves no button held for the tests after this one.
    QTest::mouseRelease(compact, Qt::RightButton, {}, QPoint(200, 10));
    EXPECT_EQ(options, 2);
}

TEST_F(MessageBubbleTest, MentionTintHighlightAndEmptyRows)
{
    const ChatMessage mention = message(QStringLiteral("u2"), QStringLiteral("@Sam Hill look"));
    MessageBubbleInputs inputs{mention};
    EXPECT_EQ(bubble(inputs)->highlight(), RowHighlight::mention);
    inputs.isSelected = true;
    EXPECT_EQ(bubble(inputs)->highlight(), RowHighlight::selected);
    inputs.isHighlighted = true;
    EXPECT_EQ(bubble(inputs)->highlight(), RowHighlight::highlighted);

    ChatMessage own = message(QStringLiteral("me"), QStringLiteral("@Sam Hill note to self"));
    EXPECT_EQ(bubble({own})->highlight(), RowHighlight::none);
    ChatMessage mail = mention;
    mail.mailSource = QStringLiteral("received");
    EXPECT_EQ(bubble({mail})->highlight(), RowHighlight::none);

    ChatMessage deleted = mention;
    deleted.isDeleted = true;
    EXPECT_EQ(bubble({deleted})->heightForWidth(1000), 0);
    context->approvalRestated = [](const ChatMessage& m) { return m.content == QLatin1String("Approved"); };
    EXPECT_EQ(bubble({message(QStringLiteral("u2"), QStringLiteral("Approved"))})->heightForWidth(1000), 0);
}

TEST_F(MessageBubbleTest, RunHeadShowsSenderAndGroupMargins)
{
    MessageBubbleInputs head{message(QStringLiteral("u2"), QStringLiteral("first"))};
    head.showAvatar = true;
    MessageBubble* regular = bubble(head, 1000);
    EXPECT_EQ(regular->margins(), (RowMargins{20, 4}));
    EXPECT_TRUE(regular->drawnTexts().contains(QStringLiteral("Ann Lee")));
    MessageBubble* compact = bubble(head, 600);
    EXPECT_EQ(compact->margins(), (RowMargins{30, 6}));

    MessageBubbleInputs follower{message(QStringLiteral("u2"), QStringLiteral("second"))};
    MessageBubble* inRun = bubble(follower, 1000);
    EXPECT_EQ(inRun->margins(), (RowMargins{0, 4}));
    EXPECT_FALSE(inRun->drawnTexts().contains(QStringLiteral("Ann Lee")));
    // The body keeps the 40-point avatar indent with or without an avatar.
    EXPECT_EQ(inRun->bodyRect().left(), regular->bodyRect().left());

    head.noticeAbove = true;
    EXPECT_EQ(bubble(head, 1000)->margins(), (RowMargins{4, 4}));
}

// A row bound to the next head keeps its avatar widget and shows the new
// sender in it; an agent head gets an agent's avatar instead.
TEST_F(MessageBubbleTest, ReboundHeadRowShowsTheNextSenderInItsAvatar)
{
    MessageBubbleInputs ann{message(QStringLiteral("u2"), QStringLiteral("first"))};
    ann.showAvatar = true;
    MessageBubble* row = bubble(ann);
    auto* avatar = row->findChild<PersonAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->initials(), QStringLiteral("AL"));

    MessageBubbleInputs bo{message(QStringLiteral("u3"), QStringLiteral("second"))};
    bo.message.id = QStringLiteral("m2");
    bo.message.senderName = QStringLiteral("Bo Diaz");
    bo.showAvatar = true;
    row->bind(bo);
    row->heightForWidth(1000);
    EXPECT_EQ(row->findChild<PersonAvatar*>(), avatar);
    EXPECT_EQ(avatar->config().id, QStringLiteral("u3"));
    EXPECT_EQ(avatar->initials(), QStringLiteral("BD"));
    EXPECT_TRUE(avatar->isVisible());

    MessageBubbleInputs agent{message(QStringLiteral("agent-1"), QStringLiteral("done"))};
    agent.message.id = QStringLiteral("m3");
    agent.message.actorKind = QStringLiteral("agent");
    agent.showAvatar = true;
    row->bind(agent);
    row->heightForWidth(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row->findChild<PersonAvatar*>(), nullptr);
}

TEST_F(MessageBubbleTest, ReplyQuoteAndAudienceLabels)
{
    context->offers.openQuoted = true;
    context->roomDefaultAudience = ComposerAudience::external;
    context->viewerIsInternal = true;
    ChatMessage reply = message(QStringLiteral("u2"), QStringLiteral("answer"));
    reply.replyToId = QStringLiteral("gone");
    MessageBubble* row = bubble({reply});
    const QStringList texts = row->drawnTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Reply")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Message not loaded")));
    EXPECT_TRUE(texts.contains(QStringLiteral("INTERNAL")));
    QTest::mouseClick(row, Qt::LeftButton, {}, (row->bodyRect().topLeft() + QPointF(20, 10)).toPoint());
    EXPECT_EQ(opened, QStringList{QStringLiteral("gone")});

    ChatMessage secret = message(QStringLiteral("u2"), QStringLiteral("psst"));
    secret.audience = QStringLiteral("private");
    secret.privateTo = QStringList{QStringLiteral("me"), QStringLiteral("u2"), QStringLiteral("u3")};
    const QStringList secretTexts = bubble({secret})->drawnTexts();
    EXPECT_TRUE(secretTexts.contains(QStringLiteral("Visible to you and 2 others")));
    EXPECT_FALSE(secretTexts.contains(QStringLiteral("INTERNAL")));
    EXPECT_FALSE(secretTexts.contains(QStringLiteral("Dismiss")));

    // A quoted photo without caption reads "Photo"; one without a file is just its (empty) text.
    ChatMessage photo = message(QStringLiteral("u3"), QString());
    photo.id = QStringLiteral("p1");
    photo.messageType = MessageType::image;
    photo.fileUrl = QStringLiteral("file:///nowhere/photo.png");
    MessageBubbleInputs quoting{reply};
    quoting.repliedMessage = photo;
    EXPECT_TRUE(bubble(quoting)->drawnTexts().contains(QStringLiteral("Photo")));
    photo.fileUrl = QString();
    quoting.repliedMessage = photo;
    EXPECT_FALSE(bubble(quoting)->drawnTexts().contains(QStringLiteral("Photo")));

    // Another room's message: its default audience is unknown, so no internal or external label.
    context->roomDefaultAudience.reset();
    EXPECT_FALSE(bubble({reply})->drawnTexts().contains(QStringLiteral("INTERNAL")));
}

// The internal and external chips say what they mean as tooltip and accessible name,
// over the chip itself, and a tap on the chip opens nothing else.
TEST_F(MessageBubbleTest, AudienceChipsCarryTheirMeaningAsTooltipAndAccessibleName)
{
    struct Case
    {
        const char* name;
        ComposerAudience roomDefault;
        QString audience;
        QString drawn;
        QString tip;
    };
    const Case cases[] = {
        {"internal in an external room", ComposerAudience::external, QString(), QStringLiteral("INTERNAL"),
         QStringLiteral("Internal - not visible to guests")},
        {"external in an internal room", ComposerAudience::internal, QStringLiteral("external"),
         QStringLiteral("EXTERNAL"), QStringLiteral("External - everyone in this conversation sees this")},
    };
    context->viewerIsInternal = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->roomDefaultAudience = c.roomDefault;
        ChatMessage said = message(QStringLiteral("u2"), QStringLiteral("note"));
        said.audience = c.audience;
        MessageBubble* row = bubble({said});
        ASSERT_TRUE(row->drawnTexts().contains(c.drawn));
        const QList<QWidget*> chips = row->findChildren<QWidget*>(QStringLiteral("messageAudienceChip"));
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(chips.first()->toolTip(), c.tip);
        EXPECT_EQ(chips.first()->accessibleName(), c.tip);
        EXPECT_TRUE(chips.first()->isVisibleTo(row));
        EXPECT_TRUE(row->bodyRect().intersects(QRectF(chips.first()->geometry())));
    }
    // A row without a label has no chip.
    context->roomDefaultAudience = ComposerAudience::internal;
    MessageBubble* plain = bubble({message(QStringLiteral("u2"), QStringLiteral("hello"))});
    EXPECT_TRUE(plain->findChildren<QWidget*>(QStringLiteral("messageAudienceChip")).isEmpty());
}

TEST_F(MessageBubbleTest, SomeoneElsesPrivateNoteOffersDismissAndSaysWhenItFails)
{
    int dismissed = 0;
    context->callbacks.dismissNote = [&](const ChatMessage&) -> QCoro::Task<void> {
        ++dismissed;
        throw std::runtime_error("gone");
        co_return;
    };
    ChatMessage note = message(QStringLiteral("u2"), QStringLiteral("Heads up: you were mentioned in Design"));
    note.audience = QStringLiteral("private");
    note.metadata = Json{{"ephemeral", Json::object()}};
    MessageBubble* row = bubble({note});
    ASSERT_TRUE(row->drawnTexts().contains(QStringLiteral("Dismiss")));
    // The chip and its action sit at the top of the body; find the action by scanning the line.
    const QPointF top = row->bodyRect().topLeft() + QPointF(0, 8);
    for (int x = 0; x < 300 && dismissed == 0; x += 4)
        QTest::mouseClick(row, Qt::LeftButton, {}, (top + QPointF(x, 0)).toPoint());
    ASSERT_EQ(dismissed, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't dismiss the note. Please try again."));

    // The viewer's own private note, and an ordinary private message, offer no dismiss.
    ChatMessage own = note;
    own.senderId = QStringLiteral("me");
    EXPECT_FALSE(bubble({own})->drawnTexts().contains(QStringLiteral("Dismiss")));
    ChatMessage plain = note;
    plain.metadata.reset();
    EXPECT_FALSE(bubble({plain})->drawnTexts().contains(QStringLiteral("Dismiss")));
}

TEST_F(MessageBubbleTest, CompactTextRowPutsItsOtherMarksOnALineOfTheirOwn)
{
    ChatMessage edited = message(QStringLiteral("u2"), QStringLiteral("fixed the typo"));
    edited.isEdited = true;
    MessageBubble* compact = bubble({edited}, 600);
    MessageBubble* plainCompact = bubble({message(QStringLiteral("u2"), QStringLiteral("fixed the typo"))}, 600);
    EXPECT_TRUE(compact->drawnTexts().contains(QStringLiteral("\u2022 edited")));
    // The marks' own line adds its height; without marks the line is left out.
    EXPECT_EQ(compact->heightForWidth(1000) - plainCompact->heightForWidth(1000), 16);

    // A run head's time stands in the sender line, never after the text.
    MessageBubbleInputs head{message(QStringLiteral("u2"), QStringLiteral("hello"))};
    head.showAvatar = true;
    const QStringList texts = bubble(head, 1000)->drawnTexts();
    EXPECT_EQ(texts.count(messageTimeOfDay(clock.now())), 1);
    EXPECT_LT(texts.indexOf(messageTimeOfDay(clock.now())), texts.indexOf(QStringLiteral("hello")));
}

TEST_F(MessageBubbleTest, HoverShowsOnlyInTheRegularLayoutAndStaysWhileAMenuIsOpen)
{
    const ChatMessage m = message(QStringLiteral("u2"), QStringLiteral("hover me"));
    MessageBubble* regular = bubble({m}, 1000);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(regular, &enter);
    EXPECT_TRUE(regular->showsHover());
    regular->setRowMenuOpen(true);
    QCoreApplication::sendEvent(regular, &leave);
    EXPECT_TRUE(regular->showsHover());
    regular->setRowMenuOpen(false);
    EXPECT_FALSE(regular->showsHover());

    MessageBubble* compact = bubble({m}, 600);
    QCoreApplication::sendEvent(compact, &enter);
    EXPECT_FALSE(compact->showsHover());
    MessageBubbleInputs selecting{m};
    selecting.selectionMode = true;
    MessageBubble* inSelection = bubble(selecting, 1000);
    QCoreApplication::sendEvent(inSelection, &enter);
    EXPECT_FALSE(inSelection->showsHover());
    // Deleted or action-less rows never react.
    MessageBubbleInputs hidden{m};
    hidden.actionsHidden = true;
    MessageBubble* noActions = bubble(hidden, 1000);
    QCoreApplication::sendEvent(noActions, &enter);
    EXPECT_FALSE(noActions->showsHover());
}

// A row rebound from file to file keeps its card and shows the new file; to text, the card goes.
TEST_F(MessageBubbleTest, ARowReboundToAnotherFileShowsItInTheCardItHas)
{
    ChatMessage plan = message(QStringLiteral("u-ann"), QStringLiteral("📄 Document"));
    plan.messageType = MessageType::file;
    plan.fileName = QStringLiteral("plan.docx");
    plan.fileSize = 2048;
    MessageBubble* row = bubble({plan});
    FileCard* card = row->findChild<FileCard*>();
    ASSERT_TRUE(card);

    ChatMessage budget = plan;
    budget.id = QStringLiteral("m2");
    budget.fileName = QStringLiteral("budget.xlsx");
    budget.fileSize = 5 * 1024 * 1024;
    row->bind({budget});
    row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<FileCard*> cards = row->findChildren<FileCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first(), card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->accessibleName(), QStringLiteral("budget.xlsx"));
    EXPECT_EQ(card->findChild<ClampedText*>(QStringLiteral("fileCardDetails"))->text(),
              FileCard::detailsLine(QStringLiteral("budget.xlsx"), budget.fileSize, std::nullopt));

    row->bind({message(QStringLiteral("u-ann"), QStringLiteral("just text"))});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row->findChildren<FileCard*>().isEmpty());
}

// Anything about a voice note's message (a reaction, a receipt, a status) binds
// its row again, which builds a new player widget: the note plays on and a
// failed play stays said, and the playback goes with the last row showing it.
TEST_F(MessageBubbleTest, AVoiceNoteRowBoundAgainPlaysOnAndKeepsSayingItCannot)
{
    QTemporaryDir dir;
    const auto audioFile = [&dir](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("m4a");
        return QUrl::fromLocalFile(file.fileName()).toString();
    };
    auto log = std::make_shared<test::FakeAudioPlayerLog>();
    log->fails = [](const QUrl& source) { return source.fileName() == QLatin1String("broken.m4a"); };
    ChatAudioSession session{ChatAudioSession::Options{[] { return false; }}};
    AudioMessagePlaybackDeps defaults;
    defaults.makePlayer = test::FakeAudioPlayer::factory(log);
    defaults.session = &session;
    auto playbacks = std::make_shared<AudioMessagePlaybacks>(defaults);
    context->audioPlaybacks = playbacks;

    const struct
    {
        const char* name;
        bool plays;
    } cases[] = {{"memo.m4a", true}, {"broken.m4a", false}};
    window->show(); // a playing note's button pulses while its row is seen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessage note = message(QStringLiteral("me"), QString());
        note.id = QString::fromLatin1(c.name);
        note.messageType = MessageType::audio;
        note.fileUrl = audioFile(QString::fromLatin1(c.name));
        note.fileName = QString::fromLatin1(c.name);
        MessageBubble* row = bubble({note});
        QPointer<AudioMessageWidget> tapped = row->findChild<AudioMessageWidget*>();
        ASSERT_TRUE(tapped);
        test::waitForTask(tapped->togglePlayPause());
        const qsizetype plays = log->plays.size();

        ChatMessage reacted = note;
        reacted.reactions.insert(QStringLiteral("👍"), {QStringLiteral("u-ann")});
        row->bind({reacted});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<AudioMessageWidget*> shown = row->findChildren<AudioMessageWidget*>();
        ASSERT_EQ(shown.size(), 1);
        AudioMessageWidget* now = shown.first();
        EXPECT_TRUE(tapped.isNull()); // the row's player widget is a new one
        EXPECT_EQ(now->isPlaying(), c.plays);
        EXPECT_EQ(now->cannotPlay(), !c.plays);
        const auto* left = now->findChild<QLabel*>(QStringLiteral("audio_time_left"));
        ASSERT_TRUE(left);
        if (c.plays) {
            EXPECT_TRUE(test::pumpUntil([now] { return now->isPulsing(); })) << "once the new player shows";
            EXPECT_EQ(session.currentPlayback(), now->playback());
        } else {
            EXPECT_EQ(left->text(), QStringLiteral("Can't play this audio"));
        }
        EXPECT_EQ(log->plays.size(), plays); // not started again

        // The row moves on to another message: the playback stops and goes.
        row->bind({message(QStringLiteral("u-ann"), QStringLiteral("just text"))});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(playbacks->liveCount(), 0);
        EXPECT_EQ(session.holderCount(), 0);
        EXPECT_EQ(session.currentPlayback(), nullptr);
        delete row;
    }
    // The length was asked once per note, not once per rebuilt row.
    EXPECT_EQ(log->loads.size(), 2);
}

TEST_F(MessageBubbleTest, MeasuringAMillionCharacterRowBuildsOnlyHeadsAndEachWidthOnce)
{
    QString text;
    while (text.size() < 1'000'000)
        text += QStringLiteral("a sentence of the pasted log @Bo https://example.com/x ");
    const qint64 before = MessageTextPart::charactersBuilt();
    MessageBubble* row = bubble({message(QStringLiteral("u-ann"), text)});
    const int wide = row->heightForWidth(1000);
    const int narrow = row->heightForWidth(300);
    const qint64 built = MessageTextPart::charactersBuilt() - before;
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 40'000);
    EXPECT_GT(narrow, 0);
    // Measured back and forth, as a list does while it settles: nothing is laid out again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row->heightForWidth(1000), wide);
        EXPECT_EQ(row->heightForWidth(300), narrow);
    }
    EXPECT_EQ(MessageTextPart::charactersBuilt() - before, built);
    // A change of the row measures again.
    ChatMessage edited = message(QStringLiteral("u-ann"), QStringLiteral("short now"));
    row->bind({edited});
    EXPECT_LT(row->heightForWidth(1000), wide);
}

// The italic "edited" leans past its advance: its ink must not run into the
// tick after it, nor be cut off at its box.
TEST_F(MessageBubbleTest, EditedLabelKeepsClearOfTheTickAfterIt)
{
    ChatMessage edited = message(QStringLiteral("me"), QStringLiteral("fixed the typo"));
    edited.isEdited = true;
    // Read ticks are blue: the label's ink is grey, so the two tell apart by colour.
    edited.status = MessageStatus::read;
    MessageBubble* row = bubble({edited}, 1000);
    ASSERT_TRUE(row->drawnTexts().contains(QStringLiteral("\u2022 edited")));
    test::drainEvents();
    const QImage shot = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto bluish = [](QColor c) { return c.blue() - c.red() > 40 && c.blue() > 120; };
    const auto inked = [](QColor c) { return c.lightness() < 200 && std::abs(c.blue() - c.red()) < 25; };
    int tickLeft = shot.width();
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (bluish(shot.pixelColor(x, y)))
                tickLeft = std::min(tickLeft, x);
    ASSERT_LT(tickLeft, shot.width()) << "no tick painted";
    int labelRight = -1;
    for (int x = 0; x < tickLeft; ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (inked(shot.pixelColor(x, y)))
                labelRight = std::max(labelRight, x);
    ASSERT_GE(labelRight, 0);
    // The label shows whole: drawn alone and unclipped, its ink is as wide as
    // from its bullet's left edge to its last letter in the row.
    QImage alone(200, 40, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(chatRowFont(12, true));
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 28), QStringLiteral("\u2022 edited"));
    }
    int aloneLeft = alone.width();
    int aloneRight = -1;
    for (int x = 0; x < alone.width(); ++x)
        for (int y = 0; y < alone.height(); ++y)
            if (alone.pixelColor(x, y).lightness() < 200) {
                aloneLeft = std::min(aloneLeft, x);
                aloneRight = std::max(aloneRight, x);
            }
    int bulletLeft = -1;
    for (int x = labelRight - (aloneRight - aloneLeft) - 3; x < labelRight && bulletLeft < 0; ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (inked(shot.pixelColor(x, y))) {
                bulletLeft = x;
                break;
            }
    EXPECT_GE(labelRight - bulletLeft, aloneRight - aloneLeft) << "the label's last letter is cut off at " << labelRight;
    // The gap before the tick is clear of the label's ink: two columns.
    EXPECT_GE(tickLeft - labelRight, 3) << "label ink ends at " << labelRight << ", tick starts at " << tickLeft;
}

// A content that counts its own end.
class CountedContent final : public MessageContentView
{
public:
    explicit CountedContent(int& ended) : _ended(ended) {}
    ~CountedContent() override { ++_ended; }
    QSize layout(int) override { return {}; }
    QSize size() const override { return {}; }
    void paint(QPainter&, QPoint) const override {}
    QString accessibleText() const override { return {}; }

private:
    int& _ended;
};

// Replaced contents go a turn later, or, while held through a room's first frame, at release.
TEST_F(MessageBubbleTest, ARowsTimeIsShapedOnceForItsMeasureAndItsPaint)
{
    context->textLines = std::make_shared<RowTextLines>();
    MessageBubbleInputs head{message(QStringLiteral("u2"), QStringLiteral("See you at noon"))};
    head.showAvatar = true;
    MessageBubble* row = bubble(head);
    // Measured: the time beside the sender's name is shaped for its width.
    EXPECT_EQ(context->textLines->size(), 1);
    const QImage first = row->grab().toImage();
    // Painted: the name and initials are shaped, the time drawn from the line its measure made.
    EXPECT_EQ(context->textLines->reusedDraws(), 1);

    // Drawn from those lines, the row looks as it does painted by the plain calls.
    context->textLines.reset();
    EXPECT_TRUE(bubble(head)->grab().toImage() == first);
}

TEST(RetiredRowContentsTest, LetsReplacedContentsGoLaterNotInTheirBind)
{
    auto retired = std::make_shared<RetiredRowContents>();
    int ended = 0;
    retired->add(std::make_unique<CountedContent>(ended));
    retired->add(std::make_unique<CountedContent>(ended));
    EXPECT_EQ(ended, 0) << "not in the turn that replaced them";
    test::drainEvents();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(retired->size(), 0);

    retired->hold();
    retired->add(std::make_unique<CountedContent>(ended));
    test::drainEvents();
    EXPECT_EQ(ended, 2) << "held";
    retired->release();
    EXPECT_EQ(ended, 3);

    // Gone with their store, whatever waits.
    retired->add(std::make_unique<CountedContent>(ended));
    retired.reset();
    EXPECT_EQ(ended, 4);
    test::drainEvents();
}

// A row bound to another message puts its old text content aside: deaf to it, the row
// shows and reads only the new message.
TEST(RetiredRowContentsTest, ARowReboundPutsItsOldTextAsideAndShowsOnlyTheNew)
{
    auto context = std::make_shared<MessageBubbleContext>();
    context->retiredContents = std::make_shared<RetiredRowContents>();
    context->retiredContents->hold();
    MessageBubble bubble(context);
    bubble.resize(600, 80);
    MessageBubbleInputs first;
    first.message.id = QStringLiteral("m1");
    first.message.senderId = QStringLiteral("bob");
    first.message.senderName = QStringLiteral("Bob");
    first.message.content = QStringLiteral("the first words");
    bubble.bind(first);
    bubble.heightForWidth(600);
    EXPECT_EQ(context->retiredContents->size(), 0);

    MessageBubbleInputs second = first;
    second.message.id = QStringLiteral("m2");
    second.message.content = QStringLiteral("the second words");
    bubble.bind(second);
    EXPECT_EQ(context->retiredContents->size(), 1);
    bubble.heightForWidth(600);
    EXPECT_TRUE(bubble.accessibleName().contains(QStringLiteral("the second words")));
    EXPECT_FALSE(bubble.accessibleName().contains(QStringLiteral("the first words")));
    const QString drawn = bubble.drawnTexts().join(u' ');
    EXPECT_TRUE(drawn.contains(QStringLiteral("the second words"))) << qPrintable(drawn);
    EXPECT_FALSE(drawn.contains(QStringLiteral("the first words"))) << qPrintable(drawn);
    context->retiredContents->release();
    EXPECT_EQ(context->retiredContents->size(), 0);
}

// "view more" on a very long text expands the row far past the window: a paint of the part
// that shows draws only that part, not every line of the text.
TEST_F(MessageBubbleTest, AnExpandedLongTextPaintsOnlyWhatShows)
{
    QString text;
    while (text.size() < 300'000)
        text += QStringLiteral("line of the pasted build log with a path /var/tmp/build/step\n");
    MessageBubble* row = bubble({message(QStringLiteral("u-ann"), text)});
    const int collapsed = row->heightForWidth(1000);
    row->setGeometry(0, 0, 1000, collapsed);
    // The toggle sits on the row's last lines: tapped once.
    for (int y = collapsed - 1; y > collapsed - 60 && !row->isExpanded(); y -= 3)
        for (int x = 10; x < 700 && !row->isExpanded(); x += 15)
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(x, y));
    // The expanded text is made ready off this thread, then shown whole.
    ASSERT_TRUE(test::pumpUntil([row, collapsed] { return row->heightForWidth(1000) > 20 * collapsed; }, 30000))
        << "view more did not expand the row";
    const int expanded = row->heightForWidth(1000);
    row->setGeometry(0, 0, 1000, expanded);

    const auto drawn = [row](const QRegion& region) {
        QPicture picture;
        {
            QPainter painter(&picture);
            row->render(&painter, QPoint(), region);
        }
        return picture.size();
    };
    const quint32 window = drawn(QRegion(0, 0, 1000, 700));
    const quint32 whole = drawn(QRegion(0, 0, 1000, expanded));
    EXPECT_GT(window, 0u);
    EXPECT_LT(window * 10, whole) << "a window's worth drew " << window << " bytes, the whole row " << whole;
}

// A file row's time and ticks end at its card's edge, not at the far side of the row.
TEST_F(MessageBubbleTest, AFileRowsTimeSitsAtItsCardsEdge)
{
    for (const QString& sender : {QStringLiteral("u-ann"), QStringLiteral("me")}) {
        SCOPED_TRACE(sender.toStdString());
        ChatMessage plan = message(sender, QStringLiteral("📄 Document"));
        plan.messageType = MessageType::file;
        plan.fileName = QStringLiteral("plan.docx");
        plan.fileSize = 2048;
        MessageBubble* row = bubble({plan});
        test::drainEvents();
        FileCard* card = row->findChild<FileCard*>();
        ASSERT_TRUE(card);
        const QRect cardRect(card->mapTo(row, QPoint(0, 0)), card->size());
        ASSERT_LT(cardRect.right() + 120, row->width()) << "the card is narrower than the row";
        // The row's own drawing, without the card: its text below the card is the time.
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        row->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int inkRight = -1;
        int inkLeft = row->width();
        for (int y = cardRect.bottom() + 1; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 190) { // text, not a fill
                    inkRight = std::max(inkRight, x);
                    inkLeft = std::min(inkLeft, x);
                }
        ASSERT_GE(inkRight, 0) << "no time drawn under the card";
        EXPECT_LE(inkRight, cardRect.right() + 4);
        EXPECT_GE(inkLeft, cardRect.left());
        delete row;
    }
}

} // namespace
} // namespace tolvik
