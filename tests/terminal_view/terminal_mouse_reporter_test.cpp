#include "widgets/computers/terminal_mouse_reporter.h"

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/palette.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvik {
namespace {

QString reportChars(std::initializer_list<int> codes)
{
    QString text = QStringLiteral("\x1b[M");
    for (int code : codes)
        text += QChar(code);
    return text;
}

struct ReporterRig
{
    ReporterRig()
    {
        term::TerminalOptions options;
        options.scheduler = &clock;
        options.onOutput = [this](const QString& text) { sent.push_back(text); };
        terminal = std::make_unique<term::Terminal>(std::move(options));
        term::TerminalViewOptions viewOptions;
        viewOptions.theme = term::TerminalTheme::withStandardColors(Qt::white, QColor(0, 0, 255, 80), Qt::white, Qt::black);
        view = std::make_unique<term::TerminalView>(*terminal, viewOptions);
        view->setController(&controller);
        view->resize(640, 400);
        view->show();
        QApplication::processEvents();
        TerminalMouseReporter::Config config;
        config.view = view.get();
        config.controller = &controller;
        config.controlling = [this] { return controlling; };
        config.openLinkAt = [this](term::CellOffset cell) { links.push_back(cell); };
        reporter = std::make_unique<TerminalMouseReporter>(config);
    }
    ~ReporterRig()
    {
        reporter.reset();
        view.reset();
    }
    // The viewport position of a cell's middle on the screen.
    QPointF at(int column, int row) const
    {
        const term::RenderTerminal& render = view->renderTerminal();
        const QSizeF cell = render.cellSize();
        const int line = terminal->buffer().height() - terminal->rows() + row;
        return {(column + 0.5) * cell.width(), (line + 0.5) * cell.height() - render.scrollOffset()};
    }
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, point, point, button, buttons, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        if (to != from)
            mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) { click(point, point, modifiers); }

    test::FakeClock clock;
    std::unique_ptr<term::Terminal> terminal;
    HoldableSelectionController controller;
    std::unique_ptr<term::TerminalView> view;
    std::unique_ptr<TerminalMouseReporter> reporter;
    bool controlling = true;
    std::vector<QString> sent;
    std::vector<term::CellOffset> links;
};

TEST(TerminalMouseReporter, AClickIsReportedInTheProgramsForm)
{
    ReporterRig rig;
    rig.terminal->write(QStringLiteral("\x1b[?1000h\x1b[?1006h"));
    rig.click(rig.at(4, 2));
    EXPECT_EQ(rig.sent, (std::vector<QString>{QStringLiteral("\x1b[<0;5;3M"), QStringLiteral("\x1b[<0;5;3m")}));

    rig.sent.clear();
    rig.terminal->write(QStringLiteral("\x1b[?1006l"));
    rig.click(rig.at(4, 2));
    EXPECT_EQ(rig.sent, (std::vector<QString>{reportChars({32, 37, 35}), reportChars({35, 37, 35})}));

    rig.sent.clear();
    rig.click(rig.at(4, 2), Qt::MetaModifier);
    ASSERT_FALSE(rig.sent.empty());
    EXPECT_EQ(rig.sent.front(), reportChars({48, 37, 35})) << "Meta adds the Control bit 16";

    rig.sent.clear();
    rig.terminal->write(QStringLiteral("\x1b[?1000l\x1b[?9h"));
    rig.click(rig.at(4, 2));
    EXPECT_EQ(rig.sent, (std::vector<QString>{reportChars({32, 37, 35})})) << "mode 9: the press only";
}

TEST(TerminalMouseReporter, ModifiersAndAnotherKeyboardHolderKeepThePointerLocal)
{
    ReporterRig rig;
    rig.terminal->write(QStringLiteral("\x1b[?1003h\x1b[?1006h"));
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier})
        rig.click(rig.at(4, 2), modifier);
    EXPECT_TRUE(rig.sent.empty());

    rig.controlling = false;
    rig.click(rig.at(4, 2));
    rig.mouse(QEvent::MouseMove, rig.at(6, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(rig.sent.empty()) << "no press and no hover without the keyboard";

    rig.controlling = true;
    rig.mouse(QEvent::MouseMove, rig.at(6, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rig.sent, (std::vector<QString>{QStringLiteral("\x1b[<35;7;4M")})) << "hover in mode 1003";
}

TEST(TerminalMouseReporter, ACtrlClickOpensTheLinkOnlyWhenReleasedNearby)
{
    ReporterRig rig;
    rig.click(rig.at(4, 2), rig.at(5, 2), Qt::ControlModifier);
    ASSERT_EQ(rig.links.size(), 1u);
    EXPECT_EQ(rig.links.front().x, 5);
    rig.click(rig.at(4, 2), rig.at(4, 2) + QPointF(19, 0), Qt::ControlModifier);
    EXPECT_EQ(rig.links.size(), 1u) << "released 19 px away";
}

TEST(TerminalMouseReporter, DragsFollowTheModeAndTheSelectionIsHeldMeanwhile)
{
    ReporterRig rig;
    rig.terminal->write(QStringLiteral("\x1b[?1000h\x1b[?1006h"));
    rig.click(rig.at(1, 1), rig.at(6, 1));
    EXPECT_EQ(rig.sent, (std::vector<QString>{QStringLiteral("\x1b[<0;2;2M"), QStringLiteral("\x1b[<0;7;2m")}))
        << "mode 1000 reports no motion";

    rig.sent.clear();
    rig.terminal->write(QStringLiteral("\x1b[?1002h"));
    rig.mouse(QEvent::MouseButtonPress, rig.at(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(rig.controller.held);
    EXPECT_FALSE(rig.controller.selection()) << "the view's drag selects nothing under a reported press";
    rig.mouse(QEvent::MouseMove, rig.at(3, 1), Qt::NoButton, Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, rig.at(3, 1), Qt::NoButton, Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, rig.at(3, 40), Qt::NoButton, Qt::LeftButton);
    rig.mouse(QEvent::MouseButtonRelease, rig.at(3, 40), Qt::LeftButton, Qt::NoButton);
    const int lastRow = rig.terminal->rows();
    EXPECT_EQ(rig.sent, (std::vector<QString>{QStringLiteral("\x1b[<0;2;2M"), QStringLiteral("\x1b[<32;4;2M"),
                                              QStringLiteral("\x1b[<32;4;%1M").arg(lastRow),
                                              QStringLiteral("\x1b[<0;4;%1m").arg(lastRow)}))
        << "a drag off the screen is reported at its last row";
    QApplication::processEvents();
    EXPECT_FALSE(rig.controller.held) << "the hold ends after the release";
}

} // namespace
} // namespace tolvik
