#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class InAppAlerts;
struct AlertFrame;

// One alert frame on a menu surface: picture, title, "now", subtitle and body.
// A click dismisses it and runs the presenter's tap action; an upward fling
// dismisses it.
class AlertBanner : public QWidget
{
public:
    AlertBanner(const AlertFrame& frame, InAppAlerts* alerts, QWidget* parent = nullptr);
    QString frameId() const { return _id; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _id;
    QPointer<InAppAlerts> _alerts;
    double _pressY = 0;
};

// Its child, and above it the current in-app alert pinned to the top edge
// across the full width, inset 12. A new frame id starts a fresh banner.
class AlertBannerHost : public QWidget
{
public:
    explicit AlertBannerHost(QWidget* child, InAppAlerts* alerts = nullptr, QWidget* parent = nullptr);

    AlertBanner* banner() const { return _banner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();

    QPointer<InAppAlerts> _alerts;
    QPointer<AlertBanner> _banner;
};

} // namespace tolvik
