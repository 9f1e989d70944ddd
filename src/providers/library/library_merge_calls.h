#pragma once

#include "models/library/library_records.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class LibraryTreeService;
class StateContainer;

// What a page's duplicate check asks of the library: the pages like it, merging it into one of
// them (DisclosureRequired when more people would read it), keeping both, and undoing a merge.
// forWindow reads the window's account at each call; signed out every call throws as not signed in.
struct LibraryMergeCalls
{
    std::function<QCoro::Task<QList<SimilarDocument>>(QString documentId)> findSimilar;
    std::function<QCoro::Task<void>(QString documentId, QString targetId, bool confirmDisclosure)> merge;
    std::function<QCoro::Task<void>(QString documentId, QString targetId)> keepBoth;
    std::function<QCoro::Task<void>(QString documentId)> undoMerge;

    static LibraryMergeCalls forWindow(StateContainer& window);
};

} // namespace tolvik
