#include "terminal_emulator/core/input/handler.h"

#include "terminal_emulator/core/input/keytab/keytab.h"

namespace tolvik::term {

namespace {

std::optional<int> letterIndex(TerminalKey key)
{
    const int index = int(key) - int(TerminalKey::keyA);
    if (index < 0 || index > int(TerminalKey::keyZ) - int(TerminalKey::keyA))
        return std::nullopt;
    return index;
}

} // namespace

std::optional<QString> CtrlInputHandler::operator()(const TerminalKeyboardEvent& event) const
{
    const std::optional<int> letter = letterIndex(event.key);
    if (!letter || !event.ctrl || event.shift || event.alt)
        return std::nullopt;
    return QString(QChar(char16_t(*letter + 1)));
}

std::optional<QString> AltInputHandler::operator()(const TerminalKeyboardEvent& event) const
{
    const std::optional<int> letter = letterIndex(event.key);
    if (!letter || !event.alt || event.ctrl || event.shift || event.platform == TerminalTargetPlatform::macOS)
        return std::nullopt;
    QString text(QChar(27));
    text.append(QChar(char16_t(u'a' + *letter)));
    return text;
}

CascadeInputHandler defaultKeyInputHandler()
{
    return CascadeInputHandler{{KeytabInputHandler{}, CtrlInputHandler{}, AltInputHandler{}}};
}

} // namespace tolvik::term
