#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class AppButton;

struct ReleaseHoldFooterInputs
{
    QString text;                      // who holds the release
    std::optional<QString> actionLabel; // "Hold" or "Release"; none: no button
    bool busy = false;                 // the button spins and cannot be pressed
    std::optional<QString> error;
    bool operator==(const ReleaseHoldFooterInputs&) const = default;
};

// The last part of a task's release card: a thin line, who holds the release and, for an
// editor, the button that holds or releases it; the last failure under the row.
class ReleaseHoldFooter : public QWidget
{
    Q_OBJECT

public:
    explicit ReleaseHoldFooter(ReleaseHoldFooterInputs inputs, QWidget* parent = nullptr);

    void setInputs(ReleaseHoldFooterInputs inputs);
    const ReleaseHoldFooterInputs& inputs() const { return _inputs; }
    AppButton* button() const { return _button; }

Q_SIGNALS:
    void actionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ReleaseHoldFooterInputs _inputs;
    QLabel* _text;
    AppButton* _button;
    QLabel* _error;
};

} // namespace tolvik
