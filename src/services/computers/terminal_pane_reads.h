#pragma once

#include "models/computers/terminal_pane_source.h"
#include "services/backend/backend_json_client.h"
#include "services/media/download_save_service.h"

namespace tolvik {

class HttpTransport;

// The viewer's panes and player over the terminal endpoints with `tokens`: files, text, downloads
// saved by `saver`, the diff and the recording (its files fetched through `transport`, which must
// outlive the source); refusals are read from BackendApiException.
TerminalPaneSource terminalPaneReads(AccessTokenSource tokens, HttpTransport& transport, DownloadSaveService saver);

} // namespace tolvik
