#pragma once

#include <QWidget>

namespace tolvik {

class StateContainer;

// The currency dashboard of the home area. Until it is built it says so, so the page is never blank.
class CurrencyDashboardScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit CurrencyDashboardScreen(StateContainer& state, QWidget* parent = nullptr);
};

} // namespace tolvik
