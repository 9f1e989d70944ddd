#include "widgets/computers/terminal_files.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/keyed_list.h"
#include "widgets/computers/computer_parts.h"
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
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kFilesFolderGlyph = 0xE0D7;  // folder
constexpr char32_t kFilesLinkGlyph = 0xE102;    // link
constexpr char32_t kFilesFileGlyph = 0xE0C0;    // file
constexpr char32_t kFilesBackGlyph = 0xE048;    // arrow-left
constexpr char32_t kFilesChevronGlyph = 0xE06F; // chevron-right
constexpr char32_t kFilesRefreshGlyph = 0xE145; // refresh-cw

QFont filesCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

QLabel* filesText(const QString& text, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, filesCaptionFont, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A link of the crumbs row.
class FilesCrumb final : public AppButton
{
public:
    FilesCrumb(const QString& text, QWidget* parent) : AppButton(text, parent)
    {
        setVariant(AppButtonVariant::link);
        setSize(AppButtonSize::xs);
    }
};

// One entry of a listing, or a note under it.
class FilesRow final : public QWidget
{
public:
    explicit FilesRow(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(28);
    }
    void bind(std::optional<TerminalFolderEntry> entry, QString note, std::function<void()> tap)
    {
        _entry = std::move(entry);
        _note = std::move(note);
        _tap = std::move(tap);
        setCursor(_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(text());
        update();
    }
    QString text() const { return _entry ? _entry->name : _note; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = filesCaptionFont();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        if (!_entry) {
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(12, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, _note);
            return;
        }
        if (_hover && _tap) {
            painter.fillRect(rect(), tokens.ink(5));
        }
        const char32_t glyph = _entry->type == QLatin1String("directory") ? kFilesFolderGlyph
            : _entry->type == QLatin1String("link")                       ? kFilesLinkGlyph
                                                                          : kFilesFileGlyph;
        paintAppGlyph(painter, QRectF(12, (height() - 16) / 2.0, 16, 16), glyph, 14, tokens.ink(60));
        double right = width() - 12;
        if (_entry->type == QLatin1String("file")) {
            const QString size = fileSizeLabel(_entry->size);
            const double sizeWidth = metrics.horizontalAdvance(size);
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(right - sizeWidth, 0, sizeWidth, height()), Qt::AlignVCenter | Qt::AlignRight, size);
            right -= sizeWidth + 8;
        }
        painter.setPen(tokens.ink(_tap ? 90 : 50));
        const double left = 36;
        painter.drawText(QRectF(left, 0, std::max(0.0, right - left), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(_entry->name, Qt::ElideRight, std::max(0.0, right - left)));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && _tap && rect().contains(event->position().toPoint()))
            _tap();
    }
    void enterEvent(QEnterEvent*) override
    {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        _hover = false;
        update();
    }

private:
    std::optional<TerminalFolderEntry> _entry;
    QString _note;
    std::function<void()> _tap;
    bool _hover = false;
};

class FilesDelegate final : public KeyedListDelegate
{
public:
    using Bind = std::function<void(FilesRow*, const QString&)>;
    explicit FilesDelegate(Bind bind) : _bind(std::move(bind)) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new FilesRow(parent); }
    void bindRow(QWidget* row, const QString& key) override { _bind(static_cast<FilesRow*>(row), key); }
    int measureRow(QWidget*, const QString&, int) const override { return 28; }
    int estimateHeight(const QString&, int) const override { return 28; }

private:
    Bind _bind;
};

QString filesFolderKey(qsizetype index)
{
    return QStringLiteral("e") + QString::number(index);
}

} // namespace

TerminalFileLines::TerminalFileLines(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalFiles.lines"));
}

void TerminalFileLines::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        setFile(std::move(_lines), _widest);
}

void TerminalFileLines::setFile(QStringList lines, qsizetype widest)
{
    _lines = std::move(lines);
    _widest = widest;
    updateGeometry();
    resize(sizeHint().expandedTo(QSize(parentWidget() ? parentWidget()->width() : 0, 0)));
    update();
}

QFont TerminalFileLines::font() const
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setFamily(AppleTypography::monoFontFamily());
    return font;
}

double TerminalFileLines::letterWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M'));
}

