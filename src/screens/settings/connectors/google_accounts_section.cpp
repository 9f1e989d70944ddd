#include "screens/settings/connectors/google_accounts_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/connectors/account_import_feeds.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/connected_elsewhere.h"
#include "widgets/connectors/connector_card.h"
#include "widgets/display/connector_icon.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/menus/split_button.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/import_trail.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kGoogleMailGlyph = 0xE10F;      // mail
constexpr char32_t kGoogleCalendarGlyph = 0xE063;  // calendar
constexpr char32_t kGoogleDriveGlyph = 0xE0D6;     // folder
constexpr char32_t kGoogleInfoGlyph = 0xE0F9;      // info
constexpr char32_t kGoogleMoreGlyph = 0xE0B6;      // ellipsis
constexpr char32_t kGooglePlusGlyph = 0xE13D;      // plus
constexpr char32_t kGoogleChevronRight = 0xE06F;   // chevron-right
constexpr char32_t kGoogleChevronDown = 0xE06D;    // chevron-down
constexpr int kGoogleRowNarrowBelow = 480;
constexpr int kGoogleInfoStaysMs = 6000;

char32_t googleAppGlyph(const QString& app)
{
    if (app == QLatin1String("gmail"))
        return kGoogleMailGlyph;
    if (app == QLatin1String("calendar"))
        return kGoogleCalendarGlyph;
    return kGoogleDriveGlyph;
}

bool googleAppOn(const GoogleConnectionItem& item, const QString& app)
{
    if (app == QLatin1String("gmail"))
        return item.gmailEnabled;
    if (app == QLatin1String("calendar"))
        return item.calendarEnabled;
    if (app == QLatin1String("drive"))
        return item.driveEnabled;
    return false;
}

QString googleKey(const QString& address, const QString& app)
{
    return address + QLatin1Char('\n') + app;
}

QWidget* googleBadge(const QString& app, bool dimmed, QWidget* parent = nullptr)
{
    auto* badge = new ConnectorIcon(ConnectorVisual::google, 20, googleAppGlyph(app), parent);
    badge->setObjectName(QStringLiteral("google-badge-") + app);
    if (dimmed) {
        auto* effect = new QGraphicsOpacityEffect(badge);
        effect->setOpacity(0.4);
        badge->setGraphicsEffect(effect);
    }
    return badge;
}

QColor googleMuted(const AppTokens& tokens)
{
    return tokens.ink(50);
}

QColor googleError(const AppTokens& tokens)
{
    return tokens.color(ColorRole::Error);
}

SettingsText* googleErrorLine(const QString& text, QWidget* parent)
{
    auto* line = new SettingsText(text, SettingsText::Role::caption, googleError, parent);
    line->setObjectName(QStringLiteral("google-error"));
    line->setWordWrap(true);
    return line;
}

// The card's header: taps and Enter open or close the card.
class GoogleCardHeader final : public QWidget
{
public:
    GoogleCardHeader(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _tap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            _tap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _tap;
};

} // namespace

namespace {

QString googleNotAllowedText(const QString& app)
{
    return googleAppLabel(app) + QStringLiteral(" wasn\u2019t allowed on Google\u2019s screen. Turn it on to try again.");
}

QCoro::Task<void> googleNothing()
{
    co_return;
}

QString googleFailureText(const std::exception_ptr& failure, const char* fallback)
{
    return ConnectorsNotifier::failureText(failure, QString::fromLatin1(fallback));
}

} // namespace

QString googleAppLabel(const QString& app)
{
    if (app == QLatin1String("gmail"))
        return QStringLiteral("Mail");
    if (app == QLatin1String("calendar"))
        return QStringLiteral("Calendar");
    if (app == QLatin1String("drive"))
        return QStringLiteral("Drive");
    return app;
}

QString googleAppInfo(const QString& app, const QString& workspaceName, bool on,
                      const std::optional<ExternalImport>& driveImport, Instant now)
{
    QString text;
    if (app == QLatin1String("gmail")) {
        text = QStringLiteral("Mail for this account arrives as a chat room in ") + workspaceName + QLatin1Char('.');
    } else if (app == QLatin1String("calendar")) {
        text = QStringLiteral("Events from Google Calendar sync into ") + workspaceName
               + QStringLiteral(".\nEvents made in Tolvik stay in the space they were made in.");
    } else if (app == QLatin1String("drive")) {
        text = QStringLiteral("Docs, Sheets, Slides and PDFs are imported as private, read-only copies for search and "
                              "Wendo. Only you can see them.\nLibrary \u203A By source \u203A Google Drive");
    }
    if (!on)
        text += QStringLiteral("\nOff pauses it and keeps what already synced. Turning it on opens Google if it still "
                               "needs your permission.");
    if (app == QLatin1String("drive") && on && driveImport) {
        if (driveImport->isCompleted() && driveImport->lastSyncedAt) {
            text += QLatin1Char('\n') + QString::number(driveImport->fileCount) + QStringLiteral(" files · last synced ")
                    + formatRelativeTime(*driveImport->lastSyncedAt, now) + QLatin1Char('.');
        } else if (driveImport->isRunning()) {
            text += QStringLiteral("\nThe first import runs in the background and can take a while.");
        }
    }
    return text;
}

