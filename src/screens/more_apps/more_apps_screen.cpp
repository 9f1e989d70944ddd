#include "screens/more_apps/more_apps_screen.h"

#include "core/connectors/connector_routes.h"
#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/more_apps/connect_google.h"
#include "screens/more_apps/more_apps_parts.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kMoreAppsMailGlyph = 0xE10F;     // mail
constexpr char32_t kMoreAppsCalendarGlyph = 0xE063; // calendar
constexpr char32_t kMoreAppsNotionGlyph = 0xE0CC;   // file-text
constexpr char32_t kMoreAppsDoneGlyph = 0xE07C;     // check-circle
constexpr char32_t kMoreAppsLinkGlyph = 0xE102;     // link
constexpr char32_t kMoreAppsBackArrowGlyph = 0xE048; // arrow-left
constexpr int kMoreAppsTileMax = 200;
constexpr int kMoreAppsTileGap = 16;
constexpr int kMoreAppsNarrow = 768;

QColor moreAppsTintFor(const QString& id)
{
    const ThemePackColors& colors = currentTokens().colors;
    if (id == QLatin1String("gmail"))
        return colors.destructive;
    if (id == QLatin1String("calendar"))
        return colors.success;
    return colors.label;
}

QColor moreAppsAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The rounded fill behind the "Connected" mark and the tile badge.
class MoreAppsFill final : public QWidget
{
public:
    MoreAppsFill(std::function<QColor()> fill, double radius, QWidget* parent = nullptr)
        : QWidget(parent), _fill(std::move(fill)), _radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double radius = _radius < 0 ? std::min(width(), height()) / 2.0 : _radius;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, _fill());
    }

private:
    std::function<QColor()> _fill;
    double _radius;
};

// Lays the tiles out as squares at most 200 wide, 16 apart, leaving `bottom` below the last row.
class MoreAppsGrid final : public QWidget
{
public:
    explicit MoreAppsGrid(QWidget* parent = nullptr) : QWidget(parent) {}

