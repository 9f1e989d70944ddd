#include "galleries/computers/terminal_view_gallery.h"

#include "core/computers/terminal_settings.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/image_painter.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/time/clock.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A still picture: no timer fires.
class TerminalGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

QString terminalGalleryEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

QByteArray terminalGalleryPicture()
{
    QImage image(96, 48, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 48);
    gradient.setColorAt(0, QColor(0x24, 0x72, 0xC8));
    gradient.setColorAt(1, QColor(0x0D, 0xBC, 0x79));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(0xF5, 0xF5, 0x43));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(70, 16), 9, 9);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString terminalGalleryOutput()
{
    const auto e = terminalGalleryEsc;
    QString out;
    out += e("[1;32m") + QStringLiteral("ada@tolvik") + e("[0m:") + e("[1;34m") + QStringLiteral("~/src/app") + e("[0m$ ")
           + QStringLiteral("ls --color\r\n");
    out += e("[1;34m") + QStringLiteral("build") + e("[0m  ") + e("[1;34m") + QStringLiteral("docs") + e("[0m  ")
           + e("[1;32m") + QStringLiteral("run.sh") + e("[0m  ") + QStringLiteral("README.md  ") + e("[31m")
           + QStringLiteral("core.dump") + e("[0m\r\n");
    out += e("[1;32m") + QStringLiteral("ada@tolvik") + e("[0m:") + e("[1;34m") + QStringLiteral("~/src/app") + e("[0m$ ")
           + QStringLiteral("make test\r\n");
    out += e("[33mwarning:") + e("[0m unused variable ") + e("[1m'count'") + e("[0m\r\n");
    out += e("[1;31merror:") + e("[0m expected ';' after expression\r\n");
    out += e("[2m") + QStringLiteral("  faint note: 3 tests skipped") + e("[0m\r\n");
    out += e("[7m") + QStringLiteral(" INVERSE ") + e("[0m ") + e("[4m") + QStringLiteral("underlined") + e("[0m ")
           + e("[3m") + QStringLiteral("italic") + e("[0m\r\n");
    for (int i = 0; i < 16; ++i)
        out += e("[48;5;") + QString::number(i).toUtf8() + QStringLiteral("m  ");
    out += e("[0m\r\n");
    for (int i = 16; i < 232; i += 6)
        out += e("[48;5;") + QString::number(i).toUtf8() + QStringLiteral("m ");
    out += e("[0m\r\n");
    out += e("[38;2;255;128;0m") + QStringLiteral("truecolour ") + e("[0m") + QStringLiteral("wide 🚀📦 then ✓ λ → ★") + QStringLiteral("\r\n");
    const QByteArray png = terminalGalleryPicture();
    out += e("]1337;File=inline=1;size=") + QString::number(png.size()) + QStringLiteral(";width=12;height=3:")
           + QString::fromLatin1(png.toBase64()) + QChar(7) + QStringLiteral("\r\n");
    out += e("[1;32m") + QStringLiteral("ada@tolvik") + e("[0m:") + e("[1;34m") + QStringLiteral("~/src/app") + e("[0m$ ")
           + QStringLiteral("grep -n needle notes.txt\r\n");
    out += QStringLiteral("12: the needle in the haystack\r\n");
    out += e("[1;32m") + QStringLiteral("ada@tolvik") + e("[0m:") + e("[1;34m") + QStringLiteral("~/src/app") + e("[0m$ ");
    return out;
}

class TerminalViewGallery final : public QWidget
{
public:
    TerminalViewGallery()
    {
        term::TerminalOptions options;
        options.scheduler = &_scheduler;
        options.imageLimits = term::TerminalImageLimits{};
        _terminal = std::make_unique<term::Terminal>(std::move(options));

        const AppTokens& tokens = currentTokens();
        const QColor background = tokens.color(ColorRole::Background);
        const QColor ink = AppTokens::compositeOver(background, tokens.ink(90), tokens.ink(90).alphaF());
        term::TerminalViewOptions viewOptions;
        viewOptions.theme = term::TerminalTheme::withStandardColors(ink, tokens.ink(20), ink, background);
        viewOptions.textStyle = terminalTextStyle(Json::object(), AppleTypography::monoFontFamily());
        viewOptions.controller = &_controller;
        _view = new term::TerminalView(*_terminal, viewOptions, this);
        // Pictures decode at once, so the still shows them.
        _view->renderTerminal().setImagePainterFactory([](std::function<void()> repaint) {
            return std::make_unique<term::TerminalImagePainter>(
                std::move(repaint), [](const term::TerminalImage& image, std::function<void(std::optional<QImage>)> done) {
                    done(term::TerminalImagePainter::decodeNow(image));
                });
        });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_view);
        resize(900, 560);
        _view->renderTerminal().performLayout(QSizeF(900 - 16, 560 - 16));
        _terminal->write(terminalGalleryOutput());
        _view->renderTerminal().performLayout(QSizeF(900 - 16, 560 - 16));

        term::Buffer& buffer = _terminal->buffer();
        const int top = buffer.height() - _terminal->rows();
        // The find match "needle" on the grep line, and a selection over the error line.
        int grepLine = -1;
        for (int y = 0; y < buffer.height(); ++y)
            if (buffer.lines()[y].getText().startsWith(QStringLiteral("12: ")))
                grepLine = y;
        if (grepLine >= 0) {
            QColor find = QColor(0xFF, 0x9F, 0x0A);
            find.setAlphaF(0.45f);
            _highlight = _controller.highlight(buffer.createAnchor(8, grepLine), buffer.createAnchor(14, grepLine), find);
        }
        _controller.setSelection(buffer.createAnchor(0, top + 4), buffer.createAnchor(18, top + 4));
        _view->setFocus();
    }

    ~TerminalViewGallery() override { delete _view; } // before the terminal and controller it shows

private:
    TerminalGalleryScheduler _scheduler;
    std::unique_ptr<term::Terminal> _terminal;
    term::TerminalController _controller;
    std::unique_ptr<term::TerminalHighlight> _highlight;
    term::TerminalView* _view = nullptr;
};

} // namespace

std::unique_ptr<QWidget> makeTerminalViewGallery()
{
    return std::make_unique<TerminalViewGallery>();
}

} // namespace tolvik
