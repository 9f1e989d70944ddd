#include "widgets/ui/text/text_controller.h"

namespace tolvik {

TextController::TextController(const QString& text, QObject* parent) : QObject(parent), _text(text) {}

void TextController::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textChanged(_text);
}

} // namespace tolvik
