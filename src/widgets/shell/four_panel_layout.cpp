#include "widgets/shell/four_panel_layout.h"


#include "core/layout/breakpoints.h"
#include "core/layout/navigation_items.h"
#include "core/layout/main_columns.h"
#include "core/layout/pane_width.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_pack_registry.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/cache/window_layout_upkeep.h"
#include "providers/navigation/layout_upkeep.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/time_tracking/running_entries_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/notifications/badge_providers.h"
#include "providers/state/listen.h"
#include "widgets/common/beside_pane.h"
#include "widgets/common/snack_notice.h"
#include "widgets/common/stays_above.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/layout/shell_icon_button.h"
#include "widgets/layout/window_buttons.h"
#include "widgets/layout/window_column.h"
#include "widgets/layout/window_corner.h"
#include "widgets/phone/phone_layout.h"
#include "widgets/rail/workspace_switcher_source.h"
#include "widgets/ui/motion/app_transition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// Stacks `widgets` (lowest first, null ones skipped) over their siblings. Raising a
// child repaints all of it even when no sibling moves above it, so a relayout that
// finds them already on top in this order leaves them alone.
void fourPanelStackOnTop(QWidget& parent, std::initializer_list<QWidget*> widgets)
{
    QList<QWidget*> wanted;
    for (QWidget* widget : widgets) {
        if (widget)
            wanted.append(widget);
    }
    QList<QWidget*> top;
    const QObjectList& children = parent.children();
    for (auto it = children.crbegin(); it != children.crend() && top.size() < wanted.size(); ++it) {
        if (!(*it)->isWidgetType())
            continue;
        auto* widget = static_cast<QWidget*>(*it);
        // The assistant bar keeps above them all by itself.
        if (!widget->isWindow() && !stacksAboveSiblings(*widget))
            top.prepend(widget);
    }
    if (top == wanted)
        return;
    for (QWidget* widget : std::as_const(wanted))
        widget->raise();
}
// The 48-point band of the shared header with the pane border along its bottom.
class SharedHeaderBand final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), panelBandColor());
        paintPaneBorder(painter, rect(), Qt::BottomEdge);
    }
};
} // namespace

struct FourPanelLayout::Animation
{
    explicit Animation(std::function<void()> onChange) : sidebar(std::move(onChange)) {}
    AppTransition sidebar; // 0 hidden .. 1 shown
};

