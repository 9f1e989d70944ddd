#include "widgets/routing/opens_in_place.h"

#include <QGuiApplication>

namespace tolvik {

bool opensInPlace()
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::MetaModifier);
}

} // namespace tolvik
