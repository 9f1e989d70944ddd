#include "screens/wallet/transfer_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/wallet_failures.h"
#include "screens/wallet/wallet_recipient_search.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/currency_dropdown.h"
#include "widgets/wallet/wallet_field.h"
#include "widgets/wallet/wallet_person_picker.h"
#include "widgets/wallet/wallet_section.h"

#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kTransferSendGlyph = 0xE152; // send

QFont transferSmallBody()
{
    return AppleTypography::bodySmStyle().toFont();
}

} // namespace

QStringList transferableCurrencies(const WalletSnapshot& wallet)
{
    QStringList keys = CurrencyKeys::all();
    for (const GovernanceToken& token : wallet.tokens)
        if (token.isTradeable && wallet.balances.value(token.tokenKey) > 0 && !keys.contains(token.tokenKey))
            keys.append(token.tokenKey);
    return keys;
}

struct TransferViewRuns
{
    static QCoro::Task<void> send(QPointer<TransferView> self, CurrencyNotifier* wallet, qint64 amount,
                                  QString currency, ChatParticipant recipient, std::optional<QString> note,
                                  QString key)
    {
        std::exception_ptr failure;
        try {
            (void)co_await wallet->transfer(amount, currency, recipient.id, std::move(note), std::move(key));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->_busy = false;
        if (!failure) {
            const QString name = CurrencyTheme::name(currency, {}, self->_state.read(currencyTokensProvider).state());
            self->_success = QStringLiteral("Sent %1 %2 to %3.").arg(amount).arg(name, recipient.name);
            self->_requestKey.reset();
            {
                const QSignalBlocker quietAmount(self->_amount);
                self->_amount->setText(QString());
                const QSignalBlocker quietNote(self->_note);
                self->_note->setText(QString());
            }
            self->_recipient.reset();
        } else {
            self->_error = walletFailureSentence(failure);
        }
        self->refresh();
    }
};

TransferView::TransferView(StateContainer& state, QWidget* parent) : QScrollArea(parent), _state(state)
{
    setObjectName(QStringLiteral("transferView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(12, 12, 12, floatingComposerClearance(1024));
    _column->setSpacing(0);

    auto* sendTo = new QWidget;
    _pickerSlot = new QVBoxLayout(sendTo);
    _pickerSlot->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(new WalletSection(QStringLiteral("Send to"), sendTo));

    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    _currency = new CurrencyDropdown({}, std::nullopt, QStringLiteral("Currency"));
    _currency->setObjectName(QStringLiteral("transferCurrency"));
    fields->addWidget(_currency);
    fields->addSpacing(8);
    _amount = new AmountField;
    _amount->setObjectName(QStringLiteral("transferAmount"));
    _amount->setLabel(QStringLiteral("Amount"));
    _amount->setHintText(QStringLiteral("0"));
    fields->addWidget(_amount);
    fields->addSpacing(8);
    _note = new AppInput(AppInputVariant::standard, 1);
    _note->setObjectName(QStringLiteral("transferNote"));
    fields->addWidget(new WalletField(QStringLiteral("Note (optional)"), _note));

    _errorHolder = new QWidget;
    auto* errorColumn = new QVBoxLayout(_errorHolder);
    errorColumn->setContentsMargins(0, 8, 0, 0);
    _errorText = new ThemedLabel(QString(), transferSmallBody,
                                 [] { return AppleColors::getDestructive(currentTokens().brightness); });
    _errorText->setObjectName(QStringLiteral("transferError"));
    _errorText->setWordWrap(true);
    errorColumn->addWidget(_errorText);
    fields->addWidget(_errorHolder);

    _successHolder = new QWidget;
    auto* successColumn = new QVBoxLayout(_successHolder);
    successColumn->setContentsMargins(0, 8, 0, 0);
    _successText = new ThemedLabel(QString(), transferSmallBody, [] { return currentTokens().ink(90); });
    _successText->setObjectName(QStringLiteral("transferSuccess"));
    _successText->setWordWrap(true);
    successColumn->addWidget(_successText);
    fields->addWidget(_successHolder);

    fields->addSpacing(12);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    _send = new SmallButton(QStringLiteral("Send"), SmallButtonTone::primary);
    _send->setObjectName(QStringLiteral("transferSend"));
    _send->setIcon(kTransferSendGlyph);
    buttonRow->addWidget(_send);
    fields->addLayout(buttonRow);
    _column->addWidget(new WalletSection(QStringLiteral("Amount"), form));
    _column->addStretch(1);
    setWidget(content);

    connect(_currency, &CurrencyDropdown::picked, this, &TransferView::chooseCurrency);
    connect(_amount, &AmountField::changed, this, [this] { edited(); });
    connect(_send, &AppInteraction::tapped, this, &TransferView::send);

    listen(_state.read(currencyProvider), this, [this](const CurrencyState&) { refresh(); });
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { refresh(); });
    listen(_state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable& tokens) {
        _currency->setTokens(tokens);
        refresh();
    });
    _currency->setTokens(_state.read(currencyTokensProvider).state());
    refresh();
}

TransferView::~TransferView() = default;

void TransferView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const int bottom = floatingComposerClearance(window() ? window()->width() : width());
    if (_column->contentsMargins().bottom() != bottom)
        _column->setContentsMargins(12, 12, 12, bottom);
}

