#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

// Fixture screens of the home screen: "dashboard.needs_you" (a list beside an opened card) and its
// ".grouped", ".put_off", ".settled", ".loading", ".error", ".stale", ".empty", ".narrow" (the feed), ".conversation" (a card's conversation with a reply on its way)
// ".opened" (a narrow window's page of one item) and ".filters" (the narrow filter panel) looks.
void addNeedsYouGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add);

} // namespace tolvik
