#include "screens/settings/source_imports.h"

#include "core/connectors/import_progress.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "utils/async/spawn.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcSourceImports, "tolvik.settings.imports")

constexpr char32_t kSourceImportsFailedGlyph = 0xE077;  // alert-circle
constexpr char32_t kSourceImportsDoneGlyph = 0xE07C;    // check-circle
constexpr char32_t kSourceImportsRunningGlyph = 0xE145; // refresh-cw

QString sourceImportsNormal(const QString& text)
{
    return text.trimmed().toLower();
}

void sourceImportsLogListFailure(const QString& sourceType, const QString& error)
{
    qCWarning(lcSourceImports).noquote() << QStringLiteral("[SourceImports] ") + sourceType
                                                + QStringLiteral(" list failed: ") + error;
}

std::optional<ExternalImport> sourceImportsRead(const Json& row)
{
    try {
        return ExternalImport::fromJson(row);
    } catch (const std::exception&) {
        // A row of the wrong shape names no import.
        return std::nullopt;
    }
}

QString sourceImportsRowId(const Json& row)
{
    const auto id = row.find("id");
    if (id == row.end() || id->is_null())
        return QString();
    return id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString::fromStdString(id->dump());
}

} // namespace

std::optional<ExternalImport> sourceImportFor(const QList<Json>& rows, const std::optional<QString>& key)
{
    if (!key) {
        if (rows.isEmpty())
            return std::nullopt;
        return sourceImportsRead(rows.first());
    }
    const QString wanted = sourceImportsNormal(*key);
    for (const Json& row : rows) {
        const auto ref = row.find("source_ref");
        const QString sourceRef = ref != row.end() && ref->is_string() ? QString::fromStdString(ref->get<std::string>())
                                                                        : QString();
        if (sourceImportsNormal(sourceRef) == wanted)
            return sourceImportsRead(row);
    }
    return std::nullopt;
}

QList<Json> importsOfSource(const QList<Json>& rows, const QString& sourceType)
{
    QList<Json> mine;
    const std::string wanted = sourceType.toStdString();
    for (const Json& row : rows) {
        const auto type = row.find("source_type");
        if (type != row.end() && type->is_string() && type->get<std::string>() == wanted)
            mine.append(row);
    }
    return mine;
}

SourceImports::SourceImports(QString sourceType, SyncAction syncAction, ContentBuilder builder, Options options,
                             QWidget* parent)
    : QWidget(parent), _sourceType(std::move(sourceType)), _syncAction(std::move(syncAction)),
      _builder(std::move(builder)), _options(std::move(options)),
      _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("source-imports-") + _sourceType);
    if (!_options.calls.list)
        _options.calls = LibraryImportCalls::withTokens(_options.tokens);
    _column->setContentsMargins(0, 0, 0, 0);
    redraw();
}

SourceImports::~SourceImports()
{
    if (_live)
        _live->dispose();
}

void SourceImports::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_live)
        return;
    _live = importProgressCatchUp(this, _options.progress, _options.onConnect, &SourceImports::applyProgress,
                                  &SourceImports::load, _sourceType);
}

QCoro::Task<void> SourceImports::load()
{
    QPointer<SourceImports> self(this);
    const QString sourceType = _sourceType;
    const auto list = _options.calls.list;
    QList<Json> rows;
    QString failure;
    bool ok = true;
    try {
        rows = co_await list(std::nullopt);
    } catch (const std::exception& error) {
        ok = false;
        failure = LibraryImportCalls::failureText(error);
    }
    if (!ok) {
        sourceImportsLogListFailure(sourceType, failure);
        if (self)
            ++self->_loads;
        co_return;
    }
    if (!self)
        co_return;
    ++self->_loads;
    self->setRows(importsOfSource(rows, sourceType));
}

QCoro::Task<void> SourceImports::applyProgress(Json data)
{
    const std::optional<QList<Json>> next = applyImportProgress(_rows, data);
    if (next) {
        setRows(*next);
    } else if (_live) {
        // An import this list does not know yet: read them all again.
        _live->run();
    }
    co_return;
}

void SourceImports::setRows(QList<Json> rows)
{
    _rows = std::move(rows);
    redraw();
}

std::optional<ExternalImport> SourceImports::importFor(const std::optional<QString>& key) const
{
    return sourceImportFor(_rows, key);
}

bool SourceImports::isSyncing(const std::optional<QString>& key) const
{
    return _syncing.contains(key);
}

void SourceImports::setSyncing(const std::optional<QString>& key, bool on)
{
    if (on && !_syncing.contains(key))
        _syncing.append(key);
    else if (!on)
        _syncing.removeAll(key);
    redraw();
}

