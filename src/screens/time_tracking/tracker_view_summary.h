#pragma once

#include "models/time_tracking/tracker_view.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;

// A plain read-only summary of the view: the now card, today's minutes and blocks, the watch
// lines. Every text of the view is shown as plain text.
class TrackerViewSummary final : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerViewSummary(QWidget* parent = nullptr);
    void setView(const std::optional<TrackerView>& view, bool pinned);
    QString shownText() const;

Q_SIGNALS:
    void pinToggled();
    void hideRequested();

private:
    QLabel* _now = nullptr;
    QLabel* _meta = nullptr;
    QLabel* _today = nullptr;
    QLabel* _blocks = nullptr;
    QLabel* _watching = nullptr;
    AppButton* _pin = nullptr;
};

} // namespace tolvik
