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

ThemedLabel* historyLabel(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One line the row paints: its text elided to the room it gets.
struct HistoryRowLine
{
    QString text;
    QFont font;
    std::function<QColor()> color;
    QString key; // what tests and accessibility know the line by
};

// A row that previews its version on a click when it may; hover tints it. It paints its glyph
// and its lines itself (a history holds hundreds of rows, and a label per line costs more to make
// and polish than the row's whole paint); only its restore control is a child.
class HistoryRow final : public QWidget
{
public:
    static constexpr int kPad = 8;
    static constexpr int kGlyph = 16;
    static constexpr int kGap = 10;
    static constexpr int kLineGap = 2;

    HistoryRow(char32_t glyph, QList<HistoryRowLine> lines, bool tappable, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _glyph(glyph), _lines(std::move(lines)), _tappable(tappable), _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_Hover, tappable);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QStringList names;
        for (const HistoryRowLine& line : _lines) {
            names.append(line.text);
            _textHeight += QFontMetrics(line.font).height();
        }
        _textHeight += kLineGap * std::max<int>(0, int(_lines.size()) - 1);
        setAccessibleName(names.join(QStringLiteral(", ")));
    }

    bool tappable() const { return _tappable; }
    // The texts the row shows, top to bottom.
    QStringList lineTexts() const
    {
        QStringList texts;
        for (const HistoryRowLine& line : _lines)
            texts.append(line.text);
        return texts;
    }
    QString lineText(const QString& key) const
    {
        for (const HistoryRowLine& line : _lines)
            if (line.key == key)
                return line.text;
        return {};
    }

    // The control at the row's end (restore, or its spinner); the row lays it out.
    void setTrailing(QWidget* trailing)
    {
        _trailing = trailing;
        updateGeometry();
        placeTrailing();
    }

    QSize sizeHint() const override
    {
        int height = std::max(_textHeight, kGlyph);
        if (_trailing)
            height = std::max(height, _trailing->sizeHint().height());
        return {240, height + 2 * kPad};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { placeTrailing(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_tappable && underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, currentTokens().ink(5));
        }
        paintAppGlyph(painter, QRectF(kPad, kPad, kGlyph, kGlyph), _glyph, kGlyph, historyFaintInk());
        const int left = kPad + kGlyph + kGap;
        const int right = width() - kPad - (_trailing ? _trailing->sizeHint().width() + kGap : 0);
        int y = kPad;
        for (const HistoryRowLine& line : _lines) {
            const QFontMetrics metrics(line.font);
            painter.setFont(line.font);
            painter.setPen(line.color());
            const QString shown = metrics.elidedText(line.text, Qt::ElideRight, std::max(0, right - left));
            painter.drawText(QRect(left, y, std::max(0, right - left), metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            y += metrics.height() + kLineGap;
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    void placeTrailing()
    {
        if (!_trailing)
            return;
        const QSize size = _trailing->sizeHint();
        _trailing->setGeometry(width() - kPad - size.width(), (height() - size.height()) / 2, size.width(),
                               size.height());
    }

    char32_t _glyph;
    QList<HistoryRowLine> _lines;
    bool _tappable;
    std::function<void()> _onTap;
    QWidget* _trailing = nullptr;
    int _textHeight = 0;
};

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

QStringList DocHistoryList::rowTexts(int index) const
{
    if (index < 0 || index >= _rows.size())
        return {};
    const auto* row = dynamic_cast<const HistoryRow*>(_rows.at(index));
    return row ? row->lineTexts() : QStringList();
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
        // The fonts are made once for all rows.
        const QFont body = AppleTypography::bodyStyle().toFont();
        const QFont caption = AppleTypography::captionStyle().toFont();
        for (const HistoryEntry& entry : _inputs.entries) {
            QWidget* row = makeRow(entry, body, caption);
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

QWidget* DocHistoryList::makeRow(const HistoryEntry& entry, const QFont& body, const QFont& caption)
{
    const bool tappable = _inputs.offersPreview && historyRowPreviewable(entry);
    QPointer<DocHistoryList> self(this);
    QList<HistoryRowLine> lines;
    lines.append({historyRowLabel(entry), body, [] { return currentTokens().color(ColorRole::TextPrimary); },
                  QStringLiteral("label")});
    if (entry.isFileChange())
        if (const std::optional<QString> name = entry.snapshotFileName())
            lines.append({*name, body, [] { return currentTokens().color(ColorRole::TextSecondary); },
                          QStringLiteral("file")});
    lines.append({entry.timeAgo(_inputs.now), caption, &historyFaintInk,
                  QStringLiteral("time")});
    auto* row = new HistoryRow(
        historyRowGlyph(historyRowIcon(entry)), std::move(lines), tappable,
        [self, entry] {
            if (self)
                Q_EMIT self->previewRequested(entry);
        },
        nullptr);
    row->setObjectName(QStringLiteral("doc-history-row"));

    if (entry.isVersion()) {
        if (_inputs.restoringId == entry.id) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, row);
            spinner->setObjectName(QStringLiteral("doc-history-restoring"));
            row->setTrailing(spinner);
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
            row->setTrailing(restore);
        }
    }
    return row;
}

} // namespace tolvik
