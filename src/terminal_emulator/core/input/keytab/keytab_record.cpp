#include "terminal_emulator/core/input/keytab/keytab_record.h"

namespace tolvik::term {

QString KeytabRecord::toString() const
{
    QString conditions;
    const auto add = [&conditions](const std::optional<bool>& value, const char* name) {
        if (value)
            conditions += (*value ? u'+' : u'-') + QLatin1String(name);
    };
    add(alt, "Alt");
    add(ctrl, "Control");
    add(shift, "Shift");
    add(anyModifier, "AnyMod");
    add(ansi, "Ansi");
    add(appScreen, "AppScreen");
    add(keyPad, "KeyPad");
    add(appCursorKeys, "AppCuKeys");
    add(appKeyPad, "AppKeyPad");
    add(newLine, "NewLine");
    add(macos, "Mac");
    return keyName + u' ' + conditions + QLatin1String(" : ") + action.toString();
}

} // namespace tolvik::term
