#pragma once

#include "models/documents/doc_children.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

// What a child row's leading icon shows: a thread's resolved or open mark (no kind), or a
// mention's kind ("user", "doc"/"document", "task", anything else generic).
struct DocChildIconLook
{
    char32_t glyph = 0;
    QColor color;
};
DocChildIconLook docChildIconLook(bool resolved, const std::optional<QString>& kind);

// The leading icon of one child row.
class DocChildIcon : public QWidget
{
    Q_OBJECT

public:
    DocChildIcon(bool resolved, std::optional<QString> kind, int size, QWidget* parent = nullptr);

    DocChildIconLook look() const { return docChildIconLook(_resolved, _kind); }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _resolved;
    std::optional<QString> _kind;
    int _size;
};

// One row under a page: icon and one-line label, highlighted while hot, dimmed to 60 % for a
// resolved thread; announced as a button named by its label. The list look leaves the columns
// of the list's rows above it free around the icon; the sidebar look only the first.
class DocChildRow : public AppInteraction
{
    Q_OBJECT

public:
    DocChildRow(DocChildVariant variant, double indent, bool resolved, std::optional<QString> kind, QString label,
                bool dimmed, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    bool dimmed() const { return _dimmed; }
    // The leading icon, drawn by the row itself (a list grows with a page's mentions: one
    // widget a row, not two), and where it stands.
    DocChildIconLook iconLook() const { return docChildIconLook(_resolved, _kind); }
    QRect iconRect() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _dimmed ? 0.6 : 1.0; }

private:
    QRectF labelBox() const;

    DocChildVariant _variant;
    double _indent;
    bool _resolved;
    std::optional<QString> _kind;
    QString _label;
    bool _dimmed;
};

// A page's children as indented rows: first its comment threads (a resolved one dimmed), then
// what it mentions ("@" and the name). "Loading…" with a spinner while loading with nothing to
// show, "No comments or mentions" when there is nothing. A tap tells only the thread's id, or
// only the mention's id and kind.
class DocChildRows : public QWidget
{
    Q_OBJECT

public:
    DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent = nullptr);

    void setChildren(DocChildren children, bool loading);
    // A cell used again at another depth moves its rows.
    void setIndent(double indent);
    const DocChildren& children() const { return _children; }
    // The note shown instead of rows; empty while rows show.
    QString noteText() const;
    // Whether the note carries the spinner.
    bool noteSpins() const;
    // The rows as shown, in order (for keyboard and tests).
    QList<DocChildRow*> rows() const { return _rows; }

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
    QWidget* _note = nullptr;
    QLabel* _noteLabel = nullptr;
    QWidget* _noteSpinner = nullptr;
    QList<DocChildRow*> _rows;
};

} // namespace tolvik
