#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_entry_labels.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;

// What is happening now above the calendar: live calls, running and recorded meetings, and the
// recording this device makes. Takes no space while nothing is live.
class CalendarLiveStrip : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarLiveStrip(QWidget* parent = nullptr);

    // The shown range's entries (all layers) and this device's recording title, if any.
    void setItems(const QList<CalendarItem>& items, const std::optional<QString>& captureTitle);
    const QList<CalendarLiveRow>& rows() const { return _rows; }
    QList<AppButton*> buttons() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void openRequested(const CalendarItem& item);
    void stopRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();
    QList<CalendarLiveRow> _rows;
    QList<AppButton*> _buttons;
};

// "On your calendar": one switch row per layer (tracked only with gamification).
class CalendarLayerRows : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarLayerRows(QWidget* parent = nullptr);

    void setLayers(const QMap<CalendarLayer, bool>& layers, bool gamificationAvailable);
    QList<CalendarLayer> shownLayers() const;
    QRectF rowRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The layer's new value: the opposite of its current one.
    void layerToggled(CalendarLayer layer, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMap<CalendarLayer, bool> _layers;
    bool _gamification = false;
};

} // namespace tolvik
