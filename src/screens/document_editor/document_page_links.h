#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

namespace tolvik {

class DocumentEditorPane;
struct DocCommentsState;

// What ties a document page to the rest of the app: its comment threads and highlights, the links
// it opens and the inserts waiting for it from chat. It lives as long as its page.
class DocumentPageLinks : public QObject
{
public:
    explicit DocumentPageLinks(DocumentEditorPane& pane);

    // Whether the page shows comment threads (a stored document with the feature on).
    bool commentsOn() const { return _commentsOn; }

private:
    friend class DocumentEditorPane;
    friend class DocumentPageBars;
    friend class DocumentPageChrome;
    friend class DocumentPageHistory;
    friend class DocumentPageOverview;

    void consumePendingInsert();
    void pushComments(const DocCommentsState& state);
    [[nodiscard]] QCoro::Task<void> startComment(Json anchor, QString excerpt);
    void openThread(const QString& threadId);
    void navigate(const QString& kind, const QString& id, const QString& rest);
    void openLinkTarget(const QString& target);

    bool _commentsOn = false;
    DocumentEditorPane& _pane;
};

} // namespace tolvik
