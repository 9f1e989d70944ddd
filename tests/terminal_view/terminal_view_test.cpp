#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/input/handler.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvik::term {
namespace {

QString viewEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

class MemoryClipboard final : public TerminalClipboard
{
public:
    std::optional<QString> text() const override { return stored; }
    void setText(const QString& text) override { stored = text; }
    std::optional<QString> stored;
};

// A shown view over an 8-column-wide (or so) terminal that records what it sends back.
struct ViewRig
{
    explicit ViewRig(bool readOnly = false, bool frames = false)
    {
        TerminalOptions options;
        options.scheduler = &clock;
        options.onOutput = [this](const QString& text) { output += text; };
        CascadeInputHandler keys = defaultKeyInputHandler();
        options.inputHandler.handlers.push_back([this, keys](const TerminalKeyboardEvent& event) {
            offered.push_back(event.key);
            return keys(event);
        });
        // Reports wheel and button events as "M<button>@<x>,<y>" while the program asked for them.
        options.mouseHandler.handlers.push_back([](const TerminalMouseEvent& event) -> std::optional<QString> {
            if (event.terminal.modes.mouse == MouseMode::none)
                return std::nullopt;
            return QStringLiteral("M%1@%2,%3").arg(int(event.button)).arg(event.position.x).arg(event.position.y);
        });
        terminal = std::make_unique<Terminal>(std::move(options));
        TerminalViewOptions viewOptions;
        viewOptions.theme = TerminalTheme::withStandardColors(Qt::white, QColor(0, 0, 255, 80), Qt::white, Qt::black);
        viewOptions.clipboard = &clipboard;
        viewOptions.readOnly = readOnly;
        if (frames)
            viewOptions.frameScheduler = &clock;
        view = std::make_unique<TerminalView>(*terminal, viewOptions);
        view->resize(640, 400);
        view->show();
        view->setFocus();
        QApplication::processEvents();
    }

