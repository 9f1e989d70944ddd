#include "screens/settings/connectors/connected_elsewhere.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/connectors/connector_card.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "providers/connectors/connectors_notifier.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kElsewhereAlertGlyph = 0xE077; // alert-circle

} // namespace

QString moveKindDescription(MoveKind kind, const QString& here, const QString& there)
{
    switch (kind) {
    case MoveKind::google:
        return QStringLiteral("Mail, Calendar and Drive sync into ") + here
               + QStringLiteral(" from now on, and its Drive copies move along. Mail conversations and calendar events "
                                "already synced stay in ")
               + there + QStringLiteral(".");
    case MoveKind::imports:
        return QStringLiteral("What it brings in from now on lands in ") + here + QStringLiteral(".");
    case MoveKind::plain:
        break;
    }
    return QStringLiteral("It belongs to ") + here + QStringLiteral(" from now on.");
}

struct ConnectionMovePanel::Parts
{
    QWidget* title = nullptr;
    QWidget* body = nullptr;
    ChoiceRow* only = nullptr;
    ChoiceRow* with = nullptr;
    QuietConfirmActions actions;
};

ConnectionMovePanel::Parts ConnectionMovePanel::buildParts(const QString& title, const QString& description,
                                                           const std::optional<ImportsChoice>& imports)
{
    Parts parts;
    parts.title = AdaptivePanel::titleText(title);
    parts.body = new QWidget;
    auto* column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* message = AdaptivePanel::messageText(description);
    message->setObjectName(QStringLiteral("move-panel-description"));
    column->addWidget(message);
    if (imports) {
        column->addSpacing(12);
        ChoiceRow::Inputs only;
        only.label = QStringLiteral("Only the connection");
        only.detail = imports->keepText;
        only.selected = true;
        only.tapOffered = true;
        parts.only = new ChoiceRow(std::move(only));
        parts.only->setObjectName(QStringLiteral("move-only-connection"));
        column->addWidget(parts.only);
        column->addSpacing(4);
        ChoiceRow::Inputs with;
        with.label = QStringLiteral("The connection and its imports");
        with.detail = imports->importsNote;
        with.tapOffered = true;
        parts.with = new ChoiceRow(std::move(with));
        parts.with->setObjectName(QStringLiteral("move-with-imports"));
        column->addWidget(parts.with);
    }
    parts.actions = buildQuietConfirmActions(false, QStringLiteral("Move here"), false);
    return parts;
}

ConnectionMovePanel::ConnectionMovePanel(const QString& title, const QString& description,
                                         std::optional<ImportsChoice> imports, Confirm confirm, QWidget* parent)
    : ConnectionMovePanel(buildParts(title, description, imports), std::move(confirm), parent)
{
}

ConnectionMovePanel::ConnectionMovePanel(const Parts& parts, Confirm confirm, QWidget* parent)
    : AdaptivePanel(parts.title, parts.body, {parts.actions.cancel, parts.actions.confirm}, 360, 0, false, true, parent),
      _onConfirm(std::move(confirm)), _only(parts.only), _with(parts.with), _confirm(parts.actions.confirm),
      _cancel(parts.actions.cancel)
{
    setObjectName(QStringLiteral("connection-move-panel"));
    if (_only) {
        connect(_only, &AppInteraction::tapped, this, [this] {
            if (!_busy)
                setMovesImports(false);
        });
        connect(_with, &AppInteraction::tapped, this, [this] {
            if (!_busy)
                setMovesImports(true);
        });
    }
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (PanelRoute* route = PanelRoute::of(this); route && !_busy)
            route->dismiss();
    });
    QPointer<ConnectionMovePanel> self(this);
    connect(_confirm, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->confirm(), "connection move");
    });
    render();
}

ConnectionMovePanel::~ConnectionMovePanel() = default;

void ConnectionMovePanel::setMovesImports(bool on)
{
    if (!_only)
        return;
    _moveImports = on;
    render();
}

QCoro::Task<void> ConnectionMovePanel::confirm()
{
    if (_busy || !_onConfirm)
        co_return;
    QPointer<ConnectionMovePanel> self(this);
    _busy = true;
    render();
    const Confirm step = _onConfirm;
    const bool moveImports = _only && _moveImports;
    try {
        co_await step(moveImports);
    } catch (...) {
        // The row under the panel tells the failure; the panel closes either way.
        logCaughtFailure(logCategory("connectors"), "moving a connection", QtDebugMsg);
    }
    if (!self)
        co_return;
    // Busy stays set: the panel is on its way out.
    if (PanelRoute* route = PanelRoute::of(self))
        route->close(true);
}

