#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

// Fixture screens of the dashboard's sub-pages: "dashboard.review" (tasks under their days),
// "dashboard.review.editor" (a card's editor sheet open), "dashboard.currency" (balances and the
// history, a rated task among them) and "dashboard.currency.empty" (no transaction yet).
void addDashboardPagesGalleries(
    const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add);

} // namespace tolvik
