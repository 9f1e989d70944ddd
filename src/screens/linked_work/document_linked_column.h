#pragma once

#include "screens/work/linked_column_page.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tolvik {

class StateContainer;
struct Document;

// What the document page passes its linked column ("document:" and the id, "Linked work", offered
// on narrow windows, the page's linked work as the list, its access while it is stored). The page
// adds its header and body, and `enabled` false while it sits in a column item or shows a version.
// `link` picks goals or tasks to link (the linked ids, then the refresh after a change); none: no
// "Link" in the list.
LinkedColumnPageConfig documentLinkedColumnConfig(
    StateContainer& state, const Document& document, bool stored, LinkedColumnController* controller,
    std::function<void(QWidget* context, const QStringList& linkedIds, std::function<void()> refresh)> link = {});

inline QString documentSubjectKey(const QString& documentId)
{
    return QStringLiteral("document:") + documentId;
}

} // namespace tolvik