void ConnectionMovePanel::render()
{
    if (_only) {
        _only->setSelected(!_moveImports);
        _with->setSelected(_moveImports);
        _only->setInteractionEnabled(!_busy);
        _with->setInteractionEnabled(!_busy);
    }
    setQuietConfirmBusy(QuietConfirmActions{_cancel, _confirm}, _busy);
    if (PanelRoute* route = PanelRoute::of(this))
        route->setDismissible(!_busy);
}

ConnectedElsewhere::ConnectedElsewhere(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("connected-elsewhere"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    _name = new ConnectorTextLine(QString(), [] { return AppleTypography::bodyStyle().withWeight(500).toFont(); },
                                  {}, this);
    _name->setObjectName(QStringLiteral("connected-elsewhere-name"));
    _where = new ConnectorTextLine(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                                   [](const AppTokens& tokens) { return tokens.ink(50); }, this);
    _where->setObjectName(QStringLiteral("connected-elsewhere-where"));
    texts->addWidget(_name);
    texts->addWidget(_where);
    line->addLayout(texts, 1);

    _button = new AppButton(QStringLiteral("Move here"), this);
    _button->setObjectName(QStringLiteral("connected-elsewhere-move"));
    _button->setVariant(AppButtonVariant::outline);
    _button->setSize(AppButtonSize::sm);
    QPointer<ConnectedElsewhere> self(this);
    connect(_button, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->ask(), "connected elsewhere ask");
    });
    line->addWidget(_button, 0, Qt::AlignVCenter);
    column->addLayout(line);

    _errorLine = new QWidget(this);
    _errorLine->setObjectName(QStringLiteral("connected-elsewhere-error"));
    auto* errorRow = new QHBoxLayout(_errorLine);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    errorRow->addWidget(new GlyphLabel(kElsewhereAlertGlyph, 12,
                                       [] { return currentTokens().color(ColorRole::Error); }, _errorLine),
                        0, Qt::AlignTop);
    _errorText = new SettingsText(QString(), SettingsText::Role::caption,
                                  [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); }, _errorLine);
    errorRow->addWidget(_errorText, 1);
    column->addWidget(_errorLine);
    render();
}

void ConnectedElsewhere::setInputs(Inputs inputs)
{
    _in = std::move(inputs);
    render();
}

QString ConnectedElsewhere::panelTitle() const
{
    return QStringLiteral("Move ") + _in.name + QStringLiteral(" to ") + _in.here + QStringLiteral("?");
}

QCoro::Task<void> ConnectedElsewhere::ask()
{
    if (_in.disabled || _moving)
        co_return;
    _error.reset();
    render();
    std::optional<ConnectionMovePanel::ImportsChoice> imports;
    if (_in.kind == MoveKind::imports)
        imports = ConnectionMovePanel::ImportsChoice{_in.importsNote.value_or(QString()),
                                                     QStringLiteral("What it imported stays in ") + _in.there};
    const QString title = panelTitle();
    const QString description = moveKindDescription(_in.kind, _in.here, _in.there);
    QPointer<ConnectedElsewhere> self(this);
    PanelBuilder builder = [self, title, description, imports](PanelRoute&) -> QWidget* {
        return new ConnectionMovePanel(title, description, imports, [self](bool moveImports) -> QCoro::Task<void> {
            if (self)
                co_await self->move(moveImports);
        });
    };
    co_await showAdaptivePanel<bool>(this, std::move(builder));
}

QCoro::Task<void> ConnectedElsewhere::move(bool moveImports)
{
    QPointer<ConnectedElsewhere> self(this);
    _moving = true;
    render();
    const Move step = _in.move;
    std::exception_ptr failure;
    try {
        if (!step)
            throw std::runtime_error("no move");
        co_await step(moveImports);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->_error = ConnectorsNotifier::moveFailureText(failure);
    self->_moving = false;
    self->render();
}

void ConnectedElsewhere::render()
{
    _name->setText(_in.name);
    _where->setText(QStringLiteral("Connected in ") + _in.there);
    _button->setLoading(_moving);
    _button->setInteractionEnabled(!_in.disabled);
    _errorLine->setVisible(_error.has_value());
    _errorText->setText(_error.value_or(QString()));
    if (_error) {
        // Told to assistive technology as it appears.
        QAccessibleEvent event(_errorText, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace tolvik
