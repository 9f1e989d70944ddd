#include "widgets/history/doc_history_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kHistoryRestoreGlyph = 0xE148;  // rotate-ccw
constexpr char32_t kHistoryFileGlyph = 0xE0C0;     // file
constexpr char32_t kHistoryMergeInGlyph = 0xE048;  // arrow-left
constexpr char32_t kHistoryMergeOutGlyph = 0xE0B9; // arrow-up-right
constexpr char32_t kHistoryEditGlyph = 0xE1F9;     // pencil

char32_t historyRowGlyph(HistoryRowIcon icon)
{
    switch (icon) {
    case HistoryRowIcon::restore:
        return kHistoryRestoreGlyph;
    case HistoryRowIcon::fileReplaced:
        return kHistoryFileGlyph;
    case HistoryRowIcon::mergeIn:
        return kHistoryMergeInGlyph;
    case HistoryRowIcon::mergeOut:
        return kHistoryMergeOutGlyph;
    case HistoryRowIcon::edit:
        break;
    }
    return kHistoryEditGlyph;
}

QColor historyFaintInk()
{
    QColor color = currentTokens().color(ColorRole::TextSecondary);
    color.setAlphaF(color.alphaF() * 0.5);
    return color;
}

class HistoryRowGlyph final : public QWidget
{
public:
    HistoryRowGlyph(char32_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), _glyph, 16, historyFaintInk());
    }

private:
    char32_t _glyph;
};

// A row that previews its version on a click when it may; hover tints it.
class HistoryRow final : public QWidget
{
public:
    HistoryRow(bool tappable, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _tappable(tappable), _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_Hover, tappable);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
    }

    bool tappable() const { return _tappable; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_tappable || !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, currentTokens().ink(5));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _tappable;
    std::function<void()> _onTap;
};

ThemedLabel* historyLabel(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

HistoryRowIcon historyRowIcon(const HistoryEntry& entry)
{
    if (entry.changeType == QLatin1String("restore"))
        return HistoryRowIcon::restore;
    if (entry.isFileChange())
        return HistoryRowIcon::fileReplaced;
    if (entry.changeType == QLatin1String("merge_in"))
        return HistoryRowIcon::mergeIn;
    if (entry.changeType == QLatin1String("merge_out"))
        return HistoryRowIcon::mergeOut;
    return HistoryRowIcon::edit;
}

QString historyRowLabel(const HistoryEntry& entry)
{
    if (entry.summary && !entry.summary->isEmpty())
        return *entry.summary;
    if (entry.isFileChange())
        return QStringLiteral("Replaced the file");
    if (entry.versionNumber)
        return QStringLiteral("Version ") + QString::number(*entry.versionNumber);
    return entry.changeType;
}

bool historyRowPreviewable(const HistoryEntry& entry)
{
    return entry.isVersion() && !entry.isFileChange() && entry.snapshotBody().has_value();
}

DocHistoryList::DocHistoryList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doc-history-list"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

void DocHistoryList::setInputs(DocHistoryListInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QString DocHistoryList::stateText() const
{
    return _stateText;
}

bool DocHistoryList::spinnerShown() const
{
    return _spinner;
}

void DocHistoryList::rebuild()
{
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _rows.clear();
    _stateText.clear();
    _spinner = false;

    const TextStyle small = AppleTypography::bodySmStyle();
    if (_inputs.loading && _inputs.entries.isEmpty()) {
        _spinner = true;
        _body = new QWidget(this);
        auto* box = new QVBoxLayout(_body);
        box->setContentsMargins(32, 32, 32, 32);
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, _body);
        spinner->setObjectName(QStringLiteral("doc-history-spinner"));
        box->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
        box->addStretch(1);
    } else if (_inputs.entries.isEmpty()) {
        _stateText = _inputs.failed ? QStringLiteral("Couldn't load the history")
                                    : QStringLiteral("No version history yet");
        _body = new QWidget(this);
        auto* box = new QVBoxLayout(_body);
        box->setContentsMargins(24, 24, 24, 24);
        box->setSpacing(8);
        box->addStretch(1);
        auto* text = historyLabel(_stateText, small, historyFaintInk, _body);
        text->setObjectName(QStringLiteral("doc-history-state"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->addWidget(text);
        if (_inputs.failed) {
            auto* retry = new AppButton(QStringLiteral("Retry"), _body);
            retry->setObjectName(QStringLiteral("doc-history-retry"));
            retry->setVariant(AppButtonVariant::link);
            retry->setSize(AppButtonSize::sm);
            connect(retry, &AppInteraction::tapped, this, &DocHistoryList::retryRequested);
            box->addWidget(retry, 0, Qt::AlignHCenter);
        }
        box->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget(scroll);
        inner->setAutoFillBackground(false);
        auto* list = new QVBoxLayout(inner);
        list->setContentsMargins(12, 12, 12, 12);
        list->setSpacing(4);
        for (const HistoryEntry& entry : _inputs.entries) {
            QWidget* row = makeRow(entry);
            list->addWidget(row);
            _rows.append(row);
        }
        list->addStretch(1);
        scroll->setWidget(inner);
        scroll->viewport()->setAutoFillBackground(false);
        _body = scroll;
    }
    _column->addWidget(_body, 1);
}

QWidget* DocHistoryList::makeRow(const HistoryEntry& entry)
{
    const bool tappable = _inputs.offersPreview && historyRowPreviewable(entry);
    QPointer<DocHistoryList> self(this);
    auto* row = new HistoryRow(
        tappable,
        [self, entry] {
            if (self)
                Q_EMIT self->previewRequested(entry);
        },
        nullptr);
    row->setObjectName(QStringLiteral("doc-history-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(10);
    line->addWidget(new HistoryRowGlyph(historyRowGlyph(historyRowIcon(entry)), row), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const TextStyle body = AppleTypography::bodyStyle();
    auto* label = historyLabel(historyRowLabel(entry), body, [] { return currentTokens().color(ColorRole::TextPrimary); },
                               row);
    label->setObjectName(QStringLiteral("doc-history-label"));
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(label);
    if (entry.isFileChange())
        if (const std::optional<QString> name = entry.snapshotFileName()) {
            auto* file = historyLabel(*name, body, [] { return currentTokens().color(ColorRole::TextSecondary); }, row);
            file->setObjectName(QStringLiteral("doc-history-file"));
            file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(file);
        }
    auto* when = historyLabel(entry.timeAgo(_inputs.now), AppleTypography::captionStyle(), historyFaintInk, row);
    when->setObjectName(QStringLiteral("doc-history-time"));
    texts->addWidget(when);
    line->addLayout(texts, 1);

    if (entry.isVersion()) {
        if (_inputs.restoringId == entry.id) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, row);
            spinner->setObjectName(QStringLiteral("doc-history-restoring"));
            line->addWidget(spinner, 0, Qt::AlignVCenter);
        } else {
            auto* restore = new AppButton(QStringLiteral("Restore"), row);
            restore->setObjectName(QStringLiteral("doc-history-restore"));
            restore->setVariant(AppButtonVariant::ghost);
            restore->setSize(AppButtonSize::xs);
            restore->setInteractionEnabled(!_inputs.restoringId.has_value());
            connect(restore, &AppInteraction::tapped, this, [self, entry] {
                if (self)
                    Q_EMIT self->restoreRequested(entry);
            });
            line->addWidget(restore, 0, Qt::AlignVCenter);
        }
    }
    return row;
}

} // namespace tolvik
