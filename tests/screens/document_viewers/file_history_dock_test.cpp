#include "screens/document_viewers/document_history_frame.h"

#include "core/layout/pane_width.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "screens/history/task_history_panel.h"
#include "support/test_session.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace tolvik {
namespace {

TEST(FileHistoryDockTest, ThePanelDocksFromTheSidePanePlusTheFilesShareAndItsCloseIsTheHosts)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    QWidget host; // the window: its width sets the side pane's
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1600, 800);
    int closes = 0;
    auto* file = new QWidget;
    auto* frame = new DocumentHistoryFrame(window.state(), QStringLiteral("d1"), file, [&] { ++closes; }, {}, &host);
    host.show();
    frame->setOpen(true);
    ASSERT_NE(frame->panel(), nullptr);
    const int dockFrom = frame->dockFrom();
    EXPECT_GE(dockFrom, 320 + DocumentHistoryFrame::kFileKeeps);

    frame->resize(dockFrom, 600);
    QApplication::processEvents();
    EXPECT_TRUE(frame->panel()->docked());
    EXPECT_FALSE(file->isHidden());
    EXPECT_EQ(frame->panel()->width(), frame->panelWidth());

    frame->resize(dockFrom - 1, 600);
    QApplication::processEvents();
    EXPECT_FALSE(frame->panel()->docked());
    EXPECT_TRUE(file->isHidden()) << "narrower, the history takes the file's place";

    frame->panel()->closeButton()->activate();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(frame->isOpen()) << "only the host closes it";
}

TEST(FileHistoryDockTest, TheDockedPanelsEdgeDragsTheSharedSidePaneWidth)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    PaneWidthNotifier& widths = window.state().read(paneWidthProvider);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1600, 800);
    auto* frame = new DocumentHistoryFrame(window.state(), QStringLiteral("d1"), new QWidget, {}, {}, &host);
    frame->resize(1600, 800);
    host.show();
    frame->setOpen(true);
    QApplication::processEvents();
    ASSERT_NE(frame->pane(), nullptr);
    PaneWidthResizeHandle* handle = frame->pane()->handle();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(frame->panel()->docked());
    EXPECT_TRUE(frame->pane()->handleShown());
    const int before = frame->panelWidth();
    EXPECT_EQ(frame->pane()->width(), before);

    // The handle sits on the panel's left edge: dragging it 40 left widens the panel by 40 while
    // the drag runs, and the release stores the width for every side pane.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(-36, 10), handle->mapToGlobal(QPointF(-36, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(frame->pane()->width(), before + 40) << "the panel follows the drag live";
    EXPECT_EQ(frame->dockFrom(), before + 40 + DocumentHistoryFrame::kFileKeeps);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-36, 10));
    EXPECT_EQ(widths.state().sidePanelDrag, std::nullopt);
    EXPECT_EQ(int(widths.widthFor(PaneWidth::sidePanel(), host.width(), true)), before + 40);
    EXPECT_EQ(frame->pane()->width(), before + 40);

    // Its keys move the same width.
    QTest::keyClick(handle, Qt::Key_Left);
    EXPECT_EQ(frame->pane()->width(), before + 40 + PaneWidthResizeHandle::kKeyStep);

    // In the file's place there is no edge to drag.
    frame->resize(frame->dockFrom() - 1, 800);
    QApplication::processEvents();
    EXPECT_FALSE(frame->panel()->docked());
    EXPECT_FALSE(frame->pane()->handleShown());
}

} // namespace
} // namespace tolvik
