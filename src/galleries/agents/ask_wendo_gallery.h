#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

// Fixture screens of asking the assistant: the dashboard card's assistant
// strip ("dashboard.wendo_strip", ".busy", ".answered", ".done"), its
// correction and person sheets, the ask buttons of goals ("assistant.ask_wendo_buttons")
// and the group assistant slot ("assistant.group_wendo.<state>").
void addAskWendoGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add);

} // namespace tolvik
