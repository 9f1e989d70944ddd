#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The draft banner in its states: a task's draft, conflicts and errors, the live view, filing, and a
// read-only document draft.
std::unique_ptr<QWidget> makeEntityDraftBannerGallery();

} // namespace tolvik
