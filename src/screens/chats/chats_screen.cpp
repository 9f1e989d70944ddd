#include "screens/chats/chats_screen.h"

#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/layout/column_surface.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/layout/panel_chrome.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {
QWidget* chatsRoomPlaceholder()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("chatDetailSlot"));
    return new ColumnSurface(empty, ColumnEdge::none);
}
} // namespace

ChatsScreen::ChatsScreen(ChatsScreenInputs inputs, PrimaryRailEnv env, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatsScreen"));
    const QString path = env.currentPath ? env.currentPath() : QStringLiteral("/chats");
    const bool roomSelected = inputs.selectedRoomId.has_value();
    _title = roomSelected && !inputs.selectedRoomName.trimmed().isEmpty() ? inputs.selectedRoomName
                                                                           : QStringLiteral("Chats");
    FourPanelLayoutConfig config;
    config.title = _title;
    config.hasActions = true;
    config.showAssistantBar = true;
    config.bindAssistantBar = inputs.bindAssistantBar;
    config.roomSelected = false; // the frame keeps its header until the room screen draws its own
    if (roomSelected) {
        auto* close = new PanelCloseButton(QStringLiteral("Close Chat"));
        close->setObjectName(QStringLiteral("closeChatButton"));
        // Without a way to clear the selection the button shows disabled.
        close->setInteractionEnabled(static_cast<bool>(inputs.clearSelectedChat));
        connect(close, &AppInteraction::tapped, this, [clear = inputs.clearSelectedChat] {
            if (clear)
                clear();
        });
        config.actions << close;
    }
    config.content = inputs.roomView ? inputs.roomView : chatsRoomPlaceholder();
    _layout = new FourPanelLayout(config, env);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_layout);

    StateContainer* state = env.state;
    if (state && state->read(navigationProvider).state().activeFeature != QLatin1String("chats")) {
        const std::function<QString()> currentPath = env.currentPath;
        QPointer<ChatsScreen> self(this);
        QTimer::singleShot(0, this, [self, state, currentPath, path] {
            if (!self)
                return;
            if (currentPath && currentPath() != path)
                return; // the location moved on
            state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
        });
    }
}

} // namespace tolvik
