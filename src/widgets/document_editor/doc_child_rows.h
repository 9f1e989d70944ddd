#pragma once

#include "models/documents/doc_children.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppInteraction;

// A document's children as indented rows: first what it mentions, then its comment threads
// (a resolved one dimmed). "Loading…" while loading with nothing to show, "No comments or
// mentions" when there is nothing. A tap tells which child was chosen.
class DocChildRows : public QWidget
{
    Q_OBJECT

public:
    DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent = nullptr);

    void setChildren(DocChildren children, bool loading);
    const DocChildren& children() const { return _children; }
    // The note shown instead of rows; empty while rows show.
    QString noteText() const;
    // The rows as shown, in order (for keyboard and tests).
    QList<AppInteraction*> rows() const { return _rows; }

    static QString loadingText() { return QStringLiteral("Loading…"); }
    static QString emptyText() { return QStringLiteral("No comments or mentions"); }

Q_SIGNALS:
    void childChosen(const tolvik::DocChild& child);

private:
    void rebuild();

    DocChildren _children;
    bool _loading = false;
    DocChildVariant _variant;
    double _indent;
    QLabel* _note = nullptr;
    QList<AppInteraction*> _rows;
};

} // namespace tolvik
