#include "terminal_emulator/core/escape/escape_parser.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/image/iterm_image.h"
#include "terminal_emulator/core/image/sixel.h"
#include "terminal_emulator/core/terminal.h"

#include <QStringList>

#include <algorithm>

namespace tolvik::term {

namespace {

constexpr char32_t kEsc = 0x1b;
// An OSC string with more characters or fields than these is read to its end and dropped, so
// hostile output cannot make the reader hold megabytes or millions of fields.
constexpr std::int64_t kOscMaxChars = 1024 * 1024;
constexpr std::size_t kOscMaxFields = 64;
// A control sequence or DCS header longer than this is dropped: an unending one would otherwise be
// kept and read again from its ESC at every write.
constexpr std::size_t kMaxSequenceLength = 4096;
// A size asked for by the program (CSI 8 t) is held to this, so output cannot allocate without bound.
constexpr int kMaxRequestedSize = 1024;

QString escapeText(const std::u32string& s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

} // namespace

class EscapeParser::StringReader
{
public:
    virtual ~StringReader() = default;
    virtual void put(char32_t c) = 0;
    virtual void end(bool ok) = 0;
    virtual bool belEnds() const = 0;
    // True once the string is past its limits: what is left of it is only looked through for its end.
    virtual bool discarding() const { return false; }
};

namespace {

class OscStringReader final : public EscapeParser::StringReader
{
public:
    explicit OscStringReader(Terminal& terminal) : _terminal(terminal) { }

    void put(char32_t c) override
    {
        if (_imageReader) {
            _imageReader->put(c);
            return;
        }
        if (_dropped)
            return;
        if (++_count > kOscMaxChars || (c == U';' && _args.size() + 1 >= kOscMaxFields)) {
            drop();
            return;
        }
        if (c == U';') {
            _args.push_back(std::move(_part));
            _part.clear();
            if (_args.size() == 1)
                _imageReader = _terminal.startOscStream(escapeText(_args.front()));
            return;
        }
        _part.push_back(c);
    }

    void end(bool ok) override
    {
        if (_imageReader) {
            _imageReader->end(ok);
            return;
        }
        if (!ok || _dropped)
            return;
        _args.push_back(std::move(_part));
        const std::u32string& code = _args.front();
        if (_args.size() >= 2 && (code == U"0" || code == U"1" || code == U"2"))
            return; // window title and icon name are not kept
        QStringList rest;
        rest.reserve(qsizetype(_args.size() - 1));
        for (std::size_t i = 1; i < _args.size(); ++i)
            rest.push_back(escapeText(_args[i]));
        _terminal.unknownOSC(escapeText(code), rest);
    }

    bool belEnds() const override { return true; }
    bool discarding() const override { return _dropped && !_imageReader; }

private:
    void drop()
    {
        _dropped = true;
        std::vector<std::u32string>().swap(_args);
        std::u32string().swap(_part);
    }

    Terminal& _terminal;
    std::vector<std::u32string> _args;
    std::u32string _part;
    std::int64_t _count = 0;
    bool _dropped = false;
    std::unique_ptr<ItermImageReader> _imageReader;
};

// BEL inside a device control string is data; ST, CAN and SUB end it.
class DcsStringReader final : public EscapeParser::StringReader
{
public:
    explicit DcsStringReader(std::unique_ptr<SixelDecoder> decoder) : _decoder(std::move(decoder)) { }

