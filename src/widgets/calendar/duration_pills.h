#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvik {

// One length pill: fully rounded, filled when selected, a stronger border when emphasised.
class DurationPill final : public AppInteraction
{
    Q_OBJECT

public:
    explicit DurationPill(QWidget* parent = nullptr);

    void setLook(const QString& label, bool selected, bool compact, std::optional<int> height, bool emphasis);
    const QString& label() const { return _label; }
    bool selected() const { return _selected; }
    bool emphasised() const { return _emphasis; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _label;
    bool _selected = false;
    bool _compact = false;
    std::optional<int> _height;
    bool _emphasis = false;
};

// The meeting-length control: pills of 30, 60 and 90 minutes and, when offered, a fourth that hands
// any other length to the caller. It holds no length of its own: it shows the value it is given
// and tells a choice by signal (also a tap on the pill already selected).
class DurationPills : public QWidget
{
    Q_OBJECT

public:
    explicit DurationPills(QWidget* parent = nullptr);

    // "30 min", "1 hr", "90 min"; compact "30m", "1h", "90m".
    static QString pillLabel(int minutes, bool compact);

    void setValue(int minutes);
    int value() const { return _value; }
    // Off: the fixed pills take no taps and no custom pill shows (no onChanged).
    void setChoosable(bool choosable);
    void setCustomOffered(bool offered);
    void setCompact(bool compact);
    void setPillHeight(std::optional<int> height);
    DurationPill* pill(int minutes) const;
    DurationPill* customPill() const { return _custom; }

Q_SIGNALS:
    void chosen(int minutes);
    void customRequested();

private:
    void refresh();

    QHBoxLayout* _row;
    QList<QPair<int, DurationPill*>> _pills;
    DurationPill* _custom;
    int _value = 30;
    bool _choosable = true;
    bool _customOffered = false;
    bool _compact = false;
    std::optional<int> _height;
};

} // namespace tolvik
