#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

// Fixture screens of the community and Pulse: "community.card", "community.reader",
// "community.create", and "dashboard.pulse" with its ".narrow", ".update", ".gone" and ".compose"
// looks.
void addCommunityGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add);

} // namespace tolvik
