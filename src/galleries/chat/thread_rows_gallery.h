#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// Thread rows in each state the transcript draws: an unstarted discussion,
// replies with counts and a mention, a working agent, the open thread, a
// progress ring, a private comment thread, a live call, plus the toggle.
std::unique_ptr<QWidget> createThreadRowsGallery();

} // namespace tolvik
