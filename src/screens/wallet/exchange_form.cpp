#include "screens/wallet/exchange_form.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_keys.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/wallet_failures.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/currency_dropdown.h"
#include "widgets/wallet/format_amount.h"
#include "widgets/wallet/wallet_caption.h"
#include "widgets/wallet/wallet_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kExchangeGlyph = 0xE145; // refresh-cw

class ExchangeFormGlyph final : public QWidget
{
public:
    ExchangeFormGlyph(double size, int ink, QWidget* parent = nullptr) : QWidget(parent), _size(size), _ink(ink)
    {
        setFixedSize(int(size), int(size));
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), kExchangeGlyph, _size, currentTokens().ink(_ink));
    }

private:
    double _size;
    int _ink;
};

std::function<QColor()> exchangeInk(int step)
{
    return [step] { return currentTokens().ink(step); };
}

// The name as it reads after `count`, so "1 Token" and "10 Credits".
QString exchangeCurrencyName(StateContainer& state, const QString& key, qint64 count)
{
    return CurrencyTheme::countedName(key, count, state.read(currencyTokensProvider).state());
}

} // namespace

ExchangeFormPlan ExchangeFormPlan::of(const WalletSnapshot& wallet, const QString& source, const QString& chosenTarget,
                                      const QString& amountText)
{
    ExchangeFormPlan plan;
    plan.sources = CurrencyKeys::all();
    for (const CurrencyAmounts::Entry& entry : wallet.balances)
        if (entry.key.startsWith(QLatin1String("gov:")) && !plan.sources.contains(entry.key))
            plan.sources.append(entry.key);
    for (const ExchangeRate& rate : wallet.exchangeRates)
        if (rate.fromCurrency == source && !plan.targets.contains(rate.toCurrency))
            plan.targets.append(rate.toCurrency);
    if (plan.targets.contains(chosenTarget))
        plan.shownTarget = chosenTarget;
    else if (!plan.targets.isEmpty())
        plan.shownTarget = plan.targets.first();
    plan.amount = readAmount(amountText);
    plan.sourceBalance = wallet.balances.value(source);
    if (plan.shownTarget)
        plan.rate = wallet.rate(source, *plan.shownTarget);
    if (plan.rate && plan.rate->fromAmount > 0 && plan.amount > 0) {
        // Whole units only: what the rate cannot buy is no estimate.
        const qint64 estimate = CurrencyNotifier::exchangeEstimate(wallet, plan.amount, source, *plan.shownTarget);
        if (estimate > 0)
            plan.estimate = estimate;
    }
    plan.overBalance = plan.estimate && plan.amount > plan.sourceBalance;
    return plan;
}

