#pragma once

#include "models/documents/document.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
class UntrustedWebEngine;
class UntrustedWebView;

// The engine for a window's untrusted web views, or none (the plain fallback).
UntrustedWebEngine* untrustedWebEngineOf(StateContainer& state);

// A document's untrusted web view under `owner`, script only when `javaScript`. Its own page's
// loads are told while `isCurrent` says the owner still shows this view: `loaded` with false
// when a load starts, with true when it ended, and `failed` when the main frame failed.
UntrustedWebView* makeDocumentWebView(StateContainer& state, bool javaScript, QWidget* owner,
                                      std::function<bool(const UntrustedWebView*)> isCurrent,
                                      std::function<void(bool ended, bool failed)> changed);

// The address an office file is shown at: the deployment's viewer service (OFFICE_VIEWER_URL,
// with OFFICE_VIEWER_HOSTS naming hosts already showing such files) over `fileUrl`; none when
// the deployment names no service, so the signed address never goes to an outside party.
std::optional<QString> officeViewerAddressFor(const QString& fileUrl);

// The text of a code file without the product's credentials (30 s to answer); throws
// DocumentFileException with the download error's message.
[[nodiscard]] QCoro::Task<QString> downloadCodeFileText(StateContainer& state, QString url);

// Saves an imported file into the Downloads folder with the progress and outcome snack bars.
[[nodiscard]] QCoro::Task<void> downloadImportedFile(StateContainer& state, QWidget* context, Document document);

} // namespace tolvik
