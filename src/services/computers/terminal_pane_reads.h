#pragma once

#include "models/computers/terminal_pane_source.h"
#include "services/backend/backend_json_client.h"
#include "services/media/download_save_service.h"

namespace tolvik {

// The viewer's panes and player over the terminal endpoints with `tokens`: files, text, downloads
// saved by `saver`, the diff and the recording; refusals are read from BackendApiException.
TerminalPaneSource terminalPaneReads(AccessTokenSource tokens, DownloadSaveService saver);

} // namespace tolvik
