#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class AppButton;

// What the minimised call shows.
struct CallPillShown
{
    QString chatName;
    QString duration = QStringLiteral("00:00");
    std::optional<int> participantCount;
    bool video = false;

    bool operator==(const CallPillShown&) const = default;
};

// The minimised call: a small pill with the call's name and clock; a tap on it asks to restore
// the call, its end button to end it.
class CallPagePill : public QWidget
{
    Q_OBJECT

public:
    explicit CallPagePill(QWidget* parent = nullptr);
    ~CallPagePill() override;

    void setShown(CallPillShown shown);
    const CallPillShown& shown() const { return _shown; }
    AppButton* endButton() const { return _end; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void endRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CallPillShown _shown;
    AppButton* _end;
};

} // namespace tolvik
