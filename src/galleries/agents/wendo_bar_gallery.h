#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The floating assistant bar over a page, with fixture people, documents and
// a recorder: "idle", "focused_prefill", "mention_picker", "sending", "recording".
std::unique_ptr<QWidget> createWendoBarGallery(const QString& look);

} // namespace tolvik
