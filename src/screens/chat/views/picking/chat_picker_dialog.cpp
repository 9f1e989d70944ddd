#include "screens/chat/views/picking/chat_picker_dialog.h"

#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "screens/chat/views/picking/chat_room_picker_binding.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <any>

namespace tolvik {

ChatPickerDialog::ChatPickerDialog(StateContainer& state, QList<ChatRoom> rooms, QString title, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _cancel(new AppButton(QStringLiteral("Cancel")))
{
    setObjectName(QStringLiteral("chat-picker-dialog"));
    setFixedSize(400, 500);
    ChatRoomPickerList::Options options;
    options.rooms = std::move(rooms);
    options.emptyText = QStringLiteral("No chats available");
    options.enabled = true;
    _list = new ChatRoomPickerList(std::move(options));
    bindChatRoomPickerNames(*_list, state);
    connect(_list, &ChatRoomPickerList::roomSelected, this, &ChatPickerDialog::picked);

    auto* heading = new QLabel(_title);
    heading->setObjectName(QStringLiteral("chat-picker-title"));
    heading->setTextFormat(Qt::PlainText);
    const ToolkitTheme& theme = ThemeController::instance().theme();
    heading->setFont(theme.textTheme.titleLarge.withWeight(700).toFont());

    _cancel->setObjectName(QStringLiteral("chat-picker-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppButton::tapped, this, [this] { Q_EMIT cancelled(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(heading);
    column->addSpacing(16);
    column->addWidget(_list, 1);
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(_cancel);
    column->addLayout(actions);
}

void ChatPickerDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    const AppTokens& tokens = currentTokens();
    painter.setPen(QPen(tokens.ink(InkStep::ink10), 1));
    painter.setBrush(scheme.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

QCoro::Task<std::optional<ChatRoom>> ChatPickerDialog::show(QWidget* context, StateContainer& state,
                                                            QList<ChatRoom> rooms, QString title)
{
    auto* dialog = new ChatPickerDialog(state, std::move(rooms), title);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    options.title = title;
    QPointer<PanelRoute> route = PanelRoute::open(context, dialog, options);
    if (!route)
        co_return std::nullopt;
    QObject::connect(dialog, &ChatPickerDialog::picked, route, [route](const ChatRoom& room) {
        if (route && !route->isFinished())
            route->close(room);
    });
    QObject::connect(dialog, &ChatPickerDialog::cancelled, route, [route] {
        if (route && !route->isFinished())
            route->close(std::any());
    });
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const ChatRoom* room = std::any_cast<ChatRoom>(&*value))
        co_return *room;
    co_return std::nullopt;
}

} // namespace tolvik