double TerminalFileLines::lineHeight() const
{
    return std::ceil(QFontMetricsF(font()).height() * 1.2);
}

double TerminalFileLines::gutterWidth() const
{
    return double(QString::number(_lines.size()).size()) * letterWidth() + 12;
}

double TerminalFileLines::contentWidth() const
{
    return gutterWidth() + 12 + double(_widest) * letterWidth() + 12;
}

QSize TerminalFileLines::sizeHint() const
{
    return {int(std::ceil(contentWidth())), int(std::ceil(lineHeight() * double(_lines.size())))};
}

void TerminalFileLines::paintEvent(QPaintEvent* event)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setFont(font());
    const double height = lineHeight();
    const double gutter = gutterWidth();
    const qsizetype first = std::max<qsizetype>(0, qsizetype(event->rect().top() / height));
    const qsizetype last = std::min<qsizetype>(_lines.size() - 1, qsizetype(event->rect().bottom() / height));
    for (qsizetype i = first; i <= last; ++i) {
        const QRectF row(0, double(i) * height, width(), height);
        painter.setPen(tokens.ink(30));
        painter.drawText(QRectF(0, row.top(), gutter, height), Qt::AlignVCenter | Qt::AlignRight, QString::number(i + 1));
        painter.setPen(tokens.ink(90));
        painter.drawText(QRectF(gutter + 12, row.top(), width() - gutter - 12, height), Qt::AlignVCenter | Qt::AlignLeft,
                         _lines[i]);
    }
}

TerminalFiles::TerminalFiles(QString executionId, TerminalPaneSource source, QWidget* parent)
    : QWidget(parent), _executionId(std::move(executionId)), _source(std::move(source))
{
    setObjectName(QStringLiteral("terminalFiles"));
    // The crumbs scroll sideways when the path is wider than the pane.
    _crumbsScroll = new QScrollArea(this);
    _crumbsScroll->setFrameShape(QFrame::NoFrame);
    _crumbsScroll->setWidgetResizable(true);
    _crumbsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _crumbsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _crumbsScroll->viewport()->setAutoFillBackground(false);
    _crumbs = new QWidget();
    _crumbsScroll->setWidget(_crumbs);
    _crumbsRow = new QHBoxLayout(_crumbs);
    _crumbsRow->setContentsMargins(0, 0, 0, 0);
    _crumbsRow->setSpacing(2);

    _pages = new QStackedWidget(this);
    auto* folderPage = new QWidget(_pages);
    auto* folderColumn = new QVBoxLayout(folderPage);
    folderColumn->setContentsMargins(0, 4, 0, 0);
    folderColumn->setSpacing(4);
    _folderError = filesText(QString(), [] { return currentTokens().colors.destructive; }, folderPage);
    _folderError->setObjectName(QStringLiteral("terminalFiles.error"));
    _folderError->setContentsMargins(12, 0, 12, 0);
    folderColumn->addWidget(_folderError);
    _list = new KeyedList(folderPage);
    _list->setObjectName(QStringLiteral("terminalFiles.list"));
    _list->setDelegate(std::make_unique<FilesDelegate>([this](FilesRow* row, const QString& key) {
        if (!_folder)
            return row->bind(std::nullopt, QString(), nullptr);
        if (key == QLatin1String("empty"))
            return row->bind(std::nullopt, QStringLiteral("This folder is empty."), nullptr);
        if (key == QLatin1String("more"))
            return row->bind(std::nullopt, QString::number(_folder->more) + QStringLiteral(" more not listed."), nullptr);
        const qsizetype index = key.mid(1).toLongLong();
        if (index < 0 || index >= _folder->entries.size())
            return row->bind(std::nullopt, QString(), nullptr);
        const TerminalFolderEntry entry = _folder->entries[index];
        std::function<void()> tap;
        if (entry.type != QLatin1String("other")) {
            QPointer<TerminalFiles> self(this);
            tap = [self, entry] {
                if (self)
                    self->openEntry(entry);
            };
        }
        row->bind(entry, QString(), std::move(tap));
    }));
    folderColumn->addWidget(_list, 1);
    _pages->addWidget(folderPage);

    _filePage = new QWidget(_pages);
    _fileColumn = new QVBoxLayout(_filePage);
    _fileColumn->setContentsMargins(0, 4, 0, 0);
    _fileColumn->setSpacing(4);
    _pages->addWidget(_filePage);
    _linesScroll = new QScrollArea(_filePage);
    _linesScroll->hide();
    _linesScroll->setFrameShape(QFrame::NoFrame);
    _linesScroll->setWidgetResizable(false);
    _lines = new TerminalFileLines();
    _linesScroll->setWidget(_lines);

    _pane = new TerminalPane(_crumbsScroll, _pages, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pane);
    refresh();
    load(QString());
}