    void setTiles(QList<MoreAppsTile*> tiles)
    {
        _tiles = std::move(tiles);
        for (MoreAppsTile* tile : _tiles)
            tile->setParent(this);
        relayout();
    }
    void setBottom(int bottom)
    {
        _bottom = bottom;
        relayout();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return measure(width).height; }
    QSize sizeHint() const override { return QSize(kMoreAppsTileMax * 2, heightForWidth(kMoreAppsTileMax * 2)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    struct Measure
    {
        int columns = 1;
        int side = 0;
        int height = 0;
    };
    Measure measure(int width) const
    {
        Measure m;
        const int usable = std::max(width, 1);
        m.columns = std::max(1, int(std::ceil(double(usable + kMoreAppsTileGap) / (kMoreAppsTileMax + kMoreAppsTileGap))));
        m.side = std::min(kMoreAppsTileMax, (usable - kMoreAppsTileGap * (m.columns - 1)) / m.columns);
        const int rows = (int(_tiles.size()) + m.columns - 1) / m.columns;
        m.height = rows * m.side + std::max(0, rows - 1) * kMoreAppsTileGap + _bottom;
        return m;
    }
    void relayout()
    {
        const Measure m = measure(width());
        for (int i = 0; i < _tiles.size(); ++i) {
            const int row = i / m.columns;
            const int column = i % m.columns;
            _tiles.at(i)->setGeometry(column * (m.side + kMoreAppsTileGap), row * (m.side + kMoreAppsTileGap), m.side,
                                      m.side);
            _tiles.at(i)->show();
        }
        setMinimumHeight(m.height);
        updateGeometry();
    }

    QList<MoreAppsTile*> _tiles;
    int _bottom = 0;
};

void moreAppsSay(const QPointer<SnackBarHost>& snacks, const QString& text)
{
    if (snacks)
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace

QList<MoreAppsApp> moreAppsAppsFor(bool vendorConnectors, bool hasNotionAccount)
{
    QList<MoreAppsApp> apps{
        {QStringLiteral("gmail"), QStringLiteral("Gmail"), QStringLiteral("Search & send emails"), kMoreAppsMailGlyph,
         QStringLiteral(":/assets/gmail.png")},
        {QStringLiteral("calendar"), QStringLiteral("Calendar"), QStringLiteral("Manage your events"),
         kMoreAppsCalendarGlyph, QStringLiteral(":/assets/google-calendar.png")},
    };
    if (vendorConnectors || hasNotionAccount)
        apps.append({QStringLiteral("notion"), QStringLiteral("Notion"), QStringLiteral("Import pages"),
                     kMoreAppsNotionGlyph, QStringLiteral(":/assets/Notion.png")});
    return apps;
}

bool moreAppsHasNotionAccount(const ConnectorsState& connectors)
{
    return std::any_of(connectors.accounts.begin(), connectors.accounts.end(),
                       [](const OAuthAccount& account) { return account.provider == QLatin1String("notion_mcp"); });
}

MoreAppsTile::MoreAppsTile(MoreAppsApp app, std::function<QColor()> tint, QWidget* parent)
    : AppInteraction(parent), _app(std::move(app)), _tint(std::move(tint))
{
    setObjectName(QStringLiteral("moreAppsTile_") + _app.id);
    setAccessibleName(_app.name);
    setCursorOverride(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addStretch(1);

    auto* iconRow = new QHBoxLayout;
    iconRow->addStretch(1);
    // The 56 square with its badge overlapping the top right corner by 4.
    auto* holder = new QWidget;
    holder->setFixedSize(56 + 10, 56 + 10);
    auto* square = new MoreAppsFill([this] { return moreAppsAlpha(_tint(), 0.15); }, 14, holder);
    square->setGeometry(0, 10, 56, 56);
    const QPixmap art(_app.imageAsset);
    if (!art.isNull()) {
        auto* image = new QLabel(square);
        image->setPixmap(art.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setGeometry(12, 12, 32, 32);
        image->setAlignment(Qt::AlignCenter);
    } else {
        auto* glyph = new GlyphLabel(_app.fallbackGlyph, 32, _tint, square);
        glyph->setObjectName(QStringLiteral("moreAppsTileIcon"));
        glyph->setGeometry(12, 12, 32, 32);
    }
    _badge = new MoreAppsFill([] { return currentTokens().colors.systemBackground; }, -1, holder);
    _badge->setObjectName(QStringLiteral("moreAppsTileConnected"));
    _badge->setGeometry(56 - 14, 0, 20, 20);
    auto* check = new GlyphLabel(kMoreAppsDoneGlyph, 16, [] { return currentTokens().colors.success; }, _badge);
    check->setGeometry(2, 2, 16, 16);
    _badge->hide();
    iconRow->addWidget(holder);
    iconRow->addStretch(1);
    column->addLayout(iconRow);

    auto* name = moreAppsText(_app.name, AppleTypography::listTitleStyle, moreAppsInk);
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("moreAppsTileName"));
    column->addSpacing(12);
    column->addWidget(name);
    auto* description = moreAppsText(_app.description, AppleTypography::bodySmStyle, moreAppsMuted);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addStretch(1);
}

void MoreAppsTile::setConnected(bool connected)
{
    _connected = connected;
    _badge->setVisible(connected);
}

void MoreAppsTile::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemePackColors& colors = currentTokens().colors;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    QColor fill = moreAppsAlpha(colors.surfaceHighest, state.hovered ? 0.8 : 0.5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(colors.separator, 0.5));
    painter.drawPath(path);
}

MoreAppsScreen::MoreAppsScreen(StateContainer& state, Routes routes, QWidget* parent)
    : QWidget(parent), _state(state), _routes(std::move(routes))
{
    setObjectName(QStringLiteral("moreAppsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The page's header: the title, with a back button on narrow windows.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("moreAppsHeader"));
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(16, 12, 16, 0);
    headerLine->setSpacing(8);
    _back = new GhostIconButton(kMoreAppsBackArrowGlyph, QStringLiteral("Back"), header);
    _back->setObjectName(QStringLiteral("moreAppsHeaderBack"));
    _back->setToolTip(QStringLiteral("Back"));
    connect(_back, &AppInteraction::tapped, this, [this] {
        if (_routes.canPop && _routes.canPop()) {
            if (_routes.pop)
                _routes.pop();
        } else if (_routes.go) {
            _routes.go(QStringLiteral("/home"));
        }
    });
    headerLine->addWidget(_back);
    auto* title = moreAppsText(QStringLiteral("More Apps"), AppleTypography::titleStyle, moreAppsInk);
    title->setObjectName(QStringLiteral("moreAppsHeaderTitle"));
    headerLine->addWidget(title, 1);
    outer->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("moreAppsScreenScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* heading = moreAppsText(QStringLiteral("Connected Apps"),
                                 [] {
                                     TextStyle style = AppleTypography::headingStyle();
                                     style.weight = 700;
                                     return style;
                                 },
                                 moreAppsInk);
    heading->setObjectName(QStringLiteral("moreAppsHeading"));
    column->addWidget(heading);
    column->addSpacing(8);
    column->addWidget(moreAppsText(QStringLiteral("Access your favorite apps directly inside Tolvik."),
                                   AppleTypography::bodyStyle, moreAppsMuted));
    column->addSpacing(16);
    _controlSlot = new QHBoxLayout;
    _controlSlot->setContentsMargins(0, 0, 0, 0);
    _controlSlot->setSpacing(0);
    _controlSlot->addStretch(1);
    column->addLayout(_controlSlot);
    column->addSpacing(24);
    _grid = new MoreAppsGrid;
    _grid->setObjectName(QStringLiteral("moreAppsGrid"));
    column->addWidget(_grid);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    GoogleConnectionNotifier& google = _state.read(googleConnectionProvider);
    listen(google, this, [this](const GoogleConnectionView&) {
        renderControl();
        renderTiles();
    });
    listen(_state.read(connectorsProvider), this, [this](const ConnectorsState&) { renderTiles(); });
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::vendorConnectors)), this,
           [this](const FeaturePolicyDecision&) { renderTiles(); });
    renderControl();
    renderTiles();
    placeBack();

    // After the first frame: the window's feature becomes "more_apps" and the connection is read afresh.
    QPointer<MoreAppsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        NavigationNotifier& navigation = self->_state.read(navigationProvider);
        if (self->_state.read(activeFeatureProvider).state() != QLatin1String("more_apps"))
            navigation.setActiveFeature(QStringLiteral("more_apps"));
        self->_state.read(googleConnectionProvider).invalidate();
    });
}

