#include "widgets/wallet/reward_celebration_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kRewardCountUpMs = 400;

QFont rewardSmallBody(const AppTokens&, double size, QFont::Weight weight = QFont::Normal)
{
    return AppleTypography::role(int(weight), size).toFont();
}

} // namespace

RewardCardTextStyle rewardCardSubtitleStyle(const AppTokens& tokens)
{
    return {rewardSmallBody(tokens, 12), tokens.color(ColorRole::TextSecondary)};
}

RewardKindBadge::RewardKindBadge(const QString& kind, QWidget* parent) : QWidget(parent), _kind(kind)
{
    setObjectName(QStringLiteral("rewardKindBadge"));
    setFixedSize(56, 56);
    setFocusPolicy(Qt::NoFocus);
}

char32_t RewardKindBadge::glyphFor(const QString& kind)
{
    if (kind == QLatin1String("message"))
        return 0xE117;
    if (kind == QLatin1String("document"))
        return 0xE0CC;
    if (kind == QLatin1String("link_share"))
        return 0xE102;
    if (kind == QLatin1String("bug_report"))
        return 0xE20C;
    return 0xE373;
}

void RewardKindBadge::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = tokens.color(ColorRole::Accent);
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(rect()));
    paintAppGlyph(painter, QRectF(rect()), glyphFor(_kind), 32, tokens.color(ColorRole::Accent));
}

RewardSegment::RewardSegment(const QString& key, qint64 amount, const QMap<QString, QString>& labels,
                             bool reduceMotion, const CurrencyTokenTable& tokens, QWidget* parent)
    : QWidget(parent), _key(key), _amount(amount), _shown(reduceMotion ? amount : 0), _labels(labels), _tokens(tokens)
{
    setObjectName(QStringLiteral("rewardSegment"));
    setFocusPolicy(Qt::NoFocus);
    if (!reduceMotion && amount > 0) {
        _count = new QVariantAnimation(this);
        _count->setStartValue(0.0);
        _count->setEndValue(1.0);
        _count->setDuration(kRewardCountUpMs);
        connect(_count, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _shown = qint64(double(_amount) * value.toDouble());
            update();
        });
        connect(_count, &QVariantAnimation::finished, this, [this] {
            _shown = _amount;
            update();
        });
        _count->start();
    }
}

QString RewardSegment::text() const
{
    return RewardPill::label(_key, _amount, _labels, _tokens);
}

QSize RewardSegment::sizeHint() const
{
    const QFontMetrics metrics(rewardSmallBody(currentTokens(), 14, QFont::DemiBold));
    return {std::min(10 + 16 + 6 + metrics.horizontalAdvance(text()) + 14, 260), 30};
}

void RewardSegment::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const CurrencyThemeData theme = CurrencyTheme::get(_key, tokens.brightness, _tokens);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = theme.color;
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintAppGlyph(painter, QRectF(10, 0, 16, height()), theme.icon, 16, theme.color);
    const QFont font = rewardSmallBody(tokens, 14, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(theme.color);
    const QRectF textBox(10 + 16 + 6, 0, width() - 10 - 16 - 6 - 12, height());
    const QString shown = RewardPill::label(_key, _shown, _labels, _tokens);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(shown, Qt::ElideRight, int(textBox.width())));
}

RewardPill::RewardPill(const CurrencyAmounts& amounts, const QMap<QString, QString>& labels,
                       const std::optional<QString>& detail, bool reduceMotion, const CurrencyTokenTable& tokens,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rewardPill"));
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Capsules wrap onto further rows within the card's width.
    constexpr int kRowWidth = 260;
    constexpr int kGap = 6;
    QStringList spoken;
    QHBoxLayout* row = nullptr;
    int used = 0;
    for (const CurrencyAmounts::Entry& entry : amounts) {
        auto* segment = new RewardSegment(entry.key, entry.amount, labels, reduceMotion, tokens, this);
        const int wide = segment->sizeHint().width();
        if (!row || used + kGap + wide > kRowWidth) {
            if (row)
                row->addStretch();
            row = new QHBoxLayout;
            row->setSpacing(kGap);
            row->addStretch();
            column->addLayout(row);
            used = 0;
        }
        segment->setFixedSize(std::min(wide, kRowWidth), segment->sizeHint().height());
        _segments.append(segment);
        row->addWidget(segment);
        used += (used ? kGap : 0) + wide;
        spoken << segment->text();
    }
    if (row)
        row->addStretch();
    if (detail && !detail->isEmpty()) {
        auto* line = new QLabel(*detail, this);
        line->setObjectName(QStringLiteral("rewardPillDetail"));
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        const AppTokens& theme = currentTokens();
        const QFont font = rewardSmallBody(theme, 14);
        line->setFont(font);
        line->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, theme.color(ColorRole::TextSecondary));
        line->setPalette(palette);
        column->addWidget(line);
        spoken << *detail;
    }
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

QString RewardPill::label(const QString& key, qint64 amount, const QMap<QString, QString>& labels,
                          const CurrencyTokenTable& tokens)
{
    return QStringLiteral("+") + QString::number(amount) + QLatin1Char(' ') + CurrencyTheme::name(key, labels, tokens);
}

RewardCountdownButton::RewardCountdownButton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rewardCelebrationGotIt"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Got it"));
    setAccessibleDescription(QStringLiteral("Closes automatically"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RewardCountdownButton::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(progress + 1, _progress + 1))
        return;
    _progress = progress;
    update();
}

void RewardCountdownButton::setSuffix(const QString& suffix)
{
    _suffix = suffix;
    update();
}

