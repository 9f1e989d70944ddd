#include "widgets/wallet/currency_balances_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/wallet_column_flow.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kBalancesWalletGlyph = 0xE204;

class BalancesCardHeaderIcon final : public QWidget
{
public:
    explicit BalancesCardHeaderIcon(int size, QWidget* parent = nullptr) : QWidget(parent), _size(size)
    {
        setFixedSize(size, size);
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), kBalancesWalletGlyph, _size,
                      AppleColors::getPrimary(currentTokens().brightness));
    }

private:
    int _size;
};

QFont balancesTileAmountFont(bool narrow)
{
    return AppleTypography::role(700, narrow ? 14 : 16).toFont();
}

} // namespace

CurrencyBalancesCard::CurrencyBalancesCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("currency-balances-card"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    rebuild();
}

void CurrencyBalancesCard::setLoading()
{
    _shows = Shows::loading;
    rebuild();
}

void CurrencyBalancesCard::setBalances(const CurrencyAmounts& balances)
{
    if (_shows == Shows::balances && balances == _balances)
        return;
    _shows = Shows::balances;
    _balances = balances;
    rebuild();
}

void CurrencyBalancesCard::setFailure(const QString& error)
{
    _shows = Shows::failure;
    _error = error;
    rebuild();
}

bool CurrencyBalancesCard::windowNarrow() const
{
    const QWidget* top = window();
    return top && top != this && top->width() > 0 ? top->width() < kNarrowBelow : false;
}

void CurrencyBalancesCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_shows == Shows::balances && windowNarrow() != _narrow)
        rebuild();
}

void CurrencyBalancesCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_shows == Shows::balances && windowNarrow() != _narrow)
        rebuild();
}

void CurrencyBalancesCard::rebuild()
{
    if (_content) {
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
        _tiles = nullptr;
    }
    _narrow = windowNarrow();
    if (_shows == Shows::loading) {
        _content = new QWidget(this);
        auto* row = new QHBoxLayout(_content);
        row->setContentsMargins(0, 8, 0, 8);
        row->addStretch();
        row->addWidget(new Spinner(16));
        row->addStretch();
        _column->addWidget(_content);
        return;
    }
    if (_shows == Shows::failure) {
        auto* line = new ThemedLabel(
            QStringLiteral("Could not load currencies: ") + _error,
            [] { return AppleTypography::role(400, 13).toFont(); },
            [] { return AppleColors::getDestructive(currentTokens().brightness); }, this);
        line->setObjectName(QStringLiteral("currency-balances-failure"));
        line->setWordWrap(true);
        _content = line;
        _column->addWidget(_content);
        return;
    }
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new BalancesCardHeaderIcon(_narrow ? 16 : 20));
    const bool narrow = _narrow;
    header->addWidget(new ThemedLabel(
        QStringLiteral("Currencies"), [narrow] { return AppleTypography::role(600, narrow ? 14 : 16).toFont(); },
        [] { return currentTokens().ink(90); }));
    header->addStretch();
    column->addLayout(header);
    _tiles = new WalletColumnFlow(
        [](int width) { return std::clamp((width + 8) / (96 + 8), 1, 6); }, 8);
    for (const QString& key : CurrencyKeys::all())
        _tiles->addTile(new CurrencyBalanceTile(key, _balances.value(key), _narrow));
    column->addWidget(_tiles);
    // The flush card of a settings group, built from the kit's card so the wallet needs no settings widget.
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("settings-card"));
    auto* cardFrame = new AppCard(inner, card);
    cardFrame->setPadding(QMargins(0, 0, 0, 0));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(cardFrame);
    _content = card;
    _column->addWidget(_content);
}

CurrencyBalanceTile::CurrencyBalanceTile(QString key, qint64 amount, bool narrow, QWidget* parent)
    : QWidget(parent), _key(std::move(key)), _amount(amount), _narrow(narrow)
{
    setObjectName(QStringLiteral("currency-tile-") + _key);
    if (_narrow)
        setToolTip(CurrencyTheme::display(_key).name + QStringLiteral(": ") + amountText());
    repaintOnThemeChange(this);
}

QString CurrencyBalanceTile::nameText() const
{
    return _narrow ? QString() : CurrencyTheme::display(_key).name;
}

QSize CurrencyBalanceTile::sizeHint() const
{
    const QFontMetrics amount(balancesTileAmountFont(_narrow));
    const QFontMetrics name(AppleTypography::captionStyle().toFont());
    const int text = _narrow ? amount.height() : name.height() + 2 + amount.height();
    return {96, std::max(20, text) + 20};
}

void CurrencyBalanceTile::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const CurrencyThemeData look = CurrencyTheme::get(_key, tokens.brightness);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = look.color;
    fill.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);

    const double icon = _narrow ? 16 : 18;
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    paintAppGlyph(painter, QRectF(inner.left(), inner.center().y() - icon / 2, icon, icon), look.icon, icon, look.color);
    const QRectF textBox = inner.adjusted(icon + 8, 0, 0, 0);
    const QFont amountFont = balancesTileAmountFont(_narrow);
    if (_narrow) {
        painter.setFont(amountFont);
        painter.setPen(look.color);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, amountText());
        return;
    }
    const QFont nameFont = AppleTypography::captionStyle().toFont();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics amountMetrics(amountFont);
    const double total = nameMetrics.height() + 2 + amountMetrics.height();
    const double top = textBox.center().y() - total / 2;
    painter.setFont(nameFont);
    painter.setPen(tokens.ink(60));
    painter.drawText(QRectF(textBox.left(), top, textBox.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(nameText(), Qt::ElideRight, int(textBox.width())));
    painter.setFont(amountFont);
    painter.setPen(look.color);
    painter.drawText(QRectF(textBox.left(), top + nameMetrics.height() + 2, textBox.width(), amountMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, amountText());
}

} // namespace tolvik
