#pragma once

#include "models/cycles/cycle.h"
#include "models/cycles/cycle_progress.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppCard;
class CycleProgressBar;
class LensRow;
class ThemedLabel;
class WrapRow;

// A filled circle in the status's dot colour.
class CycleStatusDot : public QWidget
{
public:
    CycleStatusDot(CycleStatus status, int diameter, QWidget* parent = nullptr);
    CycleStatus status() const { return _status; }
    void setStatus(CycleStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CycleStatus _status;
};

// Leading controls that wrap onto further lines as the width runs out, then one trailing control.
class CycleLine : public QWidget
{
public:
    // Takes the controls over.
    CycleLine(QList<QWidget*> leading, QWidget* trailing, QWidget* parent = nullptr);
    WrapRow* leading() const { return _leading; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    WrapRow* _leading;
    QWidget* _trailing;
};

// The active cycle as a card: dot, label, dates and days left; its progress bar; "Open". A tap
// anywhere tells openRequested.
class ActiveCycleCard : public QWidget
{
    Q_OBJECT

public:
    ActiveCycleCard(const Cycle& cycle, const CycleProgress& progress, const QString& daysLeft, QWidget* parent = nullptr);

    QString cycleId() const { return _cycleId; }
    QString daysLeftText() const;
    AppCard* card() const { return _card; }
    CycleProgressBar* progressBar() const { return _bar; }
    void setProgress(const CycleProgress& progress);

Q_SIGNALS:
    void openRequested(const QString& cycleId);

private:
    QString _cycleId;
    AppCard* _card;
    ThemedLabel* _daysLeft;
    CycleProgressBar* _bar;
};

// Any other cycle as one lens row: dot, label, dates, and the summary at the right.
class CycleRow : public QWidget
{
    Q_OBJECT

public:
    CycleRow(const Cycle& cycle, const QString& summary, QWidget* parent = nullptr);

    QString cycleId() const { return _cycleId; }
    QString summaryText() const;
    LensRow* row() const { return _row; }
    void setSummary(const QString& summary);

Q_SIGNALS:
    void openRequested(const QString& cycleId);

private:
    QString _cycleId;
    LensRow* _row;
    ThemedLabel* _summary;
};

} // namespace tolvik