QString TransferView::shownCurrency() const
{
    const QStringList keys = transferableCurrencies(_state.read(currencyProvider).state().wallet);
    return keys.contains(_chosenCurrency) ? _chosenCurrency : keys.first();
}

std::optional<QString> TransferView::transferTeamId() const
{
    const WalletSnapshot& wallet = _state.read(currencyProvider).state().wallet;
    return wallet.transferTeamId(shownCurrency(), _state.read(activeWorkspaceTeamIdProvider).state());
}

qint64 TransferView::available() const
{
    return _state.read(currencyProvider).state().wallet.balances.value(shownCurrency());
}

bool TransferView::canSend() const
{
    const qint64 amount = _amount->amount();
    return _recipient && amount >= 1 && amount <= available() && !_busy;
}

QWidget* TransferView::errorLine() const
{
    return _errorHolder;
}

QWidget* TransferView::successLine() const
{
    return _successHolder;
}

void TransferView::chooseRecipient(const std::optional<ChatParticipant>& person)
{
    _recipient = person;
    edited();
}

void TransferView::chooseCurrency(const QString& key)
{
    const std::optional<QString> before = transferTeamId();
    const WalletSnapshot& wallet = _state.read(currencyProvider).state().wallet;
    const std::optional<QString> after = wallet.transferTeamId(key, _state.read(activeWorkspaceTeamIdProvider).state());
    // Another workspace's currency has other members to send to.
    if (before != after)
        _recipient.reset();
    _chosenCurrency = key;
    edited();
}

void TransferView::edited()
{
    _error.reset();
    _success.reset();
    _requestKey.reset();
    refresh();
}

void TransferView::send()
{
    if (!_recipient || _busy)
        return;
    const qint64 amount = _amount->amount();
    if (amount == 0)
        return;
    const QString currency = shownCurrency();
    if (!_requestKey)
        _requestKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _busy = true;
    _error.reset();
    const QString note = _note->text().trimmed();
    refresh();
    spawn(TransferViewRuns::send(QPointer<TransferView>(this), &_state.read(currencyProvider), amount, currency,
                                 *_recipient, note.isEmpty() ? std::nullopt : std::optional<QString>(note),
                                 *_requestKey),
          "sending a transfer");
}

void TransferView::placePicker()
{
    const std::optional<QString> team = transferTeamId();
    if (team == _pickerTeam && (_picker || _noWorkspace))
        return;
    _pickerTeam = team;
    if (_picker) {
        _picker->hide();
        _picker->deleteLater();
        _picker = nullptr;
        _search = nullptr;
    }
    if (_noWorkspace) {
        _noWorkspace->hide();
        _noWorkspace->deleteLater();
        _noWorkspace = nullptr;
    }
    if (!team) {
        auto* line = new ThemedLabel(QStringLiteral("Open a workspace to send in."), transferSmallBody,
                                     [] { return currentTokens().ink(60); });
        line->setObjectName(QStringLiteral("transferNoWorkspace"));
        _noWorkspace = line;
        _pickerSlot->addWidget(_noWorkspace);
        return;
    }
    _picker = new WalletPersonPicker;
    _picker->setChosen(_recipient);
    _search = new WalletRecipientSearch(_state, _picker, *team);
    connect(_picker, &WalletPersonPicker::personChosen, this,
            [this](const ChatParticipant& person) { chooseRecipient(person); });
    connect(_picker, &WalletPersonPicker::choiceCleared, this, [this] { chooseRecipient(std::nullopt); });
    _pickerSlot->addWidget(_picker);
}

void TransferView::refresh()
{
    const WalletSnapshot& wallet = _state.read(currencyProvider).state().wallet;
    const QString shown = shownCurrency();
    _currency->setOptions(transferableCurrencies(wallet), shown);
    placePicker();
    if (_picker)
        _picker->setChosen(_recipient);

    const CurrencyTokenTable& tokens = _state.read(currencyTokensProvider).state();
    const QString name = CurrencyTheme::name(shown, {}, tokens);
    const qint64 balance = available();
    _amount->setGuideText(QStringLiteral("Available: %1 %2").arg(balance).arg(name));
    _amount->setErrorText(_amount->amount() > balance ? QStringLiteral("More than your %1 %2").arg(balance).arg(name)
                                                      : QString());

    _errorHolder->setVisible(_error.has_value());
    _errorText->setText(_error.value_or(QString()));
    _successHolder->setVisible(_success.has_value());
    _successText->setText(_success.value_or(QString()));
    _send->setLabel(_error ? QStringLiteral("Retry") : QStringLiteral("Send"));
    _send->setLoading(_busy);
    _send->setInteractionEnabled(canSend());
}

} // namespace tolvik
