#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tolvik {

// The veil over a room while files are dragged over it: a dashed frame with
// "Drag file here" and "Release to add to chat". It fades in and out in
// 150 ms and, while no drag runs, lets every pointer event through. It only
// shows; the room screen receives the files.
class ChatDropOverlay : public QWidget
{
public:
    static constexpr int kFadeMs = 150;
    static constexpr int kTopOffset = 56; // below the room's header bar

    explicit ChatDropOverlay(QWidget* parent = nullptr);

    void setDragging(bool dragging);
    // Ends a running fade at once (still pictures).
    void settle();
    bool isDragging() const { return _dragging; }
    double opacity() const { return _opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _dragging = false;
    double _opacity = 0;
    QVariantAnimation* _fade = nullptr;
};

} // namespace tolvik
