#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/common/transcript_selection_area.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/clipboard_text.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// The transcript of room r1 with numbered messages, the clipboard recorded.
class MessageListSelectionTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        column->addWidget(field);
        list = new MessageListView(*scope, window.get());
        column->addWidget(list, 1);
        window->resize(700, 600);
        window->show();
        setClipboardWriter([this](const QString& text) {
            copied << text;
            return true;
        });
    }
    void TearDown() override
    {
        setClipboardWriter({});
        window.reset();
        ChatDetailScreenTest::TearDown();
    }
    void show(int count, const QString& text = QStringLiteral("Message number %1"))
    {
        QList<ChatMessage> messages;
        for (int n = 1; n <= count; ++n) {
            ChatMessage m = detailTestMessage(QStringLiteral("r1"), n, n % 2 ? "ann" : "me");
            m.content = text.arg(n);
            messages << m;
        }
        MessageListInputs inputs;
        inputs.room = detailTestRoom("r1");
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        inputs.messages = messages;
        list->setInputs(inputs);
        test::drainEvents();
    }
    QString keyOf(int n) const { return list->rowKeyOf(detailTestMessage(QStringLiteral("r1"), n, "ann").id).value_or(QString()); }
    QPoint centreOf(const QString& key) const { return list->list()->rowRect(key).center(); }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    MessageListView* list = nullptr;
    QStringList copied;
};

TEST_F(MessageListSelectionTest, ADragAcrossRowsSelectsThemAndCtrlCCopiesInRowOrder)
{
    show(6);
    const QStringList visible = list->list()->visibleKeys();
    const QString first = keyOf(5);
    const QString last = keyOf(3);
    ASSERT_TRUE(visible.contains(first) && visible.contains(last));
    field->setFocus();
    QWidget* viewport = list->list()->viewport();

    // Dragged upwards from message 5 to message 3: the rows between, in their own order.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(first));
    EXPECT_TRUE(list->list()->hasFocus() || list->list()->isAncestorOf(QApplication::focusWidget()))
        << "a mouse press gives the list the keys";
    QMouseEvent move(QEvent::MouseMove, QPointF(centreOf(last)), viewport->mapToGlobal(QPointF(centreOf(last))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(last));
    EXPECT_EQ(list->selection()->selectedKeys(), (QStringList{keyOf(3), keyOf(4), keyOf(5)}));
    EXPECT_TRUE(viewport->findChild<QWidget*>(QStringLiteral("transcriptSelectionOverlay"))->isVisible());

    QTest::keyClick(list->list(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.at(0), QStringLiteral("Message number 3\n\nMessage number 4\n\nMessage number 5"));

    // A plain press starts over.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(first));
    EXPECT_TRUE(list->selection()->selectedKeys().isEmpty());
    EXPECT_FALSE(list->selection()->copySelection());
}

// The mouse as a person moves it: pressed on the widget under the pointer, moved with the button
// held, released, each at a point of the viewport.
void dragInViewport(QWidget* viewport, QPoint from, QPoint to)
{
    QWidget* target = viewport->childAt(from);
    if (!target)
        target = viewport;
    const auto at = [&](QPoint p) { return QPointF(target->mapFrom(viewport, p)); };
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at(from).toPoint());
    for (int step = 1; step <= 4; ++step) {
        const QPoint p = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at(p), viewport->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at(to).toPoint());
}

// Inside one message: a drag over its words selects them, draws the selection, and Ctrl+C copies
// just those words; a press elsewhere drops it.
TEST_F(MessageListSelectionTest, ADragOverOneMessagesTextSelectsItAndCtrlCCopiesIt)
{
    window->resize(1100, 700);
    show(3, QStringLiteral("Alpha beta gamma delta epsilon %1"));
    const QString key = keyOf(2);
    auto* bubble = qobject_cast<MessageBubble*>(list->list()->rowForKey(key));
    if (!bubble && list->list()->rowForKey(key))
        bubble = list->list()->rowForKey(key)->findChild<MessageBubble*>();
    ASSERT_NE(bubble, nullptr);
    MessageContentView* text = bubble->contentView();
    ASSERT_NE(text, nullptr);
    QWidget* viewport = list->list()->viewport();
    const QRect content = bubble->contentRect().toRect();
    ASSERT_GT(content.height(), 0);
    const QPoint origin = bubble->mapTo(viewport, content.topLeft());
    // Within the first line.
    const int middle = std::min(content.height() / 2, 8);
    const QImage before = bubble->grab().toImage();

    // From the text's first letter to past its last word.
    dragInViewport(viewport, origin + QPoint(1, middle), origin + QPoint(content.width() + 40, middle));
    test::drainEvents();
    EXPECT_EQ(text->selectedText(), QStringLiteral("Alpha beta gamma delta epsilon 2"));
    EXPECT_NE(bubble->grab().toImage(), before) << "the selection is drawn";
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.at(0), QStringLiteral("Alpha beta gamma delta epsilon 2"));

    // Part of it: from the first letter to about the middle of the line.
    dragInViewport(viewport, origin + QPoint(1, middle), origin + QPoint(content.width() / 2, middle));
    const QString part = text->selectedText();
    EXPECT_FALSE(part.isEmpty());
    EXPECT_TRUE(QStringLiteral("Alpha beta gamma delta epsilon 2").startsWith(part)) << part.toStdString();
    EXPECT_LT(part.size(), 32);

    // A press on another message drops the selection: Ctrl+C copies nothing stale.
    const QString other = keyOf(1);
    QTest::mouseClick(viewport->childAt(centreOf(other)) ? viewport->childAt(centreOf(other)) : viewport, Qt::LeftButton,
                      Qt::NoModifier,
                      (viewport->childAt(centreOf(other)) ? viewport->childAt(centreOf(other)) : viewport)
                          ->mapFrom(viewport, centreOf(other)));
    EXPECT_TRUE(text->selectedText().isEmpty());
    EXPECT_TRUE(list->selection()->selectedText().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied.size(), 1);
}

TEST_F(MessageListSelectionTest, PageKeysPageTheRoomUnlessShiftIsHeldOrAFieldHasThem)
{
    show(60);
    QScrollBar* bar = list->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    test::drainEvents();
    const int start = bar->value();
    list->list()->setFocus();
    QTest::keyClick(list->list(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), start);
    QTest::keyClick(list->list(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), start);
    const int paged = bar->value();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), paged);
}

} // namespace
} // namespace tolvik
