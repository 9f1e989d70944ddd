#pragma once

#include "models/calls/transcript_speakers.h"
#include "providers/calls/call_speakers.h"
#include "providers/state/provider.h"

#include <QString>

namespace tolvik {

// A finished call's speakers over its transcript document, by (document id, session key); read
// afresh when a view opens and after every rename.
extern const FamilyProvider<CallSpeakersNotifier, CallSpeakersKey> callSpeakersProvider;
// A running meeting's renames by its session key; its lines and voices are the live transcript's,
// which hands them in through liveLinesRead.
extern const FamilyProvider<CallSpeakersNotifier, QString> liveSpeakersProvider;

} // namespace tolvik
