#include "galleries/documents/doc_child_rows_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/documents/doc_children.h"
#include "widgets/document_editor/doc_child_rows.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

DocChildren docChildRowsGalleryChildren()
{
    DocChildren children;
    children.threads = {{QStringLiteral("room-1"), QStringLiteral("Who signs off the launch notes?"), false,
                         QStringLiteral("thread-1")},
                        {QStringLiteral("room-2"), QStringLiteral("Comment"), false, QStringLiteral("thread-2")},
                        {QStringLiteral("room-3"), QStringLiteral("The regions that go first"), true,
                         QStringLiteral("thread-3")}};
    children.entities = {{QStringLiteral("u-bea"), QStringLiteral("Bea Lindqvist"), QStringLiteral("user")},
                         {QStringLiteral("d-checklist"), QStringLiteral("Release checklist"), QStringLiteral("doc")},
                         {QStringLiteral("t-ship"), QStringLiteral("Ship the desktop build"), QStringLiteral("task")},
                         {QStringLiteral("a-wendo"), QStringLiteral("Wendo"), QStringLiteral("agent")}};
    return children;
}

QLabel* docChildRowsGalleryHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(16, 16, 0, 4);
    return label;
}

} // namespace

DocChildRowsGallery::DocChildRowsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doc-child-rows-gallery"));
    resize(420, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(docChildRowsGalleryHeading(QStringLiteral("Task list"), this));
    column->addWidget(new DocChildRows(docChildRowsGalleryChildren(), false, DocChildVariant::list, 40, this));
    column->addWidget(docChildRowsGalleryHeading(QStringLiteral("Navigator"), this));
    column->addWidget(new DocChildRows(docChildRowsGalleryChildren(), false, DocChildVariant::sidebar, 20, this));
    column->addWidget(docChildRowsGalleryHeading(QStringLiteral("Loading and empty"), this));
    column->addWidget(new DocChildRows({}, true, DocChildVariant::list, 40, this));
    column->addWidget(new DocChildRows({}, false, DocChildVariant::sidebar, 20, this));
    column->addStretch(1);
}

void DocChildRowsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