// ---- app row ----------------------------------------------------------------

GoogleSourceRow::GoogleSourceRow(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("google-source-row"));
    const QString label = googleAppLabel(_in.app);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 10, 16, 10);
    _column->setSpacing(4);

    _line = new QWidget(this);
    auto* line = new QHBoxLayout(_line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(googleBadge(_in.app, !_in.on && !_in.pending, _line), 0, Qt::AlignVCenter);
    line->addWidget(new SettingsText(label, SettingsText::Role::body, {}, _line), 0, Qt::AlignVCenter);
    if (_in.alpha)
        line->addWidget(new AlphaTag(true, _line), 0, Qt::AlignVCenter);
    auto* info = new AppIconButton(kGoogleInfoGlyph, QStringLiteral("About ") + label, _line);
    info->setObjectName(QStringLiteral("google-source-info"));
    const QString infoText = _in.info;
    connect(info, &AppInteraction::tapped, info, [info, infoText] {
        QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), infoText, info, {}, kGoogleInfoStaysMs);
    });
    line->addWidget(info, 0, Qt::AlignVCenter);
    line->addStretch(1);

    if (_in.pending == GoogleAppPending::waiting) {
        auto* waiting = new QWidget(this);
        auto* row = new QHBoxLayout(waiting);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        _waiting = new SettingsText(QStringLiteral("Waiting for Google…"), SettingsText::Role::caption, googleMuted, waiting);
        row->addWidget(_waiting, 0, Qt::AlignVCenter);
        _cancel = new AppButton(QStringLiteral("Cancel"), waiting);
        _cancel->setObjectName(QStringLiteral("google-consent-cancel"));
        _cancel->setVariant(AppButtonVariant::ghost);
        _cancel->setSize(AppButtonSize::sm);
        // Cancelling stays possible offline: it only stops waiting here.
        const auto cancel = _in.cancel;
        connect(_cancel, &AppInteraction::tapped, _cancel, [cancel] {
            if (cancel)
                cancel();
        });
        row->addWidget(_cancel, 0, Qt::AlignVCenter);
        _trailing = waiting;
        if (_in.trailing)
            _in.trailing->deleteLater();
    } else if (_in.trailing) {
        _trailing = _in.trailing;
        _trailing->setParent(this);
    }
    if (_trailing)
        line->addWidget(_trailing, 0, Qt::AlignVCenter);

    _switch = new AppSwitch(_line);
    _switch->setObjectName(QStringLiteral("google-source-switch"));
    _switch->setSemanticLabel(QStringLiteral("Sync ") + label);
    _switch->setValueAtOnce(_in.on || _in.pending.has_value());
    _switch->setLoading(_in.pending == GoogleAppPending::saving);
    _switch->setInteractionEnabled(!_in.disabled);
    const bool locked = _in.pending.has_value();
    const auto change = _in.change;
    connect(_switch, &AppSwitch::toggled, _switch, [change, locked](bool value) {
        if (!locked && change)
            change(value);
    });
    line->addWidget(_switch, 0, Qt::AlignVCenter);
    _column->addWidget(_line);

    if (_in.error && !_in.error->isEmpty()) {
        _error = googleErrorLine(*_in.error, this);
        _column->addWidget(_error);
    }
}

QString GoogleSourceRow::waitingText() const
{
    return _waiting ? _waiting->text() : QString();
}

QString GoogleSourceRow::errorText() const
{
    return _error ? _error->text() : QString();
}

void GoogleSourceRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTrailing();
}

void GoogleSourceRow::placeTrailing()
{
    if (!_trailing)
        return;
    const bool below = width() < kGoogleRowNarrowBelow;
    if (below == _below)
        return;
    _below = below;
    auto* line = static_cast<QHBoxLayout*>(_line->layout());
    if (below) {
        line->removeWidget(_trailing);
        _trailing->setParent(this);
        _column->insertWidget(1, _trailing, 0, Qt::AlignLeft);
    } else {
        _column->removeWidget(_trailing);
        _trailing->setParent(_line);
        line->insertWidget(line->indexOf(_switch), _trailing, 0, Qt::AlignVCenter);
    }
    _trailing->show();
}

