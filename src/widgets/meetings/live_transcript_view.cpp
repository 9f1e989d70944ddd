#include "widgets/meetings/live_transcript_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meetings/speaker_pill.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QString liveLineKey(qsizetype index)
{
    return QStringLiteral("line-") + QString::number(index);
}

qsizetype liveLineIndex(const QString& key)
{
    return key.mid(5).toLongLong();
}

} // namespace

TranscriptLineRow::TranscriptLineRow(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    _pill = new SpeakerPill(QString(), this);
    _label = new QLabel(this);
    QFont labelFont = AppleTypography::captionStyle().toFont();
    labelFont.setWeight(QFont::DemiBold);
    _label->setFont(labelFont);
    _time = new QLabel(this);
    _time->setFont(AppleTypography::captionStyle().toFont());
    QPalette timePalette = _time->palette();
    timePalette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    _time->setPalette(timePalette);
    head->addWidget(_pill);
    head->addWidget(_label);
    head->addWidget(_time);
    head->addStretch(1);
    column->addLayout(head);
    _words = new QLabel(this);
    _words->setWordWrap(true);
    _words->setTextFormat(Qt::PlainText);
    _words->setFont(currentTokens().bodyFont);
    _words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_words);
    connect(_pill, &SpeakerPill::pickerRequested, this,
            [this](bool asSheet) { Q_EMIT pickerRequested(_pill->renameKey(), asSheet, _pill); });
}

void TranscriptLineRow::setRow(const TranscriptRowValue& row)
{
    _pill->setVisible(row.pill.has_value());
    if (row.pill) {
        _pill->setRenameKey(row.pill->key);
        _pill->setShown(row.pill->shown);
        _pill->setBusy(row.pill->busy);
        _pillLabel = row.pill->label;
    }
    _label->setText(row.label);
    _label->setVisible(!row.pill && !row.label.isEmpty());
    _time->setText(row.time);
    _time->setVisible(!row.time.isEmpty());
    _words->setText(row.words);
}

QString TranscriptLineRow::wordsText() const
{
    return _words->text();
}

QString TranscriptLineRow::labelText() const
{
    return _pill->isVisible() ? _pill->shown().text : _label->text();
}

int TranscriptLineRow::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

TranscriptPaging::TranscriptPaging(KeyedList* list)
    : QObject(list), _list(list)
{
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // Keys reach the list's rows first: catch them on the way up from any child.
    connect(list, &QObject::destroyed, this, [this] { _list = nullptr; });
}

bool TranscriptPaging::focusKeepsPageKeys(const QWidget* focus) const
{
    for (const QWidget* at = focus; at; at = at->parentWidget()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(at))
            return !line->isReadOnly();
        if (const auto* text = qobject_cast<const QTextEdit*>(at); text && !text->isReadOnly())
            return true;
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(at); plain && !plain->isReadOnly())
            return true;
        if (at == _list)
            return false;
        if (const auto* scroller = qobject_cast<const QAbstractScrollArea*>(at);
            scroller && scroller->verticalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

bool TranscriptPaging::handleKey(const QKeyEvent& event, const QWidget* focus)
{
    if (!_list)
        return false;
    TranscriptPageKey key;
    key.direction = event.key() == Qt::Key_PageUp ? -1 : event.key() == Qt::Key_PageDown ? 1 : 0;
    key.release = event.type() == QEvent::KeyRelease;
    key.attached = _list->count() > 0 && _list->isVisible();
    key.modifier = (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                   != Qt::NoModifier;
    key.focusKeepsKeys = key.direction != 0 && focusKeepsPageKeys(focus);
    const int direction = transcriptPageDirection(key);
    if (direction == 0)
        return false;
    QScrollBar* bar = _list->verticalScrollBar();
    bar->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    return true;
}

bool TranscriptPaging::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && event->type() == QEvent::KeyPress
            && handleKey(*key, QApplication::focusWidget())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Binds the view's lines to recycled rows.
class LiveTranscriptRows final : public KeyedListDelegate
{
public:
    explicit LiveTranscriptRows(LiveTranscriptView* view) : _view(view) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new TranscriptLineRow(parent);
        QObject::connect(row, &TranscriptLineRow::pickerRequested, _view,
                         [view = _view, row](const QString& key, bool asSheet, QWidget* anchor) {
                             const qsizetype index = liveLineIndex(view->_list->keyForRow(row));
                             if (index < 0 || index >= view->_rows.size() || !view->_rows[index].pill)
                                 return;
                             Q_EMIT view->pickerRequested(key, view->_rows[index].pill->label, asSheet, anchor);
                         });
        return row;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const qsizetype index = liveLineIndex(key);
        if (index >= 0 && index < _view->_rows.size())
            static_cast<TranscriptLineRow*>(widget)->setRow(_view->_rows[index]);
    }

    int estimateHeight(const QString&, int) const override { return 48; }

private:
    LiveTranscriptView* _view;
};

LiveTranscriptView::LiveTranscriptView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("liveTranscriptView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _notice = new QLabel(QStringLiteral("Preparing the final transcript…"), this);
    _notice->setContentsMargins(12, 6, 12, 6);
    _notice->setVisible(false);
    column->addWidget(_notice);
    _list = new KeyedList(this);
    _list->setDelegate(std::make_unique<LiveTranscriptRows>(this));
    column->addWidget(_list, 1);
    new TranscriptPaging(_list);
}

LiveTranscriptView::~LiveTranscriptView() = default;

void LiveTranscriptView::setLive(bool live)
{
    _live = live;
    _notice->setVisible(!live);
}

void LiveTranscriptView::setRows(const QList<TranscriptRowValue>& rows, const QString& copyText)
{
    // Read before the new rows are laid out: where the reader was decides.
    const QScrollBar* bar = _list->verticalScrollBar();
    const bool following = followsTranscriptEnd(_list->count() > 0, bar->value(), bar->maximum());
    QStringList changed;
    const qsizetype shared = std::min(rows.size(), _rows.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (!(rows[i] == _rows[i]))
            changed << liveLineKey(i);
    }
    _rows = rows;
    _copyText = copyText;
    QStringList keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys << liveLineKey(i);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    if (following)
        _list->scrollToBottom();
}

TranscriptLineRow* LiveTranscriptView::rowAt(int index) const
{
    return qobject_cast<TranscriptLineRow*>(_list->rowForKey(liveLineKey(index)));
}

} // namespace tolvik
