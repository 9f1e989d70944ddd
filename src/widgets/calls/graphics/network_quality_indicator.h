#pragma once

#include "models/calls/call_media.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QPaintEvent;

namespace tolvik {

// The local connection's quality as four 16-point signal bars, labelled "Network quality: " and
// the quality's name. It repaints only when the bars' colours change.
class NetworkQualityIndicator : public QWidget
{
public:
    static constexpr int kSize = 16;

    explicit NetworkQualityIndicator(CallNetworkQuality quality = CallNetworkQuality::unknown,
                                     QWidget* parent = nullptr);

    void setQuality(CallNetworkQuality quality);
    CallNetworkQuality quality() const { return _quality; }
    const QList<QColor>& bars() const { return _bars; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    CallNetworkQuality _quality;
    QList<QColor> _bars;
};

} // namespace tolvik
