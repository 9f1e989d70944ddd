#include "widgets/meetings/live_transcript_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/layout/layout_items.h"
#include "widgets/meetings/speaker_pill.h"
#include "widgets/meetings/speaker_rename_failures.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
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

// Binds the list's rows to recycled line rows.
class TranscriptRowBinder final : public KeyedListDelegate
{
public:
    explicit TranscriptRowBinder(TranscriptRowList* list) : _list(list) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new TranscriptLineRow(parent);
        QObject::connect(row, &TranscriptLineRow::pickerRequested, _list,
                         [list = _list, row](const QString& key, bool asSheet, QWidget* anchor) {
                             const qsizetype index = liveLineIndex(list->keyForRow(row));
                             if (index < 0 || index >= list->_rows.size() || !list->_rows[index].pill)
                                 return;
                             Q_EMIT list->pickerRequested(key, list->_rows[index].pill->label, asSheet, anchor);
                         });
        return row;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const qsizetype index = liveLineIndex(key);
        if (index >= 0 && index < _list->_rows.size())
            static_cast<TranscriptLineRow*>(widget)->setRow(_list->_rows[index]);
    }

    int estimateHeight(const QString&, int) const override { return 48; }

private:
    TranscriptRowList* _list;
};

TranscriptRowList::TranscriptRowList(QWidget* parent)
    : KeyedList(parent)
{
    setObjectName(QStringLiteral("transcriptRows"));
    setDelegate(std::make_unique<TranscriptRowBinder>(this));
    new TranscriptPaging(this);
}

TranscriptRowList::~TranscriptRowList() = default;

void TranscriptRowList::setRows(const QList<TranscriptRowValue>& rows, bool followEnd)
{
    // Read before the new rows are laid out: where the reader was decides.
    const QScrollBar* bar = verticalScrollBar();
    const bool following = followEnd && followsTranscriptEnd(count() > 0, bar->value(), bar->maximum());
    QStringList changed;
    const qsizetype shared = std::min(rows.size(), _rows.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (!(rows[i] == _rows[i]))
            changed << liveLineKey(i);
    }
    _rows = rows;
    if (count() != rows.size()) {
        QStringList keys;
        keys.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            keys << liveLineKey(i);
        setKeys(keys);
    }
    if (!changed.isEmpty())
        keysChanged(changed);
    if (following)
        scrollToBottom();
}

TranscriptLineRow* TranscriptRowList::rowAt(int index) const
{
    return qobject_cast<TranscriptLineRow*>(rowForKey(liveLineKey(index)));
}

