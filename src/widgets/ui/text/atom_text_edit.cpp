#include "widgets/ui/text/atom_text_edit.h"

#include "core/text/inline_links.h"
#include "widgets/ui/text/inline_atom_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace tolvik {

AtomTextEdit::AtomTextEdit(QWidget* parent) : QTextEdit(parent), _builder(LinkSpecialTextSpanBuilder::primary())
{
    setAcceptRichText(false);
    // Tab and Shift+Tab move on, as in every field of the desktop; nobody means a tab character
    // in a message or a question.
    setTabChangesFocus(true);
    _painter = new InlineAtomPainter(this);
    document()->documentLayout()->registerHandler(LinkSpecialTextSpanBuilder::kObjectType, _painter);
    connect(this, &QTextEdit::textChanged, this, &AtomTextEdit::onEdited);
    // Text typed next to an atom is plain text, not another atom.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        // With a selection the format would be applied to it, atoms included.
        if (format.objectType() == LinkSpecialTextSpanBuilder::kObjectType && !textCursor().hasSelection())
            setCurrentCharFormat(QTextCharFormat());
    });
}

QList<AtomTextEdit::Slot> AtomTextEdit::slotsOf(const QTextDocument& document, bool* stray)
{
    QList<Slot> slots;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != LinkSpecialTextSpanBuilder::kObjectType)
                continue;
            const QString source = format.property(LinkSpecialTextSpanBuilder::SourceText).toString();
            const QString chars = fragment.text();
            for (qsizetype i = 0; i < chars.size(); ++i) {
                if (chars.at(i) == QChar::ObjectReplacementCharacter)
                    slots.append({fragment.position() + int(i), source});
                else if (stray)
                    *stray = true;
            }
        }
    }
    return slots;
}

QString AtomTextEdit::rawTextOf(const QTextDocument& document, int from, int to)
{
    const QString plain = document.toPlainText();
    const int end = to < 0 ? int(plain.size()) : std::min(to, int(plain.size()));
    QString out;
    int position = std::max(from, 0);
    for (const Slot& slot : slotsOf(document)) {
        if (slot.position < position)
            continue;
        if (slot.position >= end)
            break;
        out += QStringView(plain).mid(position, slot.position - position);
        out += slot.source;
        position = slot.position + 1;
    }
    if (position < end)
        out += QStringView(plain).mid(position, end - position);
    return out;
}

QString AtomTextEdit::rawText() const
{
    return rawTextOf(*document());
}

qsizetype AtomTextEdit::rawOffsetOf(int documentPosition) const
{
    qsizetype offset = documentPosition;
    for (const Slot& slot : slotsOf(*document())) {
        if (slot.position >= documentPosition)
            break;
        offset += slot.source.size() - 1;
    }
    return offset;
}

int AtomTextEdit::documentPositionOf(qsizetype rawOffset) const
{
    qsizetype extra = 0;
    for (const Slot& slot : slotsOf(*document())) {
        const qsizetype start = slot.position + extra;
        if (rawOffset <= start)
            break;
        if (rawOffset < start + slot.source.size())
            return slot.position + 1;
        extra += slot.source.size() - 1;
    }
    return int(std::clamp<qsizetype>(rawOffset - extra, 0, document()->characterCount() - 1));
}

void AtomTextEdit::setRawText(const QString& text)
{
    redraw(text, text.size(), text.size(), false);
    publish(text);
}

void AtomTextEdit::setBuilder(LinkSpecialTextSpanBuilder builder)
{
    if (builder == _builder)
        return;
    const bool relayoutOnly = builder.differsOnlyInLimits(_builder);
    _builder = std::move(builder);
    _painter->setLimits(_builder.maxAtomWidth(), _builder.ellipsize());
    if (relayoutOnly) {
        // Sizes only: lay the atoms out again without touching the text or its undo steps.
        document()->markContentsDirty(0, document()->characterCount());
        return;
    }
    const QTextCursor cursor = textCursor();
    redraw(rawText(), rawOffsetOf(cursor.anchor()), rawOffsetOf(cursor.position()), false);
}

