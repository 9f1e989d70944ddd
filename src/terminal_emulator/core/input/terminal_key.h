#pragma once

namespace tolvik::term {

// The emulator's own key names, so its keyboard tables do not depend on the toolkit.
// The letters are consecutive, as the Control-and-letter handler relies on.
enum class TerminalKey {
    // clang-format off
    keyA, keyB, keyC, keyD, keyE, keyF, keyG, keyH, keyI, keyJ, keyK, keyL, keyM,
    keyN, keyO, keyP, keyQ, keyR, keyS, keyT, keyU, keyV, keyW, keyX, keyY, keyZ,
    digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24,
    enter, returnKey, escape, backspace, tab, backtab, space, insert, delete_, home, end, pageUp, pageDown,
    arrowUp, arrowDown, arrowLeft, arrowRight, printScreen, scrollLock, pause, capsLock, numLock, contextMenu,
    minus, equal, bracketLeft, bracketRight, backslash, semicolon, quote, backquote, comma, period, slash,
    intlBackslash, intlRo, intlYen,
    numpad0, numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8, numpad9,
    numpadDivide, numpadMultiply, numpadSubtract, numpadAdd, numpadEnter, numpadDecimal, numpadEqual,
    numpadComma, numpadParenLeft, numpadParenRight, numpadClear,
    shift, control, alt, meta, fn, fnLock, hyper, superKey, shiftLeft, shiftRight, controlLeft, controlRight,
    altLeft, altRight, metaLeft, metaRight,
    kanaMode, convert, nonConvert, lang1, lang2, lang3, lang4, lang5,
    power, suspend, resume, sleep, wakeUp, open, help, select, again, undo, redo, cut, copy, paste, find, abort,
    props, info, exit, eject, newKey, close, save, print, logOff, spellCheck, closedCaptionToggle,
    brightnessUp, brightnessDown, speechInputToggle,
    audioVolumeMute, audioVolumeUp, audioVolumeDown, bassBoost, mediaLast, mediaPlay, mediaPause,
    mediaPlayPause, mediaRecord, mediaFastForward, mediaRewind, mediaTrackNext, mediaTrackPrevious, mediaStop,
    channelUp, channelDown,
    launchPhone, launchWordProcessor, launchSpreadsheet, launchMail, launchContacts, launchCalendar,
    launchControlPanel, launchScreenSaver, launchAssistant, browserSearch, browserHome, browserBack,
    browserForward, browserStop, browserRefresh, browserFavorites, zoomIn, zoomOut, zoomToggle, mailReply,
    mailForward, mailSend,
    gameButton1, gameButton2, gameButton3, gameButton4, gameButton5, gameButton6, gameButton7, gameButton8,
    gameButton9, gameButton10, gameButton11, gameButton12, gameButton13, gameButton14, gameButton15,
    gameButton16, gameButtonA, gameButtonB, gameButtonC, gameButtonX, gameButtonY, gameButtonZ,
    gameButtonLeft1, gameButtonLeft2, gameButtonRight1, gameButtonRight2, gameButtonMode, gameButtonSelect,
    gameButtonStart, gameButtonThumbLeft, gameButtonThumbRight,
    // clang-format on
};

} // namespace tolvik::term
