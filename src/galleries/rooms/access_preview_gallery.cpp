#include "galleries/rooms/access_preview_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "screens/room_info/room_access/access_preview_panel.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

AccessPreview accessPreviewGalleryAnswer(QStringList gaining, qint64 visible, QStringList losing, int unpinned)
{
    AccessPreview preview;
    preview.actorsGainingAccess = std::move(gaining);
    preview.messagesBecomingVisible = visible;
    preview.actorsLosingAccess = std::move(losing);
    for (int i = 0; i < unpinned; ++i)
        preview.unpinnedMessageIds.append(QStringLiteral("m%1").arg(i));
    return preview;
}

void accessPreviewGalleryAdd(QVBoxLayout* column, const QString& caption, AccessPreviewPanelInputs inputs,
                             QWidget* parent)
{
    auto* title = new QLabel(caption, parent);
    title->setTextFormat(Qt::PlainText);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, currentTokens().colors.tertiaryLabel);
    title->setPalette(palette);
    column->addWidget(title);
    const QHash<QString, QString> names = {{QStringLiteral("u-ann"), QStringLiteral("Ann Berg")},
                                           {QStringLiteral("u-bob"), QStringLiteral("Bob Lind")},
                                           {QStringLiteral("u-cy"), QStringLiteral("Cy Moss")},
                                           {QStringLiteral("u-dee"), QStringLiteral("Dee Park")}};
    auto* panel = new AccessPreviewPanel(names, parent);
    panel->setInputs(std::move(inputs));
    column->addWidget(panel);
}

} // namespace

std::unique_ptr<QWidget> createAccessPreviewGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("access-preview-gallery"));
    page->resize(460, 640);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    page->setPalette(palette);

    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    const QString messages = QStringLiteral("these messages");
    accessPreviewGalleryAdd(column, QStringLiteral("Gaining, named"),
                            {accessPreviewGalleryAnswer({"u-ann", "u-bob", "u-cy", "u-dee"}, 14, {}, 0), false,
                             messages, QStringLiteral("Design")},
                            page.get());
    accessPreviewGalleryAdd(column, QStringLiteral("Nobody gains, someone loses, two unpinned"),
                            {accessPreviewGalleryAnswer({}, 0, {"u-bob", "u-x"}, 2), false, QStringLiteral("this thread"),
                             QStringLiteral("Design")},
                            page.get());
    accessPreviewGalleryAdd(column, QStringLiteral("Shared with a note"),
                            {accessPreviewGalleryAnswer({"u-x"}, 1, {}, 1), false, QStringLiteral("this conversation"),
                             QStringLiteral("Design"), true, QStringLiteral("Replies stay shared until you unshare.")},
                            page.get());
    accessPreviewGalleryAdd(column, QStringLiteral("Loading"), {std::nullopt, true, messages}, page.get());
    AccessPreviewPanelInputs failed{accessPreviewGalleryAnswer({"u-ann"}, 1, {}, 0), true, messages};
    failed.errorText = QStringLiteral("Couldn't check who would get access.");
    accessPreviewGalleryAdd(column, QStringLiteral("Failed"), failed, page.get());
    column->addStretch(1);
    return page;
}

} // namespace tolvik
