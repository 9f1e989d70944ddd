#include "galleries/shell/shell_main_fixture.h"
#include "providers/state/window_owners.h"

#include "core/theme/theme_controller.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chats/chats_screen.h"
#include "screens/shell/wendo_bar_host.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/layout/window_corner.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/rail/workspace_switcher_source.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A plain list of conversations standing in for the chat feature's sidebar.
QWidget* shellFixtureChatsSidebar()
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("fixtureChatsSidebar"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(16, 60, 16, 16);
    layout->setSpacing(14);
    const QColor muted = currentTokens().color(ColorRole::TextSecondary);
    for (const char* name : {"Design review", "Launch plan", "Maya Lind", "Ops on-call", "Weekly sync"}) {
        auto* row = new QLabel(QString::fromUtf8(name));
        row->setTextFormat(Qt::PlainText);
        layout->addWidget(row);
    }
    auto* hint = new QLabel(QStringLiteral("5 conversations"));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, muted);
    hint->setPalette(palette);
    layout->addWidget(hint);
    layout->addStretch(1);
    return list;
}

class ShellMainFixture final : public QWidget
{
public:
    explicit ShellMainFixture(int width, int height)
    {
        setObjectName(QStringLiteral("shellMainFixture"));
        resize(width, height);
        // A normal (not full-screen) window: our buttons sit in the corner.
        WindowCornerWidth::instance().setValue(kWindowCornerWidth);
        _root = std::make_unique<StateContainer>();
        _scope = std::make_unique<StateContainer>(
            *_root, std::vector<ProviderOverride>{
                        navigationProvider.overrideWith([](StateContainer&) {
                            return std::make_unique<NavigationNotifier>(ActiveFeatureStore{});
                        }),
                        paneWidthProvider.overrideWith([](StateContainer&) {
                            return std::make_unique<PaneWidthNotifier>(nullptr);
                        })});
        _scope->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));

        SwitcherSnapshot workspaces;
        workspaces.activeId = QStringLiteral("team-north");
        workspaces.teams = {
            {QStringLiteral("team-north"), QStringLiteral("Northwind Studio"), {}, QStringLiteral("https://north.example"),
             QStringLiteral("online"), QStringLiteral("Wendo")},
            {QStringLiteral("team-lab"), QStringLiteral("Lab"), {}, {}, {}, {}},
        };
        workspaces.unread = {{QStringLiteral("personal"), 3}, {QStringLiteral("team-lab"), 150}};
        _switcher = std::make_unique<FixtureWorkspaceSwitcherSource>(workspaces);

        SecondarySidebar::install(QStringLiteral("chats"),
                                  [](const std::optional<QString>&) { return shellFixtureChatsSidebar(); });

        PrimaryRailEnv env;
        env.state = _scope.get();
        env.clock = &windowClock(*_scope.get());
        env.scheduler = &windowScheduler(*_scope.get());
        env.navigate = [](const QString&) {};
        env.currentPath = [] { return QStringLiteral("/chats"); };
        env.switcher = _switcher.get();
        ChatsScreenInputs inputs;
        inputs.selectedRoomId = QStringLiteral("room-1");
        inputs.selectedRoomName = QStringLiteral("Design review");
        inputs.clearSelectedChat = [] {};
        inputs.bindAssistantBar = &WendoBarHost::bind;
        auto* room = new QLabel(QStringLiteral("The room's messages show here."));
        room->setObjectName(QStringLiteral("fixtureRoomView"));
        room->setAlignment(Qt::AlignCenter);
        QPalette roomPalette = room->palette();
        roomPalette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
        room->setPalette(roomPalette);
        inputs.roomView = room;
        auto* screen = new ChatsScreen(inputs, env);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        CollapsedPrimarySidebar* rail = screen->layout4()->rail();
        rail->setAccount({QStringLiteral("user-1"), QStringLiteral("Ada Okafor"), QStringLiteral("file:///etc/passwd")});
        rail->setOwnStatus(UserStatus::inMeeting);
        rail->setBadgeCounts({{QStringLiteral("chats"), 100}, {QStringLiteral("calendar"), 2}});
        screen->layout4()->settleAnimations();
    }

    ~ShellMainFixture() override
    {
        // The views go before the state they watch.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    std::unique_ptr<FixtureWorkspaceSwitcherSource> _switcher;
};

} // namespace

std::unique_ptr<QWidget> createShellMainFixture(int width, int height)
{
    return std::make_unique<ShellMainFixture>(width, height);
}

} // namespace tolvik
