#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class SmallButton;

// A failure message with a "Retry" button, under lists whose load failed.
class RetryLine : public QWidget
{
public:
    RetryLine(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

    QString message() const { return _message; }
    SmallButton* retryButton() const { return _button; }

private:
    QString _message;
    SmallButton* _button;
};

} // namespace tolvik