LiveTranscriptView::LiveTranscriptView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("liveTranscriptView"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("transcript-sub-bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 8, 6);
    barRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Transcript"), bar);
    QFont titleFont = AppleTypography::captionStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barRow->addWidget(title);
    _liveTag = new QWidget(bar);
    auto* liveRow = new QHBoxLayout(_liveTag);
    liveRow->setContentsMargins(0, 0, 0, 0);
    liveRow->setSpacing(6);
    liveRow->addWidget(TagPill::tinted(tokens.color(ColorRole::Error), QStringLiteral("Live"), {}, _liveTag));
    auto* every = new QLabel(QStringLiteral("Updated every couple of minutes"), _liveTag);
    every->setFont(AppleTypography::captionStyle().toFont());
    QPalette secondary = every->palette();
    secondary.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
    every->setPalette(secondary);
    every->setMinimumWidth(0);
    every->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    liveRow->addWidget(every, 1);
    barRow->addWidget(_liveTag, 1);
    barRow->addStretch(0);
    _copy = new CopyButton(QString(), bar);
    _copy->setObjectName(QStringLiteral("copy-transcript"));
    _copy->setVisible(false);
    barRow->addWidget(_copy);
    column->addWidget(bar);

    _notice = new QLabel(QStringLiteral("Preparing the final transcript…"), this);
    _notice->setContentsMargins(12, 6, 12, 6);
    _notice->setVisible(false);
    column->addWidget(_notice);

    _refreshFailed = new QWidget(this);
    _refreshFailed->setObjectName(QStringLiteral("transcript-refresh-failed"));
    auto* failedRow = new QHBoxLayout(_refreshFailed);
    failedRow->setContentsMargins(12, 4, 12, 4);
    failedRow->setSpacing(8);
    auto* failedText = new QLabel(QStringLiteral("Couldn't refresh"), _refreshFailed);
    failedText->setFont(AppleTypography::captionStyle().toFont());
    failedRow->addWidget(failedText);
    auto* retry = new AppButton(QStringLiteral("Retry"), _refreshFailed);
    retry->setObjectName(QStringLiteral("transcript-retry"));
    retry->setVariant(AppButtonVariant::link);
    retry->setSize(AppButtonSize::xs);
    connect(retry, &AppInteraction::tapped, this, [this] { Q_EMIT refreshRequested(); });
    failedRow->addWidget(retry);
    failedRow->addStretch(1);
    _refreshFailed->setVisible(false);
    column->addWidget(_refreshFailed);

    _failures = new SpeakerRenameFailures(this);
    connect(_failures, &SpeakerRenameFailures::mergeRequested, this, &LiveTranscriptView::mergeRequested);
    column->addWidget(_failures);

    _list = new TranscriptRowList(this);
    connect(_list, &TranscriptRowList::pickerRequested, this, &LiveTranscriptView::pickerRequested);
    column->addWidget(_list, 1);

    _bodyHolder = new QWidget(this);
    _bodyHolder->setObjectName(QStringLiteral("transcript-body-state"));
    auto* holder = new QVBoxLayout(_bodyHolder);
    holder->setContentsMargins(0, 24, 0, 0);
    column->addWidget(_bodyHolder, 1);
    refreshBody();
}

LiveTranscriptView::~LiveTranscriptView() = default;

void LiveTranscriptView::setLive(bool live)
{
    if (live == _live)
        return;
    _live = live;
    refreshBody();
}

void LiveTranscriptView::setRows(const QList<TranscriptRowValue>& rows, const QString& copyText)
{
    const bool hadRows = _list->count() > 0;
    _copyText = copyText;
    _copy->setText(copyText);
    // Shown before the first rows land, so following the end has a laid out list to scroll.
    if (!hadRows && !rows.isEmpty())
        _list->setVisible(true);
    _list->setRows(rows, true);
    if (hadRows != !rows.isEmpty())
        refreshBody();
    else
        _copy->setVisible(!rows.isEmpty());
}

void LiveTranscriptView::setStatus(const LiveTranscriptStatus& status)
{
    if (status == _status)
        return;
    _status = status;
    refreshBody();
}

void LiveTranscriptView::setFailures(const QList<SpeakerRenameFailure>& failures)
{
    _failures->setFailures(_live ? failures : QList<SpeakerRenameFailure>());
}

TranscriptLineRow* LiveTranscriptView::rowAt(int index) const
{
    return _list->rowAt(index);
}

bool LiveTranscriptView::showsSpinner() const
{
    return _spinner != nullptr;
}

bool LiveTranscriptView::showsRefreshFailure() const
{
    return !_refreshFailed->isHidden();
}

void LiveTranscriptView::refreshBody()
{
    const bool hasRows = _list->count() > 0;
    _liveTag->setVisible(_live);
    _copy->setVisible(hasRows);
    _notice->setVisible(!_live);
    _refreshFailed->setVisible(_status.failed && hasRows);
    if (!_live)
        _failures->setFailures({});
    _list->setVisible(hasRows);

    QLayout* holder = _bodyHolder->layout();
    clearLayoutLater(holder);
    _spinner = nullptr;
    _empty = nullptr;
    auto emptyState = [this, holder](const QString& title, const QString& message) {
        _empty = new AppEmptyState(title, AppEmptyStateVariant::compact, _bodyHolder);
        if (!message.isEmpty())
            _empty->setMessage(message);
        holder->addWidget(_empty);
    };
    if (hasRows) {
        // Nothing in the body holder.
    } else if (_status.failed) {
        emptyState(QStringLiteral("Can't load the transcript"), QString());
        auto* again = new AppButton(QStringLiteral("Try again"));
        again->setObjectName(QStringLiteral("transcript-try-again"));
        again->setVariant(AppButtonVariant::secondary);
        again->setSize(AppButtonSize::sm);
        connect(again, &AppInteraction::tapped, this, [this] { Q_EMIT refreshRequested(); });
        _empty->setAction(again);
    } else if (!_status.loaded) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, _bodyHolder);
        _spinner = spinner;
        holder->addWidget(spinner);
        holder->setAlignment(spinner, Qt::AlignHCenter | Qt::AlignTop);
    } else if (_status.unreadable && _live) {
        emptyState(QStringLiteral("Can't show the transcript"), QStringLiteral("Only members of this room can follow it."));
    } else if (_live) {
        emptyState(QStringLiteral("The transcript shows up here a couple of minutes into the meeting."), QString());
    }
    if (QBoxLayout* box = qobject_cast<QBoxLayout*>(holder))
        box->addStretch(1);
    _bodyHolder->setVisible(!hasRows);
}

} // namespace tolvik
