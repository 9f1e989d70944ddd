#pragma once

#include "utils/time/instant.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// Free slots of the signed-in user (and `people`) as buttons; `picked` gets the slot.
class CalendarFindTime : public QWidget
{
    Q_OBJECT

public:
    CalendarFindTime(StateContainer& state, int minutes, QStringList people = {},
                     std::optional<QString> excludeMeetingId = std::nullopt, bool chooses = false,
                     QWidget* parent = nullptr);
    std::optional<Instant> chosen() const { return _chosen; }

Q_SIGNALS:
    void picked(Instant start, Instant end);

private:
    void rebuild();

    QPointer<StateContainer> _state;
    int _minutes;
    QStringList _people;
    std::optional<QString> _exclude;
    bool _chooses;
    std::optional<Instant> _chosen;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
};

} // namespace tolvik