FourPanelLayout::FourPanelLayout(FourPanelLayoutConfig config, PrimaryRailEnv env, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _env(std::move(env)), _state(_env.state)
{
    setObjectName(QStringLiteral("fourPanelLayout"));
    _animation = std::make_unique<Animation>([this] { relayout(); });
    if (_state)
        _widths = &_state->read(paneWidthProvider);

    _sidebarColumn = new WindowColumn(kRailStripWidth, this);
    _sidebarColumn->setObjectName(QStringLiteral("sidebarColumn"));
    new QVBoxLayout(_sidebarColumn);
    _sidebarColumn->layout()->setContentsMargins(0, 0, 0, 0);

    _contentColumn = new WindowColumn(kRailStripWidth, this);
    _contentColumn->setObjectName(QStringLiteral("contentColumn"));
    auto* contentLayout = new QVBoxLayout(_contentColumn);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    buildHeader();
    if (_header)
        contentLayout->addWidget(_header);
    if (_config.content)
        contentLayout->addWidget(_config.content, 1);
    else
        contentLayout->addStretch(1);

    _chatColumn = new WindowColumn(0, this);
    _chatColumn->setObjectName(QStringLiteral("chatRailColumn"));
    new QVBoxLayout(_chatColumn);
    _chatColumn->layout()->setContentsMargins(0, 0, 0, 0);
    _chatColumn->hide();

    _rail = new CollapsedPrimarySidebar(_env, this);
    connect(_rail, &CollapsedPrimarySidebar::railWidthChanged, this, [this] { relayout(); });
    _windowButtons = new WindowButtons(this);

    if (_state) {
        // The rail's count bubbles, as the signed-in start feeds them.
        listen(_state->read(shownNavBadgeCountsProvider), this, [this](const QMap<QString, int>& counts) {
            QHash<QString, int> badges;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                badges.insert(it.key(), it.value());
            _rail->setBadgeCounts(std::move(badges));
            refreshPhone();
        }, true);
        auto& nav = _state->read(navigationProvider);
        connect(&nav, &StateNotifierBase::changed, this, [this] { onNavigation(); });
        connect(_widths, &StateNotifierBase::changed, this, [this] { relayout(); });
        // The phone bar's running-clock dot.
        for (StateNotifierBase* clocks : std::initializer_list<StateNotifierBase*>{
                 &_state->read(isGamificationAvailableProvider), &_state->read(runningInWorkspaceProvider)})
            connect(clocks, &StateNotifierBase::changed, this, [this] { refreshPhone(); });
        // Follows the window's account on its own; the layout only relays out offline.
        _upkeep = startWindowLayoutUpkeep(*_state, this);
        connect(&_state->read(connectivityProvider), &StateNotifierBase::changed, this, [this] { relayout(); });
        // The sidebar slides in when the layout starts with it shown.
        const bool visible = nav.state().isSecondarySidebarVisible;
        _animation->sidebar.jumpTo(0);
        if (visible)
            _animation->sidebar.animateTo(1, kSidebarAnimationMs);
    }
    // A feature that installs its sidebar later gets its column then.
    connect(&SecondarySidebarInstalls::instance(), &SecondarySidebarInstalls::changed, this, [this] {
        rebuildSidebar();
        relayout();
        _phoneListKey.clear();
        refreshPhone();
    });
    if (_env.switcher)
        connect(_env.switcher, &WorkspaceSwitcherSource::changed, this, [this] { refreshPhone(); });
    if (_state && _config.bindAssistantBar)
        _barHost = _config.bindAssistantBar(*this, *_state);
    rebuildSidebar();
    relayout();
}

FourPanelLayout::~FourPanelLayout()
{
    // The bar goes while the layout is whole: pages that leave after it tell the window's state
    // they went, and a bar still listening would read a layout whose members are gone.
    delete std::exchange(_barHost, nullptr);
}

void FourPanelLayout::setLocation(const QString& location)
{
    if (_location == location)
        return;
    const bool wasSectionPage = phoneShowsSectionPage();
    _location = location;
    if (_barHost)
        _barHost->refresh();
    if (phoneShowsSectionPage() != wasSectionPage)
        refreshPhone();
}

bool FourPanelLayout::phoneShowsSectionPage() const
{
    if (_config.pagePushed)
        return false;
    if (!_state)
        return true;
    return isSectionLocation(_state->read(navigationProvider).state().activeFeature, _location);
}

void FourPanelLayout::settleAnimations()
{
    _animation->sidebar.jumpTo(_animation->sidebar.target());
    relayout();
}

void FourPanelLayout::buildHeader()
{
    const bool applies = !_config.ownsHeader && (!_config.title.isEmpty() || _config.hasActions || _config.header);
    if (!applies)
        return;
    _header = new SharedHeaderBand;
    _header->setObjectName(QStringLiteral("sharedHeader"));
    _header->setFixedHeight(kHeaderHeight);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_config.leading) {
        layout->addWidget(_config.leading);
        _config.leading->show();
        layout->addSpacing(8);
    }
    _sidebarToggle = new ShellIconButton(ShellGlyph::sidebar, QStringLiteral("Hide Sidebar"));
    connect(_sidebarToggle, &AppInteraction::tapped, this, [this] {
        if (_state)
            _state->read(navigationProvider).toggleSecondarySidebar();
    });
    _sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    layout->addWidget(_sidebarToggle);
    layout->addSpacing(8);
    if (_config.header) {
        layout->addWidget(_config.header, 1);
        _config.header->show();
    } else {
        auto* title = new QLabel(_config.title);
        title->setObjectName(QStringLiteral("sharedHeaderTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(panelTitleFont());
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, panelTitleColor());
        title->setPalette(palette);
        layout->addWidget(title);
        if (!_config.caption.isEmpty())
            layout->addWidget(new PanelCaption(_config.caption));
        layout->addStretch(1);
    }
    for (QWidget* action : _config.actions) {
        layout->addWidget(action);
        action->show(); // shown again after a stay in the phone header
    }
    _assistantButton = new ShellIconButton(ShellGlyph::assistantOpen, QStringLiteral("Open Copilot"));
    _assistantButton->setObjectName(QStringLiteral("assistantButton"));
    _assistantButton->setGlyphColor(currentTokens().color(ColorRole::Accent));
    connect(_assistantButton, &AppInteraction::tapped, this, [this] {
        if (_barHost)
            _barHost->assistantButtonTapped();
    });
    layout->addWidget(_assistantButton);
    layout->addSpacing(8);
    _headerClearance = new WindowCornerClearance(row, 0);
    auto* outer = new QHBoxLayout(_header);
    outer->setContentsMargins(8, 0, 0, 1);
    outer->addWidget(_headerClearance);
}

void labelAssistantButton(ShellIconButton& button, bool closes)
{
    button.setGlyph(closes ? ShellGlyph::assistantClose : ShellGlyph::assistantOpen);
    button.setTooltipText(closes ? QStringLiteral("Close Copilot") : QStringLiteral("Open Copilot"));
}

bool FourPanelLayout::hasSidebarColumn() const
{
    const QString feature = _state ? _state->read(navigationProvider).state().activeFeature : QString();
    return featureHasSecondarySidebar(feature) && SecondarySidebar::hasSidebar(feature);
}

void FourPanelLayout::rebuildSidebar()
{
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    const bool wanted = hasSidebarColumn();
    if (bool(_sidebarPane) == wanted && _sidebarFeature == nav.activeFeature && _sidebarSub == nav.activeSubFeature)
        return;
    _sidebarFeature = nav.activeFeature;
    _sidebarSub = nav.activeSubFeature;
    delete _sidebarPane;
    _sidebarPane = nullptr;
    if (!wanted)
        return;
    // Outside in, each part made in its place: under the app's style sheet a
    // built part given a new parent is polished again with all it holds.
    _sidebarPane = new ResizablePane(nullptr, PaneWidth::sidebar(), _widths, true, _sidebarColumn);
    _sidebarPane->layout()->addWidget(new SecondarySidebar(nav.activeFeature, nav.activeSubFeature, _sidebarPane));
    _sidebarPane->show();
}

void FourPanelLayout::setAssistantBarRest(const std::optional<QRect>& rest)
{
    _barRest = rest;
    applyAssistantBarBand();
}

int FourPanelLayout::assistantBarBand(const QWidget* column) const
{
    if (!_barRest || _phoneForm || !column || column->isHidden() || column->width() <= 0)
        return 0;
    const QRect box = column->geometry();
    if (_barRest->right() < box.left() || _barRest->left() > box.right())
        return 0;
    return std::max(0, box.bottom() - _barRest->top() + 1 + kAssistantBarBandGap);
}

void FourPanelLayout::applyAssistantBarBand()
{
    // The pages keep their own scrolling: only the room they are given ends above the bar.
    const auto keepBottom = [](QLayout* layout, int band) {
        if (!layout)
            return;
        const QMargins margins = layout->contentsMargins();
        if (margins.bottom() != band)
            layout->setContentsMargins(margins.left(), margins.top(), margins.right(), band);
    };
    keepBottom(_contentColumn->layout(), assistantBarBand(_contentColumn));
    // The sidebar's pane, its resize handle too, stops above the bar.
    if (_sidebarPane)
        _sidebarPane->resize(_sidebarPane->width(), std::max(0, _sidebarColumn->height() - assistantBarBand(_sidebarColumn)));
}

void FourPanelLayout::onNavigation()
{
    const NavigationState nav = _state->read(navigationProvider).state();
    const double target = nav.isSecondarySidebarVisible ? 1 : 0;
    if (_animation->sidebar.target() != target)
        _animation->sidebar.animateTo(target, kSidebarAnimationMs);
    rebuildSidebar();
    relayout();
    refreshPhone();
}

void FourPanelLayout::setChatRail(QWidget* chatRail)
{
    _chatRail = chatRail;
    if (chatRail) {
        chatRail->setParent(_chatColumn);
        _chatColumn->layout()->addWidget(chatRail);
    }
    relayout();
}

void FourPanelLayout::setChatRailSummoned(bool summoned)
{
    _summoned = summoned;
    relayout();
}

void FourPanelLayout::setTheaterMode(bool theater)
{
    _theater = theater;
    relayout();
}

void FourPanelLayout::setRoomSelected(bool selected)
{
    if (_config.roomSelected == selected)
        return;
    _config.roomSelected = selected;
    relayout();
    refreshPhone();
}

void FourPanelLayout::setDocumentPaneOpen(bool open)
{
    if (_config.documentPaneOpen == open)
        return;
    _config.documentPaneOpen = open;
    refreshPhone();
}

void FourPanelLayout::setPagePushed(bool pushed)
{
    if (_config.pagePushed == pushed)
        return;
    _config.pagePushed = pushed;
    refreshPhone();
}

bool FourPanelLayout::isPhoneLayout() const
{
    return mainLayoutFor(width()) == MainLayoutForm::phone;
}

namespace {
MainColumnsInput fourPanelColumnsInput(double w, const NavigationState& nav, PaneWidthNotifier* widths, bool theater,
                                       bool summoned)
{
    MainColumnsInput in;
    in.windowWidth = w;
    in.activeFeature = nav.activeFeature;
    // A feature without an installed sidebar takes no room for one.
    in.sidebarVisible = nav.isSecondarySidebarVisible && SecondarySidebar::hasSidebar(nav.activeFeature);
    in.sidebarWidth = widths ? widths->widthFor(PaneWidth::sidebar(), w) : PaneWidth::sidebar().widthFor(std::nullopt, w);
    in.sidePanelWidth = theater ? w / 2
                                : (widths ? widths->widthFor(PaneWidth::sidePanel(), w)
                                          : PaneWidth::sidePanel().widthFor(std::nullopt, w));
    in.railSummoned = summoned;
    return in;
}
} // namespace

bool FourPanelLayout::contentNarrow() const
{
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    return isContentNarrow(fourPanelColumnsInput(width(), nav, _widths, _theater, _summoned));
}

bool FourPanelLayout::chatRailShown() const
{
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    return !isPhoneLayout() && _chatRail
        && chatRailOnScreen(fourPanelColumnsInput(width(), nav, _widths, _theater, _summoned));
}

bool FourPanelLayout::assistantButtonShown() const
{
    return width() < kWideSlotMinWidth || contentNarrow();
}

void FourPanelLayout::setStatusBanner(QWidget* banner)
{
    delete _statusBanner.data();
    _statusBanner = banner;
    if (banner) {
        banner->setParent(this);
        banner->installEventFilter(this);
    }
    relayout();
}

void FourPanelLayout::relayout()
{
    const double w = width();
    const int h = height();
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    const MainColumnsInput in = fourPanelColumnsInput(w, nav, _widths, _theater, _summoned);

    const bool hasColumn = hasSidebarColumn();
    if (_sidebarToggle) {
        _sidebarToggle->setVisible(hasColumn && !isPhoneLayout());
        _sidebarToggle->setTooltipText(nav.isSecondarySidebarVisible ? QStringLiteral("Hide Sidebar")
                                                                     : QStringLiteral("Show Sidebar"));
    }
    if (_assistantButton) {
        _assistantButton->setVisible(assistantButtonShown());
        labelAssistantButton(*_assistantButton, _barHost && _barHost->assistantOnScreen() && !contentNarrow());
    }
    if (_header)
        _header->setVisible(!(nav.activeFeature == QLatin1String("chats") && _config.roomSelected));

    applyForm();
    // What opens beside the content goes to the rail, which narrow content leaves no room (chats
    // show their threads beside the room themselves).
    setProperty(kBesidePaneShows, !_phoneForm && !isContentNarrow(in));
    if (_phoneForm) {
        _rail->hide();
        _sidebarColumn->hide();
        _chatColumn->hide();
        _contentColumn->hide();
        _contentColumn->setLeft(0);
        const int phoneTop = statusBannerHeight();
        if (_statusBanner && phoneTop > 0)
            _statusBanner->setGeometry(0, 0, int(w), phoneTop);
        _contentColumn->setGeometry(0, phoneTop, int(w), h - phoneTop);
        _phone->setGeometry(0, phoneTop, int(w), h - phoneTop);
        _windowButtons->move(0, 0);
        fourPanelStackOnTop(*this, {phoneTop > 0 ? _statusBanner.data() : nullptr, _windowButtons});
        if (_barHost)
            _barHost->refresh();
        return;
    }
    _contentColumn->show();
    _rail->show();
    _rail->setGeometry(0, 0, _rail->railWidth(), h);
    _windowButtons->move(0, 0);

    const int fullSidebar = hasColumn ? int(in.sidebarWidth) : 0;
    const int shownSidebar = hasColumn ? qRound(fullSidebar * _animation->sidebar.value()) : 0;
    const bool railOn = chatRailShown();
    const int side = railOn ? int(in.sidePanelWidth) : 0;
    // The status strip spans the sidebar and content columns.
    const int top = statusBannerHeight();
    if (_statusBanner && top > 0)
        _statusBanner->setGeometry(int(kRailStripWidth), 0, qMax(0, int(w) - int(kRailStripWidth) - side), top);
    _sidebarColumn->setVisible(shownSidebar > 0);
    _sidebarColumn->setGeometry(int(kRailStripWidth), top, shownSidebar, h - top);
    if (_sidebarPane)
        _sidebarPane->setGeometry(0, 0, fullSidebar, h - top); // full width, clipped while it slides

    _chatColumn->setVisible(railOn);
    _chatColumn->setLeft(w - side);
    _chatColumn->setGeometry(int(w) - side, 0, side, h);

    // The published left edge follows the setting at once, not the animation.
    _contentColumn->setLeft(kRailStripWidth + effectiveSidebarWidth(in));
    const int contentLeft = int(kRailStripWidth) + shownSidebar;
    _contentColumn->setGeometry(contentLeft, top, qMax(0, int(w) - contentLeft - side), h - top);
    applyAssistantBarBand();
    fourPanelStackOnTop(*this, {top > 0 ? _statusBanner.data() : nullptr, _rail, _windowButtons});
    if (_barHost)
        _barHost->refresh();
}

bool FourPanelLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _statusBanner.data() && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

int FourPanelLayout::statusBannerHeight() const
{
    if (!_statusBanner || _statusBanner->isHidden())
        return 0;
    return _statusBanner->sizeHint().height();
}

void FourPanelLayout::applyForm()
{
    // Until the layout is given a size its width is Qt's default and names no
    // form; a phone form built for it would be dropped at the first real size.
    if (!testAttribute(Qt::WA_Resized))
        return;
    const bool phone = isPhoneLayout();
    if (phone == _phoneForm && (!phone || _phone))
        return;
    if (phone)
        enterPhoneForm();
    else
        enterDesktopForm();
}

void FourPanelLayout::enterPhoneForm()
{
    _phoneForm = true;
    if (!_phone) {
        _phoneSlot = new QWidget;
        _phoneSlot->setObjectName(QStringLiteral("phoneContentSlot"));
        auto* slotLayout = new QVBoxLayout(_phoneSlot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->setSpacing(0);
        _phone = new PhoneLayout(phoneConfig(), this);
    }
    // The page moves; it is not built again.
    if (_config.content) {
        _phoneSlot->layout()->addWidget(_config.content);
        _config.content->show();
    }
    refreshPhone();
    _phone->show();
    _phone->raise();
}

void FourPanelLayout::rebuildDesktopHeader()
{
    // The screen's leading control, custom header and actions went to the
    // phone header; the shared header is built again around them.
    auto* column = static_cast<QVBoxLayout*>(_contentColumn->layout());
    if (_header) {
        column->removeWidget(_header);
        delete _header;
        _header = nullptr;
        _headerClearance = nullptr;
        _sidebarToggle = nullptr;
        _assistantButton = nullptr;
    }
    buildHeader();
    if (_header)
        column->insertWidget(0, _header);
}

void FourPanelLayout::enterDesktopForm()
{
    _phoneForm = false;
    if (_phone) {
        _phone->hide();
        rebuildDesktopHeader();
    }
    if (_config.content && _config.content->parentWidget() != _contentColumn) {
        auto* column = static_cast<QVBoxLayout*>(_contentColumn->layout());
        column->addWidget(_config.content, 1);
        _config.content->show();
    }
}

PhoneLayoutConfig FourPanelLayout::phoneConfig() const
{
    PhoneLayoutConfig config;
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    // A page of another area opened from a section (a connector from a room, a
    // profile from the list) is shown itself, not the section's list.
    if (phoneShowsSectionPage())
        config.activeFeature = nav.activeFeature;
    config.roomSelected = _config.roomSelected;
    config.documentPaneOpen = _config.documentPaneOpen;
    config.closeDocumentPane = _config.closeDocumentPane;
    config.title = _config.title;
    config.customHeader = _config.header;
    config.leading = _config.leading;
    config.actions = _config.actions;
    config.content = _phoneSlot;

    StateContainer* state = _state;
    PhoneNavigation& navigation = config.navigation;
    navigation.activeFeature = nav.activeFeature;
    navigation.labels = ThemePackRegistry::instance().current().navLabels();
    if (state) {
        navigation.isVisible = [state](const QString& feature) {
            return state->read(isFeatureShownProvider(feature)).state();
        };
        navigation.isAlpha = [state](const QString& feature) {
            return state->read(isAlphaFeatureProvider(feature)).state();
        };
        navigation.gamificationAvailable = state->read(isGamificationAvailableProvider).state();
        navigation.runningClocks = int(state->read(runningInWorkspaceProvider).state().size());
        navigation.badgeCounts = state->read(shownNavBadgeCountsProvider).state();
    }
    const std::function<void(const QString&)> navigate = _env.navigate;
    navigation.openFeedback = _env.openFeedback;
    navigation.navigateToItem = [state, navigate](const PhoneNavItem& item) {
        if (state) {
            const std::optional<QString> sub = item.featureId == QLatin1String("settings")
                ? std::optional<QString>(QStringLiteral("customize"))
                : NavigationNotifier::getDefaultSubFeature(item.featureId);
            state->read(navigationProvider).setActiveFeature(item.featureId, sub);
        }
        if (navigate)
            navigate(item.route);
    };

    if (WorkspaceSwitcherSource* source = _env.switcher) {
        const SwitcherSnapshot snapshot = source->snapshot();
        PhoneWorkspaces& workspaces = config.workspaces;
        workspaces.activeWorkspace = snapshot.activeId;
        workspaces.personalTeamId = snapshot.personalTeamId;
        for (const SwitcherTeam& team : snapshot.teams)
            workspaces.teams.append({team.id, team.name, team.avatarUrl, team.aiCharacterName, team.serverUrl});
        // The switcher counts unread per workspace; one entry per workspace gives the same sums.
        for (auto it = snapshot.unread.constBegin(); it != snapshot.unread.constEnd(); ++it) {
            WorkspaceRoomInfo room;
            if (it.key() != QLatin1String("personal"))
                room.teamId = it.key();
            room.unreadCount = it.value();
            workspaces.rooms.append(room);
        }
        QPointer<WorkspaceSwitcherSource> guard(source);
        workspaces.switchWorkspace = [guard](const QString& id) {
            if (guard)
                guard->switchWorkspace(id);
        };
        workspaces.onWorkspaceChanged = [guard] {
            if (guard)
                guard->onWorkspaceChanged();
        };
    }
    return config;
}

void FourPanelLayout::refreshPhone()
{
    if (!_phone || !_phoneForm)
        return;
    PhoneLayoutConfig config = phoneConfig();
    const NavigationState nav = _state ? _state->read(navigationProvider).state() : NavigationState{};
    const bool chats = config.activeFeature == QLatin1String("chats");
    const bool documents = config.activeFeature == QLatin1String("documents");
    // Chats and the library show their installed sidebar as the page while
    // nothing is open; it is built again only for another feature or sub-feature.
    const bool lists = (chats || documents) && SecondarySidebar::hasSidebar(nav.activeFeature);
    const QString key = lists ? nav.activeFeature + QLatin1Char('\n') + nav.activeSubFeature.value_or(QString()) : QString();
    if (key != _phoneListKey || (lists && !_phoneList)) {
        _phoneListKey = key;
        // The phone layout drops the previous list once it is no longer named.
        _phoneList = lists ? new SecondarySidebar(nav.activeFeature, nav.activeSubFeature) : nullptr;
    }
    if (chats) {
        config.chatsSidebar = _phoneList;
        // The open room is the screen's own content.
        if (_config.roomSelected)
            config.roomPage = _phoneSlot;
    } else if (documents) {
        config.documentsSidebar = _phoneList;
    }
    _phone->setConfig(std::move(config));
}

void FourPanelLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FourPanelLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppleColors::getSystemBackground(currentTokens().brightness));
}

} // namespace tolvik
