#pragma once

#include "models/calls/call_reads.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <optional>

namespace tolvik {

class SnackBarHost;
class StateContainer;

// "Added <word> to transcript words" with "Undo" for 10 s. Undo removes the word from that
// workspace's transcript words for the account that renamed; once another account is signed in
// it does nothing. Returns the snack bar's id; 0 without a host.
quint64 tellLearnedWord(SnackBarHost* host, StateContainer& state, const LearnedTranscriptWord& learned);

// Waits for a rename's answer and tells a learned word through the host and container held now
// (either may be gone by then: nothing is told).
void tellWhenLearned(SnackBarHost* host, StateContainer& state,
                     QCoro::Task<std::optional<LearnedTranscriptWord>> rename);

} // namespace tolvik
