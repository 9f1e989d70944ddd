#pragma once

#include "models/embeds/embed_answers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class KeyedList;
class SettingsFieldNote;

// What one embed's People list shows.
struct EmbedPeopleListView
{
    QList<EmbedEndUser> people;
    bool loaded = false;  // the first page was read once
    bool loading = false; // a page is being read
    bool hasMore = false; // a further page (a cursor)
    std::optional<QString> error;
};

// The end users an embed talked to: a spinner until the first page, "No one
// yet.", or a bordered box of rows (masked in analytics recordings) with
// "Load more"; a failure with Retry.
class EmbedPeopleList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 360;

    explicit EmbedPeopleList(QString embedId, QWidget* parent = nullptr);
    ~EmbedPeopleList() override;

    void setView(EmbedPeopleListView view);
    const EmbedPeopleListView& view() const { return _view; }
    const QString& embedId() const { return _embedId; }

    QWidget* spinner() const { return _spinner; }
    SettingsFieldNote* emptyNote() const { return _empty; }
    KeyedList* list() const { return _list; }
    SettingsFieldNote* errorNote() const { return _error; }
    AppButton* retryButton() const { return _retry; }
    AppButton* loadMoreButton() const { return _more; }
    QWidget* box() const { return _box; }

Q_SIGNALS:
    void retryRequested();
    void loadMoreRequested();

private:
    void refresh();
    void fitHeight();

    QString _embedId;
    EmbedPeopleListView _view;
    QWidget* _spinner = nullptr;
    SettingsFieldNote* _empty = nullptr;
    QWidget* _box = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _errorRow = nullptr;
    SettingsFieldNote* _error = nullptr;
    AppButton* _retry = nullptr;
    AppButton* _more = nullptr;
};

} // namespace tolvik
