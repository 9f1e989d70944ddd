#pragma once

#include "models/embeds/embed.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppInput;
class EmbedCard;
class SettingsFieldNote;
class SettingsLoadFailure;

// What the embeds settings show, already limited to the window's scope: a
// state of another workspace comes in as no embeds and no errors.
struct EmbedsSectionView
{
    bool permitted = false; // an owner or admin of a team workspace
    bool featureAllowed = false;
    QString workspaceName;
    QList<Embed> embeds;
    bool hydrated = false;
    bool loading = false;
    std::optional<QString> error;
    bool creating = false;
    std::optional<QString> createError;
};

// The form that names a new embed.
class NewEmbedForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxName = 120;

    explicit NewEmbedForm(QWidget* parent = nullptr);
    void setCreating(bool creating, const std::optional<QString>& error);
    void submit();

    AppInput* input() const { return _input; }
    AppButton* createButton() const { return _create; }
    AppButton* cancelButton() const { return _cancel; }
    SettingsFieldNote* errorNote() const { return _error; }

Q_SIGNALS:
    void submitted(const QString& name);
    void cancelled();

private:
    void refresh();

    AppInput* _input;
    AppButton* _cancel;
    AppButton* _create;
    SettingsFieldNote* _error;
    bool _creating = false;
};

// The workspace's website embeds: a header with the create button, the create
// form, the load failure or empty state, and one card per embed of which at
// most one is open. The owner makes each card (and binds it) through the
// factory; the section keeps which card is open and whether the form is.
class EmbedsSection : public QWidget
{
    Q_OBJECT

public:
    // Makes the card of one embed, open or not.
    using CardFactory = std::function<EmbedCard*(const Embed& embed, bool open, QWidget* parent)>;

    EmbedsSection(CardFactory cards, QWidget* parent = nullptr);
    ~EmbedsSection() override;

    void setView(EmbedsSectionView view);
    const EmbedsSectionView& view() const { return _view; }

    void openForm();
    bool formOpen() const { return _form != nullptr; }
    // Opens one card and closes the others; none closes all.
    void setOpenCard(const std::optional<QString>& embedId);
    std::optional<QString> openCard() const { return _openId; }
    // The card of an embed, when shown.
    EmbedCard* card(const QString& embedId) const { return _cards.value(embedId); }
    QStringList cardOrder() const;
    // After a create gave back this embed: the form closes and its card opens.
    void created(const QString& embedId);

    AppButton* newButton() const { return _new; }
    NewEmbedForm* form() const { return _form; }
    AppEmptyState* emptyState() const { return _empty; }
    AppEmptyState* deniedState() const { return _denied; }
    SettingsLoadFailure* loadFailure() const { return _failure; }
    QWidget* spinner() const { return _spinner; }

Q_SIGNALS:
    void createRequested(const QString& name);
    void retryRequested();

private:
    void rebuild();
    void syncCards();
    void toggle(const QString& embedId);

    CardFactory _factory;
    EmbedsSectionView _view;
    std::optional<QString> _openId;
    QVBoxLayout* _root;
    QWidget* _page = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _headerRow = nullptr;
    AppButton* _new = nullptr;
    NewEmbedForm* _form = nullptr;
    AppEmptyState* _empty = nullptr;
    AppEmptyState* _denied = nullptr;
    SettingsLoadFailure* _failure = nullptr;
    QWidget* _spinner = nullptr;
    QWidget* _cardsBox = nullptr;
    QVBoxLayout* _cardsColumn = nullptr;
    QHash<QString, EmbedCard*> _cards;
};

} // namespace tolvik
