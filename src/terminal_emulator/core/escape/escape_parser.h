#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::term {

class Terminal;

// Turns program output (code points) into calls on its terminal: single-byte controls, ESC,
// CSI, OSC and DCS sequences. A sequence cut by the end of a write is kept unread from its ESC
// and read again whole with the next write; a string (OSC, DCS) stays open across writes.
class EscapeParser
{
public:
    explicit EscapeParser(Terminal& terminal);
    ~EscapeParser();
    EscapeParser(const EscapeParser&) = delete;
    EscapeParser& operator=(const EscapeParser&) = delete;

    void write(std::u32string_view text);
    // Whether the last code point was printed, so a combining one may join it.
    bool joining() const { return _joining; }
    // Insert mode (CSI 4 h): printed characters push the rest of the line right.
    bool insertMode() const { return _insertMode; }

    // Numbers in control sequences stop here.
    static constexpr int kMaxParameter = 65535;

    class StringReader;

private:
    struct Csi
    {
        char32_t prefix = 0;
        std::vector<int> params; // -1 for an empty parameter
        char32_t finalByte = 0;
        int param(std::size_t i, int fallback) const
        {
            return i < params.size() && params[i] >= 0 ? params[i] : fallback;
        }
        int paramOr1(std::size_t i) const
        {
            const int v = param(i, 1);
            return v == 0 ? 1 : v;
        }
    };

    void process();
    void processChar(char32_t c);
    bool processEscape();
    void readString();
    bool available() const { return _pos < _input.size(); }
    char32_t consume() { return _input[_pos++]; }
    char32_t peek() const { return _input[_pos]; }
    void rollback(std::size_t n = 1) { _pos -= n; }

    bool consumeCsi();
    void runCsiControls(std::size_t start);
    void dispatchCsi();
    void sgr();
    void mode(bool enabled);
    void setDecMode(int mode, bool enabled);
    bool startDcs();
    bool consumeEscapeIntermediates(char32_t first);
    void screenAlignment();

    Terminal& _terminal;
    std::u32string _input;
    std::size_t _pos = 0;
    bool _joining = false;
    bool _insertMode = false;
    Csi _csi;
    std::unique_ptr<StringReader> _reader;
};

} // namespace tolvik::term