MoreAppsScreen::~MoreAppsScreen()
{
    _alive.invalidate();
}

void MoreAppsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBack();
}

void MoreAppsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBack();
}

void MoreAppsScreen::placeBack()
{
    const int windowWidth = window() ? window()->width() : width();
    _back->setVisible(windowWidth < kMoreAppsNarrow);
    static_cast<MoreAppsGrid*>(_grid)->setBottom(floatingComposerClearance(windowWidth));
}

void MoreAppsScreen::renderControl()
{
    if (_control) {
        _control->hide();
        _control->deleteLater();
        _control = nullptr;
    }
    const GoogleConnectionView view = _state.read(googleConnectionProvider).state();
    const bool both = !view.loading && !view.value.error && view.value.gmailConnected && view.value.calendarConnected;
    if (!_connecting && view.loading)
        return; // the first read: nothing yet
    if (!_connecting && both) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("moreAppsConnectedLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* mark = new MoreAppsFill([] { return moreAppsAlpha(currentTokens().colors.success, 0.15); }, 8);
        mark->setObjectName(QStringLiteral("moreAppsConnectedMark"));
        auto* markLine = new QHBoxLayout(mark);
        markLine->setContentsMargins(12, 6, 12, 6);
        markLine->setSpacing(6);
        markLine->addWidget(new GlyphLabel(kMoreAppsDoneGlyph, 20, [] { return currentTokens().colors.success; }));
        markLine->addWidget(moreAppsText(QStringLiteral("Connected"),
                                         [] {
                                             TextStyle style = AppleTypography::bodyStyle();
                                             style.weight = 600;
                                             return style;
                                         },
                                         [] { return currentTokens().colors.success; }));
        row->addWidget(mark);
        auto* disconnect = new AppButton(QStringLiteral("Disconnect all"));
        disconnect->setObjectName(QStringLiteral("moreAppsDisconnectAll"));
        disconnect->setVariant(AppButtonVariant::ghost);
        disconnect->setSize(AppButtonSize::sm);
        disconnect->setForegroundColor(currentTokens().colors.destructive);
        disconnect->setInteractionEnabled(!_disconnecting);
        connect(disconnect, &AppInteraction::tapped, this, &MoreAppsScreen::disconnectAll);
        row->addWidget(disconnect);
        _control = line;
    } else {
        auto* button = new AppButton(QStringLiteral("Connect All Apps"));
        button->setObjectName(QStringLiteral("moreAppsConnectAll"));
        button->setVariant(AppButtonVariant::primary);
        button->setIcon(kMoreAppsLinkGlyph);
        button->setLoading(_connecting);
        button->setInteractionEnabled(!_connecting);
        connect(button, &AppInteraction::tapped, this, &MoreAppsScreen::connectAll);
        _control = button;
    }
    _controlSlot->insertWidget(0, _control);
}

