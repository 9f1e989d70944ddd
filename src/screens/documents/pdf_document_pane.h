#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace tolvik {

class ImportedFileLoader;
class PdfDocumentView;
class StateContainer;

// The PDF view of an imported document for a host that carries `loader`: its file found in the
// signed-in account's saved copies, else behind the loader's signed links, saved for offline use
// in the background. The host keys it by `fileUrl`: another file gets a new view. None signed out.
std::unique_ptr<PdfDocumentView> makePdfDocumentView(StateContainer& state, ImportedFileLoader& loader, QString fileUrl,
                                                     QWidget* parent = nullptr);

} // namespace tolvik
