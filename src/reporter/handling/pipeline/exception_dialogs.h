#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rudevudid::capture {

// Values of `DialogKind` and of `CurrentDialogKind`.
enum DialogKindValue : std::uint8_t {
    kDialogNone = 0,
    kDialogMessageBox = 1,
    kDialogClassic = 2,
    kDialogDetailed = 3,
};

// `DialogFlags` bits the pipeline reads itself.
inline constexpr std::uint16_t kDialogFlagOfferSending = 0x0080;

// The user's decisions for one exception, set before the dialog and changed by it.
struct DialogChoices {
    bool SendReport = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
};

// One row of the detailed dialog's lists: a group heading, the empty row between thread
// sections, or an entry with its column texts.
struct DialogListRow {
    enum class Kind { kGroup, kSeparator, kRow };
    Kind kind = Kind::kRow;
    std::string text;  // kGroup: the heading
    int colour = 0;    // kGroup: thread-start flag + 2 x exception-thread flag
    std::vector<std::string> columns;
    int icon = -1;  // kRow: -1 none, 0 library, 1 package, 2 executable, 3 source unit
};

// What every dialog of one exception is told: the options that shape it, the texts, the
// message and, for the detailed dialog, the report page by page.
struct DialogContent {
    std::vector<std::string> texts;  // the 158 `CustomTexts`, %NAME% references expanded
    std::uint16_t dialogFlags = 0;
    std::uint8_t reportFlags = 0;
    std::uint16_t sendFlags = 0;
    std::uint8_t mailMethod = 0;
    std::uint8_t webMethod = 0;
    bool alreadyLogged = false;
    std::uint8_t terminateOperation = 0;
    int terminateAfterErrors = 0;
    int exceptionsHandled = 0;
    int autoCloseSeconds = 0;
    std::string supportUrl;
    int initialTab = 0;
    std::string stateFile;  // the dialog state file; empty: none
    std::string message;    // the displayed exception message
    std::string general, assembler, cpu;
    std::vector<DialogListRow> callStack, modules, processes;
};

// One presentation: the dialog ("messagebox", "classic", "detailed", "request") and what
// changes from one showing to the next.
struct DialogShowing {
    std::string dialog;
    bool beep = false;
    bool switchedFromClassic = false;
    DialogChoices choices;
    // Message boxes only.
    std::string caption, text;
    std::string icon = "stop";   // "stop", "information", "question", "warning", "none"
    std::string buttons = "ok";  // "ok" or "yesno"
};

// What a presentation left behind.
struct DialogAnswer {
    bool shown = false;               // false: the presentation could not be shown at all
    bool painted = false;             // it was on screen at least once
    std::uint8_t kind = kDialogNone;  // `CurrentDialogKind` afterwards
    DialogChoices choices;
    bool terminateRequested = false;
    std::string email;   // a valid address the user typed, trimmed; empty: none
    std::string steps;   // trimmed; empty: none
    std::string button;  // message boxes: "ok", "yes" or "no"
};

// A presenter could not go on: it could not be started, lost its connection or did not answer
// within the dialog's own time-outs. The handling falls back as if no dialog had answered.
class DialogUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Shows the reporter's windows for the handling of one exception. The reporter itself draws
// nothing (the failing thread may be the program's GUI thread); a presenter is made per
// exception, used from the handling thread only, and closed when it is destroyed.
class DialogPresenter {
  public:
    virtual ~DialogPresenter() = default;

    // Shows one presentation and returns when the user has finished with it. `customButton`
    // runs the Help button's event and answers whether the dialog is to close. Throws
    // DialogUnavailable.
    virtual DialogAnswer Show(const DialogShowing& showing, const DialogContent& content,
                              const std::function<bool()>& customButton) = 0;

    // Places `text` on the clipboard as plain text. False when that failed.
    virtual bool CopyToClipboard(const std::string& text) = 0;
};

// Makes the presenter for one exception; throws DialogUnavailable when none can be had. The
// reporter's services carry it (the presenter lives in the outputs, which this library does not
// depend on).
using DialogPresenterFactory = std::function<std::unique_ptr<DialogPresenter>()>;

}  // namespace rudevudid::capture
