#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvik {

// Tells when the window holding `owner` is resized. Controls whose look
// depends on the window's width (not their own) use it; follow() re-targets
// the window after the owner is re-parented, so call it from showEvent.
class WindowResizeFollower final : public QObject
{
    Q_OBJECT

public:
    explicit WindowResizeFollower(QWidget* owner);

    void follow();

Q_SIGNALS:
    void windowResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _owner;
    QPointer<QWidget> _window;
};

} // namespace tolvik
