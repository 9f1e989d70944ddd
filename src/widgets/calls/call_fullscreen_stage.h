#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tolvik {

class CallDockReveal;

// The full-screen call: the stage content fills the area and a 96-point strip at the bottom holds
// the controls, fading and sliding by a quarter of its height over 200 ms as the dock reveal shows
// or hides it, and ignoring the pointer while hidden. Presses, releases and mouse moves on the
// stage go to the reveal, the pointer over the strip sets its hovered flag and focus inside it its
// focused flag. The stage takes its content and controls while shown in it and gives them back
// with release().
class CallFullscreenStage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStripHeight = 96;
    static constexpr int kFadeMs = 200;

    CallFullscreenStage(CallDockReveal* reveal, QWidget* parent = nullptr);
    ~CallFullscreenStage() override;

    void setContent(QWidget* content, QWidget* controls);
    QWidget* content() const { return _content; }
    QWidget* controls() const { return _controls; }
    QWidget* strip() const { return _strip; }
    // 0 hidden .. 1 shown, as drawn now.
    double stripProgress() const { return _progress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onShownChanged(bool shown);
    void onFocusChanged(QWidget* old, QWidget* now);
    void place();
    void watch(QWidget* widget);

    QPointer<CallDockReveal> _reveal;
    QPointer<QWidget> _content;
    QPointer<QWidget> _controls;
    QWidget* _strip;
    QGraphicsOpacityEffect* _fade;
    QVariantAnimation* _slide;
    double _progress = 0;
};

} // namespace tolvik
