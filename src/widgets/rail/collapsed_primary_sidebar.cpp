#include "widgets/rail/collapsed_primary_sidebar.h"

#include "core/features/app_feature.h"
#include "core/layout/navigation_items.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/own_chosen_status_controller.h"
#include "providers/time_tracking/running_entries_notifier.h"
#include "providers/state/listen.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/layout/window_corner.h"
#include "widgets/layout/window_manager.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/people/person_avatar.h"
#include "widgets/pickers/status_picker.h"
#include "widgets/rail/rail_nav_item.h"
#include "widgets/rail/workspace_switcher.h"
#include "widgets/rail/workspace_switcher_source.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The status avatar: the person at 24 points with their status dot.
class RailAccountAvatar final : public QWidget
{
public:
    RailAccountAvatar(const RailAccount& account, QColor status)
    {
        setObjectName(QStringLiteral("railAccountAvatar"));
        setFixedSize(36, 36);
        PersonAvatarConfig config;
        config.name = account.displayName.isEmpty() ? QStringLiteral("User") : account.displayName;
        config.id = account.userId;
        config.avatarUrl = isLoadableAvatarUrl(account.avatarUrl) ? account.avatarUrl : QString();
        config.diameter = 24;
        avatar = new PersonAvatar(config, this);
        avatar->setGeometry(6, 6, 24, 24);
        dot = new Dot(this, status);
        dot->setGeometry(6 + 24 - 10 + 2 - 1, 6 + 24 - 10 + 2 - 1, 12, 12);
        dot->raise();
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    class Dot final : public QWidget
    {
    public:
        Dot(QWidget* parent, QColor c) : QWidget(parent), color(c) { setObjectName(QStringLiteral("railStatusDot")); }
        QColor color;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(currentTokens().colors.popover, 1.5));
            painter.setBrush(color);
            painter.drawEllipse(QRectF(1, 1, 10, 10));
        }
    };
    PersonAvatar* avatar = nullptr;
    Dot* dot = nullptr;
};

QFont railTagFont(bool whole)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), 10).toFont();
    font.setWeight(QFont::Bold);
    if (whole)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

