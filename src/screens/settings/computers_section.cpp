#include "screens/settings/computers_section.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/computer_entry.h"
#include "providers/computers/computers_store.h"
#include "providers/presence/presence_providers.h"
#include "providers/routing/router_state.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/computers/add_computer_dialog.h"
#include "widgets/computers/computer_card.h"
#include "widgets/computers/computer_parts.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tolvik {

namespace {

constexpr char32_t kComputersConnectGlyph = 0xE13D; // plus
// How far a wheel has to pull past the top before the list refreshes.
constexpr int kComputersPullAngle = 240;

bool computersSectionListed(const Json& entry)
{
    return JsonRead::text(entry, "kind") == QStringLiteral("personal")
        && JsonRead::text(entry, "location") != QStringLiteral("cloud");
}

// The store as the cards and the panel see it: its account may leave while they are shown, and
// then every change fails instead of reaching a store that is gone.
class ComputersSectionCommands final : public QObject, public ComputerCommands
{
public:
    ComputersSectionCommands(ComputersNotifier* store, QObject* parent) : QObject(parent), _store(store) {}

    QCoro::Task<Json> createEnrollmentCode(QString name, QString teamId) override
    {
        return store().createEnrollmentCode(std::move(name), std::move(teamId));
    }
    QCoro::Task<Json> reissueEnrollmentCode(QString codeId) override { return store().reissueEnrollmentCode(std::move(codeId)); }
    QCoro::Task<Json> enrollmentStatus(QString codeId) override { return store().enrollmentStatus(std::move(codeId)); }
    std::function<void()> followEnrollment(QString codeId, std::function<void(const Json&)> apply) override
    {
        if (!_store || _store->isDisposed())
            return [] {};
        return _store->followEnrollment(std::move(codeId), std::move(apply));
    }
    QCoro::Task<void> updateComputer(QString id, Json fields) override { return store().updateComputer(std::move(id), std::move(fields)); }
    QCoro::Task<void> updateComputerNow(QString id) override { return store().updateComputerNow(std::move(id)); }
    QCoro::Task<void> revokeComputer(QString id) override { return store().revokeComputer(std::move(id)); }
    QCoro::Task<void> addRepository(QString id, QString name, QString path) override
    {
        return store().addRepository(std::move(id), std::move(name), std::move(path));
    }
    QCoro::Task<void> removeResource(QString id, QString resourceId) override
    {
        return store().removeResource(std::move(id), std::move(resourceId));
    }
    QCoro::Task<QString> respond(QString requestId, Json response, bool rejected) override
    {
        return store().respond(std::move(requestId), std::move(response), rejected);
    }

private:
    ComputersNotifier& store() const
    {
        if (!_store || _store->isDisposed())
            throw ComputersFailure(QStringLiteral("You signed out. Sign in again to change your computers."));
        return *_store;
    }

    QPointer<ComputersNotifier> _store;
};

} // namespace

