#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The main window with fixture data (a signed-in person, three workspaces,
// badges, the conversations screen and a conversations sidebar), for
// screenshots at a given width. Nothing is stored.
std::unique_ptr<QWidget> createShellMainFixture(int width, int height = 860);

} // namespace tolvik
