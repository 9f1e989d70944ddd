#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// The access controls with fixture data, for screenshots: "tiles" (candidate
// tiles and the added banner), "add" (the add step with suggestions and
// chats) and "above" (the work-above step).
class AccessGallery : public QWidget
{
public:
    explicit AccessGallery(const QString& look, QWidget* parent = nullptr);
};

} // namespace tolvik
