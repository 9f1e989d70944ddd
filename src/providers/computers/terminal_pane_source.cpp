#include "providers/computers/terminal_pane_source.h"

#include "providers/state/state_container.h"
#include "providers/session/window_session_tokens.h"
#include "services/computers/terminal_pane_reads.h"
#include "services/session/process_context.h"

namespace tolvik {

TerminalPaneSource terminalPaneSourceOf(StateContainer& window)
{
    // Bound to the account signed in now: once the window shows another, reads go out as nobody's.
    AccountSession* session = window.session();
    AccessTokenSource tokens = session ? windowSessionTokens(window, *session)
                                       : AccessTokenSource([] { return std::optional<QString>(); });
    ProcessContext* process = window.process();
    if (!process)
        return {};
    // The default saver: the user's Downloads folder, else the app's documents folder.
    return terminalPaneReads(std::move(tokens), process->transport, DownloadSaveService());
}

} // namespace tolvik
