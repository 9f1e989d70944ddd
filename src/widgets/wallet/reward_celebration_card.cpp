#include "widgets/wallet/reward_celebration_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QString rewardCardCurrencyName(const QString& key, const QMap<QString, QString>& labels)
{
    if (key == QStringLiteral("knowledge"))
        return QStringLiteral("Knowledge");
    const QString label = labels.value(key).trimmed();
    return label.isEmpty() ? key : label;
}

} // namespace

RewardCardTextStyle rewardCardSubtitleStyle(const AppTokens& tokens)
{
    QFont font = tokens.bodyFont;
    font.setPointSizeF(13);
    return {font, tokens.color(ColorRole::TextSecondary)};
}

RewardCelebrationCard::RewardCelebrationCard(QWidget* parent)
    : QWidget(parent)
    , _column(new QVBoxLayout(this))
    , _title(new QLabel(this))
    , _pill(new QLabel(this))
    , _detail(new QLabel(this))
    , _gotIt(new AppButton(QStringLiteral("Got it"), this))
{
    setObjectName(QStringLiteral("rewardCelebrationCard"));
    setFixedWidth(300);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(10);
    const AppTokens& tokens = currentTokens();
    QFont titleFont = tokens.bodyFont;
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::DemiBold);
    for (QLabel* label : {_title, _pill, _detail}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    _title->setObjectName(QStringLiteral("rewardCelebrationTitle"));
    _title->setFont(titleFont);
    _title->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 2);
    _pill->setObjectName(QStringLiteral("rewardCelebrationAmounts"));
    _detail->setObjectName(QStringLiteral("rewardCelebrationDetail"));
    const RewardCardTextStyle subtitle = rewardCardSubtitleStyle(tokens);
    _detail->setFont(subtitle.font);
    _gotIt->setObjectName(QStringLiteral("rewardCelebrationGotIt"));
    connect(_gotIt, &AppInteraction::tapped, this, &RewardCelebrationCard::closeRequested);
    _column->addWidget(_title);
    _column->addWidget(_pill);
    _column->addWidget(_detail);
    _column->addWidget(_gotIt, 0, Qt::AlignHCenter);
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

void RewardCelebrationCard::setAmounts(const std::optional<QMap<QString, int>>& amounts,
                                       const QMap<QString, QString>& labels)
{
    _amounts = amounts;
    _labels = labels;
    refresh();
}

void RewardCelebrationCard::setDetail(const QString& detail)
{
    _detail->setText(detail);
}

void RewardCelebrationCard::setCountdown(std::optional<int> secondsLeft)
{
    _secondsLeft = secondsLeft;
    refresh();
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

void RewardCelebrationCard::refresh()
{
    const bool withAmounts = _amounts.has_value();
    QStringList parts;
    if (_amounts) {
        for (auto it = _amounts->cbegin(); it != _amounts->cend(); ++it)
            parts << QStringLiteral("+%1 %2").arg(it.value()).arg(rewardCardCurrencyName(it.key(), _labels));
    }
    _pill->setText(parts.join(QStringLiteral("  ")));
    _pill->setVisible(withAmounts);
    _detail->setVisible(withAmounts);
    _gotIt->setVisible(withAmounts);
    _gotIt->setLabel(_secondsLeft ? QStringLiteral("Got it (%1)").arg(*_secondsLeft) : QStringLiteral("Got it"));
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
    painter.fillPath(shape, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(shape);
}

RewardCelebrationScrim::RewardCelebrationScrim(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rewardCelebrationScrim"));
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void RewardCelebrationScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTokens::blackAlpha(0.25));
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
