#pragma once

#include <QWidget>

namespace tolvik {

class AvatarImageSource;

// A circular cached photo of `diameter` points; the fallback widget shows while
// the photo loads and whenever it cannot be loaded. For avatars other than a
// person's (the assistant's, an access principal's).
class AvatarPhoto : public QWidget
{
public:
    AvatarPhoto(const QString& url, int diameter, QWidget* fallback, QWidget* parent = nullptr);
    ~AvatarPhoto() override;

    bool hasPhoto() const;
    QWidget* fallback() const { return _fallback; }
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    int _diameter;
    QWidget* _fallback;
    AvatarImageSource* _source;
};

} // namespace tolvik
