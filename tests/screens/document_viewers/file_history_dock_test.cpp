#include "screens/document_viewers/document_history_frame.h"

#include "screens/history/task_history_panel.h"
#include "support/test_session.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>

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

} // namespace
} // namespace tolvik