QString TerminalFiles::join(const QString& name) const
{
    return _path.isEmpty() ? name : _path + QLatin1Char('/') + name;
}

void TerminalFiles::closeFile()
{
    _openPath.reset();
    _openFile.reset();
    _fileError.reset();
}

void TerminalFiles::say(const QString& text)
{
    computerSay(this, text);
    Q_EMIT said(text);
}

void TerminalFiles::load(const QString& path)
{
    const quint64 generation = ++_generation;
    _loading = true;
    closeFile();
    refresh();
    spawn(runLoad(path, generation), "reading a session's folder");
}

QCoro::Task<void> TerminalFiles::runLoad(QString path, quint64 generation)
{
    QPointer<TerminalFiles> self(this);
    std::function<QCoro::Task<TerminalFolder>()> start;
    if (_source.listFiles)
        start = [read = _source.listFiles, id = _executionId, path] { return read(id, path); };
    QCoro::Task<TerminalPaneRead<TerminalFolder>> answer
        = terminalPaneRead(std::move(start), _source.backendFailure, QString::fromUtf8(kFolderFailed));
    TerminalPaneRead<TerminalFolder> read = co_await std::move(answer);
    if (!self || generation != _generation)
        co_return;
    if (read.value) {
        _folder = std::move(*read.value);
        _path = path;
        _error.reset();
    } else {
        _error = read.error;
    }
    _loading = false;
    refresh(read.value.has_value());
}

void TerminalFiles::openEntry(const TerminalFolderEntry& entry)
{
    if (entry.type == QLatin1String("directory") || entry.type == QLatin1String("link"))
        load(join(entry.name));
    else if (entry.type == QLatin1String("file"))
        view(join(entry.name));
}

void TerminalFiles::view(const QString& path)
{
    const quint64 generation = ++_generation;
    _openPath = path;
    _openFile.reset();
    _fileError.reset();
    _loading = true;
    refresh();
    spawn(runView(path, generation), "reading a session's file");
}

QCoro::Task<void> TerminalFiles::runView(QString path, quint64 generation)
{
    QPointer<TerminalFiles> self(this);
    std::function<QCoro::Task<TerminalFileText>()> start;
    if (_source.readText)
        start = [read = _source.readText, id = _executionId, path] { return read(id, path); };
    QCoro::Task<TerminalPaneRead<TerminalFileText>> answer
        = terminalPaneRead(std::move(start), _source.backendFailure, QString::fromUtf8(kFileFailed));
    TerminalPaneRead<TerminalFileText> read = co_await std::move(answer);
    if (!self || generation != _generation)
        co_return;
    if (read.value)
        _openFile = OpenTerminalFile::of(*read.value);
    else
        _fileError = read.error;
    _loading = false;
    refresh();
}

void TerminalFiles::back()
{
    ++_generation;
    closeFile();
    _loading = false;
    refresh();
}

void TerminalFiles::download(const QString& path)
{
    if (_downloading)
        return;
    _downloading = true;
    refresh();
    spawn(runDownload(path), "downloading a session's file");
}