void AtomTextEdit::setBuilderForWindowWidth(std::function<LinkSpecialTextSpanBuilder(int)> make)
{
    _builderForWidth = std::move(make);
    followWindowWidth();
}

void AtomTextEdit::followWindowWidth()
{
    if (_builderForWidth)
        setBuilder(_builderForWidth(window()->width()));
}

void AtomTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    followWindowWidth();
}

void AtomTextEdit::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    followWindowWidth();
}

void AtomTextEdit::redraw(const QString& text, qsizetype anchor, qsizetype caret, bool joinUndo)
{
    _redrawing = true;
    QTextCursor edit(document());
    if (joinUndo)
        edit.joinPreviousEditBlock();
    else
        edit.beginEditBlock();
    edit.select(QTextCursor::Document);
    edit.removeSelectedText();
    // Atoms are sized from the field's font; plain text keeps the field's own format.
    QTextCharFormat style;
    style.setFont(document()->defaultFont(), QTextCharFormat::FontPropertiesAll);
    for (const AtomSpanPiece& piece : _builder.build(text, style)) {
        const bool atom = piece.format.objectType() == LinkSpecialTextSpanBuilder::kObjectType;
        edit.insertText(piece.text, atom ? piece.format : QTextCharFormat());
    }
    edit.endEditBlock();

    QTextCursor restored(document());
    restored.setPosition(documentPositionOf(anchor));
    restored.setPosition(documentPositionOf(caret), QTextCursor::KeepAnchor);
    setTextCursor(restored);
    if (!restored.hasSelection())
        setCurrentCharFormat(QTextCharFormat());
    _redrawing = false;
}

void AtomTextEdit::onEdited()
{
    if (_redrawing)
        return;
    const QString raw = rawText();
    // Typing can complete a token or link (or break one): redraw when the atoms differ.
    QList<std::pair<qsizetype, qsizetype>> shown;
    qsizetype extra = 0;
    // Text typed with an atom's format (over a selection that began at one) is drawn plain again.
    bool stray = false;
    for (const Slot& slot : slotsOf(*document(), &stray)) {
        shown.append({slot.position + extra, slot.position + extra + slot.source.size()});
        extra += slot.source.size() - 1;
    }
    QList<std::pair<qsizetype, qsizetype>> wanted;
    for (const InlineAtom& atom : findInlineAtoms(raw))
        wanted.append({atom.start, atom.end});
    // An undo or redo shows the text as it was: any new edit empties the redo steps first.
    const bool inHistory = document()->availableRedoSteps() > 0;
    if (!inHistory && (stray || shown != wanted)) {
        const QTextCursor cursor = textCursor();
        redraw(raw, rawOffsetOf(cursor.anchor()), rawOffsetOf(cursor.position()), true);
    }
    publish(raw);
}

void AtomTextEdit::publish(const QString& text)
{
    if (text == _published)
        return;
    _published = text;
    Q_EMIT rawTextChanged(text);
}

QMimeData* AtomTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(rawTextOf(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void AtomTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    const QTextCursor cursor = textCursor();
    if (_maxPasteLength > 0) {
        const QString current = rawText();
        const qsizetype kept = current.size() - (rawOffsetOf(cursor.selectionEnd()) - rawOffsetOf(cursor.selectionStart()));
        if (kept + source->text().size() > _maxPasteLength) {
            Q_EMIT pasteTooLong(source->text(), _maxPasteLength);
            return;
        }
    }
    const PasteLinkOutcome outcome = resolvePaste(source->text(), rawOffsetOf(cursor.selectionStart()),
                                                  rawOffsetOf(cursor.selectionEnd()), rawText());
    redraw(outcome.text, outcome.offset, outcome.offset, false);
    publish(outcome.text);
}

} // namespace tolvik
