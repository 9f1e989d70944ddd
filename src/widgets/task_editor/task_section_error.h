#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;

// The inline error of a task section: the message in the error colour on an
// error-tinted box, then a short "Retry" button, busy (a spinner, presses
// ignored) while `retrying`. A least form: message, retry and busy only; the
// section kit around it is still to come.
class TaskSectionError : public QWidget
{
    Q_OBJECT

public:
    explicit TaskSectionError(const QString& message, bool retrying = false, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    void setRetrying(bool retrying);
    bool isRetrying() const { return _retrying; }
    AppButton* retryButton() const { return _retry; }

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* _message;
    AppButton* _retry;
    bool _retrying = false;
};

} // namespace tolvik