QCoro::Task<void> TerminalFiles::runDownload(QString path)
{
    QPointer<TerminalFiles> self(this);
    const TerminalPaneSource source = _source;
    std::exception_ptr failure;
    TerminalPaneFile file;
    try {
        if (!source.readFile || !source.save)
            throw std::runtime_error("no files source");
        QCoro::Task<TerminalPaneFile> reading = source.readFile(_executionId, path);
        file = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The file is saved even when the pane has closed meanwhile.
    std::optional<TerminalPaneSaved> saved;
    if (!failure) {
        try {
            saved = source.save(file.bytes, file.name);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (failure) {
        const std::optional<TerminalPaneFailure> refusal = source.refusal(failure);
        say(refusal ? refusal->message : QString::fromUtf8(kDownloadFailed));
    } else if (saved && saved->path) {
        say(QStringLiteral("Saved ") + saved->name + QStringLiteral(" to ") + saved->location);
    }
    _downloading = false;
    refresh();
}

QStringList TerminalFiles::shownRows() const
{
    QStringList rows;
    for (int i = 0; i < _list->count(); ++i) {
        const QString key = _list->keyAt(i);
        if (key == QLatin1String("empty"))
            rows.append(QStringLiteral("This folder is empty."));
        else if (key == QLatin1String("more"))
            rows.append(QString::number(_folder->more) + QStringLiteral(" more not listed."));
        else
            rows.append(_folder->entries[key.mid(1).toLongLong()].name);
    }
    return rows;
}

QStringList TerminalFiles::crumbs() const
{
    QStringList texts;
    for (QWidget* child : _crumbs->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* button = dynamic_cast<AppButton*>(child))
            texts.append(button->label());
        else if (auto* label = dynamic_cast<TerminalElidedText*>(child))
            texts.append(label->text());
    }
    return texts;
}

void TerminalFiles::refresh(bool listingChanged)
{
    refreshTitle();
    if (_openPath) {
        refreshFile();
        _pages->setCurrentWidget(_filePage);
    } else {
        refreshFolder(listingChanged);
        _pages->setCurrentIndex(0);
    }
}

void TerminalFiles::refreshTitle()
{
    discardLayoutItems(_crumbsRow);
    QPointer<TerminalFiles> self(this);
    const auto chevron = [this] {
        auto* icon = new AppIconButton(kFilesChevronGlyph, QString(), _crumbs);
        icon->setInteractionEnabled(false);
        icon->setShowTooltip(false);
        icon->setBoxSize(14);
        icon->setIconSize(12);
        _crumbsRow->addWidget(icon);
    };
    if (_openPath) {
        auto* backButton = new AppIconButton(kFilesBackGlyph, QStringLiteral("Back to the folder"), _crumbs);
        backButton->setObjectName(QStringLiteral("terminalFiles.back"));
        backButton->setBoxSize(24);
        connect(backButton, &AppInteraction::tapped, this, [this] { back(); });
        _crumbsRow->addWidget(backButton);
    }
    auto* root = new FilesCrumb(QStringLiteral("Files"), _crumbs);
    root->setObjectName(QStringLiteral("terminalFiles.crumb"));
    connect(root, &AppInteraction::tapped, this, [this] { load(QString()); });
    _crumbsRow->addWidget(root);
    const QStringList segments = _path.isEmpty() ? QStringList() : _path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        chevron();
        auto* crumb = new FilesCrumb(segments[i], _crumbs);
        crumb->setObjectName(QStringLiteral("terminalFiles.crumb"));
        const QString upTo = segments.mid(0, i + 1).join(QLatin1Char('/'));
        connect(crumb, &AppInteraction::tapped, this, [this, upTo] { load(upTo); });
        _crumbsRow->addWidget(crumb);
    }
    if (_openPath) {
        chevron();
        auto* name = new TerminalElidedText(terminalPathName(*_openPath), [] { return TerminalPane::titleStyle().toFont(); },
                                            [] { return currentTokens().ink(90); }, _crumbs);
        _crumbsRow->addWidget(name, 1);
    } else {
        _crumbsRow->addStretch(1);
    }
    _crumbsScroll->setFixedHeight(_crumbsRow->sizeHint().height());

    QList<QWidget*> actions;
    if (_openPath) {
        const QString path = *_openPath;
        auto* downloadButton = new AppIconButton(glyphs::kDownload, QStringLiteral("Download ") + terminalPathName(path));
        downloadButton->setObjectName(QStringLiteral("terminalFiles.download"));
        downloadButton->setBoxSize(24);
        downloadButton->setInteractionEnabled(!_downloading);
        connect(downloadButton, &AppInteraction::tapped, this, [this, path] { download(path); });
        actions.append(downloadButton);
    } else if (_loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setObjectName(QStringLiteral("terminalFiles.spinner"));
        actions.append(spinner);
    } else {
        auto* refreshButton = new AppIconButton(kFilesRefreshGlyph, QStringLiteral("Read the folder again"));
        refreshButton->setObjectName(QStringLiteral("terminalFiles.refresh"));
        refreshButton->setBoxSize(24);
        connect(refreshButton, &AppInteraction::tapped, this, [this] { load(_path); });
        actions.append(refreshButton);
    }
    _pane->setActions(actions);
}

void TerminalFiles::refreshFolder(bool listingChanged)
{
    _folderError->setVisible(_error.has_value());
    _folderError->setText(_error.value_or(QString()));
    if (!listingChanged)
        return;
    QStringList keys;
    if (_folder) {
        for (qsizetype i = 0; i < _folder->entries.size(); ++i)
            keys.append(filesFolderKey(i));
        if (_folder->entries.isEmpty())
            keys.append(QStringLiteral("empty"));
        if (_folder->more > 0)
            keys.append(QStringLiteral("more"));
    }
    // Keys are places in the listing: a new listing binds every row again.
    _list->setKeys({});
    _list->setKeys(keys);
}

void TerminalFiles::refreshFile()
{
    _fileColumn->removeWidget(_linesScroll);
    discardLayoutItems(_fileColumn);
    _fileColumn->addWidget(_linesScroll, 1);
    _linesScroll->hide();
    const QString path = _openPath.value_or(QString());
    const auto downloadButton = [this, path] {
        auto* button = new AppButton(QStringLiteral("Download"), _filePage);
        button->setObjectName(QStringLiteral("terminalFiles.downloadButton"));
        button->setVariant(AppButtonVariant::outline);
        button->setSize(AppButtonSize::sm);
        button->setIcon(glyphs::kDownload);
        button->setLoading(_downloading);
        connect(button, &AppInteraction::tapped, this, [this, path] { download(path); });
        return button;
    };
    if (_fileError) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 0, 12, 0);
        auto* text = filesText(*_fileError, [] { return currentTokens().colors.destructive; }, _filePage);
        text->setObjectName(QStringLiteral("terminalFiles.fileError"));
        row->addWidget(text, 1);
        auto* retry = new AppButton(QStringLiteral("Read the file again"), _filePage);
        retry->setObjectName(QStringLiteral("terminalFiles.retry"));
        retry->setVariant(AppButtonVariant::ghost);
        retry->setSize(AppButtonSize::xs);
        retry->setTooltip(*_fileError);
        retry->setInteractionEnabled(!_loading);
        connect(retry, &AppInteraction::tapped, this, [this, path] { view(path); });
        row->addWidget(retry);
        _fileColumn->insertLayout(0, row);
        _fileColumn->addStretch(1);
        return;
    }
    if (!_openFile) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, _filePage);
        spinner->setObjectName(QStringLiteral("terminalFiles.fileSpinner"));
        _fileColumn->insertWidget(0, spinner, 1, Qt::AlignCenter);
        return;
    }
    if (!_openFile->lines) {
        auto* empty = new AppEmptyState(QStringLiteral("This file isn't text, so it can't be shown."),
                                        AppEmptyStateVariant::panel, _filePage);
        empty->setObjectName(QStringLiteral("terminalFiles.notText"));
        empty->setIcon(kFilesFileGlyph);
        empty->setMessage(fileSizeLabel(_openFile->size));
        empty->setAction(downloadButton());
        _fileColumn->insertWidget(0, empty, 1, Qt::AlignCenter);
        return;
    }
    if (_openFile->truncated) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 0, 12, 0);
        auto* text = filesText(QStringLiteral("Shown up to the first 64,000 characters; download it for the rest."),
                               [] { return currentTokens().ink(50); }, _filePage);
        text->setObjectName(QStringLiteral("terminalFiles.truncated"));
        row->addWidget(text, 1);
        row->addWidget(downloadButton());
        _fileColumn->insertLayout(0, row);
    }
    if (_lines->lines() != *_openFile->lines)
        _lines->setFile(*_openFile->lines, _openFile->widest);
    _linesScroll->show();
}

} // namespace tolvik
