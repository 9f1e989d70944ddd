#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace tolvik {

class ClampedText;

// The 48-point header row of a feature column: title, an optional view right
// after it, free space, then the actions. Transparent, or with the header
// band and a bottom border line.
class PanelHeaderRow : public QWidget
{
public:
    static constexpr int kHeight = 48;

    PanelHeaderRow(const QString& title, QWidget* afterTitle, QList<QWidget*> actions, bool banded,
                   QWidget* parent = nullptr);

    void setBanded(bool banded);
    bool banded() const { return _banded; }
    void setTitle(const QString& title);
    // Replaces the actions (the old ones are deleted unless listed again).
    void setActions(QList<QWidget*> actions);
    QList<QWidget*> actions() const { return _actions; }
    ClampedText* titleText() const { return _title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClampedText* _title;
    QHBoxLayout* _actionsLayout;
    QList<QWidget*> _actions;
    bool _banded;
};

} // namespace tolvik
