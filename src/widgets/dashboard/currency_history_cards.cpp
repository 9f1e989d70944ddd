#include "widgets/dashboard/currency_history_cards.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/dashboard/currency_history.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/wallet_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kCurrencyTaskGlyph = 0xE16A; // check-square, as the review's task badge
const QStringList& currencyFaces()
{
    static const QStringList faces{QStringLiteral("😢"), QStringLiteral("😕"), QStringLiteral("😐"),
                                   QStringLiteral("🙂"), QStringLiteral("😍")};
    return faces;
}

QFont currencyChipFont()
{
    return AppleTypography::captionStyle().withWeight(600).toFont();
}

ThemedLabel* currencyCardLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                               QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Up to two lines of the title; longer ones are cut with an ellipsis by the label's width.
ThemedLabel* currencyCardTitle(const QString& text, QWidget* parent)
{
    auto* label = currencyCardLabel(
        text, [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
        [] { return currentTokens().colors.label; }, parent);
    label->setObjectName(QStringLiteral("currencyCardTitle"));
    const QFontMetricsF metrics(AppleTypography::bodyStyle().withWeight(600).toFont());
    label->setMaximumHeight(int(std::ceil(metrics.lineSpacing() * 2)));
    return label;
}

ThemedLabel* currencyCardDate(const QString& text, QWidget* parent)
{
    auto* label = currencyCardLabel(
        text, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().colors.secondaryLabel; }, parent);
    label->setObjectName(QStringLiteral("currencyCardDate"));
    return label;
}

// A history card's frame filling `owner`: the glyph and title, the date below; the rest goes in
// its column.
WalletCard* currencyCardFrame(QWidget* owner, char32_t glyph, std::function<QColor()> glyphColor,
                              const CurrencyHistoryCardView& view)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new WalletCard(owner);
    outer->addWidget(card);
    QVBoxLayout* column = card->column();
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new GlyphLabel(glyph, 16, std::move(glyphColor), card), 0, Qt::AlignTop);
    top->addWidget(currencyCardTitle(view.title, card), 1);
    column->addLayout(top);
    column->addWidget(currencyCardDate(view.dateText, card));
    return card;
}

