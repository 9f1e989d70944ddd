#include "widgets/wallet/ledger_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kLedgerRowPad = 8;
constexpr double kLedgerRowIcon = 20;
constexpr double kLedgerRowIconGap = 10;
constexpr double kLedgerRowTrailingGap = 8;
constexpr double kLedgerRowAmountGap = 12;

QFont ledgerTitleFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.weight = AppleTypography::medium();
    return style.toFont();
}

QFont ledgerSmallFont(bool italic = false)
{
    QFont font = AppleTypography::bodySmStyle().toFont();
    font.setItalic(italic);
    return font;
}

QFont ledgerAmountFont(bool struck)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.weight = 600;
    QFont font = style.toFont();
    font.setStrikeOut(struck);
    return font;
}

} // namespace

LedgerRow::LedgerRow(CurrencyTransaction transaction, CurrencyTokenTable tokens, std::optional<QString> title,
                     QWidget* trailing, QWidget* parent)
    : QWidget(parent), _transaction(std::move(transaction)), _tokens(std::move(tokens)), _title(std::move(title)),
      _trailing(trailing)
{
    setObjectName(QStringLiteral("ledgerRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_trailing)
        _trailing->setParent(this);
    repaintOnThemeChange(this);
    changed();
}

void LedgerRow::setTransaction(const CurrencyTransaction& transaction)
{
    if (transaction == _transaction)
        return;
    _transaction = transaction;
    changed();
}

void LedgerRow::setTokens(const CurrencyTokenTable& tokens)
{
    if (tokens == _tokens)
        return;
    _tokens = tokens;
    changed();
}

QString LedgerRow::titleText() const
{
    return _title ? *_title : _transaction.reasonDisplay();
}

std::optional<QString> LedgerRow::detailText() const
{
    std::optional<QString> detail = _transaction.settlementDetail();
    if (!detail)
        detail = _transaction.note;
    if (detail && detail->isEmpty())
        return std::nullopt;
    return detail;
}

QString LedgerRow::amountText() const
{
    const QString sign = _transaction.amount >= 0 ? QStringLiteral("+") : QString();
    return sign + QString::number(_transaction.amount) + QLatin1Char(' ')
           + CurrencyTheme::name(_transaction.currency, {}, _tokens);
}

void LedgerRow::changed()
{
    setAccessibleName(titleText() + QStringLiteral(", ") + amountText());
    updateGeometry();
    if (_trailing)
        resizeEvent(nullptr);
    update();
}

double LedgerRow::amountWidth() const
{
    return QFontMetricsF(ledgerAmountFont(false)).horizontalAdvance(amountText());
}

double LedgerRow::trailingWidth() const
{
    return _trailing ? _trailing->sizeHint().width() + kLedgerRowTrailingGap : 0;
}

QSize LedgerRow::sizeHint() const
{
    double column = QFontMetricsF(ledgerTitleFont()).height();
    if (detailText())
        column += QFontMetricsF(ledgerSmallFont()).height();
    if (isReversed())
        column += QFontMetricsF(ledgerSmallFont(true)).height();
    double height = std::max({column, kLedgerRowIcon, _trailing ? double(_trailing->sizeHint().height()) : 0.0});
    const double width = kLedgerRowIcon + kLedgerRowIconGap + 120 + kLedgerRowAmountGap + amountWidth() + trailingWidth();
    return {int(std::ceil(width)), int(std::ceil(height + 2 * kLedgerRowPad))};
}

QSize LedgerRow::minimumSizeHint() const
{
    return {int(kLedgerRowIcon + kLedgerRowIconGap + amountWidth() + trailingWidth()), sizeHint().height()};
}

void LedgerRow::resizeEvent(QResizeEvent*)
{
    if (!_trailing)
        return;
    const QSize hint = _trailing->sizeHint();
    _trailing->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void LedgerRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const Brightness brightness = tokens.brightness;
    const CurrencyThemeData look = CurrencyTheme::get(_transaction.currency, brightness, _tokens);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(painter, QRectF(0, 0, kLedgerRowIcon, height()), look.icon, kLedgerRowIcon, look.color);

    const double right = width() - trailingWidth();
    const double amountLeft = right - amountWidth();
    const QFont amountFont = ledgerAmountFont(isReversed());
    painter.setFont(amountFont);
    painter.setPen(_transaction.amount >= 0 ? AppleColors::getSuccess(brightness) : AppleColors::getDestructive(brightness));
    painter.drawText(QRectF(amountLeft, 0, amountWidth() + 1, height()), Qt::AlignVCenter | Qt::AlignRight, amountText());

    const double left = kLedgerRowIcon + kLedgerRowIconGap;
    const double columnWidth = std::max(0.0, amountLeft - kLedgerRowAmountGap - left);
    struct Line
    {
        QString text;
        QFont font;
        QColor color;
    };
    std::vector<Line> lines{{titleText(), ledgerTitleFont(), tokens.ink(90)}};
    if (const std::optional<QString> detail = detailText())
        lines.push_back({*detail, ledgerSmallFont(), AppleColors::getSecondaryLabel(brightness)});
    if (isReversed())
        lines.push_back({QStringLiteral("Undone"), ledgerSmallFont(true), AppleColors::getSecondaryLabel(brightness)});
    double total = 0;
    for (const Line& line : lines)
        total += QFontMetricsF(line.font).height();
    double y = (height() - total) / 2;
    for (const Line& line : lines) {
        const QFontMetricsF metrics(line.font);
        painter.setFont(line.font);
        painter.setPen(line.color);
        painter.drawText(QRectF(left, y, columnWidth, metrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(line.text, Qt::ElideRight, columnWidth));
        y += metrics.height();
    }
}

} // namespace tolvik
