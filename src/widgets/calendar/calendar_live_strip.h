#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_entry_labels.h"

#include <QList>
#include <QMap>
#include <QAbstractButton>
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

// One layer's row: a check box in the layer's hue, its icon and label. A switch for assistive
// technology (checked while the layer is on); a tap asks for the other value.
class CalendarLayerRow : public QAbstractButton
{
    Q_OBJECT

public:
    CalendarLayerRow(CalendarLayer layer, QWidget* parent = nullptr);
    CalendarLayer layer() const { return _layer; }
    void setOn(bool on);
    QSize sizeHint() const override { return {220, 36}; }

Q_SIGNALS:
    void toggleRequested(CalendarLayer layer, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalendarLayer _layer;
};

// "On your calendar": one switch row per layer (tracked only with gamification).
class CalendarLayerRows : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarLayerRows(QWidget* parent = nullptr);

    void setLayers(const QMap<CalendarLayer, bool>& layers, bool gamificationAvailable);
    QList<CalendarLayer> shownLayers() const;
    QList<CalendarLayerRow*> rows() const;

Q_SIGNALS:
    // The layer's new value: the opposite of its current one.
    void layerToggled(CalendarLayer layer, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMap<CalendarLayer, bool> _layers;
    bool _gamification = false;
    QList<CalendarLayerRow*> _rows;
};

} // namespace tolvik
