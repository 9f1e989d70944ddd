#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

namespace tolvik {

class DocumentEditorPane;
class DocumentPageNotices;
class StateContainer;
struct DocCommentsState;

// What ties a document page to the rest of the app: its comment threads and highlights, the links
// it opens and the inserts waiting for it from chat. It lives as long as its page, reads the page's
// public face only and tells its user through the page's notices.
class DocumentPageLinks : public QObject
{
public:
    // `pageAlive`: the page's own guard, dead from the start of its teardown.
    DocumentPageLinks(DocumentEditorPane& pane, StateContainer& state, DocumentPageNotices& notices, AliveGuard pageAlive);

    // Whether the page shows comment threads (a stored document with the feature on).
    bool commentsOn() const { return _commentsOn; }
    void setCommentsOn(bool on) { _commentsOn = on; }

    // An insert waiting from chat for this document, taken once the page may be edited.
    void consumePendingInsert();
    void pushComments(const DocCommentsState& state);
    [[nodiscard]] QCoro::Task<void> startComment(Json anchor, QString excerpt);
    void openThread(const QString& threadId);
    void navigate(const QString& kind, const QString& id, const QString& rest);
    void openLinkTarget(const QString& target);

private:
    bool _commentsOn = false;
    DocumentEditorPane& _pane;
    StateContainer& _state;
    DocumentPageNotices& _notices;
    AliveGuard _pageAlive;
};

} // namespace tolvik