// ---- account card -------------------------------------------------------------

GoogleAccountCard::GoogleAccountCard(Inputs inputs, bool open, std::function<void(bool)> openChanged, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _open(open), _openChanged(std::move(openChanged))
{
    const QString address = _in.account.googleEmail;
    setObjectName(QStringLiteral("google-account-") + address);
    setAccessibleName(QStringLiteral("Google account ") + address);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(16, 10, 12, 10);
    topLine->setSpacing(8);
    QPointer<GoogleAccountCard> self(this);
    auto* header = new GoogleCardHeader([self] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->toggleOpen();
            });
    }, top);
    header->setObjectName(QStringLiteral("google-account-header"));
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(8);
    headerLine->addWidget(new GlyphLabel(_open ? kGoogleChevronDown : kGoogleChevronRight, 14,
                                         [] { return QColor(128, 128, 128); }, header),
                          0, Qt::AlignVCenter);
    auto* name = new SettingsText(address, SettingsText::Role::body, {}, header);
    name->setWeight(600);
    headerLine->addWidget(name, 1, Qt::AlignVCenter);
    if (!_open) {
        auto* badges = new QWidget(header);
        badges->setObjectName(QStringLiteral("google-account-badges"));
        badges->setAccessibleName(badgesAnnouncement());
        auto* badgeLine = new QHBoxLayout(badges);
        badgeLine->setContentsMargins(0, 0, 0, 0);
        badgeLine->setSpacing(4);
        for (const QString& app : std::as_const(_in.apps))
            badgeLine->addWidget(googleBadge(app, !googleAppOn(_in.account, app), badges));
        headerLine->addWidget(badges, 0, Qt::AlignVCenter);
    }
    topLine->addWidget(header, 1);

    AnchoredMenuOptions menuOptions;
    menuOptions.side = MenuSide::bottom;
    menuOptions.align = MenuAlign::end;
    menuOptions.width = 220;
    auto* menu = new AnchoredMenu(
        [this, address](AnchoredMenuController& controller) {
            _menuButton = new AppIconButton(kGoogleMoreGlyph, QStringLiteral("Account actions for ") + address);
            _menuButton->setObjectName(QStringLiteral("google-account-menu"));
            _menuButton->setInteractionEnabled(!_in.offline);
            connect(_menuButton, &AppInteraction::tapped, _menuButton, [&controller] { controller.toggle(); });
            return _menuButton;
        },
        [this, self](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& label : menuLabels()) {
                auto* item = new AppMenuItem(label, 0, false);
                connect(item, &AppInteraction::tapped, item, [self, label, &controller] {
                    // The menu closes before the question is asked.
                    controller.close();
                    if (!self)
                        return;
                    if (label == QLatin1String("Disconnect"))
                        spawn(self->askDisconnect(), "google account disconnect");
                    else
                        spawn(self->askRemoveDriveImport(), "google drive import remove");
                });
                rows << item;
            }
            return rows;
        },
        menuOptions, top);
    topLine->addWidget(menu, 0, Qt::AlignVCenter);
    column->addWidget(top);

    if (_in.error && !_in.error->isEmpty()) {
        _error = googleErrorLine(*_in.error, this);
        _error->setContentsMargins(16, 0, 16, 8);
        column->addWidget(_error);
    }

    if (!_open)
        return;
    for (const QString& app : std::as_const(_in.apps)) {
        const bool on = googleAppOn(_in.account, app);
        GoogleSourceRow::Inputs row;
        row.app = app;
        row.on = on;
        const std::optional<ExternalImport> driveImport =
            app == QLatin1String("drive") ? _in.driveImport : std::nullopt;
        row.info = googleAppInfo(app, _in.workspaceName, on, driveImport, _in.now);
        row.alpha = app == QLatin1String("drive") && _in.driveAlpha;
        if (_in.pending.contains(app))
            row.pending = _in.pending.value(app);
        if (_in.appErrors.contains(app))
            row.error = _in.appErrors.value(app);
        else if (driveImport && driveImport->isFailed() && driveImport->errorMessage)
            row.error = driveImport->errorMessage;
        row.disabled = _in.offline;
        if (app == QLatin1String("drive") && on && _in.hasImports && _in.syncDrive) {
            const auto sync = _in.syncDrive;
            row.trailing = new ImportTrail(QStringLiteral("Drive"), driveImport, _in.driveSyncing, _in.offline,
                                           [sync] { sync(); });
        }
        const auto toggle = _in.toggle;
        row.change = [toggle, app](bool value) {
            if (toggle)
                toggle(app, value);
        };
        const auto cancel = _in.cancelConsent;
        row.cancel = [cancel, app] {
            if (cancel)
                cancel(app);
        };
        auto* widget = new GoogleSourceRow(std::move(row), this);
        widget->setObjectName(QStringLiteral("google-source-") + address + QLatin1Char('-') + app);
        _rows.insert(app, widget);
        column->addWidget(widget);
    }
}