ComputersSection::ComputersSection(StateContainer& state, std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent), _state(&state), _go(std::move(go))
{
    setObjectName(QStringLiteral("computersSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = makeClearScrollArea(QStringLiteral("computersSection.scroll"), this);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("computersSection.content"));
    _column = new QVBoxLayout(content);
    _column->setSpacing(0);
    _scroll->setWidget(content);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->installEventFilter(this);
    outer->addWidget(_scroll);

    bindStore();
    _lastUser = computersSignedInUser(state);
    connect(&state.read(ownUserIdProvider), &StateNotifierBase::changed, this, [this] { userMayHaveChanged(); });
    onWindowSessionChanged(state, this, [this] {
        // After the window's holders were rebuilt for the account.
        QTimer::singleShot(0, this, [this] { userMayHaveChanged(); });
    });
    connect(&state.read(personalTeamIdProvider), &StateNotifierBase::changed, this, [this] { redraw(); });
    connect(&state.read(myTeamsProvider), &StateNotifierBase::changed, this, [this] { redraw(); });
    connect(&state.read(routerStateProvider), &StateNotifierBase::changed, this, [this] {
        if (_started)
            openEnrollmentLink();
    });
    redraw();
}

ComputersSection::~ComputersSection() = default;

void ComputersSection::userMayHaveChanged()
{
    const std::optional<QString> user = computersSignedInUser(*_state);
    if (user == _lastUser)
        return;
    _lastUser = user;
    // Another account has a store of its own.
    bindStore();
    if (_started)
        spawn(_store->hydrate(), "reading the computers of the signed-in user");
    redraw();
}

void ComputersSection::bindStore()
{
    ComputersNotifier* store = &_state->read(computersProvider);
    if (store == _store && _storeConnection)
        return;
    QObject::disconnect(_storeConnection);
    _store = store;
    _storeConnection = connect(_store, &StateNotifierBase::changed, this, [this] { redraw(); });
    // Cards of the earlier account's store go with it.
    for (const QPointer<ComputerCard>& card : std::as_const(_cards)) {
        if (card)
            card->deleteLater();
    }
    _cards.clear();
    _order.clear();
    _commands = std::make_unique<ComputersSectionCommands>(_store, nullptr);
}

void ComputersSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    // After the first frame, while the page is still shown.
    QPointer<ComputersSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

void ComputersSection::start()
{
    if (_started)
        return;
    _started = true;
    spawn(_store->hydrate(), "reading the computers");
    openEnrollmentLink();
}

void ComputersSection::refresh()
{
    // One read at a time: a tap while one is out would only send it twice.
    if (_store->state().loading)
        return;
    spawn(_store->refreshLists(), "refreshing the computers");
}

std::optional<QString> ComputersSection::personalTeam() const
{
    const std::optional<QString> id = _state->read(personalTeamIdProvider).state();
    if (!id)
        return std::nullopt;
    for (const Team& team : _state->read(myTeamsProvider).state().teams) {
        if (team.id == *id)
            return id;
    }
    return std::nullopt;
}

QList<ComputerCard*> ComputersSection::cards() const
{
    QList<ComputerCard*> shown;
    for (const QString& id : _order) {
        if (ComputerCard* card = _cards.value(id))
            shown.append(card);
    }
    return shown;
}

QString ComputersSection::withoutEnrollParameter(const QString& location)
{
    const QUrl url(location);
    QUrlQuery query(url.query());
    query.removeAllQueryItems(QStringLiteral("enroll"));
    const QString rest = query.toString(QUrl::FullyEncoded);
    return rest.isEmpty() ? url.path() : url.path() + QLatin1Char('?') + rest;
}

void ComputersSection::openEnrollmentLink()
{
    const QString location = _state->read(routerStateProvider).state().location;
    if (location.isEmpty())
        return;
    const QString code = QUrlQuery(QUrl(location).query()).queryItemValue(QStringLiteral("enroll"), QUrl::FullyDecoded);
    if (code.isEmpty() || _opened.contains(code))
        return;
    _opened.insert(code);
    // The panel opens first: taking the parameter off moves the router, which may build this page
    // anew, and the panel lives over the window either way.
    QPointer<ComputersSection> self(this);
    QTimer::singleShot(0, this, [self, code, location] {
        if (!self)
            return;
        self->openEnrollment(code);
        QTimer::singleShot(0, self, [self, location] {
            if (self && self->_go)
                self->_go(withoutEnrollParameter(location));
        });
    });
}

void ComputersSection::openEnrollment(std::optional<QString> codeId)
{
    AddComputerDialogOptions options;
    if (!codeId)
        options.personalTeamId = personalTeam();
    options.enrollmentCodeId = codeId;
    QPointer<StateContainer> state(_state);
    options.currentPersonalTeamId = [state]() -> std::optional<QString> {
        return state ? state->read(personalTeamIdProvider).state() : std::nullopt;
    };
    options.backendUrl = AppConstants::backendUrl();
    options.clock = windowProcessClock(*_state);
    options.scheduler = windowProcessScheduler(*_state);
    QPointer<ComputersNotifier> store = _store;
    PanelBuilder builder = [store, options](PanelRoute& route) -> QWidget* {
        // The panel owns its view of the store: it may outlive this page.
        auto* commands = new ComputersSectionCommands(store, nullptr);
        AdaptivePanel* panel = AddComputerDialog::panel(route, *commands, options);
        commands->setParent(panel);
        return panel;
    };
    AdaptivePanelOptions placing;
    placing.followContentSize = true; // the panel grows once the install line arrives
    openAdaptivePanel(this, builder, placing);
}

bool ComputersSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        // A pull past the top refreshes, once until the list is read again.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (_scroll->verticalScrollBar()->value() == _scroll->verticalScrollBar()->minimum() && wheel->angleDelta().y() > 0) {
            _pull += wheel->angleDelta().y();
            if (_pull >= kComputersPullAngle && !_store->state().loading) {
                _pull = 0;
                refresh();
            }
        } else {
            _pull = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComputersSection::redraw()
{
    bindStore();
    const ComputersState& state = _store->state();
    const std::optional<QString> user = computersSignedInUser(*_state);
    const bool current = state.userId.has_value() && state.userId == user;
    const int clearance = floatingComposerClearance(window() ? window()->width() : width());
    _column->setContentsMargins(16, 16, 16, clearance);

    // Cards are kept by computer id, so one that stays keeps its open details and fields.
    QHash<QString, QPointer<ComputerCard>> kept;
    std::vector<Json> listed;
    if (current && state.hydrated && !state.unavailable) {
        for (const Json& entry : state.computers) {
            if (computersSectionListed(entry))
                listed.push_back(entry);
        }
    }
    for (const Json& entry : listed) {
        const QString id = JsonRead::text(entry, "id").value_or(QString());
        QPointer<ComputerCard> card = _cards.take(id);
        if (card) {
            _column->removeWidget(card);
            card->setEntry(entry);
        } else {
            card = new ComputerCard(entry, *_commands);
        }
        kept.insert(id, card);
    }
    for (const QPointer<ComputerCard>& gone : std::as_const(_cards)) {
        if (gone) {
            _column->removeWidget(gone);
            gone->deleteLater();
        }
    }
    _cards = kept;
    _order.clear();
    for (const Json& entry : listed)
        _order.append(JsonRead::text(entry, "id").value_or(QString()));
    for (const QPointer<ComputerCard>& card : std::as_const(_cards)) {
        if (card)
            card->setParent(nullptr);
    }
    discardLayoutItems(_column);
    _connect = nullptr;

    if (current && state.unavailable) {
        _column->addWidget(computerText(QStringLiteral("Wendo Computers is not switched on for this deployment."), 14,
                                        AppleTypography::regular(), 80));
        _column->addStretch(1);
        return;
    }
    auto* header = new QHBoxLayout();
    header->addStretch(1);
    _connect = new AppButton(QStringLiteral("Connect"));
    _connect->setObjectName(QStringLiteral("computers-connect"));
    _connect->setSize(AppButtonSize::sm);
    _connect->setIcon(kComputersConnectGlyph);
    _connect->setInteractionEnabled(personalTeam().has_value());
    connect(_connect, &AppInteraction::tapped, this, [this] {
        if (personalTeam())
            openEnrollment(std::nullopt);
    });
    header->addWidget(_connect);
    _column->addLayout(header);
    _column->addSpacing(12);

    if (current && state.hydrated) {
        for (const Json& entry : listed) {
            ComputerCard* card = _cards.value(JsonRead::text(entry, "id").value_or(QString()));
            card->setParent(_column->parentWidget());
            _column->addWidget(card);
            _column->addSpacing(12);
            card->show();
        }
        if (listed.empty() && state.error) {
            // Not "No computers connected": the list could not be read.
            auto* failure = new SettingsLoadFailure(QStringLiteral("Couldn't load your computers. ") + *state.error,
                                                    state.loading, true);
            failure->setObjectName(QStringLiteral("computersSection.loadFailure"));
            if (failure->retryButton())
                failure->retryButton()->setInteractionEnabled(!state.loading);
            connect(failure, &SettingsLoadFailure::retryRequested, this, [this] { refresh(); });
            _column->addWidget(failure);
        } else if (listed.empty()) {
            auto* empty = new AppEmptyState(QStringLiteral("No computers connected"), AppEmptyStateVariant::compact);
            empty->setObjectName(QStringLiteral("computersSection.empty"));
            empty->setMessage(QStringLiteral("Connecting one is optional: every thread already has a computer Wendo works "
                                             "on. Connect yours when Wendo should reach a local database, a checkout on "
                                             "your machine, or services only it can reach."));
            _column->addWidget(empty);
        }
    } else {
        _column->addSpacing(32);
        auto* spinner = new AppSpinner(AppSpinnerSize::lg);
        spinner->setObjectName(QStringLiteral("computersSection.spinner"));
        _column->addWidget(spinner, 0, Qt::AlignHCenter);
        _column->addSpacing(32);
    }
    if (current && state.error && !(state.hydrated && listed.empty())) {
        _column->addSpacing(12);
        auto* error = computerText(*state.error, 14, AppleTypography::regular(), 60);
        error->setObjectName(QStringLiteral("computersSection.error"));
        _column->addWidget(error);
    }
    _column->addStretch(1);
}

} // namespace tolvik
