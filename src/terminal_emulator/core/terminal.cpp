#include "terminal_emulator/core/terminal.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/escape/escape_emitter.h"
#include "terminal_emulator/core/escape/escape_parser.h"
#include "terminal_emulator/core/image/iterm_image.h"
#include "terminal_emulator/core/image/sixel.h"
#include "terminal_emulator/core/mouse/reporter.h"
#include "terminal_emulator/utils/unicode_graphemes.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tolvik::term {

namespace {

constexpr QChar kEscChar(0x1b);
constexpr qint64 kSynchronizedOutputLimitMs = 1000;

QString terminalNumber(std::int64_t n)
{
    return QString::number(n);
}

std::int64_t terminalRound(double v)
{
    return std::int64_t(std::round(v)); // halves away from zero
}

std::int64_t terminalIntegerSqrt(std::int64_t n)
{
    auto r = std::int64_t(std::sqrt(double(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

} // namespace

Terminal::Terminal(TerminalOptions options)
    : _options(std::move(options))
{
    if (!_options.scheduler)
        throw std::invalid_argument("Terminal needs a scheduler");
    if (_options.mouseHandler.handlers.empty())
        _options.mouseHandler = defaultMouseHandler();
    for (int c = 0; c < kMaxColumns; c += 8)
        _tabStops[std::size_t(c)] = true;
    _main = std::make_unique<Buffer>(*this, false, _options.maxLines);
    _alt = std::make_unique<Buffer>(*this, true, _options.maxLines);
    _active = _main.get();
    _parser = std::make_unique<EscapeParser>(*this);
}

Terminal::~Terminal()
{
    _synchronizedTimer.cancel();
}

void Terminal::write(const QString& text)
{
    write(std::u32string_view(text.toStdU32String()));
}

void Terminal::write(std::u32string_view text)
{
    _parser->write(text);
    if (!_synchronizedOutput)
        notifyListeners();
}

int Terminal::addListener(std::function<void()> listener)
{
    const int id = _nextListener++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void Terminal::removeListener(int id)
{
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(), [id](const auto& l) { return l.first == id; }),
        _listeners.end());
}

void Terminal::notifyListeners()
{
    const auto listeners = _listeners; // a listener may remove itself
    for (const auto& [id, listener] : listeners) {
        if (listener)
            listener();
    }
}

std::pair<int, int> Terminal::clampedSize(int columns, int rows) const
{
    return {std::clamp(columns, 1, kMaxColumns), std::clamp(rows, 1, std::max(1, _main->maxLines()))};
}

void Terminal::resize(int requestedColumns, int requestedRows)
{
    const auto [columns, rows] = clampedSize(requestedColumns, requestedRows);
    if (columns == _columns && rows == _rows)
        return;
    const int oldColumns = _columns;
    const int oldRows = _rows;
    _alt->resize(oldColumns, oldRows, columns, rows);
    _main->resize(oldColumns, oldRows, columns, rows);
    _columns = columns;
    _rows = rows;
    if (isUsingAltBuffer())
        _alt->clearScrollback();
    _main->resetVerticalMargins();
    _alt->resetVerticalMargins();
}

void Terminal::setCellPixelSize(double width, double height)
{
    if (width > 0 && height > 0) {
        _cellPixelWidth = width;
        _cellPixelHeight = height;
    }
}

bool Terminal::keyInput(TerminalKey key, bool shift, bool ctrl, bool alt)
{
    const TerminalKeyboardEvent event{key, shift, ctrl, alt, *this, isUsingAltBuffer(), _options.platform};
    const std::optional<QString> text = _options.inputHandler(event);
    if (!text)
        return false;
    output(*text);
    return true;
}

bool Terminal::mouseInput(TerminalMouseButton button, TerminalMouseButtonState state, CellOffset position)
{
    const TerminalMouseEvent event{button, state, position, *this};
    const std::optional<QString> text = _options.mouseHandler(event);
    if (!text)
        return false;
    output(*text);
    return true;
}

void Terminal::paste(const QString& text)
{
    if (modes.bracketedPaste)
        output(EscapeEmitter::bracketedPaste(text));
    else
        textInput(text);
}

void Terminal::textInput(const QString& text)
{
    output(text);
}

void Terminal::output(const QString& text)
{
    if (_options.onOutput)
        _options.onOutput(text);
}

TerminalImages& Terminal::images()
{
    if (!_images) {
        const std::int64_t budget = _options.imageLimits ? _options.imageLimits->maxTotalBytes / 4 : 0;
        _images = std::make_unique<TerminalImages>(budget);
    }
    return *_images;
}

SixelPalette& Terminal::sixelPalette()
{
    if (!_sixelPalette)
        _sixelPalette = std::make_unique<SixelPalette>();
    return *_sixelPalette;
}

bool Terminal::isTabStop(int column) const
{
    return column >= 0 && column < kMaxColumns && _tabStops[std::size_t(column)];
}

void Terminal::writeChar(char32_t c)
{
    if (_parser->insertMode() && _active->cursorXRaw() < _columns) {
        const std::uint32_t previous = _parser->joining() ? _active->graphemeState() : 0;
        const std::uint32_t props = UnicodeGraphemes::charProperties(c, previous);
        if (!UnicodeGraphemes::joined(props) && UnicodeGraphemes::width(props) > 0)
            _active->insertBlankChars(UnicodeGraphemes::width(props));
    }
    const bool joined = _active->writeChar(c, _parser->joining());
    if (!joined)
        _lastChar = c;
}

void Terminal::backspaceReturn()
{
    _active->moveCursorX(-1);
}

void Terminal::tab()
{
    const int end = std::min(_columns, kMaxColumns);
    for (int x = _active->cursorXRaw() + 1; x < end; ++x) {
        if (_tabStops[std::size_t(x)]) {
            _active->setCursorX(x);
            return;
        }
    }
    // No stop left: the last column, never the pending wrap, so the next character overwrites it.
    _active->setCursorX(_columns - 1);
}

void Terminal::lineFeed()
{
    _active->lineFeed();
}

void Terminal::carriageReturn()
{
    _active->setCursorX(0);
}

void Terminal::shiftOut()
{
    _active->charset().use(1);
}

void Terminal::shiftIn()
{
    _active->charset().use(0);
}

void Terminal::index()
{
    _active->index();
}

void Terminal::nextLine()
{
    _active->index();
    _active->setCursorX(0);
}

void Terminal::reverseIndex()
{
    _active->reverseIndex();
}

void Terminal::saveCursor()
{
    _active->saveCursor();
}

void Terminal::restoreCursor()
{
    _active->restoreCursor();
}

void Terminal::setTabStop()
{
    const int x = _active->cursorX();
    if (x < kMaxColumns)
        _tabStops[std::size_t(x)] = true;
}

void Terminal::clearTabStopUnderCursor()
{
    const int x = _active->cursorX();
    if (x < kMaxColumns)
        _tabStops[std::size_t(x)] = false;
}

void Terminal::clearAllTabStops()
{
    _tabStops.fill(false);
}

void Terminal::designateCharset(int slot, char32_t designator)
{
    _active->charset().designate(slot, designator);
}

void Terminal::setCursor(int x, int y)
{
    _active->setCursor(x, y);
}

void Terminal::setCursorX(int x)
{
    _active->setCursorX(x);
}

void Terminal::setCursorY(int y)
{
    _active->setCursorY(y);
}

void Terminal::moveCursorX(int dx)
{
    _active->moveCursorX(dx);
}

void Terminal::moveCursorY(int dy)
{
    _active->moveCursorY(dy);
}

void Terminal::cursorNextLine(int n)
{
    _active->moveCursorY(n);
    _active->setCursorX(0);
}

void Terminal::cursorPrecedingLine(int n)
{
    _active->moveCursorY(-n);
    _active->setCursorX(0);
}

void Terminal::eraseDisplay()
{
    _active->eraseDisplay();
}

void Terminal::eraseDisplayAbove()
{
    _active->eraseDisplayToCursor();
}

void Terminal::eraseDisplayBelow()
{
    _active->eraseDisplayFromCursor();
}

void Terminal::eraseScrollbackOnly()
{
    _active->clearScrollback();
}

void Terminal::eraseLine()
{
    _active->eraseLine();
}

void Terminal::eraseLineLeft()
{
    _active->eraseLineToCursor();
}

void Terminal::eraseLineRight()
{
    _active->eraseLineFromCursor();
}

void Terminal::insertBlankChars(int n)
{
    _active->insertBlankChars(n);
}

void Terminal::eraseChars(int n)
{
    _active->eraseChars(n);
}

void Terminal::deleteChars(int n)
{
    _active->deleteChars(n);
}

void Terminal::insertLines(int n)
{
    _active->insertLines(n);
}

void Terminal::deleteLines(int n)
{
    _active->deleteLines(n);
}

void Terminal::scrollUp(int n)
{
    _active->scrollUp(n);
}

void Terminal::scrollDown(int n)
{
    _active->scrollDown(n);
}

void Terminal::repeatPreviousCharacter(int n)
{
    if (_lastChar == 0)
        return;
    for (int k = 0; k < n; ++k)
        _active->writeChar(_lastChar, false);
}

void Terminal::setMargins(int top, std::optional<int> bottom)
{
    _active->setVerticalMargins(top, bottom.value_or(_rows - 1));
}

void Terminal::switchBuffer(Buffer* to)
{
    if (_active == to)
        return;
    if (_images)
        _images->removeAlternate();
    _active = to;
}

void Terminal::useAltBuffer()
{
    switchBuffer(_alt.get());
}

void Terminal::useMainBuffer()
{
    switchBuffer(_main.get());
}

void Terminal::clearAltBuffer()
{
    _alt->clear();
}

void Terminal::setSynchronizedOutputMode(bool enabled)
{
    _synchronizedTimer.cancel();
    _synchronizedTimer = TimerHandle();
    _synchronizedOutput = enabled;
    if (!enabled)
        return;
    _synchronizedTimer = _options.scheduler->singleShot(kSynchronizedOutputLimitMs, [this] {
        _synchronizedTimer = TimerHandle();
        _synchronizedOutput = false;
        notifyListeners();
    });
}

void Terminal::setUnknownDecMode(int mode, bool enabled)
{
    if (mode == 80)
        sixelScrolling = !enabled;
}

void Terminal::graphicsAttributes(const std::vector<int>& params)
{
    if (!_options.imageLimits || params.size() < 2)
        return;
    const int pi = params[0];
    const int pa = params[1];
    const std::optional<int> pv = params.size() >= 3 ? std::optional<int>(params[2]) : std::nullopt;
    QString body;
    SixelPalette& palette = sixelPalette();
    if (pi == 1) {
        if (pa == 1) {
            body = QStringLiteral("0;") + terminalNumber(palette.registerCount);
        } else if (pa == 2) {
            palette.reset();
            body = QStringLiteral("0;") + terminalNumber(palette.registerCount);
        } else if (pa == 3) {
            if (pv && *pv <= SixelPalette::kMaxRegisters) {
                palette.registerCount = std::max(1, *pv);
                body = QStringLiteral("0;") + terminalNumber(palette.registerCount);
            } else {
                body = QStringLiteral("2");
            }
        } else if (pa == 4) {
            body = QStringLiteral("0;4096");
        } else {
            body = QStringLiteral("2");
        }
    } else if (pi == 2) {
        const std::int64_t side = terminalIntegerSqrt(_options.imageLimits->maxImagePixels);
        if (pa == 1) {
            std::int64_t w = terminalRound(_columns * _cellPixelWidth);
            std::int64_t h = terminalRound(_rows * _cellPixelHeight);
            if (w * h >= _options.imageLimits->maxImagePixels) {
                w = side;
                h = side;
            }
            body = QStringLiteral("0;") + terminalNumber(w) + QLatin1Char(';') + terminalNumber(h);
        } else if (pa == 4) {
            body = QStringLiteral("0;") + terminalNumber(side) + QLatin1Char(';') + terminalNumber(side);
        } else {
            body = QStringLiteral("2");
        }
    } else {
        body = QStringLiteral("1");
    }
    output(kEscChar + QStringLiteral("[?") + terminalNumber(pi) + QLatin1Char(';') + body + QLatin1Char('S'));
}

void Terminal::sendPrimaryDeviceAttributes()
{
    output(kEscChar + (_options.imageLimits ? QStringLiteral("[?62;4;9;22c") : QStringLiteral("[?1;2c")));
}

void Terminal::sendSecondaryDeviceAttributes()
{
    output(kEscChar + QStringLiteral("[>0;0;0c"));
}

void Terminal::sendTertiaryDeviceAttributes()
{
    output(kEscChar + QStringLiteral("P!|00000000") + kEscChar + QLatin1Char('\\'));
}

void Terminal::sendOperatingStatus()
{
    output(kEscChar + QStringLiteral("[0n"));
}

void Terminal::sendCursorPosition()
{
    output(EscapeEmitter::cursorPosition(_active->cursorX() + 1, _active->cursorY() + 1));
}

void Terminal::sendSize()
{
    output(EscapeEmitter::size(_rows, _columns));
}

void Terminal::sendWindowPixelSize()
{
    if (!_options.imageLimits)
        return;
    output(kEscChar + QStringLiteral("[4;") + terminalNumber(terminalRound(_rows * _cellPixelHeight)) + QLatin1Char(';')
        + terminalNumber(terminalRound(_columns * _cellPixelWidth)) + QLatin1Char('t'));
}

void Terminal::sendCellPixelSize()
{
    if (!_options.imageLimits)
        return;
    output(kEscChar + QStringLiteral("[6;") + terminalNumber(terminalRound(_cellPixelHeight)) + QLatin1Char(';')
        + terminalNumber(terminalRound(_cellPixelWidth)) + QLatin1Char('t'));
}

void Terminal::unknownOSC(const QString& code, const QStringList& args)
{
    if (_options.onPrivateOSC)
        _options.onPrivateOSC(code, args);
}

std::unique_ptr<ItermImageReader> Terminal::startOscStream(const QString& code)
{
    if (!_options.imageLimits || code != QLatin1String("1337"))
        return nullptr;
    return std::make_unique<ItermImageReader>(
        _options.imageLimits->maxItermBytes,
        [this](const ItermImageHeader& header, const QByteArray& bytes) { addItermImage(header, bytes); },
        [this](const QStringList& parts) { unknownOSC(QStringLiteral("1337"), parts); });
}

std::unique_ptr<SixelDecoder> Terminal::startDcs(char32_t finalByte, const QString& intermediates, char32_t marker)
{
    if (!_options.imageLimits || finalByte != U'q' || marker != 0 || !intermediates.isEmpty())
        return nullptr;
    return std::make_unique<SixelDecoder>(sixelPalette(), _options.imageLimits->maxImagePixels,
        _options.imageLimits->maxSixelBytes, [this](int width, int height, const QByteArray& rgba) {
            TerminalImages::NewImage image;
            image.width = width;
            image.height = height;
            image.cellWidth = _cellPixelWidth;
            image.cellHeight = _cellPixelHeight;
            image.alternate = isUsingAltBuffer();
            image.pixels = rgba;
            placeImage(images().add(std::move(image)));
        });
}

void Terminal::addItermImage(const ItermImageHeader& header, const QByteArray& bytes)
{
    if (!_options.imageLimits)
        return;
    const std::int64_t cap = _options.imageLimits->maxImagePixels;
    const std::optional<ImageSize> natural = imageFileMetrics(bytes);
    if (!natural || natural->width <= 0 || natural->height <= 0 || natural->width * natural->height >= cap)
        return;
    const ImageSize shown = itermImageSize(header, natural->width, natural->height, _cellPixelHeight, _cellPixelWidth,
        _rows * _cellPixelHeight, _columns * _cellPixelWidth);
    if (shown.width <= 0 || shown.height <= 0 || shown.width * shown.height >= cap)
        return;
    TerminalImages::NewImage image;
    image.width = int(shown.width);
    image.height = int(shown.height);
    image.cellWidth = _cellPixelWidth;
    image.cellHeight = _cellPixelHeight;
    image.alternate = isUsingAltBuffer();
    image.encoded = bytes;
    placeImage(images().add(std::move(image)));
}

void Terminal::placeImage(const TerminalImage& image)
{
    Buffer& buffer = *_active;
    const int columns = std::min(image.columns(), 65535);
    const int rows = std::min(image.rows(), 65535);
    const int savedX = buffer.cursorX();
    const int savedY = buffer.cursorY();
    int x0 = savedX;
    if (!sixelScrolling) {
        buffer.setCursor(0, 0);
        x0 = 0;
    }
    for (int i = 0; i < rows; ++i) {
        BufferLine& line = buffer.currentLine();
        for (int j = 0; j < columns && x0 + j < _columns; ++j)
            line.setImageTile(x0 + j, imageTile(image.id, i, j));
        if (!sixelScrolling) {
            if (buffer.cursorY() >= _rows - 1)
                break;
            buffer.setCursorY(buffer.cursorY() + 1);
        } else if (i != rows - 1) {
            buffer.index();
        }
        buffer.setCursorX(x0);
    }
    if (!sixelScrolling) {
        buffer.setCursorX(savedX);
        buffer.setCursorY(savedY);
    }
}

QString Terminal::toString() const
{
    return QStringLiteral("Terminal(#") + QString::number(quintptr(this), 16) + QStringLiteral(", ")
        + QString::number(_columns) + QStringLiteral(" x ") + QString::number(_rows) + QStringLiteral(", ")
        + QString::number(_active->height()) + QStringLiteral(" lines)");
}

} // namespace tolvik::term
