#pragma once

#include "models/calls/call_reads.h"

#include <memory>

class QWidget;

namespace tolvik {

// The calls lens over fixture history: the lens shown, or a first read that failed.
std::unique_ptr<QWidget> createCallHistoryLensGallery(CallLensKind kind, bool failed = false);
// The calls and meetings with one person, as the info panel shows them.
std::unique_ptr<QWidget> createCallsWithPersonGallery();

} // namespace tolvik
