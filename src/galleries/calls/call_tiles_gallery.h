#pragma once

#include <QList>
#include <QWidget>

class QPaintEvent;
class QShowEvent;

namespace tolvik {

class CallCardLayout;
class CallVideoSource;

// Call tiles as a call shows them: a free grid of five (a speaking avatar, a camera, a remote
// screen, a person on hold, this user's own screen as its placeholder) and the same people with
// the screen on the stage and the strip beside it, the staged person's menu open.
class CallTilesGallery : public QWidget
{
public:
    explicit CallTilesGallery(QWidget* parent = nullptr);
    ~CallTilesGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<CallVideoSource*> _sources;
    CallCardLayout* _staged = nullptr;
};

} // namespace tolvik