    void put(char32_t c) override
    {
        if (_decoder)
            _decoder->put(c);
    }
    void end(bool ok) override
    {
        if (_decoder)
            _decoder->end(ok);
    }
    bool belEnds() const override { return false; }

private:
    std::unique_ptr<SixelDecoder> _decoder;
};

} // namespace

EscapeParser::EscapeParser(Terminal& terminal)
    : _terminal(terminal)
{
    _csi.params.reserve(16);
}

EscapeParser::~EscapeParser() = default;

void EscapeParser::write(std::u32string_view text)
{
    _input.erase(0, _pos);
    _pos = 0;
    _input.append(text);
    process();
}

void EscapeParser::process()
{
    while (available()) {
        if (_reader) {
            readString();
            continue;
        }
        const std::size_t start = _pos;
        const char32_t c = consume();
        if (c == kEsc) {
            _joining = false;
            if (!processEscape()) {
                _pos = start;
                return;
            }
            continue;
        }
        processChar(c);
    }
}

void EscapeParser::processChar(char32_t c)
{
    if (c >= 0x20 && c != 0x7f) {
        _terminal.writeChar(c);
        _joining = true;
        return;
    }
    _joining = false;
    switch (c) {
    case 7:
        _terminal.bell();
        break;
    case 8:
        _terminal.backspaceReturn();
        break;
    case 9:
        _terminal.tab();
        break;
    case 10:
    case 11:
    case 12:
        _terminal.lineFeed();
        break;
    case 13:
        _terminal.carriageReturn();
        break;
    case 14:
        _terminal.shiftOut();
        break;
    case 15:
        _terminal.shiftIn();
        break;
    default:
        // Other C0 controls and DEL are dropped, so binary output leaves no glyphs.
        break;
    }
}

bool EscapeParser::processEscape()
{
    if (!available())
        return false;
    const char32_t c = consume();
    switch (c) {
    case kEsc:
        rollback();
        return true;
    case U'[':
        if (!consumeCsi())
            return false;
        dispatchCsi();
        return true;
    case U']':
        _reader = std::make_unique<OscStringReader>(_terminal);
        return true;
    case U'P':
        return startDcs();
    case U'7':
        _terminal.saveCursor();
        return true;
    case U'8':
        _terminal.restoreCursor();
        return true;
    case U'D':
        _terminal.index();
        return true;
    case U'E':
        _terminal.nextLine();
        return true;
    case U'H':
        _terminal.setTabStop();
        return true;
    case U'M':
        _terminal.reverseIndex();
        return true;
    case U'(':
    case U')':
        if (!available())
            return false;
        _terminal.designateCharset(c == U'(' ? 0 : 1, consume());
        return true;
    case U'=':
        _terminal.modes.appKeypad = true;
        return true;
    case U'>':
        _terminal.modes.appKeypad = false;
        return true;
    default:
        if (c >= 0x20 && c <= 0x2f)
            return consumeEscapeIntermediates(c);
        return true;
    }
}

bool EscapeParser::consumeEscapeIntermediates(char32_t first)
{
    // ESC, intermediates (0x20-0x2f), one final byte: the whole sequence is consumed, so a
    // function not known here (ESC % G, ESC * 0, ESC + B) prints nothing.
    while (true) {
        if (!available())
            return false;
        const char32_t c = peek();
        if (c == kEsc || c == 0x18 || c == 0x1a)
            return true; // cut: ESC starts the next sequence, CAN and SUB cancel this one
        consume();
        if (c >= 0x20 && c <= 0x2f)
            continue;
        if (c < 0x20) {
            processChar(c);
            continue;
        }
        if (first == U'#' && c == U'8')
            screenAlignment();
        return true;
    }
}

void EscapeParser::screenAlignment()
{
    // DECALN: every cell of the screen an "E"; the cursor stays.
    Terminal& t = _terminal;
    Buffer& buffer = t.buffer();
    for (int y = 0; y < t.rows(); ++y) {
        BufferLine& line = buffer.lines()[buffer.scrollBack() + y];
        line.isWrapped = false;
        for (int x = 0; x < line.length(); ++x) {
            line.setCell(x, CursorStyle{}, CellData::makeContent(U'E', 1));
            line.removeExtra(x);
        }
    }
}

void EscapeParser::readString()
{
    _joining = false;
    while (available()) {
        if (_reader->discarding()) {
            // Megabytes of a dropped string cost a scan, not a call a character.
            const std::size_t end = _input.find_first_of(std::u32string_view(U"\x07\x18\x1a\x1b", 4), _pos);
            _pos = end == std::u32string::npos ? _input.size() : end;
            if (!available())
                return;
        }
        const char32_t c = consume();
        if (c == 7 && _reader->belEnds()) {
            std::unique_ptr<StringReader> reader = std::move(_reader);
            reader->end(true);
            return;
        }
        if (c == 0x18 || c == 0x1a) {
            std::unique_ptr<StringReader> reader = std::move(_reader);
            reader->end(false);
            return;
        }
        if (c == kEsc) {
            std::unique_ptr<StringReader> reader = std::move(_reader);
            reader->end(true);
            rollback();
            return;
        }
        _reader->put(c);
    }
}

bool EscapeParser::consumeCsi()
{
    if (!available())
        return false;
    _csi.params.clear();
    _csi.prefix = 0;
    const char32_t first = peek();
    if (first >= 0x3c && first <= 0x3f) {
        _csi.prefix = first;
        consume();
    }
    int value = 0;
    bool digits = false;
    bool separated = false;
    bool sub = false;
    const std::size_t start = _pos;
    while (true) {
        if (!available())
            return false;
        if (_pos - start > kMaxSequenceLength) {
            _csi.finalByte = 0; // dispatches nothing
            return true;
        }
        const char32_t c = consume();
        if (c >= U'0' && c <= U'9') {
            if (!sub) {
                digits = true;
                value = std::min(value * 10 + int(c - U'0'), kMaxParameter);
            }
        } else if (c == U';') {
            _csi.params.push_back(digits ? value : -1);
            value = 0;
            digits = false;
            sub = false;
            separated = true;
        } else if (c == U':') {
            sub = true; // sub-parameters end the number and are not read
        } else if (c == kEsc || c == 0x18 || c == 0x1a) {
            // A cut sequence: ESC starts the next one, CAN and SUB cancel it.
            if (c == kEsc)
                rollback();
            _csi.finalByte = 0;
            runCsiControls(start);
            return true;
        } else if (c >= 0x40 && c <= 0x7e) {
            if (digits || separated)
                _csi.params.push_back(digits ? value : -1);
            _csi.finalByte = c;
            runCsiControls(start);
            return true;
        }
    }
}

void EscapeParser::runCsiControls(std::size_t start)
{
    // C0 controls inside a control sequence act where they stand (BS, CR, VT and the rest), as
    // on real terminals. They run once the sequence is whole: a cut write reads it again.
    const std::size_t end = std::min(_pos, _input.size());
    for (std::size_t i = start; i < end; ++i) {
        const char32_t c = _input[i];
        if (c < 0x20 && c != kEsc && c != 0x18 && c != 0x1a)
            processChar(c);
    }
}

void EscapeParser::dispatchCsi()
{
    Terminal& t = _terminal;
    const Csi& csi = _csi;
    const int screen = t.columns() * t.rows();
    switch (csi.finalByte) {
    case U'@':
        t.insertBlankChars(std::min(csi.param(0, 1), t.columns()));
        break;
    case U'A':
        t.moveCursorY(-csi.paramOr1(0));
        break;
    case U'B':
        t.moveCursorY(csi.paramOr1(0));
        break;
    case U'C':
        t.moveCursorX(csi.paramOr1(0));
        break;
    case U'D':
        t.moveCursorX(-csi.paramOr1(0));
        break;
    case U'E':
        t.cursorNextLine(csi.paramOr1(0));
        break;
    case U'F':
        t.cursorPrecedingLine(csi.paramOr1(0));
        break;
    case U'G':
        t.setCursorX(csi.paramOr1(0) - 1);
        break;
    case U'H':
    case U'f':
        t.setCursor(csi.paramOr1(1) - 1, csi.paramOr1(0) - 1);
        break;
    case U'J': {
        const int p = csi.params.size() == 1 ? csi.param(0, 0) : 0;
        if (p == 0)
            t.eraseDisplayBelow();
        else if (p == 1)
            t.eraseDisplayAbove();
        else if (p == 2)
            t.eraseDisplay();
        else if (p == 3)
            t.eraseScrollbackOnly();
        break;
    }
    case U'K': {
        const int p = csi.params.size() == 1 ? csi.param(0, 0) : 0;
        if (p == 0)
            t.eraseLineRight();
        else if (p == 1)
            t.eraseLineLeft();
        else if (p == 2)
            t.eraseLine();
        break;
    }
    case U'L':
        t.insertLines(std::min(csi.param(0, 1), t.rows()));
        break;
    case U'M':
        t.deleteLines(std::min(csi.param(0, 1), t.rows()));
        break;
    case U'P':
        t.deleteChars(std::min(csi.param(0, 1), t.columns()));
        break;
    case U'S':
        if (csi.prefix == U'?') {
            std::vector<int> params;
            params.reserve(csi.params.size());
            for (int v : csi.params)
                params.push_back(std::max(v, 0));
            t.graphicsAttributes(params);
        } else {
            t.scrollUp(std::min(csi.param(0, 1), t.rows()));
        }
        break;
    case U'T':
        t.scrollDown(std::min(csi.param(0, 1), t.rows()));
        break;
    case U'X':
        t.eraseChars(std::min(csi.param(0, 1), t.columns()));
        break;
    case U'b':
        t.repeatPreviousCharacter(std::min(csi.paramOr1(0), screen));
        break;
    case U'c':
        if (csi.prefix == U'>')
            t.sendSecondaryDeviceAttributes();
        else if (csi.prefix == U'=')
            t.sendTertiaryDeviceAttributes();
        else
            t.sendPrimaryDeviceAttributes();
        break;
    case U'd':
        t.setCursorY(csi.paramOr1(0) - 1);
        break;
    case U'g':
        // 0 (or none) clears the stop under the cursor, 3 all of them; other values do nothing.
        if (csi.params.size() <= 1 && csi.param(0, 0) == 0)
            t.clearTabStopUnderCursor();
        else if (csi.params.size() == 1 && csi.param(0, 0) == 3)
            t.clearAllTabStops();
        break;
    case U'h':
        mode(true);
        break;
    case U'l':
        mode(false);
        break;
    case U'm':
        // With a private marker this is another function (CSI > 4 ; 2 m asks for key
        // modifiers), not a change of the pen.
        if (csi.prefix == 0)
            sgr();
        break;
    case U'n':
        if (!csi.params.empty()) {
            const int n = csi.param(0, 0);
            if (n == 5)
                t.sendOperatingStatus();
            else if (n == 6)
                t.sendCursorPosition();
        }
        break;
    case U'r':
        if (csi.params.size() < 3) {
            const int top = csi.paramOr1(0) - 1;
            std::optional<int> bottom;
            if (csi.params.size() == 2 && csi.params[1] >= 0)
                bottom = csi.paramOr1(1) - 1;
            t.setMargins(top, bottom);
            t.buffer().setCursor(0, 0); // home, inside the margins in origin mode
        }
        break;
    case U't': {
        if (csi.params.empty())
            break;
        const int n = csi.param(0, 0);
        if (n == 8 && csi.params.size() == 3) {
            const int rows = std::clamp(csi.param(1, t.rows()), 1, kMaxRequestedSize);
            const int columns = std::clamp(csi.param(2, t.columns()), 1, kMaxRequestedSize);
            t.resize(columns, rows);
        } else if (n == 14) {
            t.sendWindowPixelSize();
        } else if (n == 16) {
            t.sendCellPixelSize();
        } else if (n == 18) {
            t.sendSize();
        }
        break;
    }
    default:
        break;
    }
}

void EscapeParser::sgr()
{
    CursorStyle& pen = _terminal.cursor;
    const std::vector<int>& p = _csi.params;
    if (p.empty()) {
        _terminal.resetCursorStyle();
        return;
    }
    auto at = [&p](std::size_t i) { return std::max(p[i], 0); };
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = at(i);
        switch (v) {
        case 0:
            pen.reset();
            continue;
        case 1:
            pen.set(CellAttr::bold);
            continue;
        case 2:
            pen.set(CellAttr::faint);
            continue;
        case 3:
            pen.set(CellAttr::italic);
            continue;
        case 4:
            pen.set(CellAttr::underline);
            continue;
        case 5:
            pen.set(CellAttr::blink);
            continue;
        case 7:
            pen.set(CellAttr::inverse);
            continue;
        case 8:
            pen.set(CellAttr::invisible);
            continue;
        case 9:
            pen.set(CellAttr::strikethrough);
            continue;
        case 21:
            pen.unset(CellAttr::bold);
            continue;
        case 22:
            pen.unset(CellAttr::faint);
            continue;
        case 23:
            pen.unset(CellAttr::italic);
            continue;
        case 24:
            pen.unset(CellAttr::underline);
            continue;
        case 25:
            pen.unset(CellAttr::blink);
            continue;
        case 27:
            pen.unset(CellAttr::inverse);
            continue;
        case 28:
            pen.unset(CellAttr::invisible);
            continue;
        case 29:
            pen.unset(CellAttr::strikethrough);
            continue;
        case 39:
            pen.resetForegroundColor();
            continue;
        case 49:
            pen.resetBackgroundColor();
            continue;
        case 38:
        case 48: {
            const bool fg = v == 38;
            if (i + 1 >= p.size())
                return; // a missing form changes nothing
            const int form = at(i + 1);
            if (form == 2) {
                if (i + 4 >= p.size())
                    return;
                const int r = at(i + 2), g = at(i + 3), b = at(i + 4);
                if (r <= 255 && g <= 255 && b <= 255) {
                    if (fg)
                        pen.setForegroundColorRgb(r, g, b);
                    else
                        pen.setBackgroundColorRgb(r, g, b);
                }
                i += 4;
            } else if (form == 5) {
                if (i + 2 >= p.size())
                    return;
                const int n = at(i + 2);
                if (n <= 255) {
                    if (fg)
                        pen.setForegroundColor256(n);
                    else
                        pen.setBackgroundColor256(n);
                }
                i += 2;
            }
            // Any other form value is read again as the next parameter.
            continue;
        }
        default:
            break;
        }
        if (v >= 30 && v <= 37)
            pen.setForegroundNamed(v - 30);
        else if (v >= 40 && v <= 47)
            pen.setBackgroundNamed(v - 40);
        else if (v >= 90 && v <= 97)
            pen.setForegroundNamed(v - 90 + 8);
        else if (v >= 100 && v <= 107)
            pen.setBackgroundNamed(v - 100 + 8);
    }
}

void EscapeParser::mode(bool enabled)
{
    if (_csi.prefix == U'?') {
        for (int m : _csi.params) {
            if (m >= 0)
                setDecMode(m, enabled);
        }
        return;
    }
    for (int m : _csi.params) {
        if (m == 4)
            _insertMode = enabled;
        else if (m == 20)
            _terminal.modes.lineFeed = enabled;
    }
}

void EscapeParser::setDecMode(int m, bool enabled)
{
    Terminal& t = _terminal;
    TerminalModes& modes = t.modes;
    switch (m) {
    case 1:
        modes.cursorKeys = enabled;
        break;
    case 5:
        modes.reverseScreen = enabled;
        break;
    case 3:
    case 12:
    case 13:
    case 1007:
        break;
    case 6:
        modes.origin = enabled;
        t.buffer().setCursor(0, 0);
        break;
    case 7:
        modes.autoWrap = enabled;
        break;
    case 9:
        modes.mouse = enabled ? MouseMode::clickOnly : MouseMode::none;
        break;
    case 25:
        modes.cursorVisible = enabled;
        break;
    case 47:
        if (enabled)
            t.useAltBuffer();
        else
            t.useMainBuffer();
        break;
    case 66:
        modes.appKeypad = enabled;
        break;
    case 1000:
    case 1001:
        modes.mouse = enabled ? MouseMode::upDownScroll : MouseMode::none;
        break;
    case 1002:
        modes.mouse = enabled ? MouseMode::upDownScrollDrag : MouseMode::none;
        break;
    case 1003:
        modes.mouse = enabled ? MouseMode::upDownScrollMove : MouseMode::none;
        break;
    case 1004:
        modes.reportFocus = enabled;
        break;
    case 1005:
        modes.mouseReport = enabled ? MouseReportMode::utf : MouseReportMode::normal;
        break;
    case 1006:
        modes.mouseReport = enabled ? MouseReportMode::sgr : MouseReportMode::normal;
        break;
    case 1015:
        modes.mouseReport = enabled ? MouseReportMode::urxvt : MouseReportMode::normal;
        break;
    case 1047:
        if (enabled) {
            t.useAltBuffer();
        } else {
            t.clearAltBuffer();
            t.useMainBuffer();
        }
        break;
    case 1048:
        if (enabled)
            t.saveCursor();
        else
            t.restoreCursor();
        break;
    case 1049:
        if (enabled) {
            t.saveCursor();
            t.clearAltBuffer();
            t.useAltBuffer();
        } else {
            t.useMainBuffer();
        }
        break;
    case 2004:
        modes.bracketedPaste = enabled;
        break;
    case 2026:
        t.setSynchronizedOutputMode(enabled);
        break;
    default:
        t.setUnknownDecMode(m, enabled);
        break;
    }
}

bool EscapeParser::startDcs()
{
    bool anyParameter = false;
    char32_t marker = 0;
    QString intermediates;
    const std::size_t start = _pos;
    while (true) {
        if (!available())
            return false;
        if (_pos - start > kMaxSequenceLength) {
            _reader = std::make_unique<DcsStringReader>(nullptr);
            return true;
        }
        const char32_t c = consume();
        if ((c >= U'0' && c <= U'9') || c == U';') {
            anyParameter = true;
            continue;
        }
        if (c == 0x3a || (c >= 0x3c && c <= 0x3f)) {
            if (anyParameter || marker != 0) {
                _reader = std::make_unique<DcsStringReader>(nullptr);
                return true;
            }
            marker = c;
            continue;
        }
        if (c >= 0x20 && c <= 0x2f) {
            intermediates.append(QChar(char16_t(c)));
            continue;
        }
        if (c >= 0x40 && c <= 0x7e) {
            // Parameters are not passed on: a sixel picture starts from the decoder's defaults.
            _reader = std::make_unique<DcsStringReader>(_terminal.startDcs(c, intermediates, marker));
            return true;
        }
        if (c == kEsc) {
            rollback();
            return true;
        }
        _reader = std::make_unique<DcsStringReader>(nullptr);
        return true;
    }
}

} // namespace tolvik::term
