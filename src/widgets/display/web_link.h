#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace tolvik {

// Opens an http or https address outside the app; false for any other address
// (without trying) or when the desktop could not open it.
bool openWebLink(const QString& url);
// Replaces how addresses are opened (tests); an empty function restores the desktop's.
void setWebLinkOpener(std::function<bool(const QUrl&)> opener);

// Shows `message` in the window's snack bar when `opened` is false.
void sayIfNotOpened(QWidget* context, bool opened, const QString& message = QStringLiteral("Could not open the link."));

} // namespace tolvik