// The deployment tag: the first letter collapsed, the whole word open.
class RailEnvironmentTag final : public QWidget
{
public:
    RailEnvironmentTag(QString text, const double* progress) : _text(std::move(text)), _progress(progress)
    {
        setObjectName(QStringLiteral("rail_tag_") + _text);
        setFixedHeight(40 + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const QColor warning = AppleColors::getWarning(tokens.brightness);
        const RailTagLook look = railTagLook(_text, *_progress, width());
        const QRectF pill = look.pill;
        const QString shown = look.shown;
        QFont font = railTagFont(shown.size() > 1);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = warning, border = warning;
        fill.setAlphaF(0.15);
        border.setAlphaF(0.30);
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(pill, tokens.radii.small, tokens.radii.small);
        painter.setFont(font);
        painter.setPen(warning);
        painter.drawText(pill, Qt::AlignCenter, shown);
    }

private:
    QString _text;
    const double* _progress;
};

// The product mark and, open, "POWERED BY" over "tolvik".
class RailBrandBlock final : public QWidget
{
public:
    explicit RailBrandBlock(const double* progress) : _progress(progress)
    {
        setObjectName(QStringLiteral("railBrand"));
        setFixedHeight(42 + 4);
        setToolTip(QStringLiteral("Powered by Tolvik"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(6 + 6, height() - 12 - 24, 24, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawRoundedRect(mark, 6, 6);
        QFont glyph = tokens.bodyFont;
        glyph.setPixelSize(14);
        glyph.setWeight(QFont::Bold);
        painter.setFont(glyph);
        painter.setPen(AppleColors::onAccent(tokens.color(ColorRole::Accent)));
        painter.drawText(mark, Qt::AlignCenter, QStringLiteral("t"));
        if (*_progress <= 0.1)
            return;
        painter.setOpacity(std::clamp(*_progress, 0.0, 1.0));
        QFont small = AppleTypography::role(AppleTypography::regular(), 10).toFont();
        small.setWeight(QFont::Medium);
        painter.setFont(small);
        painter.setPen(tokens.ink(30));
        const double left = 6 + 36 + 10;
        painter.drawText(QRectF(left, mark.top() - 4, 140, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("POWERED BY"));
        QFont word = tokens.bodyFont;
        word.setWeight(QFont::DemiBold);
        painter.setFont(word);
        painter.setPen(AppleColors::getLabel(tokens.brightness));
        painter.drawText(QRectF(left, mark.top() + 9, 140, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("tolvik"));
    }

private:
    const double* _progress;
};

// The top strip that drags the window while it has corner buttons.
class RailDragStrip final : public QWidget
{
public:
    RailDragStrip()
    {
        setObjectName(QStringLiteral("railDragStrip"));
        setFixedHeight(48);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (WindowManager* manager = WindowManager::forWidget(this); manager && event->button() == Qt::LeftButton)
            manager->startDrag();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (WindowManager* manager = WindowManager::forWidget(this); manager && event->button() == Qt::LeftButton)
            manager->toggleMaximized();
    }
};

} // namespace

RailTagLook railTagLook(const QString& text, double progress, int width)
{
    constexpr double inset = 6;
    if (progress > 0.1 && text.size() > 1) {
        const double textWidth = QFontMetricsF(railTagFont(true)).horizontalAdvance(text);
        const double pillWidth = textWidth + 8;
        // Widening, the rail passes widths the word does not fit yet: the letter stays till then.
        if (pillWidth <= width - 2 * inset)
            return {text, QRectF((width - pillWidth) / 2, 8 + 12, pillWidth, 16)};
    }
    return {text.left(1), QRectF(inset + (36 - 24) / 2.0, 8 + 8, 24, 24)};
}

RailAccount railAccountOf(const User* signedIn, const User* cached)
{
    if (!signedIn)
        return {};
    RailAccount account;
    account.userId = signedIn->id;
    const QString cachedName = cached ? cached->displayName.trimmed() : QString();
    account.displayName = cachedName.isEmpty() ? signedIn->displayName.trimmed() : cachedName;
    const std::optional<QString>& photo = cached ? cached->avatarUrl : signedIn->avatarUrl;
    account.avatarUrl = photo.value_or(QString());
    return account;
}

CollapsedPrimarySidebar::CollapsedPrimarySidebar(PrimaryRailEnv env, QWidget* parent)
    : QWidget(parent)
    , _env(std::move(env))
    , _corner(WindowCornerWidth::instance())
    , _scheduler(Scheduler::instance())
    , _expansion([this] { onProgress(); })
{
    setObjectName(QStringLiteral("primaryRail"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    resize(kCollapsedWidth, height());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    _dragStrip = new RailDragStrip;
    layout->addWidget(_dragStrip);
    _switcher = new WorkspaceSwitcher(_env.switcher);
    _switcher->setStillShown([this] { return isVisible(); });
    connect(_switcher, &WorkspaceSwitcher::menuOpenChanged, this, [this](bool open) { setMenuOpen(open); });
    layout->addWidget(_switcher);
    _navList = new QWidget;
    auto* navLayout = new QVBoxLayout(_navList);
    navLayout->setContentsMargins(0, 4, 0, 4);
    navLayout->setSpacing(4);
    layout->addWidget(_navList);
    layout->addStretch(1);

    _feedback = new RailNavItem(QStringLiteral("rail_feedback"), NavGlyph::feedback, QStringLiteral("Feedback"));
    connect(_feedback, &AppInteraction::tapped, this, [this] {
        if (!_env.state || !_env.openFeedback)
            return;
        const NavigationState nav = _env.state->read(navigationProvider).state();
        const QString* sub = nav.activeSubFeature ? &*nav.activeSubFeature : nullptr;
        _env.openFeedback(feedbackPageId(nav.activeFeature, sub));
    });
    layout->addWidget(_feedback);

    AnchoredMenuOptions accountOptions;
    accountOptions.side = MenuSide::top;
    accountOptions.align = MenuAlign::start;
    accountOptions.width = 224;
    accountOptions.inPlace = true;
    _accountMenu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) {
            _accountRow = new RailNavItem(QStringLiteral("rail_account"), std::nullopt, QStringLiteral("User"),
                                          new RailAccountAvatar(_account, userStatusColor(_status)));
            _accountRow->setDimWhenIdle(false);
            connect(_accountRow, &AppInteraction::tapped, this, [this, &controller] {
                if (window()->width() < 768 && _env.state) {
                    spawn(showStatusPicker(this, _env.state->read(ownChosenStatusProvider)), "rail.statusPicker");
                    return;
                }
                controller.toggle();
            });
            return _accountRow;
        },
        [this](AnchoredMenuController& controller) -> QList<QWidget*> {
            if (!_env.state)
                return {};
            StatusMenuFacts facts;
            facts.onNotificationSettings = [this] {
                if (_env.navigate)
                    _env.navigate(QStringLiteral("/settings"));
                if (_env.state)
                    _env.state->read(navigationProvider).setActiveFeature(QStringLiteral("settings"),
                                                                          QStringLiteral("notifications"));
            };
            return statusMenuRows(this, _env.state->read(ownChosenStatusProvider), [&controller] { controller.close(); },
                                  facts);
        },
        accountOptions);
    layout->addWidget(_accountMenu);

    _settings = new RailNavItem(QStringLiteral("rail_settings"), NavGlyph::settings, QStringLiteral("Settings"));
    connect(_settings, &AppInteraction::tapped, this, [this] {
        if (isVisible() && _env.navigate)
            _env.navigate(QStringLiteral("/settings"));
    });
    layout->addWidget(_settings);

    _tag = new RailEnvironmentTag(tagText(), &_progressValue);
    layout->addWidget(_tag);
    _brand = new RailBrandBlock(&_progressValue);
    layout->addWidget(_brand);

    connect(&_corner, &WindowCornerWidth::changed, this, [this] {
        _dragStrip->setVisible(dragStripShown());
        update();
    });
    _dragStrip->setVisible(dragStripShown());
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuildItems(); });

    if (_env.state) {
        auto& nav = _env.state->read(navigationProvider);
        _watches.push_back(connect(&nav, &StateNotifierBase::changed, this, [this] { refreshRows(); }));
        // The rows follow the gates once decided (isFeatureShownProvider).
        auto followGate = [this](StateNotifierBase& gate) {
            _watches.push_back(connect(&gate, &StateNotifierBase::changed, this, [this] {
                if (shownFeatures() != _shown)
                    rebuildItems();
            }));
        };
        for (StateNotifierBase* clocks : std::initializer_list<StateNotifierBase*>{
                 &_env.state->read(isGamificationAvailableProvider), &_env.state->read(runningInWorkspaceProvider)})
            _watches.push_back(connect(clocks, &StateNotifierBase::changed, this, [this] { refreshRows(); }));
        for (const NavigationItem& item : railNavigationItems(NavLabels{}))
            followGate(_env.state->read(isFeatureShownProvider(item.feature)));
        _watches.push_back(
            connect(&_env.state->read(authProvider), &StateNotifierBase::changed, this, [this] { followAccount(); }));
    }
    rebuildItems();
    followAccount();
}

CollapsedPrimarySidebar::~CollapsedPrimarySidebar()
{
    _hoverTimer.cancel();
}

void CollapsedPrimarySidebar::followAccount()
{
    if (!_env.state)
        return;
    const std::optional<User> signedIn = _env.state->read(authProvider).state().user;
    std::optional<User> cached;
    if (signedIn) {
        // The cache is opened only once somebody is signed in.
        UserCacheNotifier& users = _env.state->read(userCacheProvider);
        if (!_userCacheWatch)
            _userCacheWatch = connect(&users, &StateNotifierBase::changed, this, [this] { followAccount(); });
        cached = users.state().find(signedIn->id);
    }
    RailAccount next = railAccountOf(signedIn ? &*signedIn : nullptr, cached ? &*cached : nullptr);
    if (next != _account)
        setAccount(std::move(next));
}

QString CollapsedPrimarySidebar::tagText() const
{
    return _env.environment.toUpper();
}

bool CollapsedPrimarySidebar::dragStripShown() const
{
    return _corner.value() > 0;
}

void CollapsedPrimarySidebar::setAccount(RailAccount account)
{
    _account = std::move(account);
    if (_accountRow)
        _accountRow->setIconWidget(new RailAccountAvatar(_account, userStatusColor(_status)));
    refreshRows();
}

void CollapsedPrimarySidebar::setOwnStatus(UserStatus status)
{
    _status = status;
    if (_accountRow) {
        if (auto* dot = _accountRow->findChild<QWidget*>(QStringLiteral("railStatusDot"))) {
            static_cast<RailAccountAvatar::Dot*>(dot)->color = userStatusColor(status);
            dot->update();
        }
    }
}

void CollapsedPrimarySidebar::setBadgeCounts(QHash<QString, int> counts)
{
    _badges = std::move(counts);
    refreshRows();
}

QString CollapsedPrimarySidebar::accountAvatarUrl() const
{
    auto* avatar = _accountRow ? _accountRow->findChild<PersonAvatar*>(QString(), Qt::FindChildrenRecursively) : nullptr;
    return avatar ? avatar->config().avatarUrl : QString();
}

RailNavItem* CollapsedPrimarySidebar::item(const QString& key) const
{
    return findChild<RailNavItem*>(key);
}

void CollapsedPrimarySidebar::rebuildItems()
{
    for (RailNavItem* item : _navItems)
        delete item;
    _navItems.clear();
    _shown = shownFeatures();
    const NavLabels& labels = ThemePackRegistry::instance().current().navLabels();
    for (const NavigationItem& item : railNavigationItems(labels)) {
        if (!_shown.contains(item.feature))
            continue;
        auto* row = new RailNavItem(QStringLiteral("rail_") + item.feature, item.icon, item.label);
        // The clock after the title needs the window's state and time; without them nothing feeds it.
        if (item.feature == QLatin1String("tasks") && _env.state && _env.clock && _env.scheduler)
            row->addRunningClockLabel(*_env.clock, *_env.scheduler);
        const QString feature = item.feature;
        const QString route = item.route;
        connect(row, &AppInteraction::tapped, this, [this, feature, route] { tapItem(feature, route); });
        _navList->layout()->addWidget(row);
        _navItems.push_back(row);
    }
    if (_accountRow) {
        const QString name = _account.displayName.isEmpty() ? QStringLiteral("User") : _account.displayName;
        _accountRow->setLabel(name);
    }
    _drawnReveal.reset(); // a new theme draws the tag and brand again
    refreshRows();
}

QStringList CollapsedPrimarySidebar::shownFeatures() const
{
    QStringList shown;
    for (const NavigationItem& item : railNavigationItems(NavLabels{})) {
        if (!_env.state || _env.state->read(isFeatureShownProvider(item.feature)).state())
            shown.append(item.feature);
    }
    return shown;
}

void CollapsedPrimarySidebar::refreshRows()
{
    const QString active = _env.state ? _env.state->read(navigationProvider).state().activeFeature : QString();
    const double reveal = _expansion.value();
    const bool gamification = _env.state && _env.state->read(isGamificationAvailableProvider).state();
    const std::vector<TimeEntry> live =
        _env.state ? _env.state->read(runningInWorkspaceProvider).state() : std::vector<TimeEntry>{};
    const int running = int(live.size());
    for (RailNavItem* row : _navItems) {
        const QString feature = row->key().mid(5);
        row->setSelected(feature == active);
        row->setReveal(reveal);
        row->setBadgeCount(_badges.value(feature));
        row->setRunningClockFacts(RunningClockFacts{feature, _badges.value(feature), gamification, running});
        row->setRunningClocks(gamification, live);
        row->setTooltipText(_hovering ? QString() : row->label());
    }
    _feedback->setReveal(reveal);
    _feedback->setTooltipText(_hovering ? QString() : QStringLiteral("Send Feedback"));
    _settings->setReveal(reveal);
    _settings->setSelected(active == QLatin1String("settings"));
    _settings->setTooltipText(_hovering ? QString() : QStringLiteral("Settings"));
    if (_accountRow) {
        const QString name = _account.displayName.isEmpty() ? QStringLiteral("User") : _account.displayName;
        _accountRow->setLabel(name);
        _accountRow->setReveal(reveal);
        _accountRow->setTooltipText(_hovering ? QString() : name);
    }
    _switcher->setReveal(reveal);
    if (_drawnReveal != reveal) {
        _drawnReveal = reveal;
        _tag->update();
        _brand->update();
    }
}

void CollapsedPrimarySidebar::tapItem(const QString& feature, const QString& route)
{
    NavigationItem item;
    item.feature = feature;
    item.route = route;
    const QString path = _env.currentPath ? _env.currentPath() : QString();
    const QString back = _env.tasksReturnLocation ? _env.tasksReturnLocation() : QString();
    const QString target = railTargetRoute(item, path, back);
    if (_env.state)
        _env.state->read(navigationProvider).setActiveFeature(feature, NavigationNotifier::getDefaultSubFeature(feature));
    if (_env.navigate)
        _env.navigate(target);
}

int CollapsedPrimarySidebar::railWidth() const
{
    const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp(progress(), 0.0, 1.0));
    return qRound(kCollapsedWidth + (kExpandedWidth - kCollapsedWidth) * eased);
}

void CollapsedPrimarySidebar::onProgress()
{
    _progressValue = _expansion.value();
    const int width = railWidth();
    if (width != this->width())
        resize(width, height());
    refreshRows();
    update();
    Q_EMIT railWidthChanged(width);
}

void CollapsedPrimarySidebar::pointerEntered()
{
    _hovering = true;
    _hoverTimer.cancel();
    QPointer<CollapsedPrimarySidebar> self(this);
    _hoverTimer = _scheduler.singleShot(kHoverDelayMs, [self] {
        if (self && self->isVisible() && self->_hovering)
            self->_expansion.animateTo(1, kExpandMs);
    });
    refreshRows();
}

void CollapsedPrimarySidebar::pointerLeft()
{
    _hovering = false;
    _hoverTimer.cancel();
    if (!_menuOpen)
        _expansion.animateTo(0, kExpandMs);
    refreshRows();
}

void CollapsedPrimarySidebar::setMenuOpen(bool open)
{
    _menuOpen = open;
    if (open)
        _expansion.animateTo(1, kExpandMs);
    else if (!_hovering)
        _expansion.animateTo(0, kExpandMs);
}

void CollapsedPrimarySidebar::enterEvent(QEnterEvent* event)
{
    pointerEntered();
    QWidget::enterEvent(event);
}

void CollapsedPrimarySidebar::leaveEvent(QEvent* event)
{
    pointerLeft();
    QWidget::leaveEvent(event);
}

void CollapsedPrimarySidebar::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void CollapsedPrimarySidebar::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void CollapsedPrimarySidebar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    // Glass: the surface at 55 % over the background fading out by 55 % of the height.
    QColor surface = AppleColors::getPrimarySidebarBackground(tokens.brightness);
    painter.fillRect(rect(), surface);
    QColor top = tokens.color(ColorRole::Background);
    top.setAlphaF(0.55);
    QColor clear = top;
    clear.setAlphaF(0);
    QLinearGradient gradient(0, 0, 0, height() * 0.55);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect(), gradient);
    const int top0 = dragStripShown() ? 48 : 0;
    painter.setPen(QPen(AppleColors::getSeparator(tokens.brightness), 1));
    painter.drawLine(QPointF(width() - 0.5, top0), QPointF(width() - 0.5, height()));
}

} // namespace tolvik
