#include "terminal_emulator/ui/input_map.h"

#include <QHash>

#include <utility>

namespace tolvik::term {

namespace {

using K = TerminalKey;

struct InputMapPair
{
    int qtKey;
    TerminalKey key;
    char16_t label; // the character the key types, 0 for none
};

// Each pair's Qt key is the logical key of the same name.
constexpr InputMapPair kInputMapPairs[] = {
    {Qt::Key_A, K::keyA, u'A'}, {Qt::Key_B, K::keyB, u'B'}, {Qt::Key_C, K::keyC, u'C'}, {Qt::Key_D, K::keyD, u'D'},
    {Qt::Key_E, K::keyE, u'E'}, {Qt::Key_F, K::keyF, u'F'}, {Qt::Key_G, K::keyG, u'G'}, {Qt::Key_H, K::keyH, u'H'},
    {Qt::Key_I, K::keyI, u'I'}, {Qt::Key_J, K::keyJ, u'J'}, {Qt::Key_K, K::keyK, u'K'}, {Qt::Key_L, K::keyL, u'L'},
    {Qt::Key_M, K::keyM, u'M'}, {Qt::Key_N, K::keyN, u'N'}, {Qt::Key_O, K::keyO, u'O'}, {Qt::Key_P, K::keyP, u'P'},
    {Qt::Key_Q, K::keyQ, u'Q'}, {Qt::Key_R, K::keyR, u'R'}, {Qt::Key_S, K::keyS, u'S'}, {Qt::Key_T, K::keyT, u'T'},
    {Qt::Key_U, K::keyU, u'U'}, {Qt::Key_V, K::keyV, u'V'}, {Qt::Key_W, K::keyW, u'W'}, {Qt::Key_X, K::keyX, u'X'},
    {Qt::Key_Y, K::keyY, u'Y'}, {Qt::Key_Z, K::keyZ, u'Z'},
    {Qt::Key_0, K::digit0, u'0'}, {Qt::Key_1, K::digit1, u'1'}, {Qt::Key_2, K::digit2, u'2'},
    {Qt::Key_3, K::digit3, u'3'}, {Qt::Key_4, K::digit4, u'4'}, {Qt::Key_5, K::digit5, u'5'},
    {Qt::Key_6, K::digit6, u'6'}, {Qt::Key_7, K::digit7, u'7'}, {Qt::Key_8, K::digit8, u'8'},
    {Qt::Key_9, K::digit9, u'9'},
    {Qt::Key_F1, K::f1, 0}, {Qt::Key_F2, K::f2, 0}, {Qt::Key_F3, K::f3, 0}, {Qt::Key_F4, K::f4, 0},
    {Qt::Key_F5, K::f5, 0}, {Qt::Key_F6, K::f6, 0}, {Qt::Key_F7, K::f7, 0}, {Qt::Key_F8, K::f8, 0},
    {Qt::Key_F9, K::f9, 0}, {Qt::Key_F10, K::f10, 0}, {Qt::Key_F11, K::f11, 0}, {Qt::Key_F12, K::f12, 0},
    {Qt::Key_F13, K::f13, 0}, {Qt::Key_F14, K::f14, 0}, {Qt::Key_F15, K::f15, 0}, {Qt::Key_F16, K::f16, 0},
    {Qt::Key_F17, K::f17, 0}, {Qt::Key_F18, K::f18, 0}, {Qt::Key_F19, K::f19, 0}, {Qt::Key_F20, K::f20, 0},
    {Qt::Key_F21, K::f21, 0}, {Qt::Key_F22, K::f22, 0}, {Qt::Key_F23, K::f23, 0}, {Qt::Key_F24, K::f24, 0},
    {Qt::Key_Return, K::enter, 0}, {Qt::Key_Escape, K::escape, 0}, {Qt::Key_Backspace, K::backspace, 0},
    {Qt::Key_Tab, K::tab, 0}, {Qt::Key_Space, K::space, u' '}, {Qt::Key_Insert, K::insert, 0},
    {Qt::Key_Delete, K::delete_, 0}, {Qt::Key_Home, K::home, 0}, {Qt::Key_End, K::end, 0},
    {Qt::Key_PageUp, K::pageUp, 0}, {Qt::Key_PageDown, K::pageDown, 0}, {Qt::Key_Up, K::arrowUp, 0},
    {Qt::Key_Down, K::arrowDown, 0}, {Qt::Key_Left, K::arrowLeft, 0}, {Qt::Key_Right, K::arrowRight, 0},
    {Qt::Key_Print, K::printScreen, 0}, {Qt::Key_ScrollLock, K::scrollLock, 0}, {Qt::Key_Pause, K::pause, 0},
    {Qt::Key_CapsLock, K::capsLock, 0}, {Qt::Key_NumLock, K::numLock, 0}, {Qt::Key_Menu, K::contextMenu, 0},
    {Qt::Key_Minus, K::minus, u'-'}, {Qt::Key_Equal, K::equal, u'='}, {Qt::Key_BracketLeft, K::bracketLeft, u'['},
    {Qt::Key_BracketRight, K::bracketRight, u']'}, {Qt::Key_Backslash, K::backslash, u'\\'},
    {Qt::Key_Semicolon, K::semicolon, u';'}, {Qt::Key_Apostrophe, K::quote, u'\''},
    {Qt::Key_QuoteLeft, K::backquote, u'`'}, {Qt::Key_Comma, K::comma, u','}, {Qt::Key_Period, K::period, u'.'},
    {Qt::Key_Slash, K::slash, u'/'}, {Qt::Key_yen, K::intlYen, 0},
    {Qt::Key_Shift, K::shift, 0}, {Qt::Key_Control, K::control, 0}, {Qt::Key_Alt, K::alt, 0},
    {Qt::Key_Meta, K::meta, 0}, {Qt::Key_Hyper_L, K::hyper, 0}, {Qt::Key_Super_L, K::superKey, 0},
    {Qt::Key_Kana_Lock, K::kanaMode, 0}, {Qt::Key_Henkan, K::convert, 0}, {Qt::Key_Muhenkan, K::nonConvert, 0},
    {Qt::Key_Hangul, K::lang1, 0}, {Qt::Key_Hangul_Hanja, K::lang2, 0}, {Qt::Key_Katakana, K::lang3, 0},
    {Qt::Key_Hiragana, K::lang4, 0}, {Qt::Key_Zenkaku_Hankaku, K::lang5, 0},
    {Qt::Key_PowerOff, K::power, 0}, {Qt::Key_Suspend, K::suspend, 0}, {Qt::Key_Sleep, K::sleep, 0},
    {Qt::Key_WakeUp, K::wakeUp, 0}, {Qt::Key_Open, K::open, 0}, {Qt::Key_Help, K::help, 0},
    {Qt::Key_Select, K::select, 0}, {Qt::Key_Redo, K::redo, 0}, {Qt::Key_Undo, K::undo, 0},
    {Qt::Key_Cut, K::cut, 0}, {Qt::Key_Copy, K::copy, 0}, {Qt::Key_Paste, K::paste, 0}, {Qt::Key_Find, K::find, 0},
    {Qt::Key_Cancel, K::abort, 0}, {Qt::Key_Info, K::info, 0}, {Qt::Key_Exit, K::exit, 0},
    {Qt::Key_Eject, K::eject, 0}, {Qt::Key_New, K::newKey, 0}, {Qt::Key_Close, K::close, 0},
    {Qt::Key_Save, K::save, 0}, {Qt::Key_Printer, K::print, 0}, {Qt::Key_LogOff, K::logOff, 0},
    {Qt::Key_Spell, K::spellCheck, 0}, {Qt::Key_Subtitle, K::closedCaptionToggle, 0},
    {Qt::Key_MonBrightnessUp, K::brightnessUp, 0}, {Qt::Key_MonBrightnessDown, K::brightnessDown, 0},
    {Qt::Key_VolumeMute, K::audioVolumeMute, 0}, {Qt::Key_VolumeUp, K::audioVolumeUp, 0},
    {Qt::Key_VolumeDown, K::audioVolumeDown, 0}, {Qt::Key_LastNumberRedial, K::mediaLast, 0},
    {Qt::Key_MediaPlay, K::mediaPlay, 0}, {Qt::Key_MediaPause, K::mediaPause, 0},
    {Qt::Key_MediaTogglePlayPause, K::mediaPlayPause, 0}, {Qt::Key_MediaRecord, K::mediaRecord, 0},
    {Qt::Key_AudioForward, K::mediaFastForward, 0}, {Qt::Key_AudioRewind, K::mediaRewind, 0},
    {Qt::Key_MediaNext, K::mediaTrackNext, 0}, {Qt::Key_MediaPrevious, K::mediaTrackPrevious, 0},
    {Qt::Key_MediaStop, K::mediaStop, 0}, {Qt::Key_ChannelUp, K::channelUp, 0},
    {Qt::Key_ChannelDown, K::channelDown, 0},
    {Qt::Key_Phone, K::launchPhone, 0}, {Qt::Key_Word, K::launchWordProcessor, 0},
    {Qt::Key_Excel, K::launchSpreadsheet, 0}, {Qt::Key_LaunchMail, K::launchMail, 0},
    {Qt::Key_Memo, K::launchContacts, 0}, {Qt::Key_Calendar, K::launchCalendar, 0},
    {Qt::Key_LaunchMedia, K::launchControlPanel, 0}, {Qt::Key_ScreenSaver, K::launchScreenSaver, 0},
    {Qt::Key_Search, K::browserSearch, 0}, {Qt::Key_HomePage, K::browserHome, 0},
    {Qt::Key_Back, K::browserBack, 0}, {Qt::Key_Forward, K::browserForward, 0}, {Qt::Key_Stop, K::browserStop, 0},
    {Qt::Key_Refresh, K::browserRefresh, 0}, {Qt::Key_Favorites, K::browserFavorites, 0},
    {Qt::Key_ZoomIn, K::zoomIn, 0}, {Qt::Key_ZoomOut, K::zoomOut, 0}, {Qt::Key_Zoom, K::zoomToggle, 0},
    {Qt::Key_Reply, K::mailReply, 0}, {Qt::Key_MailForward, K::mailForward, 0}, {Qt::Key_Send, K::mailSend, 0},
};

// With the keypad modifier these keys are the numeric keypad's.
constexpr std::pair<int, TerminalKey> kInputMapKeypad[] = {
    {Qt::Key_0, K::numpad0}, {Qt::Key_1, K::numpad1}, {Qt::Key_2, K::numpad2}, {Qt::Key_3, K::numpad3},
    {Qt::Key_4, K::numpad4}, {Qt::Key_5, K::numpad5}, {Qt::Key_6, K::numpad6}, {Qt::Key_7, K::numpad7},
    {Qt::Key_8, K::numpad8}, {Qt::Key_9, K::numpad9}, {Qt::Key_Slash, K::numpadDivide},
    {Qt::Key_Asterisk, K::numpadMultiply}, {Qt::Key_Minus, K::numpadSubtract}, {Qt::Key_Plus, K::numpadAdd},
    {Qt::Key_Enter, K::numpadEnter}, {Qt::Key_Period, K::numpadDecimal}, {Qt::Key_Equal, K::numpadEqual},
    {Qt::Key_Comma, K::numpadComma}, {Qt::Key_ParenLeft, K::numpadParenLeft},
    {Qt::Key_ParenRight, K::numpadParenRight},
};

struct InputMapTables
{
    QHash<int, TerminalKey> byId;
    QHash<int, TerminalKey> keypad;
    QHash<char16_t, TerminalKey> byChar;
};

const InputMapTables& inputMapTables()
{
    static const InputMapTables tables = [] {
        InputMapTables t;
        for (const InputMapPair& pair : kInputMapPairs) {
            t.byId.insert(pair.qtKey, pair.key);
            if (pair.label != 0) {
                const QChar label(pair.label);
                t.byChar.insert(pair.label, pair.key);
                t.byChar.insert(label.toUpper().unicode(), pair.key);
                t.byChar.insert(label.toLower().unicode(), pair.key);
            }
        }
        for (const auto& [qtKey, key] : kInputMapKeypad)
            t.keypad.insert(qtKey, key);
        // Keypad Enter is a key of its own even without the modifier.
        t.byId.insert(Qt::Key_Enter, K::numpadEnter);
        return t;
    }();
    return tables;
}

} // namespace

std::optional<TerminalKey> keyToTerminalKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const InputMapTables& t = inputMapTables();
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        auto it = t.keypad.constFind(qtKey);
        if (it != t.keypad.constEnd())
            return *it;
    }
    auto it = t.byId.constFind(qtKey);
    if (it == t.byId.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<TerminalKey> charToTerminalKey(const QString& text)
{
    if (text.size() != 1)
        return std::nullopt;
    const InputMapTables& t = inputMapTables();
    auto it = t.byChar.constFind(text.at(0).unicode());
    if (it == t.byChar.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tolvik::term
