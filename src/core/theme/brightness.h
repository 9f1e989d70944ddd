#pragma once

#include <QString>

namespace tolvik {

enum class Brightness { Light, Dark };

// "light" or "dark": the form handed to secondary windows and the editor.
inline QString brightnessName(Brightness brightness)
{
    return brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace tolvik
