#pragma once

#include <QString>

class QWidget;

namespace tolvik {

// A notice the web editor asks for: a snack bar, on the failure colour for
// the kind "error". Nothing without a snack-bar host.
void showEditorToast(QWidget* context, const QString& message, const QString& kind);

// An in-app link of the web editor: closes every page above the first, then
// goes to the task ("task") or the document (any other kind) with the link's
// rest. Nothing outside a window with a router.
void navigateFromEditor(QWidget* context, const QString& kind, const QString& id, const QString& rest = {});

} // namespace tolvik
