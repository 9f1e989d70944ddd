#pragma once

#include "providers/assistant/wendo_bar_draft.h"
#include "providers/editor/editor_lookups.h"
#include "services/dictation/dictation_service.h"
#include "services/editor/editor_host_service.h"
#include "services/media/audio_recording_service.h"
#include "core/theme/theme_pack_records.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace tolvik {

class AppTransition;
class AtomTextEdit;
class LiveDictation;
class LiveSpeechEngine;
class MentionsOverlay;
class SnackBarHost;
class StateContainer;
class WendoBarDraftNotifier;

// What the host gives the bar; absent actions leave their buttons out.
struct WendoControlPanelInputs
{
    std::function<void()> onOpen;
    // The trimmed, non-empty text; true when the host took it.
    std::function<bool(const QString& text)> onSubmit;
    std::optional<WendoBarDraftKey> draftKey;
    std::function<void()> onRecordMeeting;
    std::function<void()> onUploadRecording;
    std::function<void()> onRecordScreen;
    // Mentions, slash commands, the page prefill and the long hint.
    bool smartComposer = false;
    // A page mention token offered as the prefill.
    std::optional<QString> pageMention;
    // The host still sends an earlier submit.
    bool sending = false;
    // Laid in a pane's footer rather than floating over the window: the pill keeps inside its
    // area, as wide as the area allows, and sits on its bottom without the floating gap.
    bool keepsInArea = false;
};

// The window's services the bar calls; members left empty do nothing.
struct WendoControlPanelDeps
{
    StateContainer* state = nullptr; // the draft store; none: no drafts kept
    std::function<QCoro::Task<QList<EditorPerson>>()> listPeople;
    std::function<QCoro::Task<QList<LinkableEntity>>(QString query, QStringList kinds)> searchEntities;
    // The "Commands" picker over `context`; the chosen name or none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString query)> pickCommand;
    std::function<bool()> liveDictationAllowed;
    std::function<std::shared_ptr<LiveSpeechEngine>()> speechEngine;
    std::function<QCoro::Task<QList<RunReplacement>>(QList<DictationRun> runs)> correct;
    // Live dictation's timers (the window's); required.
    Scheduler* scheduler = nullptr;
    std::function<QCoro::Task<RecorderStart>()> startRecorder;
    std::function<QCoro::Task<std::optional<QString>>()> stopRecorder;
    std::function<void()> resetRecorder;
    std::function<QCoro::Task<std::optional<QString>>(QString path)> transcribe;
    // Unset: the file system's answer.
    std::function<bool(const QString& path)> fileExists;
    // Unset: the snack-bar host nearest to the bar.
    std::function<SnackBarHost*()> snackBars;
    // The window's set: wendoControlPanelDepsForWindow (screens/shell/wendo_bar_panel_deps.h).
};

// One 28-point icon button of the bar's action row; its tooltip is its label.
// Active: the icon in its colour on a 14 % fill of it; inactive: muted, no fill.
class WendoBarButton : public QAbstractButton
{
    Q_OBJECT

public:
    WendoBarButton(char32_t icon, const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return toolTip(); }
    // None: the accent.
    void setActive(bool active, std::optional<QColor> color = std::nullopt);
    bool isActive() const { return _active; }
    QColor iconColor() const;
    // The compact "A" tag on the top-right corner.
    void setAlphaTag(bool shown);
    bool hasAlphaTag() const { return _alpha; }
    void setIcon(char32_t icon);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    char32_t _icon;
    bool _active = false;
    std::optional<QColor> _color;
    bool _alpha = false;
};