struct PortfolioExchangeRuns
{
    static QCoro::Task<void> exchange(QPointer<PortfolioExchangeForm> self, CurrencyNotifier* wallet, qint64 amount,
                                      QString from, QString to, QString key)
    {
        std::optional<ExchangeResult> result;
        std::exception_ptr failure;
        try {
            result = co_await wallet->exchange(amount, std::move(from), std::move(to), std::move(key));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->_busy = false;
        if (result) {
            self->_requestKey.reset();
            {
                const QSignalBlocker quiet(self->_amount);
                self->_amount->setText(QString());
            }
            const CurrencyTokenTable tokens = self->_state.read(currencyTokensProvider).state();
            if (self->_tell)
                self->_tell(QStringLiteral("Exchanged %1 %2 for %3 %4")
                                .arg(result->spent)
                                .arg(CurrencyTheme::countedName(result->spentCurrency, result->spent, tokens))
                                .arg(result->received)
                                .arg(CurrencyTheme::countedName(result->receivedCurrency, result->received, tokens)));
        } else {
            self->_error = walletFailureSentence(failure);
        }
        self->refresh();
    }
};

PortfolioExchangeForm::PortfolioExchangeForm(StateContainer& state, Tell tell, QWidget* parent)
    : QWidget(parent), _state(state), _tell(std::move(tell))
{
    setObjectName(QStringLiteral("exchangeForm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new WalletCard;
    outer->addWidget(_card);
    QVBoxLayout* column = _card->column();
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new ExchangeFormGlyph(14, 60));
    heading->addWidget(new ThemedLabel(
        QStringLiteral("Exchange"), [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
        exchangeInk(60)));
    heading->addStretch();
    column->addLayout(heading);
    column->addSpacing(16);

    _body = new QWidget;
    column->addWidget(_body);

    _fromCell = new QWidget(_body);
    auto* fromRow = new QHBoxLayout(_fromCell);
    fromRow->setContentsMargins(0, 0, 0, 0);
    fromRow->setSpacing(8);
    _from = new CurrencyDropdown({}, std::nullopt);
    _from->setObjectName(QStringLiteral("exchangeFrom"));
    fromRow->addWidget(_from, 1);
    _amount = new AmountField;
    _amount->setObjectName(QStringLiteral("exchangeAmount"));
    _amount->setHintText(QStringLiteral("Amount"));
    _amount->setFixedWidth(112);
    fromRow->addWidget(_amount);

    _toCell = new QWidget(_body);
    auto* toColumn = new QVBoxLayout(_toCell);
    toColumn->setContentsMargins(0, 0, 0, 0);
    _to = new CurrencyDropdown({}, std::nullopt);
    _to->setObjectName(QStringLiteral("exchangeTo"));
    toColumn->addWidget(_to);
    _noTargets = new WalletCaption(QStringLiteral("No posted rate from this currency."),
                                   std::nullopt);
    _noTargets->setColorSource(exchangeInk(25));
    toColumn->addWidget(_noTargets);

    _balance = new WalletCaption(QString(), std::nullopt, _body);
    _balance->setColorSource(exchangeInk(25));

    _status = new QWidget(_body);
    auto* status = new QVBoxLayout(_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    _receive = new WalletCaption(QString());
    _receive->setColorSource([] { return AppleColors::getSuccess(currentTokens().brightness); });
    _receive->setObjectName(QStringLiteral("exchangeReceive"));
    _noRate = new WalletCaption(QStringLiteral("No exchange rate available"));
    _noRate->setColorSource(exchangeInk(25));
    _noRate->setObjectName(QStringLiteral("exchangeNoRate"));
    _over = new WalletCaption(QStringLiteral("More than your balance"));
    _over->setColorSource([] { return AppleColors::getDestructive(currentTokens().brightness); });
    _over->setObjectName(QStringLiteral("exchangeOver"));
    status->addWidget(_receive);
    status->addWidget(_noRate);
    status->addWidget(_over);

    _button = new SmallButton(QStringLiteral("Exchange"), SmallButtonTone::primary, _body);
    _button->setObjectName(QStringLiteral("exchangeButton"));
    _fromLabel = new WalletCaption(QStringLiteral("From"), std::nullopt, _body);
    _toLabel = new WalletCaption(QStringLiteral("To"), std::nullopt, _body);
    _arrow = new ExchangeFormGlyph(16, 30, _body);

    // Each line brings its own space above it, so a hidden one leaves none.
    _rateLine = new WalletCaption(QString());
    _rateLine->setColorSource(exchangeInk(25));
    _rateLine->setObjectName(QStringLiteral("exchangeRate"));
    _rateLine->setContentsMargins(0, 12, 0, 0);
    column->addWidget(_rateLine);
    _errorLine = new WalletCaption(QString());
    _errorLine->setColorSource([] { return AppleColors::getDestructive(currentTokens().brightness); });
    _errorLine->setObjectName(QStringLiteral("exchangeError"));
    _errorLine->setContentsMargins(0, 8, 0, 0);
    _errorLine->setWordWrap(true);
    column->addWidget(_errorLine);

    connect(_from, &CurrencyDropdown::picked, this, &PortfolioExchangeForm::chooseSource);
    connect(_to, &CurrencyDropdown::picked, this, &PortfolioExchangeForm::chooseTarget);
    connect(_amount, &AmountField::changed, this, [this] { edited(); });
    connect(_amount, &AmountField::submitted, this, [this] { submit(); });
    connect(_button, &AppInteraction::tapped, this, &PortfolioExchangeForm::submit);

    listen(_state.read(currencyProvider), this, [this](const CurrencyState&) { refresh(); });
    listen(_state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable& tokens) {
        _from->setTokens(tokens);
        _to->setTokens(tokens);
        refresh();
    });
    _from->setTokens(_state.read(currencyTokensProvider).state());
    _to->setTokens(_state.read(currencyTokensProvider).state());
    arrange(false);
    refresh();
}

ExchangeFormPlan PortfolioExchangeForm::plan() const
{
    return ExchangeFormPlan::of(_state.read(currencyProvider).state().wallet, _source, _chosenTarget, _amount->text());
}

void PortfolioExchangeForm::chooseSource(const QString& key)
{
    _source = key;
    edited();
}

void PortfolioExchangeForm::chooseTarget(const QString& key)
{
    _chosenTarget = key;
    edited();
}

void PortfolioExchangeForm::edited()
{
    _error.reset();
    _requestKey.reset();
    refresh();
}

void PortfolioExchangeForm::submit()
{
    const ExchangeFormPlan now = plan();
    if (now.shownTarget)
        _chosenTarget = *now.shownTarget;
    if (now.amount == 0 || _busy)
        return;
    if (!_requestKey)
        _requestKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _busy = true;
    _error.reset();
    refresh();
    spawn(PortfolioExchangeRuns::exchange(QPointer<PortfolioExchangeForm>(this), &_state.read(currencyProvider),
                                          now.amount, _source, _chosenTarget, *_requestKey),
          "exchanging currencies");
}

void PortfolioExchangeForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card's content is the form's width less the card's padding.
    const bool wide = width() - 24 >= kWideFrom;
    if (wide != _wide || !_arranged)
        arrange(wide);
}

void PortfolioExchangeForm::arrange(bool wide)
{
    _wide = wide;
    _arranged = true;
    delete _body->layout();
    if (wide) {
        auto* grid = new QGridLayout(_body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(0);
        grid->addWidget(_fromLabel, 0, 0);
        grid->addWidget(_toLabel, 0, 2);
        grid->setRowMinimumHeight(0, _fromLabel->sizeHint().height() + 4);
        grid->addWidget(_fromCell, 1, 0, Qt::AlignVCenter);
        auto* arrowBox = new QHBoxLayout;
        arrowBox->setContentsMargins(12, 0, 12, 0);
        arrowBox->addWidget(_arrow);
        grid->addLayout(arrowBox, 1, 1, Qt::AlignVCenter);
        grid->addWidget(_toCell, 1, 2, Qt::AlignVCenter);
        auto* buttonBox = new QHBoxLayout;
        buttonBox->setContentsMargins(12, 0, 0, 0);
        buttonBox->addWidget(_button);
        grid->addLayout(buttonBox, 1, 3, Qt::AlignVCenter);
        auto* balanceBox = new QVBoxLayout;
        balanceBox->setContentsMargins(0, 4, 0, 0);
        balanceBox->addWidget(_balance);
        grid->addLayout(balanceBox, 2, 0, Qt::AlignTop);
        auto* statusBox = new QVBoxLayout;
        statusBox->setContentsMargins(0, 4, 0, 0);
        statusBox->addWidget(_status);
        grid->addLayout(statusBox, 2, 2, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(2, 1);
        return;
    }
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_fromLabel);
    column->addSpacing(4);
    column->addWidget(_fromCell);
    column->addSpacing(4);
    column->addWidget(_balance);
    column->addSpacing(8);
    column->addWidget(_arrow, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(_toLabel);
    column->addSpacing(4);
    column->addWidget(_toCell);
    column->addSpacing(4);
    column->addWidget(_status);
    column->addSpacing(12);
    column->addWidget(_button, 0, Qt::AlignRight);
}

void PortfolioExchangeForm::refresh()
{
    const ExchangeFormPlan now = plan();
    _from->setOptions(now.sources, _source);
    _to->setOptions(now.targets, now.shownTarget);
    // Before the first rates arrive there is nothing to say about them yet.
    const CurrencyState& wallet = _state.read(currencyProvider).state();
    const bool ratesPending = wallet.isLoading && wallet.wallet.exchangeRates.isEmpty();
    _to->setVisible(!now.targets.isEmpty());
    _noTargets->setVisible(now.targets.isEmpty() && !ratesPending);
    _balance->setText(QStringLiteral("Balance: ") + formatAmount(now.sourceBalance));

    _receive->setVisible(now.estimate.has_value());
    if (now.estimate && now.shownTarget)
        _receive->setText(QStringLiteral("You'll receive: %1 %2")
                              .arg(*now.estimate)
                              .arg(exchangeCurrencyName(_state, *now.shownTarget, *now.estimate)));
    _noRate->setVisible(!_amount->text().isEmpty() && !now.estimate && !now.targets.isEmpty());
    _over->setVisible(now.overBalance);

    _button->setLabel(_error ? QStringLiteral("Retry") : QStringLiteral("Exchange"));
    _button->setLoading(_busy);
    _button->setInteractionEnabled(now.canExchange(_busy));

    _rateLine->setVisible(now.rate.has_value());
    if (now.rate)
        _rateLine->setText(QStringLiteral("Rate: %1 %2 = %3 %4")
                               .arg(now.rate->fromAmount)
                               .arg(exchangeCurrencyName(_state, _source, now.rate->fromAmount))
                               .arg(now.rate->toAmount)
                               .arg(exchangeCurrencyName(_state, now.rate->toCurrency, now.rate->toAmount)));
    _errorLine->setVisible(_error.has_value());
    if (_error)
        _errorLine->setText(*_error);
}

} // namespace tolvik
