#include "galleries/chat_forward_picker_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/chat_room.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "widgets/forwarding/forward_picker.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tolvik {

ChatForwardPickerGallery::ChatForwardPickerGallery()
{
    setObjectName(QStringLiteral("chat_forward_picker_gallery"));
    resize(900, 700);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    new OverlayHost(this);
}

void ChatForwardPickerGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void ChatForwardPickerGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    QList<ChatRoom> rooms;
    const QStringList names = {QStringLiteral("Launch"), QStringLiteral("Design review"), QStringLiteral("Ana Ruiz"),
                               QStringLiteral("Support rota")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        ChatRoom room;
        room.id = QStringLiteral("gallery-room-%1").arg(i);
        room.name = names.at(i);
        rooms.append(room);
    }
    QPointer<ChatForwardPickerGallery> self(this);
    QTimer::singleShot(0, this, [self, rooms] {
        if (!self)
            return;
        spawn([](QPointer<ChatForwardPickerGallery> page, QList<ChatRoom> list) -> QCoro::Task<void> {
            co_await pickForwardRooms(page.data(), std::move(list));
        }(self, rooms),
              "forward picker preview");
    });
}

} // namespace tolvik
