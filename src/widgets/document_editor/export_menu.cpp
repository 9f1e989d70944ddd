#include "widgets/document_editor/export_menu.h"

#include "models/documents/document_export.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/controls/app_button.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kExportGlyph = 0xE0B2; // download

void tellFailure(const QPointer<QWidget>& place, const QString& text)
{
    if (!place || !place->isVisible())
        return;
    if (SnackBarHost* host = SnackBarHost::forWidget(place)) {
        SnackBarRequest request;
        request.text = text;
        request.tone = SnackBarTone::failure;
        host->show(std::move(request));
    }
}

QString writeTemporary(const QString& fileName, const QString& content, const QString& folder)
{
    const QString path = newTemporaryFile(fileName, QStringLiteral("document"),
                                          folder.isEmpty() ? temporaryFilesFolder() : folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(file.errorString().toStdString());
    file.close();
    return path;
}

} // namespace

ExportMenu::ExportMenu(QString title, QString markdown, ExportMenuDeps deps, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _markdown(std::move(markdown)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("export-menu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AnchoredMenuOptions options;
    options.width = 200;
    options.align = MenuAlign::end;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kExportGlyph, QStringLiteral("Export"));
            trigger->setObjectName(QStringLiteral("export-menu-trigger"));
            connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            const struct
            {
                const char* label;
                const char* value;
            } entries[] = {{"Markdown (.md)", "md"}, {"HTML (.html)", "html"}, {"Plain text (.txt)", "txt"}};
            QPointer<ExportMenu> self(this);
            for (const auto& entry : entries) {
                auto* item = new AppMenuItem(QString::fromLatin1(entry.label), 0);
                item->setObjectName(QStringLiteral("export-menu-") + QString::fromLatin1(entry.value));
                const QString value = QString::fromLatin1(entry.value);
                connect(item, &AppInteraction::tapped, this, [self, value, &controller] {
                    controller.close();
                    if (!self)
                        return;
                    QPointer<QWidget> place(self.data());
                    if (value == QLatin1String("md"))
                        spawn(self->exportMarkdown(place), "export a document as Markdown");
                    else if (value == QLatin1String("html"))
                        spawn(self->exportHtml(place), "export a document as HTML");
                    else
                        spawn(self->exportText(place), "export a document as text");
                });
                rows.append(item);
            }
            return rows;
        },
        options, this);
    row->addWidget(_menu);
}

ExportMenu::~ExportMenu() = default;

void ExportMenu::setContent(QString title, QString markdown)
{
    _title = std::move(title);
    _markdown = std::move(markdown);
}

QCoro::Task<void> ExportMenu::shareFile(QPointer<QWidget> place, QString fileName, QString content)
{
    std::exception_ptr failure;
    try {
        const QString path = writeTemporary(fileName, content, _deps.folder);
        _lastFile = path;
        SystemShareSheet* sheet = _deps.shareSheet ? _deps.shareSheet : &SystemShareSheet::desktop();
        SystemShareRequest request;
        request.files = {path};
        auto sharing = sheet->share(std::move(request));
        co_await std::move(sharing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        tellFailure(place, QStringLiteral("Export failed: ") + exceptionText(failure));
}

QCoro::Task<void> ExportMenu::exportMarkdown(QPointer<QWidget> place)
{
    return shareFile(std::move(place), _title + QStringLiteral(".md"), _markdown);
}

QCoro::Task<void> ExportMenu::exportText(QPointer<QWidget> place)
{
    return shareFile(std::move(place), _title + QStringLiteral(".txt"), _markdown);
}

QCoro::Task<void> ExportMenu::exportHtml(QPointer<QWidget> place)
{
    return shareFile(std::move(place), _title + QStringLiteral(".html"), documentHtmlPage(_title, _markdown));
}

QCoro::Task<void> ExportMenu::exportPdf(QPointer<QWidget> place)
{
    try {
        const QString path = writeTemporary(_title + QStringLiteral("_print.html"), documentPrintPage(_title, _markdown),
                                            _deps.folder);
        _lastFile = path;
        const QUrl url = QUrl::fromLocalFile(path);
        const bool opened = _deps.openUrl ? _deps.openUrl(url) : QDesktopServices::openUrl(url);
        if (!opened)
            throw std::runtime_error("the browser could not be opened");
    } catch (const std::exception& error) {
        tellFailure(place, QStringLiteral("PDF export failed: ") + QString::fromUtf8(error.what()));
    }
    co_return;
}

} // namespace tolvik
