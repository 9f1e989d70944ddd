#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

class PersonAvatar;

struct PersonFace
{
    QString avatarUrl;
    QString id;
    QString name;
};

// Up to four overlapping small faces, the first on top, then "+N" for the
// rest. Read out as one node naming everyone in the list.
class PersonFaces : public QWidget
{
public:
    static constexpr int kMaxShown = 4;
    static constexpr int kFaceBox = 22;
    static constexpr int kStep = 12;
    static constexpr int kCountGap = 4;

    explicit PersonFaces(QList<PersonFace> people, QString roomId = {}, QWidget* parent = nullptr);
    ~PersonFaces() override;

    // 12 × (shown − 1) + 22; 0 for nobody.
    int stackWidth() const;
    // "+2" for six people; empty when everyone is shown.
    QString countText() const;
    QList<PersonAvatar*> faces() const { return _faces; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PersonFace> _people;
    QList<PersonAvatar*> _faces;
};

} // namespace tolvik