// The floating assistant bar: a glass pill that is one line while idle and a
// three-to-four-line composer with a mention picker and a keyboard legend
// while it has the focus. It sends nothing itself: it hands the trimmed text
// to the host and follows the draft of its key, so the text survives the bar
// being built again. Dictation records and transcribes where no live
// recogniser is allowed. The host places it with placeIn().
class WendoControlPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIdleWidth = 420;
    static constexpr int kFocusedWidth = 600;
    static constexpr double kMaxWindowShare = 0.9;
    static constexpr int kWidthMs = 260;
    static constexpr int kHoverMs = 150;
    static constexpr double kHoverScale = 1.01;
    static constexpr int kBottomGap = 24;
    static constexpr int kPickerMaxHeight = 240;
    // Room around the pill for its hover growth; the shadow is painted by a
    // sibling under the bar that lets the pointer through.
    static constexpr int kShadowMargin = 4;
    static constexpr int kHaloMargin = 32;

    WendoControlPanel(WendoControlPanelInputs inputs, WendoControlPanelDeps deps, QWidget* parent = nullptr);
    ~WendoControlPanel() override;

    // New inputs: another draft key starts over (the previous key's draft stays as it is).
    void setInputs(WendoControlPanelInputs inputs);
    // Whether the account is recording a meeting now: the record button offers to stop it.
    void setCaptureLive(bool live);
    const WendoControlPanelInputs& inputs() const { return _inputs; }

    // Centres the pill in `area` (the parent's coordinates), kBottomGap above its bottom.
    void placeIn(const QRect& area);
    // The pill's width for a focus state in the bar's window, widened to what the row needs for
    // its placeholder whole: never over 0.9 of the window.
    int targetWidth(bool focused) const;
    // The pill as drawn now (animated width and scale), in the bar's coordinates.
    QRectF pillRect() const;
    double scale() const;

    AtomTextEdit* field() const { return _field; }
    MentionsOverlay* mentionPicker() const;
    LiveDictation& dictation() const { return *_dictation; }

    bool isFocused() const { return _focused; }
    bool isHovered() const { return _hovered; }
    // The field's text, or empty while only the page prefill shows.
    QString typedText() const;
    const std::optional<QString>& prefill() const { return _prefill; }
    bool prefillDismissed() const { return _prefillDismissed; }
    const std::optional<QString>& mentionQuery() const { return _mentionQuery; }
    int searchSeq() const { return _searchSeq; }
    bool finishing() const { return _finishing; }
    bool recording() const { return _recording; }
    bool transcribing() const { return _transcribing; }

    QSize sizeHint() const override;
    // Ends running width and hover motion at their targets (screenshots).
    void settleAnimations();
    // The shadow the pill casts now.
    ShadowList currentShadow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Composing.
    void watchDraft();
    WendoBarDraftNotifier* draft() const;
    void scheduleDraftSync();
    void syncUnfocusedDraft();
    void takeRestoredDraft(const QString& next);
    void writeField(const QString& text, bool silent = false);
    void focusGained();
    void focusLost();
    void applyPrefill();
    void followPage();
    void handleTextChange();
    bool typedSlashOver(const QString& text, qsizetype caret, const QString& prefill) const;
    void updateMentionQuery(const QString& text, qsizetype caret);
    void setMentionQuery(const std::optional<QString>& query);
    [[nodiscard]] QCoro::Task<void> loadPeople();
    [[nodiscard]] QCoro::Task<void> searchEntities(QString query);
    void refreshPicker();
    void closePicker();
    void insertMention(const QString& token);
    [[nodiscard]] QCoro::Task<void> pickCommand(QString text);
    bool handleKey(QKeyEvent& key);
    [[nodiscard]] QCoro::Task<void> send();
    void submit();
    void open();
    qsizetype caret() const;

    // Voice and capture.
    void setUpDictation();
    [[nodiscard]] QCoro::Task<void> toggleDictation();
    [[nodiscard]] QCoro::Task<void> stopRecording();
    void showNotice(const QString& text);
    void showCorrected(std::function<void()> undo);
    void dismissCorrected();
    bool liveAllowed() const;

    // Look.
    void buildUi();
    void rebuild();
    void rebuildActions();
    void rebuildSendArea();
    void animateWidth();
    void place();
    int windowWidth() const;
    double currentPillWidth() const;

    WendoControlPanelInputs _inputs;
    WendoControlPanelDeps _deps;
    AliveToken _alive;

    AtomTextEdit* _field = nullptr;
    QPointer<MentionsOverlay> _picker;
    QHBoxLayout* _row = nullptr;
    QWidget* _openButton = nullptr;
    QHBoxLayout* _actions = nullptr;
    QWidget* _legendRule = nullptr;
    QLabel* _legend = nullptr;
    QList<QWidget*> _actionWidgets;
    QString _actionLook;

    QPointer<WendoBarDraftNotifier> _draft;
    QString _lastDraft;
    bool _focused = false;
    bool _hovered = false;
    bool _applyingDraft = false;
    bool _silent = false;
    std::optional<QString> _prefill;
    bool _prefillDismissed = false;
    std::optional<QString> _mentionQuery;
    QList<EditorPerson> _people;
    bool _peopleRequested = false;
    QList<LinkableEntity> _entities;
    int _searchSeq = 0;
    bool _finishing = false;
    QString _seenText;
    qsizetype _seenCaret = -1;

    LiveDictation* _dictation = nullptr;
    bool _recording = false;
    bool _captureLive = false;
    bool _transcribing = false;
    std::optional<quint64> _correctedNotice;

    std::unique_ptr<AppTransition> _widthMotion;
    std::unique_ptr<AppTransition> _hoverMotion;
    double _widthFrom = kIdleWidth;
    double _widthTo = kIdleWidth;
    QRect _area;
    bool _placed = false;
    QPointer<QWidget> _halo;
};

// Where the bar's collapsed pill rests when placed in `area` (the parent's coordinates), by the
// look it has without the focus; none while it has the focus.
std::optional<QRect> wendoBarRestingRect(const WendoControlPanel& bar, const QRect& area);

} // namespace tolvik
