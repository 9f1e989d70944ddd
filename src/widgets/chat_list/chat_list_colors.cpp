#include "widgets/chat_list/chat_list_colors.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

namespace tolvik {

QColor chatListActiveFill()
{
    return currentTokens().colors.selectedFill;
}

} // namespace tolvik
