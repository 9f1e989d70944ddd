#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <utility>

namespace tolvik {

// What completing a task earns net of what it costs, per currency of the six fixed ones in their
// order; nets of 0 and other keys are left out.
QList<std::pair<QString, qint64>> taskNetRewards(const QMap<QString, qint64>& inputCosts,
                                                 const QMap<QString, qint64>& outputRewards);
// "+3 Tokens", "-10 Credits".
QString taskRewardChipText(const QString& currency, qint64 amount);

// "Rewards": one tinted chip per currency with a net; nothing at all when there is none.
class TaskRewardsSection : public QWidget
{
    Q_OBJECT

public:
    TaskRewardsSection(const QMap<QString, qint64>& inputCosts, const QMap<QString, qint64>& outputRewards,
                       QWidget* parent = nullptr);

    QStringList chipTexts() const;

private:
    QList<std::pair<QString, qint64>> _nets;
};

} // namespace tolvik
