#include "screens/wallet/token_settings_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "models/wallet/token_settings_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "providers/wallet/wallet_failures.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/wallet_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// One colour of the palette: a 28 point disc, ringed when chosen.
class TokenColorSwatch final : public AppInteraction
{
public:
    TokenColorSwatch(QString color, bool chosen, QWidget* parent = nullptr)
        : AppInteraction(parent), _color(std::move(color)), _chosen(chosen)
    {
        setObjectName(QStringLiteral("tokenColour-") + _color);
        setAccessibleName(QStringLiteral("Colour ") + _color);
        setTouchTarget(false);
        updateChosen();
    }

    void setChosen(bool chosen)
    {
        if (chosen == _chosen)
            return;
        _chosen = chosen;
        updateChosen();
        update();
    }
    const QString& color() const { return _color; }
    bool isChosen() const { return _chosen; }

protected:
    QSize contentSize() const override { return {28, 28}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CurrencyTheme::tokenColor(_color));
        const QRectF disc = QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28));
        painter.drawEllipse(disc);
        if (_chosen) {
            const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
            painter.setPen(QPen(scheme.onSurface, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

private:
    void updateChosen() { setAccessibleDescription(_chosen ? QStringLiteral("Selected") : QString()); }

    QString _color;
    bool _chosen;
};

} // namespace

struct TokenSettingsPanelRuns
{
    static QCoro::Task<void> save(QPointer<TokenSettingsPanel> self, GovernanceTokenNotifier* holder,
                                  TeamTokenInput input)
    {
        QPointer<GovernanceTokenNotifier> saver(holder);
        std::exception_ptr failure;
        try {
            (void)co_await holder->save(std::move(input));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->_busy = false;
        if (!failure) {
            self->refresh();
            Q_EMIT self->finished(true);
            co_return;
        }
        self->_error = walletFailureSentence(failure);
        self->refresh();
    }
};

TokenSettingsPanel::TokenSettingsPanel(StateContainer& state, QString teamId, std::optional<GovernanceToken> token,
                                       QWidget* parent)
    : QWidget(parent), _state(state), _teamId(std::move(teamId)), _seed(std::move(token))
{
    setObjectName(QStringLiteral("tokenSettingsPanel"));
    _color = _seed ? _seed->color : QString::fromLatin1(kDefaultColor);
    _tradeable = _seed ? _seed->isTradeable : true;
    _slugTouched = _seed.has_value();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _name = new AppInput(AppInputVariant::standard, 1);
    _name->setObjectName(QStringLiteral("tokenName"));
    column->addWidget(new WalletField(QStringLiteral("Name"), _name));
    column->addSpacing(8);

    auto* pair = new QHBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    _symbol = new AppInput(AppInputVariant::standard, 1);
    _symbol->setObjectName(QStringLiteral("tokenSymbol"));
    pair->addWidget(new WalletField(QStringLiteral("Symbol"), _symbol), 1);
    _slug = new AppInput(AppInputVariant::standard, 1);
    _slug->setObjectName(QStringLiteral("tokenKey"));
    _slug->setPrefixText(QStringLiteral("gov:"));
    pair->addWidget(new WalletField(QStringLiteral("Key"), _slug), 1);
    column->addLayout(pair);
    column->addSpacing(8);

    _description = new AppInput(AppInputVariant::standard, 2);
    _description->setObjectName(QStringLiteral("tokenDescription"));
    column->addWidget(new WalletField(QStringLiteral("Description (optional)"), _description));
    column->addSpacing(12);

    auto* palette = new QWidget;
    auto* swatchRow = new QHBoxLayout(palette);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(8);
    for (const QString& color : tokenPalette()) {
        auto* swatch = new TokenColorSwatch(color, color == _color);
        connect(swatch, &AppInteraction::tapped, this, [this, color] { pickColor(color); });
        swatchRow->addWidget(swatch);
        _swatches.append(swatch);
    }
    swatchRow->addStretch();
    column->addWidget(palette);
    column->addSpacing(8);

    SettingsSwitchRow::Options tradeable;
    tradeable.title = QStringLiteral("People can send it to each other");
    tradeable.value = _tradeable;
    tradeable.padding = QMargins(0, 0, 0, 0);
    QPointer<TokenSettingsPanel> guard(this);
    tradeable.onChanged = [guard](bool value) {
        if (guard)
            guard->setTradeable(value);
    };
    _tradeableRow = new SettingsSwitchRow(std::move(tradeable));
    column->addWidget(_tradeableRow);
    column->addSpacing(8);

    _message = new ThemedLabel(
        QString(), [] { return AppleTypography::role(400, 13).toFont(); },
        [guard] {
            const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
            return guard && guard->messageIsError() ? scheme.error : scheme.onSurfaceVariant;
        });
    _message->setObjectName(QStringLiteral("tokenMessage"));
    _message->setWordWrap(true);
    column->addWidget(_message);

    _titleLabel = static_cast<QLabel*>(AdaptivePanel::titleText(title()));
    _cancel = new SmallButton(QStringLiteral("Cancel"), SmallButtonTone::ghost);
    _cancel->setObjectName(QStringLiteral("tokenCancel"));
    connect(_cancel, &AppInteraction::tapped, this, [this] { Q_EMIT finished(false); });
    _save = new SmallButton(QStringLiteral("Save"), SmallButtonTone::primary);
    _save->setObjectName(QStringLiteral("tokenSave"));
    connect(_save, &AppInteraction::tapped, this, &TokenSettingsPanel::save);

    if (_seed) {
        setField(_name, _seed->name);
        setField(_symbol, _seed->symbol);
        setField(_slug, tokenSlugOf(_seed->tokenKey));
        setField(_description, _seed->description.value_or(QString()));
    }
    connect(_name, &AppInput::textChanged, this, [this](const QString& text) {
        if (_filling)
            return;
        if (!_slugTouched)
            setField(_slug, suggestedTokenSlug(text));
        refresh();
    });
    connect(_symbol, &AppInput::textChanged, this, [this] {
        if (!_filling)
            refresh();
    });
    connect(_slug, &AppInput::textChanged, this, [this] {
        if (_filling)
            return;
        _slugTouched = true;
        refresh();
    });

    listen(
        select(_state.read(currencyProvider),
               [team = std::optional<QString>(_teamId)](const CurrencyState& s) { return s.wallet.tokenOf(team); }),
        this, [this](const std::optional<GovernanceToken>& token) { reseed(token); }, true);
    refresh();
}

TokenSettingsPanel::~TokenSettingsPanel()
{
    // The title and buttons are the panel's while it shows; alone, they go with the body.
    if (_titleLabel && !_titleLabel->parent())
        delete _titleLabel;
    if (_cancel && !_cancel->parent())
        delete _cancel;
    if (_save && !_save->parent())
        delete _save;
}

QString TokenSettingsPanel::title() const
{
    return _seed ? QStringLiteral("Token settings") : QStringLiteral("Create workspace token");
}

std::optional<QString> TokenSettingsPanel::problem() const
{
    return tokenSettingsProblem(_name->text(), _symbol->text(), _slug->text());
}

QString TokenSettingsPanel::messageText() const
{
    if (_error)
        return *_error;
    return problem().value_or(QString());
}

bool TokenSettingsPanel::canSave() const
{
    return !problem() && !_busy;
}

void TokenSettingsPanel::pickColor(const QString& color)
{
    _color = color;
    refresh();
}

void TokenSettingsPanel::setTradeable(bool tradeable)
{
    _tradeable = tradeable;
    refresh();
}

void TokenSettingsPanel::setField(AppInput* field, const QString& text)
{
    if (field->text() == text)
        return;
    const bool was = _filling;
    _filling = true;
    field->setText(text);
    _filling = was;
}

void TokenSettingsPanel::reseed(const std::optional<GovernanceToken>& token)
{
    if (!token || token == _seed)
        return;
    const GovernanceToken& next = *token;
    const QString seedName = _seed ? _seed->name : QString();
    const QString seedSymbol = _seed ? _seed->symbol : QString();
    const QString seedSlug = _seed ? tokenSlugOf(_seed->tokenKey) : QString();
    const QString seedDescription = _seed ? _seed->description.value_or(QString()) : QString();
    const QString seedColor = _seed ? _seed->color : QString::fromLatin1(kDefaultColor);
    const bool seedTradeable = _seed ? _seed->isTradeable : true;
    // A field still holding what it was filled with follows the token; an edited one stays.
    if (_name->text() == seedName)
        setField(_name, next.name);
    if (_symbol->text() == seedSymbol)
        setField(_symbol, next.symbol);
    if (_slug->text() == seedSlug)
        setField(_slug, tokenSlugOf(next.tokenKey));
    if (_description->text() == seedDescription)
        setField(_description, next.description.value_or(QString()));
    if (_color == seedColor)
        _color = next.color;
    if (_tradeable == seedTradeable)
        _tradeable = next.isTradeable;
    _slugTouched = true;
    _seed = next;
    refresh();
}

void TokenSettingsPanel::save()
{
    if (problem() || _busy)
        return;
    _busy = true;
    _error.reset();
    refresh();
    TeamTokenInput input;
    input.teamId = _teamId;
    input.tokenKey = QStringLiteral("gov:") + _slug->text().trimmed();
    input.name = _name->text().trimmed();
    input.symbol = _symbol->text().trimmed().toUpper();
    const QString description = _description->text().trimmed();
    input.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    input.color = _color;
    input.iconUrl = _seed ? _seed->iconUrl : std::nullopt;
    input.isTradeable = _tradeable;
    spawn(TokenSettingsPanelRuns::save(QPointer<TokenSettingsPanel>(this),
                                       &_state.read(governanceTokenNotifierProvider), std::move(input)),
          "saving a workspace token");
}

void TokenSettingsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    if (!_seed && _name->editor())
        _name->editor()->setFocus(Qt::OtherFocusReason);
}

void TokenSettingsPanel::refresh()
{
    for (AppInteraction* swatch : std::as_const(_swatches)) {
        auto* disc = static_cast<TokenColorSwatch*>(swatch);
        disc->setChosen(disc->color() == _color);
    }
    _tradeableRow->setValue(_tradeable);
    const QString message = messageText();
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
    _message->setColorSource([this] {
        const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
        return messageIsError() ? scheme.error : scheme.onSurfaceVariant;
    });
    if (_titleLabel)
        _titleLabel->setText(title());
    if (_cancel)
        _cancel->setInteractionEnabled(!_busy);
    if (_save) {
        _save->setLoading(_busy);
        _save->setInteractionEnabled(canSave());
    }
}

QCoro::Task<void> showTokenSettingsPanel(QWidget* context, StateContainer& state, QString teamId,
                                         std::optional<GovernanceToken> token)
{
    StateContainer* container = &state;
    PanelBuilder builder = [container, teamId, token](PanelRoute& route) -> QWidget* {
        auto* body = new TokenSettingsPanel(*container, teamId, token);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(body, &TokenSettingsPanel::finished, body, [guard](bool saved) {
            if (guard)
                guard->close(saved);
        });
        return new AdaptivePanel(body->titleLabel(), body, {body->cancelButton(), body->saveButton()},
                                 TokenSettingsPanel::kWidth, 0, false, true);
    };
    (void)co_await showAdaptivePanel<bool>(context, std::move(builder));
}

} // namespace tolvik
