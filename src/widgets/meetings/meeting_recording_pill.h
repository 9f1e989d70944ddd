#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

#include <optional>

namespace tolvik {

// The small window that says a meeting is being recorded, outside the app's own windows: a red
// dot, the meeting's title, how long it has been connected and a stop square at its end.
// Frameless, above other windows, never taking the focus; a click on the stop square is told by
// stopTapped(), anywhere else by tapped().
class MeetingRecordingPill : public AppInteraction
{
    Q_OBJECT

public:
    explicit MeetingRecordingPill(QWidget* parent = nullptr);
    ~MeetingRecordingPill() override;

    // Empty: "Recording".
    void setTitle(const QString& title);
    // None while not connected yet: no clock is shown.
    void setElapsedSeconds(std::optional<qint64> seconds);

    QString title() const { return _title; }
    // "4:05", "1:02:03"; empty while not connected.
    QString clockText() const;
    static QString clockTextFor(qint64 seconds);

    // Top centre of the primary screen, where it stays out of most windows' title bars.
    void placeOnScreen();
    // Where the stop square takes clicks, in the pill's own coordinates.
    QRectF stopArea() const;

Q_SIGNALS:
    void stopTapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QString shownTitle() const;
    void refresh();

    QString _title;
    std::optional<qint64> _elapsed;
    bool _stopPressed = false;
};

} // namespace tolvik
