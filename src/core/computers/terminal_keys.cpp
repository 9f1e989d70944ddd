#include "core/computers/terminal_keys.h"

#include <Qt>

namespace tolvik {

bool isNewTerminalKey(int key, bool option, bool enabled, bool control, bool command, bool shift)
{
    return enabled && key == Qt::Key_T && command && !control && !option && !shift;
}

} // namespace tolvik