// Chips in one sideways-scrolling row (compact) or wrapping lines (wide).
QWidget* currencyChipRow(const QList<CurrencyAmountChip*>& chips, bool compact, int gap, QWidget* parent)
{
    if (!compact) {
        auto* row = new WrapRow(gap, parent);
        for (CurrencyAmountChip* chip : chips)
            row->add(chip);
        row->holdWrappedHeight(24);
        return row;
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(gap);
    int height = 0;
    for (CurrencyAmountChip* chip : chips) {
        line->addWidget(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    line->addStretch(1);
    scroll->setWidget(body);
    scroll->setFixedHeight(height + 4);
    return scroll;
}

// One face of the rating: in full colour when lit, else faint (a colour emoji ignores the pen).
class CurrencyRatingFace final : public QWidget
{
public:
    CurrencyRatingFace(QString face, int size, bool lit, QWidget* parent)
        : QWidget(parent), _face(std::move(face)), _size(size), _lit(lit)
    {
        setObjectName(lit ? QStringLiteral("currencyFaceLit") : QStringLiteral("currencyFaceDim"));
        setFixedSize(size + 4, size + 6);
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = AppleTypography::bodyStyle().toFont();
        if (const QString emoji = colourEmojiFamily(); !emoji.isEmpty())
            font.setFamilies({emoji});
        font.setPixelSize(_size);
        painter.setFont(font);
        if (!_lit)
            painter.setOpacity(0.4);
        painter.setPen(_lit ? currentTokens().colors.label : currentTokens().colors.secondaryLabel);
        painter.drawText(rect(), Qt::AlignCenter, _face);
    }

private:
    QString _face;
    int _size;
    bool _lit;
};

} // namespace

CurrencyAmountChip::CurrencyAmountChip(QString key, qint64 amount, QString text, bool iconOnly, double iconSize,
                                       double sidePadding, CurrencyTokenTable tokens, QWidget* parent)
    : QWidget(parent)
    , _key(std::move(key))
    , _amount(amount)
    , _text(std::move(text))
    , _iconOnly(iconOnly)
    , _iconSize(iconSize)
    , _sidePadding(sidePadding)
    , _tokens(std::move(tokens))
{
    setObjectName(QStringLiteral("currencyAmountChip"));
    setAccessibleName(_text);
    if (_iconOnly)
        setToolTip(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void CurrencyAmountChip::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QColor CurrencyAmountChip::shownColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_amount < 0)
        return tokens.color(ColorRole::Error);
    return CurrencyTheme::get(_key, tokens.brightness, _tokens).color;
}

QSize CurrencyAmountChip::sizeHint() const
{
    const QFontMetricsF metrics(currencyChipFont());
    double width = _sidePadding * 2 + _iconSize;
    if (!_iconOnly)
        width += 6 + metrics.horizontalAdvance(_text);
    const double height = std::max(_iconSize, metrics.height()) + 10;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void CurrencyAmountChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = shownColor();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(box, 8, 8);
    const CurrencyThemeData look = CurrencyTheme::get(_key, currentTokens().brightness, _tokens);
    paintAppGlyph(painter, QRectF(_sidePadding, 0, _iconSize, height()), look.icon, _iconSize, color);
    if (_iconOnly)
        return;
    painter.setFont(currencyChipFont());
    painter.setPen(color);
    const double left = _sidePadding + _iconSize + 6;
    painter.drawText(QRectF(left, 0, width() - left - _sidePadding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     _text);
}

void CurrencyAmountChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped(_key, _amount);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

CurrencyBalanceStrip::CurrencyBalanceStrip(const CurrencyAmounts& balances, bool compact,
                                           const CurrencyTokenTable& tokens, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("currencyBalanceStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new WalletCard(this);
    column->addWidget(card);
    for (const QString& key : currencyBalanceKeys(balances)) {
        const qint64 amount = balances.value(key);
        const QString name = CurrencyTheme::display(key, tokens).name;
        const QString text = name + QStringLiteral(": ") + QString::number(amount);
        // Compact: the amount alone, the name in the tooltip.
        auto* chip = new CurrencyAmountChip(key, amount, compact ? QString::number(amount) : text, false,
                                            compact ? 18 : 20, 10, tokens);
        chip->setTappable(true);
        if (compact)
            chip->setToolTip(text);
        connect(chip, &CurrencyAmountChip::tapped, this, &CurrencyBalanceStrip::chosen);
        _chips.append(chip);
    }
    card->column()->addWidget(currencyChipRow(_chips, compact, compact ? 8 : 16, card));
}

CurrencyTaskCard::CurrencyTaskCard(const CurrencyHistoryCardView& view, bool compact,
                                   const CurrencyTokenTable& tokens, QWidget* parent)
    : QWidget(parent), _title(view.title), _taskId(view.taskId)
{
    setObjectName(QStringLiteral("currencyTaskCard"));
    if (_taskId && !_taskId->isEmpty())
        setCursor(Qt::PointingHandCursor);
    WalletCard* card = currencyCardFrame(this, kCurrencyTaskGlyph, [] { return currentTokens().colors.mePrimary; }, view);
    QVBoxLayout* column = card->column();

    if (currencyRatingShown(view.rating)) {
        const qint64 rating = *view.rating;
        _ratingRow = new QWidget(card);
        _ratingRow->setObjectName(QStringLiteral("currencyRatingRow"));
        auto* faces = new QHBoxLayout(_ratingRow);
        faces->setContentsMargins(0, 0, 0, 0);
        faces->setSpacing(2);
        const int faceSize = compact ? 16 : 20;
        for (int i = 0; i < 5; ++i) {
            const bool lit = i < rating;
            auto* face = new CurrencyRatingFace(currencyFaces()[i], faceSize, lit, _ratingRow);
            faces->addWidget(face);
        }
        _ratingLabel = currencyRatingLabel(rating);
        auto* label = currencyCardLabel(
            _ratingLabel, [] { return AppleTypography::captionStyle().withWeight(600).toFont(); },
            [] { return currentTokens().colors.secondaryLabel; }, _ratingRow);
        label->setObjectName(QStringLiteral("currencyRatingLabel"));
        faces->addSpacing(6);
        faces->addWidget(label);
        faces->addStretch(1);
        column->addWidget(_ratingRow);
        const QString feedback = view.feedback.value_or(QString()).trimmed();
        if (!feedback.isEmpty()) {
            _feedback = feedback;
            auto* line = currencyCardLabel(
                feedback,
                [] {
                    QFont font = AppleTypography::bodySmStyle().toFont();
                    font.setItalic(true);
                    return font;
                },
                [] { return currentTokens().colors.secondaryLabel; }, card);
            line->setObjectName(QStringLiteral("currencyFeedback"));
            line->setMaximumHeight(int(std::ceil(QFontMetricsF(AppleTypography::bodySmStyle().toFont()).lineSpacing() * 3)));
            column->addWidget(line);
        }
    }

    for (const QString& key : currencyTaskChipKeys(view.amounts)) {
        const qint64 amount = view.amounts.value(key);
        const QString text = currencyChipText(amount, CurrencyTheme::name(key, {}, tokens));
        _chips.append(new CurrencyAmountChip(key, amount, text, compact, compact ? 14 : 16, 8, tokens));
    }
    if (!_chips.isEmpty())
        column->addWidget(currencyChipRow(_chips, compact, 8, card));
}

void CurrencyTaskCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _taskId
        && !_taskId->isEmpty()) {
        Q_EMIT opened(*_taskId);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

CurrencyActivityCard::CurrencyActivityCard(const CurrencyHistoryCardView& view, bool compact,
                                           const CurrencyTokenTable& tokens, QWidget* parent)
    : QWidget(parent), _title(view.title), _glyph(currencyReasonGlyph(view.reason))
{
    setObjectName(QStringLiteral("currencyActivityCard"));
    WalletCard* card = currencyCardFrame(this, _glyph, [] { return currentTokens().colors.secondaryLabel; }, view);
    QVBoxLayout* column = card->column();
    for (const CurrencyAmounts::Entry& entry : view.amounts) {
        const QString text = currencyChipText(entry.amount, CurrencyTheme::name(entry.key, {}, tokens));
        _chips.append(new CurrencyAmountChip(entry.key, entry.amount, text, false, 16, compact ? 4 : 8, tokens));
    }
    if (!_chips.isEmpty())
        column->addWidget(currencyChipRow(_chips, false, 8, card));
}

} // namespace tolvik
