#pragma once

#include <QWidget>

namespace tolvik {

// The settings card of the capture engine (screen and audio context for the
// assistant). Capture is not built yet: the card says so.
class CaptureEngineCard : public QWidget
{
public:
    explicit CaptureEngineCard(QWidget* parent = nullptr);
};

} // namespace tolvik
