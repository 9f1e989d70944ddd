#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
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
    void show(int count)
    {
        QList<ChatMessage> messages;
        for (int n = 1; n <= count; ++n) {
            ChatMessage m = detailTestMessage(QStringLiteral("r1"), n, n % 2 ? "ann" : "me");
            m.content = QStringLiteral("Message number %1").arg(n);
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