QCoro::Task<QString> SourceImports::sync(std::optional<QString> key)
{
    QPointer<SourceImports> self(this);
    setSyncing(key, true);
    SyncAction action = _syncAction;
    QString effect;
    std::exception_ptr failure;
    try {
        if (action)
            effect = co_await action(key);
        if (self)
            co_await self->load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setSyncing(key, false);
    if (failure)
        std::rethrow_exception(failure);
    co_return effect;
}

QCoro::Task<void> SourceImports::remove(ExternalImport item)
{
    QPointer<SourceImports> self(this);
    const auto removeImport = _options.calls.remove;
    const QString id = item.id;
    co_await removeImport(id);
    if (!self)
        co_return;
    QList<Json> kept;
    for (const Json& row : std::as_const(self->_rows)) {
        if (sourceImportsRowId(row) != id)
            kept.append(row);
    }
    self->setRows(std::move(kept));
}

void SourceImports::redraw()
{
    QWidget* next = _builder ? _builder(*this) : nullptr;
    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = next;
    if (next) {
        next->setParent(this);
        _column->addWidget(next);
        next->show();
    }
}

// ---- progress bar ----------------------------------------------------------

ImportProgressBar::ImportProgressBar(std::optional<double> value, QWidget* parent) : QWidget(parent), _value(value)
{
    setObjectName(QStringLiteral("import-progress-bar"));
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _motion.setInterval(40);
    connect(&_motion, &QTimer::timeout, this, [this] {
        _phase = (_phase + 1) % 100;
        update();
    });
}

void ImportProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_value)
        _motion.start();
}

void ImportProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _motion.stop();
}

void ImportProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, tokens.ink(10));
    QRectF fill = track;
    if (_value) {
        fill.setWidth(track.width() * std::clamp(*_value, 0.0, 1.0));
    } else {
        // A third of the track sweeping across.
        const double part = track.width() / 3;
        fill = QRectF(track.left() - part + (track.width() + part) * (_phase / 100.0), track.top(), part, track.height());
        fill = fill.intersected(track);
    }
    if (fill.width() <= 0)
        return;
    QPainterPath fillPath;
    fillPath.addRoundedRect(fill, radius, radius);
    painter.fillPath(fillPath, tokens.color(ColorRole::Accent));
}

// ---- progress row ----------------------------------------------------------

QString ImportProgressRow::statusText(const ExternalImport& item)
{
    if (item.isCompleted())
        return QStringLiteral("Done");
    if (item.isFailed())
        return QStringLiteral("Failed");
    if (item.fileCount < 1)
        return item.status;
    return QString::number(item.filesProcessed) + QStringLiteral(" / ") + QString::number(item.fileCount)
           + QStringLiteral(" files");
}

ImportProgressRow::ImportProgressRow(ExternalImport item, QWidget* parent) : QWidget(parent), _import(std::move(item))
{
    setObjectName(QStringLiteral("import-progress-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    char32_t glyph = kSourceImportsRunningGlyph;
    std::function<QColor()> color = [] { return currentTokens().color(ColorRole::Accent); };
    if (_import.isFailed()) {
        glyph = kSourceImportsFailedGlyph;
        color = [] { return currentTokens().color(ColorRole::Error); };
    } else if (_import.isCompleted()) {
        glyph = kSourceImportsDoneGlyph;
        color = [] { return currentTokens().colors.success; };
    }
    auto* icon = new GlyphLabel(glyph, 16, color, this);
    icon->setObjectName(QStringLiteral("import-progress-icon"));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* source = new SettingsText(_import.sourceRef, SettingsText::Role::body, {}, this);
    source->setObjectName(QStringLiteral("import-progress-source"));
    source->setTextFormat(Qt::PlainText);
    source->setWordWrap(false);
    source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(source, 1);
    auto* status = new SettingsText(statusText(_import), SettingsText::Role::caption, {}, this);
    status->setObjectName(QStringLiteral("import-progress-status"));
    status->setTextFormat(Qt::PlainText);
    line->addWidget(status, 0, Qt::AlignVCenter);
    column->addLayout(line);
    if (_import.isFailed() && _import.errorMessage && !_import.errorMessage->isEmpty()) {
        auto* error = new SettingsText(*_import.errorMessage, SettingsText::Role::caption,
                                       [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); }, this);
        error->setObjectName(QStringLiteral("import-progress-error"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        column->addWidget(error);
        _error = error;
    }
    if (_import.isRunning()) {
        _bar = new ImportProgressBar(_import.progress(), this);
        column->addWidget(_bar);
    }
}

void ImportProgressRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.ink(5));
}

} // namespace tolvik
