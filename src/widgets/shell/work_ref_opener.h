#pragma once

#include "models/work/work_ref.h"

#include <functional>

class QWidget;

namespace tolvik {

// Whether the reference can be opened: task, document and room references
// with an id, message references with a room id, link references with an address.
bool workRefOpens(const WorkRef& ref);

// The application shell installs how references open; until then nothing opens.
using WorkRefOpener = std::function<void(QWidget* context, const WorkRef& ref)>;
void setWorkRefOpener(WorkRefOpener opener);

// Opens the reference through the installed opener; does nothing when it cannot open.
void openWorkRef(QWidget* context, const WorkRef& ref);

} // namespace tolvik