void MoreAppsScreen::renderTiles()
{
    const GoogleConnectionView view = _state.read(googleConnectionProvider).state();
    if (!view.loading && !view.value.error)
        _lastKnown = view.value;
    const bool vendor = _state.read(featurePolicyDecisionProvider(AppFeature::vendorConnectors)).state().available;
    const bool notion = moreAppsHasNotionAccount(_state.read(connectorsProvider).state());
    const QList<MoreAppsApp> apps = moreAppsAppsFor(vendor, notion);

    bool same = apps.size() == _tiles.size();
    for (int i = 0; same && i < apps.size(); ++i)
        same = _tiles.at(i)->app().id == apps.at(i).id;
    if (!same) {
        for (MoreAppsTile* tile : _tiles)
            tile->deleteLater();
        _tiles.clear();
        for (const MoreAppsApp& app : apps) {
            const QString id = app.id;
            auto* tile = new MoreAppsTile(app, [id] { return moreAppsTintFor(id); });
            connect(tile, &AppInteraction::tapped, this, [this, id] { openApp(id); });
            _tiles.append(tile);
        }
        static_cast<MoreAppsGrid*>(_grid)->setTiles(_tiles);
    }
    for (MoreAppsTile* tile : _tiles) {
        const QString& id = tile->app().id;
        if (id == QLatin1String("gmail"))
            tile->setConnected(_lastKnown && _lastKnown->gmailConnected);
        else if (id == QLatin1String("calendar"))
            tile->setConnected(_lastKnown && _lastKnown->calendarConnected);
        else
            tile->setConnected(notion);
    }
}

void MoreAppsScreen::openApp(const QString& id)
{
    if (id == QLatin1String("notion")) {
        if (_routes.push)
            _routes.push(connectorRoute(QStringLiteral("notion_mcp")));
        return;
    }
    if (_routes.go)
        _routes.go(QStringLiteral("/more-apps/") + id);
}

void MoreAppsScreen::connectAll()
{
    if (_connecting)
        return;
    spawn(runConnectAll(), "more apps connect all");
}

void MoreAppsScreen::disconnectAll()
{
    if (_disconnecting)
        return;
    spawn(runDisconnectAll(), "more apps disconnect all");
}

QCoro::Task<void> MoreAppsScreen::runConnectAll()
{
    const AliveGuard alive = _alive.guard();
    _connecting = true;
    renderControl();
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const std::optional<QString> teamId = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::shared_ptr<GoogleConnections> connections = _state.read(googleConnectionProvider).connections();
    QPointer<GoogleConnectionNotifier> google(&_state.read(googleConnectionProvider));
    bool connected = false;
    std::exception_ptr failure;
    try {
        QStringList apps{QStringLiteral("gmail"), QStringLiteral("calendar")};
        connected = co_await connections->connect(std::move(apps), teamId, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        moreAppsSay(snacks, QStringLiteral("Failed to connect: ") + GoogleConnectionNotifier::connectFailureText(failure));
    } else if (connected) {
        if (alive && google && !google->isDisposed())
            google->invalidate();
        moreAppsSay(snacks, QStringLiteral("Gmail and Calendar connected"));
    }
    if (!alive)
        co_return;
    _connecting = false;
    renderControl();
}

QCoro::Task<void> MoreAppsScreen::runDisconnectAll()
{
    const AliveGuard alive = _alive.guard();
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<GoogleConnectionNotifier> google(&_state.read(googleConnectionProvider));
    const std::shared_ptr<GoogleConnections> connections = google->connections();
    auto failure = std::make_shared<std::optional<QString>>();
    auto ran = std::make_shared<bool>(false);
    QPointer<MoreAppsScreen> self(this);
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self, alive, connections, failure, ran]() -> QCoro::Task<void> {
        *ran = true;
        if (alive && self) {
            self->_disconnecting = true;
            self->renderControl();
        }
        try {
            co_await connections->disconnect(QString());
        } catch (...) {
            // The page says why; the panel must not say it a second time.
            *failure = GoogleConnectionNotifier::disconnectFailureText(std::current_exception());
        }
    };
    co_await confirmAdaptive(this, QStringLiteral("Disconnect all apps?"),
                             QStringLiteral("Gmail and Calendar will be disconnected. You can reconnect anytime."),
                             QStringLiteral("Disconnect all"), std::move(options));
    if (!*ran)
        co_return;
    if (*failure) {
        moreAppsSay(snacks, QStringLiteral("Failed to disconnect: ") + **failure);
    } else {
        if (alive && google && !google->isDisposed())
            google->invalidate();
        moreAppsSay(snacks, QStringLiteral("All apps disconnected"));
    }
    if (!alive)
        co_return;
    _disconnecting = false;
    renderControl();
}

} // namespace tolvik
