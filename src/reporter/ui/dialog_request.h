#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace rudevudid::ui {

// DialogFlags bits the dialogs read.
enum DialogFlag : int {
    kSendChecked = 0x0001,
    kScreenshotChecked = 0x0002,
    kCopyShown = 0x0004,
    kDetailsShown = 0x0008,
    kOpenExpanded = 0x0010,
    kKeepOnTop = 0x0020,
    kCustomLook = 0x0040,
    kOfferSending = 0x0080,
    kOfferScreenshot = 0x0100,
    kHelpShown = 0x0200,
};

// ReportFlags bits the dialogs read.
enum ReportFlag : int {
    kAskSteps = 0x02,
    kModulesPages = 0x10,
    kAssemblerPages = 0x20,
};

inline constexpr int kScreenshotSendFlag = 0x0010;

// DialogChoices: the user's decisions for one exception.
struct DialogChoices {
    bool sendReport = false;
    bool attachScreenshot = false;
    bool copyToClipboard = false;
};

// One row of a group list page, as the reporter sends it.
struct ListRow {
    enum class Kind { kGroup, kSeparator, kRow };
    Kind kind = Kind::kRow;
    QString heading;  // group rows
    int colour = 0;   // group rows: 0..3
    QStringList columns;
    int icon = -1;
    quint32 moduleValues[2] = {0, 0};
};

// Everything a "show" message carries, with the defaults of missing fields applied.
struct DialogRequest {
    int id = 0;
    QString dialog;
    QStringList texts;  // always kTextCount entries
    bool beep = false;
    int dialogFlags = 399;
    int reportFlags = 0x30;
    int sendFlags = 0x51;
    int mailMethod = 0;
    int webMethod = 0;
    bool alreadyLogged = false;
    int terminateOperation = 2;
    int terminateAfterErrors = 3;
    int exceptionsHandled = 1;
    int autoCloseSeconds = 0;
    QString supportUrl;
    int initialTab = 0;
    DialogChoices choices;
    bool switchedFromClassic = false;
    QString stateFile;
    QString message;  // cut to the limits above, "..." marking the cut
    // Message box.
    QString caption;
    QString text;  // cut as the message is
    QString icon = QStringLiteral("stop");
    QString buttons = QStringLiteral("ok");
    // Progress window: in front (true) or, for background sending, in a corner.
    bool foreground = true;
    // Detailed dialog pages.
    QString general;
    QString assembler;
    QString cpu;
    QList<ListRow> callStack;
    QList<ListRow> modules;
    QList<ListRow> processes;

    static constexpr int kTextCount = 158;
    // The dialogs grow with the message: a longer one is cut, so that the window and its
    // buttons stay on the screen. The report keeps the whole message.
    static constexpr int kMessageMaxChars = 1000;
    static constexpr int kMessageMaxLines = 15;

    // Reads a "show" message; never fails: wrong or missing fields take their defaults.
    static DialogRequest FromJson(const QJsonObject& message);

    const QString& Text(int index) const { return texts[index]; }
    bool Flag(int bit) const { return (dialogFlags & bit) != 0; }

    bool SendOffered() const {
        return (mailMethod != 0 || webMethod != 0) && !alreadyLogged && Flag(kOfferSending);
    }
    bool ScreenshotOffered() const {
        return (sendFlags & kScreenshotSendFlag) && SendOffered() && Flag(kOfferScreenshot);
    }
    bool ClipboardOffered() const { return Flag(kCopyShown); }
    bool SupportLinkShown() const { return !supportUrl.trimmed().isEmpty(); }
    bool TerminateOffered() const {
        return terminateOperation != 0 && exceptionsHandled > terminateAfterErrors;
    }
};

}  // namespace rudevudid::ui
