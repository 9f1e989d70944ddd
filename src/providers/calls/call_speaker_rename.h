#pragma once

#include "models/calls/call_reads.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/calls/call_backend_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// Tells a call's transcript who spoke under a label or voice (by the call's session key): the
// workspace word the backend learnt from it, when it says one.
using CallSpeakerRenameSender = std::function<QCoro::Task<std::optional<LearnedTranscriptWord>>(
    QString sessionKey, CallBackendClient::SpeakerRename rename)>;
using CallSpeakerRenameSenderHolder = ValueNotifier<std::shared_ptr<const CallSpeakerRenameSender>>;

// CallBackendClient::renameSpeaker by default.
extern const Provider<CallSpeakerRenameSenderHolder> callSpeakerRenameSenderProvider;

// The sender in the form a label rename takes: call id, speaker label, name, user id (empty:
// none), merge.
std::function<QCoro::Task<void>(QString callId, QString speaker, QString name, QString userId, bool merge)>
speakerLabelRenamer(std::shared_ptr<const CallSpeakerRenameSender> sender);

} // namespace tolvik