    QSizeF cell() const { return view->renderTerminal().cellSize(); }
    // The viewport position of a cell's middle on the screen's visible row.
    QPointF cellPoint(int column, int row) const
    {
        const RenderTerminal& render = view->renderTerminal();
        const int line = terminal->buffer().height() - terminal->rows() + row;
        return {(column + 0.5) * cell().width(), (line + 0.5) * cell().height() - render.scrollOffset()};
    }
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(type, key, modifiers, text);
        QApplication::sendEvent(view.get(), &event);
    }
    void press(QEvent::Type type, QPointF at, ulong ms)
    {
        QMouseEvent event(type, at, at + QPointF(100, 100), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(ms);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void move(QPointF at, ulong ms)
    {
        QMouseEvent event(QEvent::MouseMove, at, at + QPointF(100, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(ms);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void wheel(QPointF at, QPoint angle, QPoint pixels = {})
    {
        QWheelEvent event(at, at, pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void compose(const QString& preedit, const QString& commit = {})
    {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(view.get(), &event);
    }
    QString selected() const
    {
        const std::optional<BufferRangeLine> range = view->controller().selection();
        return range ? terminal->buffer().getText(*range) : QString();
    }

    tolvik::test::FakeClock clock;
    QString output;
    std::vector<TerminalKey> offered;
    MemoryClipboard clipboard;
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<TerminalView> view;
};

TEST(TerminalViewInput, ADeadKeyComposesFirstThenSendsTheLetter)
{
    ViewRig rig;
    QSignalSpy seen(rig.view.get(), &TerminalView::userInput);
    rig.compose(QStringLiteral("´"));
    EXPECT_EQ(rig.view->composingText(), QStringLiteral("´"));
    EXPECT_EQ(rig.view->renderTerminal().composingText(), QStringLiteral("´"));
    EXPECT_TRUE(rig.output.isEmpty());
    EXPECT_EQ(seen.count(), 1);

    // Keys during the composition belong to the input method.
    rig.key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(rig.output.isEmpty());

    rig.compose(QString(), QStringLiteral("é"));
    EXPECT_EQ(rig.output, QStringLiteral("é"));
    EXPECT_FALSE(rig.view->composingText().has_value());
    EXPECT_EQ(rig.view->inputMethodQuery(Qt::ImSurroundingText).toString(), QString());
    EXPECT_EQ(seen.count(), 2);

    // A composition given up ends with nothing committed: nothing sent, no input seen.
    rig.compose(QStringLiteral("´"));
    rig.compose(QString());
    EXPECT_FALSE(rig.view->composingText().has_value());
    EXPECT_EQ(rig.output, QStringLiteral("é"));
    EXPECT_EQ(seen.count(), 3);
}

TEST(TerminalViewInput, ALetterIsOfferedAsAKeyThenSentAsText)
{
    ViewRig rig;
    rig.key(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"));
    ASSERT_FALSE(rig.offered.empty());
    EXPECT_EQ(rig.offered.front(), TerminalKey::keyA);
    EXPECT_EQ(rig.output, QStringLiteral("a"));

    rig.output.clear();
    rig.compose(QString(), QStringLiteral("hello"));
    EXPECT_EQ(rig.output, QStringLiteral("hello"));
    rig.output.clear();
    rig.compose(QString(), QStringLiteral(" "));
    EXPECT_EQ(rig.output, QStringLiteral(" "));
}

TEST(TerminalViewInput, ShortcutsControlKeysAndReleases)
{
    ViewRig rig;
    rig.terminal->write(QStringLiteral("copy me"));
    Buffer& buffer = rig.terminal->buffer();
    rig.view->controller().setSelection(buffer.createAnchor(0, 0), buffer.createAnchor(4, 0));

    rig.key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.clipboard.stored, QStringLiteral("copy"));
    EXPECT_TRUE(rig.output.isEmpty());

    rig.key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    EXPECT_EQ(rig.output, QString(QChar(3))); // Ctrl with a letter reaches the program

    rig.output.clear();
    for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Up})
        rig.key(QEvent::KeyRelease, key, {}, QStringLiteral("a"));
    EXPECT_TRUE(rig.output.isEmpty());

    rig.clipboard.stored = QStringLiteral("pasted");
    rig.key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.output, QStringLiteral("pasted"));
}

TEST(TerminalViewInput, TabGoesToTheProgramAndTheCaretFollowsTheCursor)
{
    ViewRig rig;
    rig.key(QEvent::KeyPress, Qt::Key_Tab, {}, QStringLiteral("\t"));
    EXPECT_EQ(rig.output, QStringLiteral("\t"));
    EXPECT_TRUE(rig.view->hasFocus());

    rig.terminal->write(QStringLiteral("abc"));
    const QRect caret = rig.view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPointF cell = rig.cellPoint(3, 0) + rig.view->viewport()->pos();
    EXPECT_TRUE(QRectF(caret).adjusted(-1, -1, 1, 1).contains(cell)) << caret.x() << "," << caret.y();
}

TEST(TerminalViewInput, TheTerminalsShortcutsWinOverTheWindowsActions)
{
    ViewRig rig;
    rig.terminal->write(QStringLiteral("copy me"));
    Buffer& buffer = rig.terminal->buffer();
    rig.view->controller().setSelection(buffer.createAnchor(0, 0), buffer.createAnchor(4, 0));
    QWidget window;
    rig.view->setParent(&window);
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C));
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    window.show();
    rig.view->show();
    rig.view->setFocus();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_EQ(rig.clipboard.stored, QStringLiteral("copy"));
    rig.view->setParent(nullptr);
}

TEST(TerminalViewInput, TheKeyHandlerLooksFirst)
{
    ViewRig rig;
    int looked = 0;
    TerminalKeyResult answer = TerminalKeyResult::handled;
    rig.view->setOnKeyEvent([&](QKeyEvent&) {
        ++looked;
        return answer;
    });
    rig.key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(looked, 1);
    EXPECT_TRUE(rig.output.isEmpty());
    answer = TerminalKeyResult::ignored;
    rig.key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(rig.output, QStringLiteral("\r"));
}

TEST(TerminalViewInput, AReadOnlyViewOpensNoInputMethodButKeysStillReachTheProgram)
{
    ViewRig rig(true);
    EXPECT_FALSE(rig.view->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(rig.view->inputMethodQuery(Qt::ImEnabled).toBool());
    rig.compose(QStringLiteral("´"));
    rig.compose(QString(), QStringLiteral("é"));
    rig.key(QEvent::KeyPress, Qt::Key_B, {}, QStringLiteral("b"));
    EXPECT_TRUE(rig.output.isEmpty());
    EXPECT_FALSE(rig.view->composingText().has_value());
    rig.key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(rig.output, QStringLiteral("\r"));

    rig.view->setReadOnly(false);
    EXPECT_TRUE(rig.view->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(TerminalViewScrolling, OnTheAlternateScreenTheWheelStepsTheProgramALineAtATime)
{
    ViewRig rig;
    rig.terminal->write(viewEsc("[?1049h"));
    const QPointF at = rig.cellPoint(3, 2);

    rig.terminal->write(viewEsc("[?1000h"));
    rig.wheel(at, QPoint(0, -120)); // one notch down
    EXPECT_EQ(rig.output, QStringLiteral("M%1@3,2").arg(int(TerminalMouseButton::wheelDown)));

    rig.output.clear();
    rig.terminal->write(viewEsc("[?1000l"));
    rig.wheel(at, QPoint(0, 120)); // one notch up, no reporting: an arrow key
    EXPECT_EQ(rig.output, viewEsc("[A"));

    rig.output.clear();
    rig.wheel(at, QPoint(0, 360)); // three lines in one go: still one key
    EXPECT_EQ(rig.output, viewEsc("[A"));

    // A trackpad's three moves of one line each: three keys.
    ViewRig pad;
    pad.terminal->write(viewEsc("[?1049h"));
    const int line = int(std::ceil(pad.cell().height()));
    for (int i = 0; i < 3; ++i)
        pad.wheel(at, QPoint(), QPoint(0, -line));
    EXPECT_EQ(pad.output, viewEsc("[B") + viewEsc("[B") + viewEsc("[B"));
}

TEST(TerminalViewScrolling, TheMainScreenScrollsItsLinesAndStaysAtTheBottomWhileOutputArrives)
{
    ViewRig rig;
    for (int i = 0; i < 200; ++i)
        rig.terminal->write(QStringLiteral("line %1\r\n").arg(i));
    QApplication::processEvents();
    QScrollBar* bar = rig.view->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    rig.terminal->write(viewEsc("[?1000h"));
    rig.wheel(rig.cellPoint(0, 0), QPoint(0, 120));
    EXPECT_TRUE(rig.output.isEmpty()); // never sent to the program
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_FALSE(rig.view->renderTerminal().stickToBottom());

    const int held = bar->value();
    rig.terminal->write(QStringLiteral("more\r\n"));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), held);

    bar->setValue(bar->maximum());
    rig.terminal->write(QStringLiteral("again\r\n"));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(rig.view->renderTerminal().stickToBottom());
}

TEST(TerminalViewScrolling, ABurstOfOutputRepaintsOnceAFrame)
{
    ViewRig rig(false, true);
    rig.clock.advanceMs(100);
    QApplication::processEvents();
    const int before = rig.view->renderTerminal().paintCount();
    for (int i = 0; i < 50; ++i) {
        rig.terminal->write(QStringLiteral("output %1\r\n").arg(i));
        QApplication::processEvents();
    }
    EXPECT_LE(rig.view->renderTerminal().paintCount() - before, 1);
    rig.clock.advanceMs(TerminalView::kFrameMs);
    QApplication::processEvents();
    EXPECT_EQ(rig.view->renderTerminal().paintCount() - before, 2); // the held request, once
    EXPECT_TRUE(rig.terminal->buffer().lines()[rig.terminal->buffer().height() - 2].getText().startsWith(
        QStringLiteral("output 49")));
}

TEST(TerminalViewScrolling, TheEmulatorTakesTheWholeCellsThatFit)
{
    ViewRig rig;
    const QSize viewport = rig.view->viewport()->size();
    EXPECT_EQ(rig.terminal->columns(), int(viewport.width() / rig.cell().width()));
    EXPECT_EQ(rig.terminal->rows(), int(viewport.height() / rig.cell().height()));
    rig.view->resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(rig.terminal->columns(), int(rig.view->viewport()->width() / rig.cell().width()));
}

TEST(TerminalViewGestures, DoubleTapsSelectAWordWithin300Ms)
{
    struct Case
    {
        ulong gapMs;
        double apart;
        QString selected;
    };
    const std::vector<Case> cases = {
        {250, 40, QStringLiteral("wonderful")},
        {350, 40, QString()},
        {250, 150, QString()},
    };
    // A third quick press is a plain tap: its tap-down clears the word.
    {
        ViewRig rig;
        rig.terminal->write(QStringLiteral("hello wonderful world"));
        const QPointF at = rig.cellPoint(8, 0);
        for (ulong t : {1000ul, 1100ul, 1200ul}) {
            rig.press(QEvent::MouseButtonPress, at, t);
            rig.press(QEvent::MouseButtonRelease, at, t + 20);
            if (t == 1100)
                EXPECT_EQ(rig.selected(), QStringLiteral("wonderful"));
        }
        EXPECT_TRUE(rig.selected().isEmpty());
    }
    for (const Case& c : cases) {
        ViewRig rig;
        rig.terminal->write(QStringLiteral("hello wonderful world and more words to reach"));
        const QPointF first = rig.cellPoint(7, 0);
        const QPointF second = first + QPointF(std::min(c.apart, 5 * rig.cell().width()), 0);
        const QPointF farther = c.apart > 100 ? first + QPointF(0, c.apart) : second;
        rig.press(QEvent::MouseButtonPress, first, 1000);
        rig.press(QEvent::MouseButtonRelease, first, 1050);
        rig.press(QEvent::MouseButtonPress, c.apart > 100 ? farther : second, 1050 + c.gapMs);
        rig.press(QEvent::MouseButtonRelease, c.apart > 100 ? farther : second, 1100 + c.gapMs);
        EXPECT_EQ(rig.selected(), c.selected) << c.gapMs << " ms, " << c.apart << " px";
    }
}

TEST(TerminalViewGestures, DragsSelectCharactersAndATapClearsTheSelection)
{
    ViewRig rig;
    rig.terminal->write(QStringLiteral("0123456789\r\nabcdefghij"));
    rig.press(QEvent::MouseButtonPress, rig.cellPoint(2, 0), 1000);
    rig.move(rig.cellPoint(5, 1), 1100);
    rig.press(QEvent::MouseButtonRelease, rig.cellPoint(5, 1), 1150);
    EXPECT_EQ(rig.selected(), QStringLiteral("23456789\nabcdef")); // the cell under the pointer included

    rig.press(QEvent::MouseButtonPress, rig.cellPoint(8, 1), 5000);
    rig.move(rig.cellPoint(3, 0), 5100);
    rig.press(QEvent::MouseButtonRelease, rig.cellPoint(3, 0), 5150);
    EXPECT_EQ(rig.selected(), QStringLiteral("3456789\nabcdefgh"));

    rig.press(QEvent::MouseButtonPress, rig.cellPoint(0, 2), 9000);
    rig.press(QEvent::MouseButtonRelease, rig.cellPoint(0, 2), 9050);
    EXPECT_FALSE(rig.view->controller().selection().has_value());
}

TEST(TerminalViewGestures, TapsReachTheProgramOnlyWhenTheControllerAllows)
{
    ViewRig rig;
    rig.terminal->write(viewEsc("[?1000h"));
    rig.press(QEvent::MouseButtonPress, rig.cellPoint(1, 1), 1000);
    rig.press(QEvent::MouseButtonRelease, rig.cellPoint(1, 1), 1050);
    EXPECT_EQ(rig.output, QStringLiteral("M0@1,%1M0@1,%1").arg(rig.terminal->buffer().height() - rig.terminal->rows() + 1));

    rig.output.clear();
    TerminalController silent(std::set<PointerInput>{});
    rig.view->setController(&silent);
    rig.press(QEvent::MouseButtonPress, rig.cellPoint(1, 1), 5000);
    rig.press(QEvent::MouseButtonRelease, rig.cellPoint(1, 1), 5050);
    EXPECT_TRUE(rig.output.isEmpty());
    EXPECT_EQ(&rig.view->controller(), &silent);
    rig.view->setController(nullptr); // back to a view-owned one before `silent` goes
    EXPECT_NE(&rig.view->controller(), &silent);
}

} // namespace
} // namespace tolvik::term