void GoogleAccountCard::toggleOpen()
{
    _open = !_open;
    if (_openChanged)
        _openChanged(_open);
}

QString GoogleAccountCard::badgesAnnouncement() const
{
    QStringList on;
    for (const QString& app : _in.apps) {
        if (googleAppOn(_in.account, app))
            on << googleAppLabel(app);
    }
    return on.isEmpty() ? QStringLiteral("Nothing syncing") : QStringLiteral("On: ") + on.join(QStringLiteral(", "));
}

QStringList GoogleAccountCard::menuLabels() const
{
    QStringList labels;
    if (_in.driveImport && _in.hasImports && _in.removeDriveImport)
        labels << QStringLiteral("Remove Drive import");
    labels << QStringLiteral("Disconnect");
    return labels;
}

QString GoogleAccountCard::errorText() const
{
    return _error ? _error->text() : QString();
}

// Not coroutines: the section's own coroutine carries the work, so the card may go meanwhile.
QCoro::Task<void> GoogleAccountCard::askRemoveDriveImport()
{
    if (!_in.driveImport || !_in.removeDriveImport)
        return googleNothing();
    return _in.removeDriveImport(*_in.driveImport);
}

QCoro::Task<void> GoogleAccountCard::askDisconnect()
{
    if (!_in.disconnect)
        return googleNothing();
    return _in.disconnect();
}

// ---- section ------------------------------------------------------------------

GoogleAccountsSection::GoogleAccountsSection(StateContainer& state, QWidget* parent)
    : GoogleAccountsSection(state, Options{}, parent)
{
}

GoogleAccountsSection::GoogleAccountsSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("google-accounts-section"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    const auto follow = [this](StateNotifierBase& holder) {
        connect(&holder, &StateNotifierBase::changed, this, [this] { scheduleRebuild(); });
    };
    follow(state.read(connectorsProvider));
    follow(state.read(connectionWorkspaceProvider));
    follow(state.read(isOnlineProvider));
    follow(state.read(googleAppsProvider));
    follow(state.read(isAlphaFeatureProvider(QStringLiteral("google_drive"))));
    rebuild();
}

SourceImportsOptions GoogleAccountsSection::importsOptions() const
{
    // Import progress arrives through the account's inbox (withAccountImportFeeds) unless a test
    // hands in its own.
    return _options.importsOptions;
}

GoogleAccountsSection::~GoogleAccountsSection()
{
    for (const QPointer<ConnectedElsewhere>& row : std::as_const(_elsewhere)) {
        if (row && !row->parent())
            delete row.data();
    }
}

Instant GoogleAccountsSection::now() const
{
    return Clock::instance().now();
}

void GoogleAccountsSection::scheduleRebuild()
{
    // Deferred: a change often comes from a tap on a widget the rebuild replaces.
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        rebuild();
    });
}

QStringList GoogleAccountsSection::blockKeys() const
{
    return _blockKeys;
}

GoogleAccountCard* GoogleAccountsSection::card(const QString& address) const
{
    return _cards.value(address).data();
}

ConnectedElsewhere* GoogleAccountsSection::elsewhere(const QString& address) const
{
    return _elsewhere.value(address).data();
}

QString GoogleAccountsSection::connectNote() const
{
    return _connectNote;
}

