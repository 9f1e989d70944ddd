#include "widgets/library/library_drag.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace tolvik {

QMimeData* libraryDragMimeData(const LibraryDrag& drag)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << drag.id << drag.title;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kLibraryDragMimeType), bytes);
    data->setText(drag.title);
    return data;
}

std::optional<LibraryDrag> draggedLibraryPage(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kLibraryDragMimeType)))
        return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(kLibraryDragMimeType));
    QDataStream in(bytes);
    LibraryDrag drag;
    in >> drag.id >> drag.title;
    if (in.status() != QDataStream::Ok || drag.id.isEmpty())
        return std::nullopt;
    return drag;
}

} // namespace tolvik
