#pragma once

// The small pieces the Server page's blocks share.

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class AppButton;

namespace server_section {

// A block's heading above its card.
QWidget* heading(const QString& text, QWidget* parent);
QWidget* loading(QWidget* parent);
QWidget* errorText(const QString& text, QWidget* parent);
// A settings row whose title is the text as a muted caption.
QWidget* note(const QString& text, QWidget* parent);
QWidget* ownerLabel(QWidget* parent);
// A divider, then a centred "Load more" button, busy while its load runs.
QWidget* loadMore(bool busy, std::function<void()> onTap, QWidget* parent);
// Removes and deletes every item of the layout (later, so a tapped button may finish).
void clearLayout(QVBoxLayout* layout);

} // namespace server_section

} // namespace tolvik
