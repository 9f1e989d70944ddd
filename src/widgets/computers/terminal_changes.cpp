#include "widgets/computers/terminal_changes.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kChangesGlyph = 0xE359;        // git-compare
constexpr char32_t kChangesRefreshGlyph = 0xE145; // refresh-cw
constexpr char32_t kChangesOpenGlyph = 0xE06D;    // chevron-down
constexpr char32_t kChangesClosedGlyph = 0xE06F;  // chevron-right
const QString kMinus = QStringLiteral("\u2212");
constexpr int kChangesHeader = 30;

QFont changesMono(bool italic = false)
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setFamily(AppleTypography::monoFontFamily());
    font.setItalic(italic);
    return font;
}

double changesLineHeight()
{
    return std::ceil(QFontMetricsF(changesMono()).height() * 1.3);
}

QLabel* changesCaption(const QString& text, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [] { return AppleTypography::captionStyle().toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One changed file: its header row and, while open, its hunks, painted where they show.
class ChangedFileRow final : public QWidget
{
public:
    explicit ChangedFileRow(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    void bind(const DiffFile* file, bool open, std::function<void()> toggle, bool cutNote)
    {
        if (file != _file || open != _open) {
            _offsets.clear();
            _widths.clear();
        }
        _file = file;
        _open = open;
        _toggle = std::move(toggle);
        _cutNote = cutNote;
        setCursor(_file ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(_file ? terminalChangedFileTitle(*_file) : QString());
        update();
    }
    static int heightOf(const DiffFile* file, bool open)
    {
        if (!file)
            return kChangesHeader;
        if (!open)
            return kChangesHeader;
        const double line = changesLineHeight();
        double height = kChangesHeader + (file->binary ? line : 0);
        for (const DiffHunk& hunk : file->hunks)
            height += line * double(1 + hunk.lines.size());
        return int(std::ceil(height)) + 4;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont caption = AppleTypography::captionStyle().toFont();
        if (!_file) {
            painter.setFont(caption);
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(12, 0, width() - 24, kChangesHeader), Qt::AlignVCenter | Qt::AlignLeft,
                             QStringLiteral("The rest was cut at the computer's output limit."));
            return;
        }
        paintHeader(painter, tokens, caption);
        if (!_open)
            return;
        const double line = changesLineHeight();
        double y = kChangesHeader;
        const QFont mono = changesMono();
        const QFontMetricsF monoMetrics(mono);
        painter.setFont(mono);
        if (_file->binary) {
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(12, y, width() - 24, line), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Binary file"));
            y += line;
        }
        const QRect shown = event->rect();
        for (qsizetype h = 0; h < _file->hunks.size(); ++h) {
            const DiffHunk& hunk = _file->hunks[h];
            // Each hunk scrolls sideways by itself.
            const double offset = _offsets.value(h, 0);
            const double span = std::max<double>(width(), hunkWidth(h)) + offset;
            painter.save();
            painter.translate(-offset, 0);
            if (y + line >= shown.top() && y <= shown.bottom()) {
                painter.fillRect(QRectF(0, y, span, line), tokens.ink(5));
                painter.setPen(withOpacity(tokens.ink(90), 0.5));
                painter.drawText(QRectF(12, y, span - 24, line), Qt::AlignVCenter | Qt::AlignLeft, hunk.header);
            }
            y += line;
            for (const DiffLine& diffLine : hunk.lines) {
                if (y + line >= shown.top() && y <= shown.bottom())
                    paintLine(painter, tokens, diffLine, QRectF(0, y, span, line));
                y += line;
            }
            painter.restore();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && _toggle && event->position().y() < kChangesHeader)
            _toggle();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const qsizetype hunk = hunkAt(event->position().y());
        const int dx = event->angleDelta().x() != 0 ? event->angleDelta().x()
            : (event->modifiers() & Qt::ShiftModifier)  ? event->angleDelta().y()
                                                        : 0;
        if (hunk < 0 || dx == 0) {
            event->ignore(); // the list scrolls
            return;
        }
        const double widest = std::max(0.0, hunkWidth(hunk) - width());
        _offsets[hunk] = std::clamp(_offsets.value(hunk, 0) - dx / 2.0, 0.0, widest);
        update();
        event->accept();
    }

private:
    // The hunk under a point of the row, or -1.
    qsizetype hunkAt(double y) const
    {
        if (!_file || !_open)
            return -1;
        const double line = changesLineHeight();
        double top = kChangesHeader + (_file->binary ? line : 0);
        for (qsizetype h = 0; h < _file->hunks.size(); ++h) {
            const double bottom = top + line * double(1 + _file->hunks[h].lines.size());
            if (y >= top && y < bottom)
                return h;
            top = bottom;
        }
        return -1;
    }
    // The width the hunk's longest line needs, measured once.
    double hunkWidth(qsizetype h) const
    {
        if (const auto it = _widths.constFind(h); it != _widths.constEnd())
            return *it;
        const QFontMetricsF metrics(changesMono());
        const DiffHunk& hunk = _file->hunks[h];
        double widest = metrics.horizontalAdvance(hunk.header) + 24;
        for (const DiffLine& line : hunk.lines)
            widest = std::max(widest, metrics.horizontalAdvance(line.text) + 96 + 12);
        _widths.insert(h, widest);
        return widest;
    }

    void paintHeader(QPainter& painter, const AppTokens& tokens, const QFont& caption)
    {
        paintAppGlyph(painter, QRectF(8, (kChangesHeader - 16) / 2.0, 16, 16),
                      _open ? kChangesOpenGlyph : kChangesClosedGlyph, 12, tokens.ink(50));
        const QFontMetricsF captionMetrics(caption);
        const QString added = QStringLiteral("+") + QString::number(_file->added) + QLatin1Char(' ');
        const QString removed = kMinus + QString::number(_file->removed);
        const double removedWidth = captionMetrics.horizontalAdvance(removed);
        const double addedWidth = captionMetrics.horizontalAdvance(added);
        double right = width() - 12;
        painter.setFont(caption);
        painter.setPen(tokens.colors.destructive);
        painter.drawText(QRectF(right - removedWidth, 0, removedWidth, kChangesHeader), Qt::AlignVCenter, removed);
        right -= removedWidth;
        painter.setPen(tokens.colors.success);
        painter.drawText(QRectF(right - addedWidth, 0, addedWidth, kChangesHeader), Qt::AlignVCenter, added);
        right -= addedWidth + 8;
        QString word;
        switch (_file->status) {
        case DiffFile::Status::added:
            word = QStringLiteral("new");
            break;
        case DiffFile::Status::deleted:
            word = QStringLiteral("deleted");
            break;
        case DiffFile::Status::renamed:
            word = QStringLiteral("renamed");
            break;
        case DiffFile::Status::modified:
            break;
        }
        if (!word.isEmpty()) {
            const double wordWidth = captionMetrics.horizontalAdvance(word);
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(right - wordWidth, 0, wordWidth, kChangesHeader), Qt::AlignVCenter, word);
            right -= wordWidth + 8;
        }
        const QFont mono = changesMono();
        painter.setFont(mono);
        painter.setPen(tokens.ink(90));
        const double left = 28;
        painter.drawText(QRectF(left, 0, std::max(0.0, right - left), kChangesHeader), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(mono).elidedText(terminalChangedFileTitle(*_file), Qt::ElideRight,
                                                        std::max(0.0, right - left)));
    }
    static void paintLine(QPainter& painter, const AppTokens& tokens, const DiffLine& line, const QRectF& row)
    {
        if (line.kind == DiffLine::Kind::added)
            painter.fillRect(row, withOpacity(tokens.colors.success, 0.1));
        else if (line.kind == DiffLine::Kind::removed)
            painter.fillRect(row, withOpacity(tokens.colors.destructive, 0.1));
        painter.setFont(changesMono());
        painter.setPen(tokens.ink(30));
        if (line.oldNumber)
            painter.drawText(QRectF(row.left(), row.top(), 36, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                             QString::number(*line.oldNumber));
        if (line.newNumber)
            painter.drawText(QRectF(row.left() + 40, row.top(), 36, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                             QString::number(*line.newNumber));
        const QString sign = line.kind == DiffLine::Kind::added ? QStringLiteral("+")
            : line.kind == DiffLine::Kind::removed              ? kMinus
                                                                : QString();
        painter.setPen(tokens.ink(60));
        painter.drawText(QRectF(row.left() + 80, row.top(), 16, row.height()), Qt::AlignCenter, sign);
        const bool note = line.kind == DiffLine::Kind::note;
        painter.setFont(changesMono(note));
        painter.setPen(note ? tokens.ink(50) : tokens.ink(90));
        painter.drawText(QRectF(row.left() + 96, row.top(), row.width() - 96 - 12, row.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, line.text);
    }

    const DiffFile* _file = nullptr;
    bool _open = false;
    bool _cutNote = false;
    QHash<qsizetype, double> _offsets;
    mutable QHash<qsizetype, double> _widths;
    std::function<void()> _toggle;
};

class ChangesDelegate final : public KeyedListDelegate
{
public:
    using Bind = std::function<void(ChangedFileRow*, const QString&)>;
    using Measure = std::function<int(const QString&)>;
    ChangesDelegate(Bind bind, Measure measure) : _bind(std::move(bind)), _measure(std::move(measure)) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new ChangedFileRow(parent); }
    void bindRow(QWidget* row, const QString& key) override { _bind(static_cast<ChangedFileRow*>(row), key); }
    int measureRow(QWidget*, const QString& key, int) const override { return _measure(key); }
    int estimateHeight(const QString& key, int) const override { return _measure(key); }

private:
    Bind _bind;
    Measure _measure;
};

} // namespace

TerminalChangesSummary terminalChangesSummary(const QList<DiffFile>& files)
{
    qint64 added = 0;
    qint64 removed = 0;
    for (const DiffFile& file : files) {
        added += file.added;
        removed += file.removed;
    }
    return TerminalChangesSummary{QString::number(files.size()) + (files.size() == 1 ? QStringLiteral(" file ")
                                                                                      : QStringLiteral(" files ")),
                                  QStringLiteral("+") + QString::number(added) + QLatin1Char(' '),
                                  kMinus + QString::number(removed)};
}

QString terminalChangedFileTitle(const DiffFile& file)
{
    if (file.status == DiffFile::Status::renamed && file.oldPath)
        return *file.oldPath + QStringLiteral(" \u2192 ") + file.path;
    return file.path;
}

TerminalChanges::TerminalChanges(QString executionId, QString revision, TerminalPaneSource source, QWidget* parent)
    : QWidget(parent), _executionId(std::move(executionId)), _revision(std::move(revision)), _source(std::move(source))
{
    setObjectName(QStringLiteral("terminalChanges"));
    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(TerminalPane::titleText(QStringLiteral("Changes"), title));
    _summaryFiles = changesCaption(QString(), [] { return currentTokens().ink(50); }, title);
    _summaryAdded = changesCaption(QString(), [] { return currentTokens().colors.success; }, title);
    _summaryRemoved = changesCaption(QString(), [] { return currentTokens().colors.destructive; }, title);
    auto* counts = new QHBoxLayout();
    counts->setSpacing(0);
    counts->addWidget(_summaryFiles);
    counts->addWidget(_summaryAdded);
    counts->addWidget(_summaryRemoved);
    titleRow->addLayout(counts);
    titleRow->addStretch(1);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    _errorLabel = changesCaption(QString(), [] { return currentTokens().colors.destructive; }, body);
    _errorLabel->setObjectName(QStringLiteral("terminalChanges.error"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(12, 0, 12, 0);
    column->addWidget(_errorLabel);
    _shared = changesCaption(QString(), [] { return currentTokens().ink(50); }, body);
    _shared->setObjectName(QStringLiteral("terminalChanges.shared"));
    _shared->setWordWrap(true);
    _shared->setContentsMargins(12, 0, 12, 0);
    column->addWidget(_shared);
    _pages = new QStackedWidget(body);
    auto* nothing = new QWidget(_pages);
    _pages->addWidget(nothing);
    _empty = new AppEmptyState(QString(), AppEmptyStateVariant::list, _pages);
    _empty->setObjectName(QStringLiteral("terminalChanges.empty"));
    _empty->setIcon(kChangesGlyph);
    _pages->addWidget(_empty);
    _list = new KeyedList(_pages);
    _list->setObjectName(QStringLiteral("terminalChanges.list"));
    _list->setDelegate(std::make_unique<ChangesDelegate>(
        [this](ChangedFileRow* row, const QString& key) {
            if (key == QLatin1String("cut"))
                return row->bind(nullptr, false, nullptr, true);
            const qsizetype index = key.mid(1).toLongLong();
            if (index < 0 || index >= _files.size())
                return row->bind(nullptr, false, nullptr, false);
            QPointer<TerminalChanges> self(this);
            row->bind(&_files[index], fileOpen(index), [self, index] {
                if (self)
                    self->toggleFile(index);
            }, false);
        },
        [this](const QString& key) {
            if (key == QLatin1String("cut"))
                return ChangedFileRow::heightOf(nullptr, false);
            const qsizetype index = key.mid(1).toLongLong();
            if (index < 0 || index >= _files.size())
                return ChangedFileRow::heightOf(nullptr, false);
            return ChangedFileRow::heightOf(&_files[index], fileOpen(index));
        }));
    _pages->addWidget(_list);
    column->addWidget(_pages, 1);

    _pane = new TerminalPane(title, body, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pane);
    refresh();
    reload();
}

void TerminalChanges::setRevision(const QString& revision)
{
    if (revision == _revision)
        return;
    _revision = revision;
    reload();
}

void TerminalChanges::setExecutionId(const QString& executionId)
{
    if (executionId == _executionId)
        return;
    _executionId = executionId;
    reload();
}

void TerminalChanges::reload()
{
    const quint64 generation = ++_generation;
    _loading = true;
    ++_readsStarted;
    refresh();
    spawn(runLoad(generation), "reading a session's changes");
}

QCoro::Task<void> TerminalChanges::runLoad(quint64 generation)
{
    QPointer<TerminalChanges> self(this);
    std::function<QCoro::Task<TerminalDiff>()> start;
    if (_source.diff)
        start = [read = _source.diff, id = _executionId] { return read(id); };
    QCoro::Task<TerminalPaneRead<TerminalDiff>> answer
        = terminalPaneRead(std::move(start), _source.backendFailure, QString::fromUtf8(kReadFailed));
    TerminalPaneRead<TerminalDiff> read = co_await std::move(answer);
    if (!self || generation != _generation)
        co_return;
    if (read.value) {
        _files = parseUnifiedDiff(read.value->diff);
        _diff = std::move(*read.value);
        _open.clear();
        _error.reset();
    } else {
        _error = read.error;
    }
    _loading = false;
    refresh(read.value.has_value());
}

bool TerminalChanges::fileOpen(qsizetype index) const
{
    if (const auto it = _open.constFind(index); it != _open.constEnd())
        return *it;
    return index >= 0 && index < _files.size() && _files[index].hunkLineCount() <= kDiffUnfoldedLines;
}

void TerminalChanges::toggleFile(qsizetype index)
{
    if (index < 0 || index >= _files.size())
        return;
    _open[index] = !fileOpen(index);
    _list->keyChanged(QStringLiteral("f") + QString::number(index));
}

QStringList TerminalChanges::rowKeys() const
{
    QStringList keys;
    for (int i = 0; i < _list->count(); ++i)
        keys.append(_list->keyAt(i));
    return keys;
}

QString TerminalChanges::summaryText() const
{
    return _summaryFiles->text() + _summaryAdded->text() + _summaryRemoved->text();
}

void TerminalChanges::refresh(bool diffChanged)
{
    const bool anyFiles = !_files.isEmpty();
    const TerminalChangesSummary summary = terminalChangesSummary(_files);
    _summaryFiles->setText(anyFiles ? summary.files : QString());
    _summaryAdded->setText(anyFiles ? summary.added : QString());
    _summaryRemoved->setText(anyFiles ? summary.removed : QString());
    _summaryFiles->setVisible(anyFiles);
    _summaryAdded->setVisible(anyFiles);
    _summaryRemoved->setVisible(anyFiles);

    QList<QWidget*> actions;
    if (_loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setObjectName(QStringLiteral("terminalChanges.spinner"));
        actions.append(spinner);
    } else {
        auto* again = new AppIconButton(kChangesRefreshGlyph, QStringLiteral("Read the changes again"));
        again->setObjectName(QStringLiteral("terminalChanges.refresh"));
        again->setBoxSize(24);
        connect(again, &AppInteraction::tapped, this, [this] { reload(); });
        actions.append(again);
    }
    _pane->setActions(actions);

    _errorLabel->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    const std::optional<QString> shared = _diff ? _diff->sharedNote() : std::nullopt;
    _shared->setVisible(shared.has_value());
    _shared->setText(shared.value_or(QString()));

    if (!_diff) {
        _pages->setCurrentIndex(0);
        return;
    }
    if (_files.isEmpty()) {
        _empty->titleLabel()->setText(_diff->message);
        _pages->setCurrentWidget(_empty);
        return;
    }
    if (diffChanged) {
        QStringList keys;
        for (qsizetype i = 0; i < _files.size(); ++i)
            keys.append(QStringLiteral("f") + QString::number(i));
        if (_diff->truncated)
            keys.append(QStringLiteral("cut"));
        // Every key names a place in the new diff: all rows bind again.
        _list->setKeys({});
        _list->setKeys(keys);
    }
    _pages->setCurrentWidget(_list);
}

} // namespace tolvik