QString RewardCountdownButton::text() const
{
    return _suffix.isEmpty() ? QStringLiteral("Got it") : QStringLiteral("Got it ") + _suffix;
}

QSize RewardCountdownButton::sizeHint() const
{
    return {260, 40};
}

void RewardCountdownButton::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tokens.color(ColorRole::Accent);
    if (_down)
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    const QColor on = tokens.color(ColorRole::OnAccent);
    const QFont font = rewardSmallBody(tokens, 14, QFont::DemiBold);
    painter.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const double total = textWidth + 8 + 14;
    const double left = (width() - total) / 2;
    painter.setPen(on);
    painter.drawText(QRectF(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF ring(left + textWidth + 8 + 1, (height() - 14) / 2.0 + 1, 12, 12);
    QColor track = on;
    track.setAlphaF(0.3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    if (_progress > 0) {
        painter.setPen(QPen(on, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, -int(360 * 16 * _progress));
    }
}

void RewardCountdownButton::mousePressEvent(QMouseEvent* event)
{
    _down = true;
    update();
    event->accept();
}

void RewardCountdownButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasDown = std::exchange(_down, false);
    update();
    event->accept();
    if (wasDown && inside)
        Q_EMIT tapped();
}

RewardCelebrationCard::RewardCelebrationCard(QWidget* parent)
    : QWidget(parent)
    , _column(new QVBoxLayout(this))
    , _title(new QLabel(this))
    , _subtitle(new QLabel(this))
    , _gotIt(new RewardCountdownButton(this))
{
    setObjectName(QStringLiteral("rewardCelebrationCard"));
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(300);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(10);
    const AppTokens& tokens = currentTokens();
    const QFont titleFont = AppleTypography::role(AppleTypography::semibold(), 16).toFont();
    for (QLabel* label : {_title, _subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
    }
    _title->setObjectName(QStringLiteral("rewardCelebrationTitle"));
    _title->setFont(titleFont);
    _title->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 2);
    _subtitle->setObjectName(QStringLiteral("rewardCelebrationSubtitle"));
    const RewardCardTextStyle subtitle = rewardCardSubtitleStyle(tokens);
    _subtitle->setFont(subtitle.font);
    QPalette palette = _subtitle->palette();
    palette.setColor(QPalette::WindowText, subtitle.color);
    _subtitle->setPalette(palette);
    connect(_gotIt, &RewardCountdownButton::tapped, this, &RewardCelebrationCard::closeRequested);
    _column->addWidget(_title);
    _column->addWidget(_subtitle);
    _column->addWidget(_gotIt);
    refresh();
}

void RewardCelebrationCard::setLeading(QWidget* leading)
{
    delete _leading;
    _leading = leading;
    if (leading) {
        leading->setParent(this);
        _column->insertWidget(0, leading, 0, Qt::AlignHCenter);
        leading->show();
    }
}

void RewardCelebrationCard::setTitle(const QString& title)
{
    _title->setText(title);
}

QString RewardCelebrationCard::title() const
{
    return _title->text();
}

void RewardCelebrationCard::setAmounts(const std::optional<CurrencyAmounts>& amounts,
                                       const QMap<QString, QString>& labels)
{
    if (_amounts == amounts && _labels == labels)
        return;
    _amounts = amounts;
    _labels = labels;
    delete _pill;
    if (_amounts) {
        _pill = new RewardPill(*_amounts, _labels, _detail, _animationsOff, _tokens, this);
        _column->insertWidget(_column->indexOf(_title) + 1, _pill);
    }
    refresh();
}

void RewardCelebrationCard::setDetail(const std::optional<QString>& detail)
{
    if (_detail == detail)
        return;
    _detail = detail;
    if (_amounts) {
        const std::optional<CurrencyAmounts> amounts = std::exchange(_amounts, std::nullopt);
        setAmounts(amounts, _labels);
    }
}

void RewardCelebrationCard::setSubtitle(const std::optional<QString>& subtitle)
{
    _subtitle->setText(subtitle.value_or(QString()));
    refresh();
}

void RewardCelebrationCard::setCountdown(std::optional<int> secondsLeft)
{
    _gotIt->setSuffix(secondsLeft ? QStringLiteral("(%1)").arg(*secondsLeft) : QString());
}

void RewardCelebrationCard::setProgress(double progress)
{
    _gotIt->setProgress(progress);
}

void RewardCelebrationCard::setFooter(QWidget* footer)
{
    if (_footer == footer)
        return;
    delete _footer;
    _footer = footer;
    if (footer) {
        footer->setParent(this);
        _column->addWidget(footer);
    }
    refresh();
}

void RewardCelebrationCard::setAnimationsOff(bool off)
{
    _animationsOff = off;
}

void RewardCelebrationCard::refresh()
{
    const bool withAmounts = _amounts.has_value();
    _subtitle->setVisible(withAmounts && !_subtitle->text().isEmpty());
    _gotIt->setVisible(withAmounts);
    if (_footer)
        _footer->setVisible(!withAmounts);
    adjustSize();
}

void RewardCelebrationCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    QColor surface = tokens.color(ColorRole::Surface);
    surface.setAlphaF(0.97);
    painter.fillPath(shape, surface);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(shape);
}

void RewardCelebrationCard::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT tapped();
}

RewardCelebrationScrim::RewardCelebrationScrim(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rewardCelebrationScrim"));
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void RewardCelebrationScrim::setOpacity(double opacity)
{
    _opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void RewardCelebrationScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTokens::blackAlpha(0.25 * _opacity));
}

void RewardCelebrationScrim::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT tapped();
}

bool RewardCelebrationScrim::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps covering the window as it is resized.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