std::optional<GoogleAppPending> GoogleAccountsSection::pending(const QString& address, const QString& app) const
{
    const auto it = _pending.constFind(googleKey(address, app));
    if (it == _pending.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> GoogleAccountsSection::appError(const QString& address, const QString& app) const
{
    const auto it = _appErrors.constFind(googleKey(address, app));
    if (it == _appErrors.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> GoogleAccountsSection::accountError(const QString& address) const
{
    const auto it = _accountErrors.constFind(address);
    if (it == _accountErrors.cend())
        return std::nullopt;
    return *it;
}

QString GoogleAccountsSection::connectOptionsHeading() const
{
    return QStringLiteral("Sync into ") + _state->read(connectionWorkspaceProvider).state().name();
}

void GoogleAccountsSection::rebuild()
{
    if (_building)
        return;
    _building = true;
    const QStringList apps = _state->read(googleAppsProvider).state();
    const bool hasDrive = apps.contains(QStringLiteral("drive"));
    if (hasDrive && !_imports) {
        QPointer<GoogleAccountsSection> self(this);
        const SourceImportsOptions imports = withAccountImportFeeds(*_state, importsOptions());
        const auto syncDrive = _options.imports.syncGoogleDrive
                                   ? _options.imports.syncGoogleDrive
                                   : LibraryImportCalls::withTokens(imports.tokens).syncGoogleDrive;
        _imports = new SourceImports(
            QStringLiteral("gdrive"),
            [syncDrive](std::optional<QString> key) -> QCoro::Task<QString> {
                co_return co_await syncDrive(std::move(key));
            },
            // The holder has no look here: each change of it redraws the section.
            [self](SourceImports&) -> QWidget* {
                if (self)
                    self->scheduleRebuild();
                return nullptr;
            },
            imports, this);
        _column->insertWidget(0, _imports);
    } else if (!hasDrive && _imports) {
        _imports->deleteLater();
        _imports = nullptr;
    }

    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    const ConnectionWorkspace where = _state->read(connectionWorkspaceProvider).state();
    const bool online = _state->read(isOnlineProvider).state();
    const bool driveAlpha = _state->read(isAlphaFeatureProvider(QStringLiteral("google_drive"))).state();
    const QString hereName = where.name();

    QList<GoogleConnectionItem> here;
    QList<GoogleConnectionItem> away;
    for (const GoogleConnectionItem& item : connectors.google) {
        const std::optional<QString> workspace = item.teamId ? item.teamId : where.personalWorkspaceId;
        const bool isHere = !workspace || !where.shownWorkspaceId || *workspace == *where.shownWorkspaceId;
        (isHere ? here : away).append(item);
    }

    // The connect options open with every app chosen.
    if (!_connectButton || !_connectButton->menu()->isOpen())
        _chosen = QSet<QString>(apps.begin(), apps.end());

    // Kept rows leave the old body before it goes, so their moving state survives.
    for (const QPointer<ConnectedElsewhere>& row : std::as_const(_elsewhere)) {
        if (row) {
            row->hide();
            row->setParent(nullptr);
        }
    }
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _cards.clear();
    _blockKeys.clear();
    _connectBadges.clear();
    _spinnerShown = false;
    _connectNote.clear();

    _body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(new AppSectionHeader(QStringLiteral("Accounts"), _body));

    QList<QWidget*> rows;
    const bool noneHere = here.isEmpty();
    if (noneHere) {
        rows << buildConnectRow(true, online, apps, hereName);
        _blockKeys << QStringLiteral("connect");
    }
    QPointer<GoogleAccountsSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    for (int i = 0; i < here.size(); ++i) {
        const GoogleConnectionItem& item = here.at(i);
        const QString address = item.googleEmail;
        if (!_open.contains(address))
            _open.insert(address, i == 0);
        GoogleAccountCard::Inputs in;
        in.account = item;
        in.workspaceName = hereName;
        in.apps = apps;
        in.driveAlpha = driveAlpha;
        in.driveImport = _imports ? _imports->importFor(address) : std::nullopt;
        in.offline = !online;
        for (const QString& app : apps) {
            const QString key = googleKey(address, app);
            if (_pending.contains(key))
                in.pending.insert(app, _pending.value(key));
            if (_appErrors.contains(key))
                in.appErrors.insert(app, _appErrors.value(key));
        }
        in.driveSyncing = _imports && _imports->isSyncing(address);
        if (_accountErrors.contains(address))
            in.error = _accountErrors.value(address);
        in.hasImports = _imports != nullptr;
        in.now = now();
        in.toggle = [self, address](QString app, bool on) {
            if (self)
                spawn(self->toggle(address, std::move(app), on), "google app switch");
        };
        in.cancelConsent = [self, address](QString app) {
            if (self)
                self->cancelConsent(address, app);
        };
        if (_imports) {
            in.syncDrive = [self, address] {
                if (self)
                    spawn(self->syncDrive(address), "google drive sync");
            };
            in.removeDriveImport = [self, address](ExternalImport item) -> QCoro::Task<void> {
                return self ? self->askRemoveImport(address, std::move(item)) : QCoro::Task<void>(googleNothing());
            };
        }
        const OAuthAccount account = ConnectorsNotifier::googleAccountOf(item);
        in.disconnect = [self, address, account]() -> QCoro::Task<void> {
            return self ? self->askDisconnect(address, account) : QCoro::Task<void>(googleNothing());
        };
        auto* card = new GoogleAccountCard(std::move(in), _open.value(address), [self, address](bool open) {
            if (!self)
                return;
            self->_open.insert(address, open);
            self->scheduleRebuild();
        });
        _cards.insert(address, card);
        rows << card;
        _blockKeys << QStringLiteral("google-account-") + address;
    }

    QSet<QString> awayNow;
    for (const GoogleConnectionItem& item : std::as_const(away)) {
        const QString address = item.googleEmail;
        awayNow.insert(address);
        ConnectedElsewhere::Inputs inputs;
        inputs.name = address;
        inputs.there = where.nameOf(item.teamId ? item.teamId : where.personalWorkspaceId);
        inputs.here = hereName;
        inputs.kind = MoveKind::google;
        inputs.disabled = !online;
        const OAuthAccount account = ConnectorsNotifier::googleAccountOf(item);
        // A Google account moves without its imports, whatever the row reports.
        inputs.move = [holder, account](bool) -> QCoro::Task<void> {
            if (!holder)
                throw std::runtime_error("The connectors state is gone.");
            co_await holder->moveAccount(account, false);
        };
        QPointer<ConnectedElsewhere>& slot = _elsewhere[address];
        if (!slot)
            slot = new ConnectedElsewhere(inputs);
        else
            slot->setInputs(inputs);
        slot->setObjectName(QStringLiteral("google-elsewhere-") + address);
        rows << slot.data();
        _blockKeys << QStringLiteral("google-elsewhere-") + address;
    }
    for (auto it = _elsewhere.begin(); it != _elsewhere.end();) {
        if (!it.value() || !awayNow.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _elsewhere.erase(it);
        } else {
            ++it;
        }
    }

    if (!noneHere) {
        rows << buildConnectRow(false, online, apps, hereName);
        _blockKeys << QStringLiteral("connect");
    }
    bodyColumn->addWidget(new ConnectorCard(rows, _body));
    for (QWidget* row : std::as_const(rows))
        row->show();
    _column->addWidget(_body);
    _body->show();
    _building = false;
}

QWidget* GoogleAccountsSection::buildConnectRow(bool noneHere, bool online, const QStringList& apps,
                                                const QString& hereName)
{
    Q_UNUSED(hereName);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("google-connect-row"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    column->addLayout(line);
    if (noneHere) {
        for (const QString& app : apps) {
            line->addWidget(googleBadge(app, false, row), 0, Qt::AlignVCenter);
            _connectBadges << app;
        }
        const ConnectorsState& connectors = _state->read(connectorsProvider).state();
        if (connectors.loaded || !connectors.google.isEmpty()) {
            _connectNote = QStringLiteral("No account connected here");
            // The note takes the free room, so it wraps only when the row runs out of it.
            auto* note = new SettingsText(_connectNote, SettingsText::Role::body, googleMuted, row);
            note->setObjectName(QStringLiteral("google-connect-note"));
            line->addWidget(note, 1, Qt::AlignVCenter);
        } else {
            line->addWidget(new AppSpinner(AppSpinnerSize::sm, row), 0, Qt::AlignVCenter);
            _spinnerShown = true;
        }
    }
    if (_connectNote.isEmpty())
        line->addStretch(1);

    QPointer<GoogleAccountsSection> self(this);
    auto* split = new SplitButton(noneHere ? QStringLiteral("Connect Google") : QStringLiteral("Add account"),
                                  [self](AnchoredMenuController& menu) -> QList<QWidget*> {
                                      return self ? self->buildConnectOptions(menu) : QList<QWidget*>{};
                                  },
                                  row);
    split->setVariant(noneHere ? AppButtonVariant::primary : AppButtonVariant::outline);
    if (!noneHere)
        split->setIcon(kGooglePlusGlyph);
    split->setLoading(_connecting);
    split->setInteractionEnabled(online && !_connecting);
    split->setMenuTooltip(QStringLiteral("Choose what to sync"));
    split->setMenuWidth(280);
    const QStringList all = apps;
    connect(split, &SplitButton::tapped, this, [self, all] {
        if (self)
            spawn(self->connectApps(all), "google connect");
    });
    _connectButton = split;
    line->addWidget(split, 0, Qt::AlignVCenter);
    if (_sectionError) {
        auto* error = googleErrorLine(*_sectionError, row);
        error->setObjectName(QStringLiteral("google-section-error"));
        column->addWidget(error);
    }
    return row;
}

QList<QWidget*> GoogleAccountsSection::buildConnectOptions(AnchoredMenuController& menu)
{
    const QStringList apps = _state->read(googleAppsProvider).state();
    QList<QWidget*> rows;
    auto* heading = new SettingsText(connectOptionsHeading(), SettingsText::Role::caption, googleMuted);
    heading->setObjectName(QStringLiteral("google-connect-heading"));
    heading->setContentsMargins(12, 8, 12, 4);
    rows << heading;
    QPointer<GoogleAccountsSection> self(this);
    auto* go = new AppButton(QStringLiteral("Continue to Google"));
    go->setObjectName(QStringLiteral("google-connect-continue"));
    go->setVariant(AppButtonVariant::primary);
    go->setSize(AppButtonSize::sm);
    go->setInteractionEnabled(!_chosen.isEmpty());
    QPointer<AppButton> goGuard(go);
    for (const QString& app : apps) {
        auto* option = new QWidget;
        option->setObjectName(QStringLiteral("google-connect-option-") + app);
        auto* line = new QHBoxLayout(option);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(8);
        line->addWidget(googleBadge(app, false, option), 0, Qt::AlignVCenter);
        line->addWidget(new SettingsText(googleAppLabel(app), SettingsText::Role::body, {}, option), 1,
                        Qt::AlignVCenter);
        auto* pick = new AppSwitch(option);
        pick->setSemanticLabel(QStringLiteral("Sync ") + googleAppLabel(app));
        pick->setValueAtOnce(_chosen.contains(app));
        QPointer<AppSwitch> pickGuard(pick);
        connect(pick, &AppSwitch::toggled, pick, [self, app, pickGuard, goGuard](bool value) {
            if (!self)
                return;
            if (value)
                self->_chosen.insert(app);
            else
                self->_chosen.remove(app);
            if (pickGuard)
                pickGuard->setValue(value);
            if (goGuard)
                goGuard->setInteractionEnabled(!self->_chosen.isEmpty());
        });
        line->addWidget(pick, 0, Qt::AlignVCenter);
        rows << option;
    }
    connect(go, &AppInteraction::tapped, go, [self, apps, &menu] {
        if (!self)
            return;
        QStringList chosen;
        for (const QString& app : apps) {
            if (self->_chosen.contains(app))
                chosen << app;
        }
        if (chosen.isEmpty())
            return;
        menu.close();
        spawn(self->connectApps(chosen), "google connect");
    });
    auto* goRow = new QWidget;
    auto* goLine = new QHBoxLayout(goRow);
    goLine->setContentsMargins(12, 8, 12, 8);
    go->setParent(goRow);
    go->setFullWidth(true);
    goLine->addWidget(go);
    rows << goRow;
    return rows;
}

QCoro::Task<void> GoogleAccountsSection::toggle(QString address, QString app, bool on)
{
    QPointer<GoogleAccountsSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    const QString key = googleKey(address, app);
    _appErrors.remove(key);
    if (on)
        _pending.insert(key, GoogleAppPending::saving);
    scheduleRebuild();
    std::optional<QStringList> needsConsent;
    try {
        if (!holder)
            throw std::runtime_error("The connectors state is gone.");
        needsConsent = co_await holder->setGoogleApp(address, app, on);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!needsConsent) {
        self->_pending.remove(key);
        self->_appErrors.insert(key, QStringLiteral("Couldn't turn ") + googleAppLabel(app) + QLatin1Char(' ')
                                         + (on ? QStringLiteral("on") : QStringLiteral("off"))
                                         + QStringLiteral(". Try again."));
        self->scheduleRebuild();
        co_return;
    }
    if (on && needsConsent->contains(app)) {
        co_await self->askConsent(address, app);
        co_return;
    }
    self->_pending.remove(key);
    self->scheduleRebuild();
}

QCoro::Task<void> GoogleAccountsSection::askConsent(QString address, QString app)
{
    QPointer<GoogleAccountsSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    const QString key = googleKey(address, app);
    const quint64 attempt = ++_consentCounter;
    _pending.insert(key, GoogleAppPending::waiting);
    _consentAttempts.insert(key, attempt);
    scheduleRebuild();
    std::optional<QString> failure;
    try {
        if (!holder)
            throw std::runtime_error("The connectors state is gone.");
        // Built apart: a braced list inside the awaited call trips GCC's coroutine code.
        QStringList only;
        only << app;
        const bool granted = co_await holder->connectGoogle(std::move(only), address);
        if (!granted)
            failure = googleNotAllowedText(app);
    } catch (...) {
        failure = googleFailureText(std::current_exception(), "Couldn't open Google. Try again.");
    }
    // A cancelled or newer request owns the key now: this answer is dropped.
    if (!self || self->_consentAttempts.value(key) != attempt)
        co_return;
    self->_consentAttempts.remove(key);
    self->_pending.remove(key);
    if (failure)
        self->_appErrors.insert(key, *failure);
    self->scheduleRebuild();
}

void GoogleAccountsSection::cancelConsent(const QString& address, const QString& app)
{
    const QString key = googleKey(address, app);
    _consentAttempts.remove(key);
    _pending.remove(key);
    scheduleRebuild();
}

QCoro::Task<void> GoogleAccountsSection::connectApps(QStringList apps)
{
    QPointer<GoogleAccountsSection> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    if (_connecting)
        co_return;
    _connecting = true;
    _sectionError.reset();
    scheduleRebuild();
    std::optional<QString> failure;
    try {
        if (!holder)
            throw std::runtime_error("The connectors state is gone.");
        // No account: the user may pick any Google account; leaving Google's screen says nothing.
        co_await holder->connectGoogle(std::move(apps), std::nullopt);
    } catch (...) {
        failure = googleFailureText(std::current_exception(), "Couldn't connect Google. Try again.");
    }
    if (!self)
        co_return;
    self->_connecting = false;
    self->_sectionError = failure;
    self->scheduleRebuild();
}

QCoro::Task<void> GoogleAccountsSection::syncDrive(QString address)
{
    QPointer<GoogleAccountsSection> self(this);
    const QString key = googleKey(address, QStringLiteral("drive"));
    _appErrors.remove(key);
    scheduleRebuild();
    QPointer<SourceImports> imports = _imports;
    std::optional<QString> said;
    try {
        if (!imports)
            throw std::runtime_error("The Drive imports are gone.");
        said = co_await imports->sync(address);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!said) {
        self->_appErrors.insert(key, QStringLiteral("Couldn't sync Drive. Try again."));
        self->scheduleRebuild();
        co_return;
    }
    if (SnackBarHost* snacks = SnackBarHost::forWidget(self))
        snacks->show(SnackBarRequest{*said, {}, {}, 4000});
}

QCoro::Task<bool> GoogleAccountsSection::ask(QString title, QString message, QString button)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    co_return co_await confirmAdaptive(this, std::move(title), std::move(message), std::move(button),
                                       std::move(options));
}

QCoro::Task<void> GoogleAccountsSection::askRemoveImport(QString address, ExternalImport item)
{
    QPointer<GoogleAccountsSection> self(this);
    const bool yes = co_await ask(QStringLiteral("Remove Drive import?"),
                                  QString::number(item.fileCount)
                                      + QStringLiteral(" copies move to Trash, where you can restore them. Files in "
                                                       "Google Drive aren't touched."),
                                  QStringLiteral("Remove"));
    if (!yes || !self)
        co_return;
    QPointer<SourceImports> imports = self->_imports;
    // Named: GCC destroys a lambda temporary of an awaited call twice.
    std::function<QCoro::Task<void>()> remove = [imports, item]() -> QCoro::Task<void> {
        if (!imports)
            throw std::runtime_error("The Drive imports are gone.");
        co_await imports->remove(item);
    };
    const QString failure = QStringLiteral("Couldn't remove the Drive import. Try again.");
    co_await self->accountAction(address, std::move(remove), failure);
}

QCoro::Task<void> GoogleAccountsSection::askDisconnect(QString address, OAuthAccount account)
{
    QPointer<GoogleAccountsSection> self(this);
    const QString hereName = _state->read(connectionWorkspaceProvider).state().name();
    const bool yes = co_await ask(QStringLiteral("Disconnect ") + address + QLatin1Char('?'),
                                  QStringLiteral("Mail, Calendar and Drive stop syncing into ") + hereName
                                      + QLatin1Char('.'),
                                  QStringLiteral("Disconnect"));
    if (!yes || !self)
        co_return;
    QPointer<ConnectorsNotifier> holder(&self->_state->read(connectorsProvider));
    // Named: GCC destroys a lambda temporary of an awaited call twice.
    std::function<QCoro::Task<void>()> disconnect = [holder, account]() -> QCoro::Task<void> {
        if (!holder)
            throw std::runtime_error("The connectors state is gone.");
        co_await holder->disconnectAccount(account);
    };
    const QString failure = QStringLiteral("Couldn't disconnect this account. Try again.");
    co_await self->accountAction(address, std::move(disconnect), failure);
}

QCoro::Task<void> GoogleAccountsSection::accountAction(QString address, std::function<QCoro::Task<void>()> action,
                                                       QString failure)
{
    QPointer<GoogleAccountsSection> self(this);
    _accountErrors.remove(address);
    scheduleRebuild();
    bool failed = false;
    try {
        co_await action();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->_accountErrors.insert(address, failure);
    self->scheduleRebuild();
}

} // namespace tolvik
