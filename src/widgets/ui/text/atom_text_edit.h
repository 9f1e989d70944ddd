#pragma once

#include "widgets/ui/text/link_special_text_span_builder.h"

#include <QList>
#include <QString>
#include <QTextEdit>

#include <functional>

class QMimeData;
class QResizeEvent;
class QShowEvent;
class QTextDocument;

namespace tolvik {

class InlineAtomPainter;

// A plain-text field that shows mention tokens, entity tokens and inline
// links as atoms (one character each in the document, so deleting into one
// removes it whole), while rawText() gives the real characters. Copy gives
// the real characters; paste is plain text through resolvePaste.
class AtomTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit AtomTextEdit(QWidget* parent = nullptr);

    // The real text: every atom as the characters it stands for.
    QString rawText() const;
    // Replaces the text, drawing its atoms; the caret goes to the end.
    void setRawText(const QString& text);

    const LinkSpecialTextSpanBuilder& builder() const { return _builder; }
    void setBuilder(LinkSpecialTextSpanBuilder builder);
    // Makes the builder from the window's width, again on every window resize.
    void setBuilderForWindowWidth(std::function<LinkSpecialTextSpanBuilder(int windowWidth)> make);

    // Offsets between the document (an atom is one position) and rawText().
    qsizetype rawOffsetOf(int documentPosition) const;
    // An offset inside an atom gives the position after it.
    int documentPositionOf(qsizetype rawOffset) const;

    // The real characters of a document's stretch [from, to); to < 0: the end.
    static QString rawTextOf(const QTextDocument& document, int from = 0, int to = -1);

    // A paste that would make the text longer than this many characters stays out of the field
    // and is handed on by pasteTooLong (0: no limit). Laying it out would stall the window.
    void setMaxPasteLength(qsizetype characters) { _maxPasteLength = characters; }
    qsizetype maxPasteLength() const { return _maxPasteLength; }

Q_SIGNALS:
    // The real text changed (typing, paste, setRawText); not for redraws of the same text.
    void rawTextChanged(const QString& text);
    // A paste kept out of the field: the text would have grown past the limit.
    void pasteTooLong(const QString& text, qsizetype limit);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Slot
    {
        int position = 0; // in the document
        QString source;
    };
    // stray: set when some text that is no atom carries an atom's format.
    static QList<Slot> slotsOf(const QTextDocument& document, bool* stray = nullptr);
    void redraw(const QString& text, qsizetype anchor, qsizetype caret, bool joinUndo);
    void onEdited();
    void publish(const QString& text);
    void followWindowWidth();

    LinkSpecialTextSpanBuilder _builder;
    std::function<LinkSpecialTextSpanBuilder(int)> _builderForWidth;
    InlineAtomPainter* _painter = nullptr;
    QString _published;
    bool _redrawing = false;
    qsizetype _maxPasteLength = 0;
};

} // namespace tolvik
