#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvik {

class AppButton;

// The meeting-length control: pills of 30, 60 and 90 minutes and, when offered, "Custom".
// It shows the value it is given and tells a choice by signal.
class DurationPills : public QWidget
{
    Q_OBJECT

public:
    explicit DurationPills(QWidget* parent = nullptr);

    void setValue(int minutes);
    int value() const { return _value; }
    // Off: choosing a length does nothing and no custom pill shows.
    void setChoosable(bool choosable);
    void setCustomOffered(bool offered);
    void setPillHeight(std::optional<int> height);
    AppButton* pill(int minutes) const;
    AppButton* customPill() const { return _custom; }

Q_SIGNALS:
    void chosen(int minutes);
    void customRequested();

private:
    void refresh();

    QHBoxLayout* _row;
    QList<QPair<int, AppButton*>> _pills;
    AppButton* _custom;
    int _value = 30;
    bool _choosable = true;
    bool _customOffered = false;
};

} // namespace tolvik
