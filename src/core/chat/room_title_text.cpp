#include "core/chat/room_title_text.h"

#include "core/chat/chat_preview_text.h"

namespace tolvik {

QString roomTitleText(const std::optional<QString>& title, const QString& fallback)
{
    const QString preview = chatPreviewText(title.value_or(QString()));
    return preview.isEmpty() ? fallback : preview;
}

} // namespace tolvik
