#include "terminal_emulator/core/input/keytab/keytab_parse.h"

#include <QHash>

namespace tolvik::term {

namespace {

QHash<QString, TerminalKey> buildKeyNames()
{
    using K = TerminalKey;
    QHash<QString, TerminalKey> names{
        {"Escape", K::escape},
        {"Tab", K::tab},
        {"Backtab", K::backtab},
        {"Backspace", K::backspace},
        {"Return", K::returnKey},
        {"Enter", K::enter},
        {"NumEnter", K::numpadEnter},
        {"Insert", K::insert},
        {"Delete", K::delete_},
        {"Pause", K::pause},
        {"Print", K::print},
        {"Clear", K::numpadClear},
        {"Home", K::home},
        {"End", K::end},
        {"Left", K::arrowLeft},
        {"Up", K::arrowUp},
        {"Right", K::arrowRight},
        {"Down", K::arrowDown},
        {"PageUp", K::pageUp},
        {"PgUp", K::pageUp},
        {"PageDown", K::pageDown},
        {"PgDown", K::pageDown},
        {"Shift", K::shift},
        {"Control", K::control},
        {"Meta", K::meta},
        {"Alt", K::alt},
        {"CapsLock", K::capsLock},
        {"NumLock", K::numLock},
        {"ScrollLock", K::scrollLock},
        {"Help", K::help},
        {"Space", K::space},
        {"ParenLeft", K::numpadParenLeft},
        {"ParenRight", K::numpadParenRight},
        {"Comma", K::comma},
        {"Minus", K::minus},
        {"Period", K::period},
        {"Slash", K::slash},
        {"Semicolon", K::semicolon},
        {"BracketLeft", K::bracketLeft},
        {"Backslash", K::backslash},
        {"BracketRight", K::bracketRight},
        {"VolumeDown", K::audioVolumeDown},
        {"VolumeMute", K::audioVolumeMute},
        {"VolumeUp", K::audioVolumeUp},
        {"BassBoost", K::bassBoost},
        {"MediaPlay", K::mediaPlay},
        {"MediaStop", K::mediaStop},
        {"MediaRecord", K::mediaRecord},
        {"MediaPause", K::mediaPause},
        {"MediaTogglePlayPause", K::mediaPlayPause},
        {"HomePage", K::browserHome},
        {"MonBrightnessUp", K::brightnessUp},
        {"MonBrightnessDown", K::brightnessDown},
        {"PowerOff", K::power},
        {"WakeUp", K::wakeUp},
        {"Eject", K::eject},
        {"Close", K::close},
        {"Copy", K::copy},
        {"Cut", K::cut},
        {"Save", K::save},
        {"ZoomIn", K::zoomIn},
        {"ZoomOut", K::zoomOut},
        {"ChannelUp", K::channelUp},
        {"ChannelDown", K::channelDown},
        {"Info", K::info},
        {"Open", K::open},
        {"Find", K::find},
        {"Undo", K::undo},
        {"Redo", K::redo},
        {"MediaLast", K::mediaLast},
        {"Select", K::select},
        {"Sleep", K::sleep},
        {"Exit", K::exit},
    };
    for (int i = 0; i < 24; ++i)
        names.insert(QStringLiteral("F%1").arg(i + 1), TerminalKey(int(K::f1) + i));
    for (int i = 0; i < 10; ++i)
        names.insert(QString::number(i), TerminalKey(int(K::digit0) + i));
    for (int i = 0; i < 26; ++i)
        names.insert(QString(QChar(u'A' + i)), TerminalKey(int(K::keyA) + i));
    return names;
}

std::optional<bool>* conditionFor(KeytabRecord& record, const QString& mode)
{
    if (mode == QLatin1String("Alt"))
        return &record.alt;
    if (mode == QLatin1String("Control"))
        return &record.ctrl;
    if (mode == QLatin1String("Shift"))
        return &record.shift;
    if (mode == QLatin1String("AnyMod"))
        return &record.anyModifier;
    if (mode == QLatin1String("Ansi"))
        return &record.ansi;
    if (mode == QLatin1String("AppScreen"))
        return &record.appScreen;
    if (mode == QLatin1String("KeyPad"))
        return &record.keyPad;
    if (mode == QLatin1String("AppCuKeys"))
        return &record.appCursorKeys;
    if (mode == QLatin1String("AppKeyPad"))
        return &record.appKeyPad;
    if (mode == QLatin1String("NewLine"))
        return &record.newLine;
    if (mode == QLatin1String("Mac"))
        return &record.macos;
    return nullptr;
}

} // namespace

std::optional<TerminalKey> keytabKeyFromName(const QString& name)
{
    static const QHash<QString, TerminalKey> names = buildKeyNames();
    const auto it = names.constFind(name);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

void KeytabParser::addTokens(const std::vector<KeytabToken>& tokens)
{
    std::size_t i = 0;
    const auto next = [&](KeytabTokenType type) -> const KeytabToken& {
        if (i >= tokens.size() || tokens[i].type != type)
            throw ParseError();
        return tokens[i++];
    };
    while (i < tokens.size()) {
        const KeytabToken& start = tokens[i++];
        if (start.type == KeytabTokenType::keyboard) {
            name = next(KeytabTokenType::input).text;
            continue;
        }
        if (start.type != KeytabTokenType::keyDefine)
            throw ParseError();
        KeytabRecord record;
        record.keyName = next(KeytabTokenType::keyName).text;
        const std::optional<TerminalKey> key = keytabKeyFromName(record.keyName);
        if (!key)
            throw ParseError();
        record.key = *key;
        while (i < tokens.size() && tokens[i].type == KeytabTokenType::modeStatus) {
            const bool on = tokens[i++].text == QLatin1String("+");
            std::optional<bool>* condition = conditionFor(record, next(KeytabTokenType::mode).text);
            if (!condition)
                throw ParseError();
            *condition = on;
        }
        next(KeytabTokenType::colon);
        if (i < tokens.size() && tokens[i].type == KeytabTokenType::input)
            record.action = {KeytabActionType::input, tokens[i].text};
        else if (i < tokens.size() && tokens[i].type == KeytabTokenType::shortcut && !tokens[i].text.isEmpty())
            record.action = {KeytabActionType::shortcut, tokens[i].text};
        else
            throw ParseError();
        ++i;
        records.push_back(std::move(record));
    }
}

} // namespace tolvik::term
