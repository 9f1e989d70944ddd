#include "widgets/tasks/sections/task_rewards_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tolvik {

namespace {

QFont chipFont()
{
    return AppleTypography::role(AppleTypography::medium(), 12).toFont();
}

// A pill tinted with its currency's colour: the currency's icon and the signed amount.
class RewardChip : public QWidget
{
public:
    RewardChip(QString currency, qint64 amount, QWidget* parent)
        : QWidget(parent), _currency(std::move(currency)), _text(taskRewardChipText(_currency, amount))
    {
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const QString& text() const { return _text; }
    QSize sizeHint() const override
    {
        const double width = QFontMetricsF(chipFont()).horizontalAdvance(_text);
        return {int(std::ceil(width)) + 10 + 12 + 4 + 10, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CurrencyThemeData look = CurrencyTheme::get(_currency, currentTokens().brightness);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor tint = look.color;
        tint.setAlphaF(0.1f);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        paintAppGlyph(painter, QRectF(10, 0, 12, height()), look.icon, 12, look.color);
        painter.setPen(look.color);
        painter.setFont(chipFont());
        painter.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _currency;
    QString _text;
};

} // namespace

QList<std::pair<QString, qint64>> taskNetRewards(const QMap<QString, qint64>& inputCosts,
                                                 const QMap<QString, qint64>& outputRewards)
{
    static const std::array<const char*, 6> kCurrencies = {"time",    "knowledge", "gratification",
                                                           "credits", "tokens",    "influence"};
    QList<std::pair<QString, qint64>> nets;
    for (const char* key : kCurrencies) {
        const QString currency = QString::fromLatin1(key);
        const qint64 net = outputRewards.value(currency, 0) - inputCosts.value(currency, 0);
        if (net != 0)
            nets.append({currency, net});
    }
    return nets;
}

QString taskRewardChipText(const QString& currency, qint64 amount)
{
    return (amount >= 1 ? QStringLiteral("+") : QString()) + QString::number(amount) + QLatin1Char(' ') +
           CurrencyTheme::display(currency).name;
}

TaskRewardsSection::TaskRewardsSection(const QMap<QString, qint64>& inputCosts,
                                       const QMap<QString, qint64>& outputRewards, QWidget* parent)
    : QWidget(parent), _nets(taskNetRewards(inputCosts, outputRewards))
{
    setObjectName(QStringLiteral("task-section-rewards"));
    auto* home = new QVBoxLayout(this);
    home->setContentsMargins(0, 0, 0, 0);
    if (_nets.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    auto* chips = new QWidget;
    new SectionFlowLayout(chips, 8);
    for (const auto& [currency, amount] : _nets)
        chips->layout()->addWidget(new RewardChip(currency, amount, chips));
    home->addWidget(new TaskSection(QStringLiteral("Rewards"), chips, std::nullopt, this));
}

QStringList TaskRewardsSection::chipTexts() const
{
    QStringList texts;
    for (QWidget* widget : findChildren<QWidget*>())
        if (auto* chip = dynamic_cast<RewardChip*>(widget))
            texts.append(chip->text());
    return texts;
}

} // namespace tolvik
