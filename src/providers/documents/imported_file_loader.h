#pragma once

#include "models/documents/document.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// What a view that shows an imported file lends its loader.
struct ImportedFileHost
{
    // The document shown now, read anew at every use.
    std::function<std::optional<Document>()> document;
    // Whether the view is still in the window.
    std::function<bool()> shown;
    // No web view; loading unless failed.
    std::function<void(bool failed)> resetLoad;
    // Shows the page or file at an http or https address.
    std::function<void(const QString& url)> initializeWebView;
};

// Gets an imported document's file to the view that owns it: a signed address through the
// account's documents client, dropped when the view has moved on to another file or closed.
class ImportedFileLoader
{
public:
    ImportedFileLoader(StateContainer& state, ImportedFileHost host);

    // The document has a file and it is a PDF (the PDF view loads it itself).
    bool showsPdf() const;
    // The view is shown and its document's stored file address is `fileUrl`.
    bool showsFile(const QString& fileUrl) const;
    // Hands a signed http(s) address to the host; anything else, or a failure, ends in the
    // host's failed state. Nothing changes when the file shown changed meanwhile.
    [[nodiscard]] QCoro::Task<void> resolveAndLoadImportedFile();
    // Forgets the cached address and loads again (an outside document: opens its address again).
    [[nodiscard]] QCoro::Task<void> retryLoad();
    // A signed address for the PDF view; empty when the server gave none. Throws
    // DocumentFileException "The file could not be opened.", offline from the failure or the
    // connectivity state.
    [[nodiscard]] QCoro::Task<QString> pdfLink(bool renew);
    // Opens the signed address in the desktop's application for it; false when nothing opened.
    [[nodiscard]] QCoro::Task<bool> openFileWithSystemApp();

private:
    bool online() const;

    StateContainer* _state;
    ImportedFileHost _host;
    AliveToken _alive;
};

} // namespace tolvik
