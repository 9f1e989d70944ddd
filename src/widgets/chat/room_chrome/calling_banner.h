#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class AppSpinner;

// The row over the room while an outgoing call rings: a phone, "Calling
// <room>..." and a spinner, on a light tint of the accent colour.
class CallingBanner : public QWidget
{
public:
    explicit CallingBanner(QWidget* parent = nullptr);

    void setRoomName(const QString& name);
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _roomName;
    AppSpinner* _spinner = nullptr;
};

} // namespace tolvik
