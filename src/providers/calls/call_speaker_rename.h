#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// Tells a call's transcript who spoke under a label: call id, speaker label,
// name, user id, whether to merge with a speaker of that name already there.
using CallSpeakerRenameSender =
    std::function<QCoro::Task<void>(QString callId, QString speaker, QString name, QString userId, bool merge)>;
using CallSpeakerRenameSenderHolder = ValueNotifier<std::shared_ptr<const CallSpeakerRenameSender>>;

// CallBackendClient::renameSpeaker by default.
extern const Provider<CallSpeakerRenameSenderHolder> callSpeakerRenameSenderProvider;

} // namespace tolvik
