#pragma once

#include "terminal_emulator/core/buffer/cell.h"
#include "terminal_emulator/core/cursor_style.h"
#include "terminal_emulator/core/image/terminal_image.h"
#include "terminal_emulator/core/input/terminal_input.h"
#include "terminal_emulator/core/mouse/terminal_mouse.h"

#include "utils/time/clock.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <utility>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvik::term {

class Buffer;
class EscapeParser;
class ItermImageReader;
class SixelDecoder;
class SixelPalette;
struct ItermImageHeader;

// The modes the program switches; read by the buffer, the keyboard and mouse tables and the view.
struct TerminalModes
{
    bool lineFeed = false;       // ANSI 20
    bool cursorKeys = false;     // DEC 1
    bool origin = false;         // DEC 6
    bool autoWrap = true;        // DEC 7
    MouseMode mouse = MouseMode::none;
    MouseReportMode mouseReport = MouseReportMode::normal;
    bool cursorVisible = true;   // DEC 25
    bool appKeypad = false;      // DEC 66, ESC = and ESC >
    bool reportFocus = false;    // DEC 1004
    bool bracketedPaste = false; // DEC 2004
    bool reverseScreen = false;  // DEC 5: the whole screen in reverse video, as the painter draws it
};

struct TerminalOptions
{
    // Runs the synchronized-output safety timer; required.
    Scheduler* scheduler = nullptr;
    TerminalTargetPlatform platform = TerminalTargetPlatform::unknown;
    std::function<void(const QString&)> onOutput;
    std::function<void(const QString& code, const QStringList& args)> onPrivateOSC;
    // Turn keys and mouse events into text; the key tables and mouse encodings fill them.
    CascadeInputHandler inputHandler;
    CascadeMouseHandler mouseHandler;
    // None switches inline images off.
    std::optional<TerminalImageLimits> imageLimits;
    int maxLines = 5000;
};

// One emulated terminal: two screen buffers, the pen, the modes, tab stops, inline images, and
// the callbacks through which replies and input leave. Program output goes in through write.
class Terminal
{
public:
    explicit Terminal(TerminalOptions options);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Program output, already decoded. Listeners hear once at the end, unless output is held.
    void write(const QString& text);
    void write(std::u32string_view text);

    // The widest screen: wider sizes (from a session, a saved screen or CSI 8 t) are held to it.
    static constexpr int kMaxColumns = 1024;

    int columns() const { return _columns; }
    int rows() const { return _rows; }
    // (columns, rows) as resize takes them: 1 to kMaxColumns wide, 1 to the ring's lines tall.
    std::pair<int, int> clampedSize(int columns, int rows) const;
    void resize(int columns, int rows);
    void setCellPixelSize(double width, double height);
    double cellPixelWidth() const { return _cellPixelWidth; }
    double cellPixelHeight() const { return _cellPixelHeight; }

    Buffer& buffer() const { return *_active; }
    Buffer& mainBuffer() const { return *_main; }
    Buffer& altBuffer() const { return *_alt; }
    bool isUsingAltBuffer() const { return _active == _alt.get(); }

    // Listeners, called in the order they were added.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    void notifyListeners();

    // Input: each returns whether anything went to onOutput.
    bool keyInput(TerminalKey key, bool shift = false, bool ctrl = false, bool alt = false);
    bool mouseInput(TerminalMouseButton button, TerminalMouseButtonState state, CellOffset position);
    void paste(const QString& text);
    void textInput(const QString& text);

    TerminalTargetPlatform platform() const { return _options.platform; }
    const std::optional<TerminalImageLimits>& imageLimits() const { return _options.imageLimits; }
    TerminalImages& images();
    SixelPalette& sixelPalette();

    TerminalModes modes;
    bool sixelScrolling = true;
    bool synchronizedOutput() const { return _synchronizedOutput; }
    CursorStyle cursor;
    char32_t lastChar() const { return _lastChar; }
    bool isTabStop(int column) const;

    // Control functions, as the parser calls them.
    void writeChar(char32_t c);
    void bell() { }
    void backspaceReturn();
    void tab();
    void lineFeed();
    void carriageReturn();
    void shiftOut();
    void shiftIn();
    void index();
    void nextLine();
    void reverseIndex();
    void saveCursor();
    void restoreCursor();
    void setTabStop();
    void clearTabStopUnderCursor();
    void clearAllTabStops();
    void designateCharset(int slot, char32_t designator);
    void setCursor(int x, int y);
    void setCursorX(int x);
    void setCursorY(int y);
    void moveCursorX(int dx);
    void moveCursorY(int dy);
    void cursorNextLine(int n);
    void cursorPrecedingLine(int n);
    void eraseDisplay();
    void eraseDisplayAbove();
    void eraseDisplayBelow();
    void eraseScrollbackOnly();
    void eraseLine();
    void eraseLineLeft();
    void eraseLineRight();
    void insertBlankChars(int n);
    void eraseChars(int n);
    void deleteChars(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void scrollUp(int n);
    void scrollDown(int n);
    void repeatPreviousCharacter(int n);
    void setMargins(int top, std::optional<int> bottom);
    void resetCursorStyle() { cursor.reset(); }
    void useAltBuffer();
    void useMainBuffer();
    void clearAltBuffer();
    void setSynchronizedOutputMode(bool enabled);
    void setUnknownDecMode(int mode, bool enabled);

    void graphicsAttributes(const std::vector<int>& params);
    void sendPrimaryDeviceAttributes();
    void sendSecondaryDeviceAttributes();
    void sendTertiaryDeviceAttributes();
    void sendOperatingStatus();
    void sendCursorPosition();
    void sendSize();
    void sendWindowPixelSize();
    void sendCellPixelSize();

    void unknownOSC(const QString& code, const QStringList& args);
    std::unique_ptr<ItermImageReader> startOscStream(const QString& code);
    std::unique_ptr<SixelDecoder> startDcs(char32_t finalByte, const QString& intermediates, char32_t marker);

    QString toString() const;

private:
    void output(const QString& text);
    void addItermImage(const ItermImageHeader& header, const QByteArray& bytes);
    void placeImage(const TerminalImage& image);
    void switchBuffer(Buffer* to);

    TerminalOptions _options;
    int _columns = 80;
    int _rows = 24;
    double _cellPixelWidth = 7.0;
    double _cellPixelHeight = 14.0;
    std::unique_ptr<Buffer> _main;
    std::unique_ptr<Buffer> _alt;
    Buffer* _active = nullptr;
    std::unique_ptr<EscapeParser> _parser;
    std::unique_ptr<TerminalImages> _images;
    std::unique_ptr<SixelPalette> _sixelPalette;
    std::array<bool, kMaxColumns> _tabStops{};
    char32_t _lastChar = 0;
    bool _synchronizedOutput = false;
    TimerHandle _synchronizedTimer;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextListener = 1;
};

} // namespace tolvik::term
