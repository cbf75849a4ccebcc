/*
 * Builds the detailed dialog from the request and switches it between two forms. The collapsed
 * form shows the message only, at a fixed size computed from its text. The expanded form shows the
 * tabs in a resizable window placed from the state file. Only the current tab holds a page:
 * ShowPage deletes the old DetailedPage, whose destructor saves the column widths, and builds the
 * new one. While expanded, resize, move and state-change events record the geometry and show
 * state, except while placing_ marks a move made by the code itself. SaveState writes these on
 * collapse and on finish.
 */
#include "reporter/ui/detailed_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "reporter/config/options/text_names.h"
#include "reporter/ui/click_label.h"
#include "reporter/ui/error_bitmap.h"
#include "reporter/ui/state_file.h"

namespace rudevudid::ui {
namespace {

const char* const kCoordinates = "Coordinates";
// The show-state numbers stored under WindowsState: normal 1, maximised 3, minimised 6.
constexpr int kShowNormal = 1;
constexpr int kShowMaximised = 3;
constexpr int kShowMinimised = 6;

// Tab title of each page.
constexpr int kTabTitles[] = {capture::kTextGeneral,   capture::kTextCallStack,
                              capture::kTextModules,   capture::kTextProcesses,
                              capture::kTextAssembler, capture::kTextCpu};

// Horizontal space the collapsed dialog keeps beside its message: the frame and the sign.
constexpr int kCollapsedFrame = 2 * kFrameWidth + 58;
// Upper limit on the collapsed window's outer width; the message gets this minus kCollapsedFrame.
constexpr int kCollapsedMaxWidth = 640;

}  // namespace

DetailedDialog::DetailedDialog(DialogRequest request, QWidget* parent)
    : ReporterDialog(std::move(request), parent) {
    const DialogRequest& r = Request();
    const DialogFonts& f = Fonts();
    const bool sendShot = r.SendOffered() && r.ScreenshotOffered();
    const bool copyLink = r.ClipboardOffered() && r.SupportLinkShown();
    const bool any =
        r.SendOffered() || r.ScreenshotOffered() || r.ClipboardOffered() || r.SupportLinkShown();
    // 34 pixels when two rows are needed (send with screenshot, or copy with the link), 20 for a
    // single row, 0 when none of the four appears.
    band_ = sendShot || copyLink ? 34 : any ? 20 : 0;
    ApplyCustomLook();
    // The dialog opens expanded when it comes from the classic dialog or when the request flag
    // asks for it.
    expanded_ = r.switchedFromClassic || r.Flag(kOpenExpanded);

    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tabs_widget_ = new QTabWidget(this);
    tabs_widget_->setObjectName("tabs");
    // terminateOperation 1 labels the button Terminate; any other value labels it Restart.
    terminate_ = new QPushButton(
        r.Text(r.terminateOperation == 1 ? capture::kTextTerminate : capture::kTextRestart), this);
    terminate_->setObjectName("terminate");
    help_ = new QPushButton(r.Text(capture::kTextHelp), this);
    help_->setObjectName("help");
    ok_ = new QPushButton(r.Text(capture::kTextOk), this);
    ok_->setObjectName("ok");
    details_ = new QPushButton(this);
    details_->setObjectName("details");
    // Auto-default is off on every button, so only ok_ takes Enter.
    for (QPushButton* button : {terminate_, help_, ok_, details_}) {
        button->setAutoDefault(false);
        button->setFlat(r.Flag(kCustomLook));
    }
    ok_->setDefault(true);
    send_ = new QCheckBox(r.Text(capture::kTextSendThisError), this);
    send_->setObjectName("send");
    screenshot_ = new QCheckBox(r.Text(capture::kTextAttachScreenshot), this);
    screenshot_->setObjectName("screenshot");
    copy_ = new QCheckBox(r.Text(capture::kTextCopyToClipboard), this);
    copy_->setObjectName("copy");
    // Right to left puts the box after its caption, matching the copy box's place at the right
    // edge.
    copy_->setLayoutDirection(Qt::RightToLeft);
    support_ = new ClickLabel(r.Text(capture::kTextGoToSupportPage), this);
    support_->setObjectName("support");
    support_->setTextFormat(Qt::PlainText);
    support_->setFont(f.messageBoldUnderline);
    QPalette navy = support_->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    support_->setPalette(navy);
    support_->setCursor(Qt::PointingHandCursor);
    support_->setVisible(r.SupportLinkShown());

    // A box starts checked only when both the choice and its flag are set.
    send_->setChecked(r.choices.sendReport && r.Flag(kSendChecked));
    screenshot_->setChecked(r.choices.attachScreenshot && r.Flag(kScreenshotChecked));
    // The screenshot box is usable only while send is checked; the toggled connection below keeps
    // the two in step.
    screenshot_->setEnabled(send_->isChecked());
    send_->setVisible(r.SendOffered());
    screenshot_->setVisible(r.SendOffered() && r.ScreenshotOffered());
    copy_->setVisible(r.ClipboardOffered());
    help_->setVisible(r.Flag(kHelpShown));
    terminate_->setVisible(r.TerminateOffered());
    // Details is hidden after a switch from the classic dialog, so that dialog stays expanded.
    details_->setVisible(r.Flag(kDetailsShown) && !r.switchedFromClassic);

    // All buttons share the width of the widest caption plus one "O", never less than the initial
    // 75. For example, if "Terminate" plus "O" measures 82 pixels, every button is 82 wide.
    for (const int caption : {capture::kTextOk, capture::kTextTerminate, capture::kTextRestart,
                              capture::kTextDetails, capture::kTextHelp}) {
        buttonWidth_ =
            std::max(buttonWidth_,
                     TextWidth(f.message, WithoutAccelerator(r.Text(caption)) + QLatin1Char('O')));
    }

    // General and Call stack are always present; the modules and assembler pairs each depend on a
    // report flag.
    tabs_ << PageKind::kGeneral << PageKind::kCallStack;
    if (r.reportFlags & kModulesPages) {
        tabs_ << PageKind::kModules << PageKind::kProcesses;
    }
    if (r.reportFlags & kAssemblerPages) {
        tabs_ << PageKind::kAssembler << PageKind::kCpu;
    }
    for (const PageKind kind : tabs_) {
        // Each tab holds an empty widget, and ShowPage fills it on demand.
        tabs_widget_->addTab(new QWidget, r.Text(kTabTitles[int(kind)]));
    }
    const qsizetype initial = tabs_.indexOf(PageKind(r.initialTab));
    // initialTab is a page kind, not a tab index. With assembler pages but no modules pages, kind
    // 4 sits at index 2. A kind outside 0 to 5, or one not present, opens the first tab.
    const int first = r.initialTab >= 0 && r.initialTab <= 5 && initial >= 0 ? int(initial) : 0;
    tabs_widget_->setCurrentIndex(first);
    // Called directly because currentChanged is not connected yet.
    ShowPage(first);

    connect(tabs_widget_, &QTabWidget::currentChanged, this, &DetailedDialog::ShowPage);
    connect(ok_, &QPushButton::clicked, this, [this] { FinishWith(0); });
    connect(terminate_, &QPushButton::clicked, this, [this] {
        MutableOutcome().terminateRequested = true;
        FinishWith(0);
    });
    connect(details_, &QPushButton::clicked, this, &DetailedDialog::ToggleDetails);
    connect(help_, &QPushButton::clicked, this, &ReporterDialog::CustomButtonClicked);
    connect(send_, &QCheckBox::toggled, screenshot_, &QWidget::setEnabled);
    connect(support_, &ClickLabel::Released, this, [this] {
        // Stay-on-top is dropped so the browser can appear above the dialog; changing the flag
        // hides the window, hence the show().
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
        QDesktopServices::openUrl(QUrl::fromUserInput(Request().supportUrl.trimmed()));
    });

    if (expanded_) {
        Expand();
    } else {
        Collapse();
    }
    ok_->setFocus();
}

DetailedDialog::~DetailedDialog() {
    // Deleting the page here runs its destructor, which saves the column widths.
    delete page_;
}

void DetailedDialog::ShowPage(int tab) {
    // Deleting the previous page first saves its column widths.
    delete page_;
    page_ = nullptr;
    if (tab < 0 || tab >= tabs_.size()) {
        return;
    }
    QWidget* holder = tabs_widget_->widget(tab);
    // A holder's layout is created the first time its tab is shown and then reused.
    if (!holder->layout()) {
        new QVBoxLayout(holder);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
    }
    page_ = new DetailedPage(tabs_[tab], Request(), Fonts(), holder);
    holder->layout()->addWidget(page_);
}

QSize DetailedDialog::OuterSize() const {
    return {width() + 2 * kFrameWidth, height() + 2 * kFrameHeight + kCaptionHeight};
}

void DetailedDialog::LayOut() {
    const int cx = width();
    const int cy = height();
    const int w = buttonWidth_;
    // The tabs start 52 pixels down and leave 90 pixels plus the band below for the button row and
    // the boxes.
    tabs_widget_->setGeometry(4, 52, cx - 8, cy - 90 - band_);
    if (expanded_) {
        message_->setGeometry(48, 8, cx - 56, 42);
    }
    // The button row sits 32 pixels above the band; the boxes take the rows at y + 34 and y + 50.
    const int y = cy - band_ - 32;
    terminate_->setGeometry(5, y, w, 25);
    const int helpX = terminate_->isHidden() ? 5 : w + 13;
    help_->setGeometry(helpX, y, w, 25);
    // OK is centred, but pushed right of a visible Help with an 8-pixel gap. With w 75 and Help at
    // 88: a width of 745 keeps OK at 335; a width of 300 gives 112, which moves to 171.
    int okX = (cx - w) / 2;
    if (!help_->isHidden() && okX < helpX + w + 8) {
        okX = helpX + w + 8;
    }
    ok_->setGeometry(okX, y, w, 25);
    details_->setGeometry(cx - w - 5, y, w, 25);
    send_->setGeometry(4, y + 34, (cx - 8) / 2, 16);
    copy_->setGeometry(cx - (cx - 8) / 2 - 4, y + 34, (cx - 8) / 2, 16);
    screenshot_->setGeometry(23, y + 50, cx / 2, 16);
    const int linkWidth = TextWidth(Fonts().messageBoldUnderline, support_->text());
    // The link sits below the copy box when the copy box is shown, and in its row otherwise.
    support_->setGeometry(cx - 4 - linkWidth, y + 34 + (copy_->isHidden() ? 0 : 16), linkWidth, 13);
}

QSize DetailedDialog::CollapsedSize() const {
    const QFontMetrics metrics(Fonts().message);
    const int lineHeight = metrics.height();
    constexpr int cap = kCollapsedMaxWidth - kCollapsedFrame;
    QStringList lines = QtLines(Request().message).split(QLatin1Char('\n'));
    // The two captions are measured as one extra line, so the width always leaves room for the
    // band's boxes side by side.
    lines << Request().Text(capture::kTextSendThisError) + QStringLiteral("    ") +
                 Request().Text(capture::kTextCopyToClipboard);
    int maximum = 0;
    int textHeight = 0;
    for (const QString& line : lines) {
        // An empty line is measured as a space; it still adds one line height.
        const int lw = metrics.horizontalAdvance(line.isEmpty() ? QStringLiteral(" ") : line);
        if (lw > maximum) {
            maximum = lw + 16;
            if (maximum > cap) {
                maximum = cap;
                textHeight += ((lw - cap + 16) / cap + 1) * lineHeight;
            }
        }
        textHeight += lineHeight;
    }
    // At least 340 pixels wide.
    const int width = std::max(340, maximum + kCollapsedFrame);
    // The band of check boxes lies below the buttons in both forms, so the collapsed window
    // grows by it too; without it the buttons would cover the message.
    const int height =
        2 * kFrameHeight + kCaptionHeight + 86 + std::max(0, textHeight - 39) + band_;
    return {width, height};
}

void DetailedDialog::Collapse() {
    // placing_ stops the event handlers from recording this geometry as the user's.
    placing_ = true;
    setWindowState(Qt::WindowNoState);
    SetResizable(false);
    details_->setText(Request().Text(capture::kTextDetails) + QStringLiteral(" >>"));
    message_->setText(QtLines(Request().message));
    const QSize size = CollapsedSize();
    // Recovers the text height by inverting CollapsedSize's height formula, never below 39.
    const int textHeight = size.height() - (2 * kFrameHeight + kCaptionHeight + 86 + band_) + 39;
    message_->setGeometry(48, 8, size.width() - kCollapsedFrame, std::max(textHeight, 39));
    tabs_widget_->hide();
    SetWindowSize(size.width(), size.height());
    move(CentreOnActiveMonitor(size.width(), size.height()));
    placing_ = false;
    // Laid out after placing_ is cleared, for the final size.
    LayOut();
}

void DetailedDialog::Expand() {
    placing_ = true;
    const StateFile state(Request().stateFile);
    details_->setText(QStringLiteral("<< ") + Request().Text(capture::kTextDetails));
    message_->setText(QtLines(Request().Text(capture::kTextErrorMessage)));
    const QRect area = ActiveWorkArea();
    const int width = state.ReadInt(kCoordinates, "Width", kDefaultWidth);
    const int height = state.ReadInt(kCoordinates, "Height", kDefaultHeight);
    // The stored height leaves out the band, so the band is added back here and when centring.
    const QPoint centre = CentreOnActiveMonitor(width, height + band_);
    QRect placed(state.ReadInt(kCoordinates, "Left", centre.x()),
                 state.ReadInt(kCoordinates, "Top", centre.y()), width, height + band_);
    // The bottom and right edges are pulled in first, then the top and left. A window larger than
    // the work area therefore keeps its top-left corner on screen.
    if (placed.bottom() > area.bottom()) {
        placed.moveBottom(area.bottom());
    }
    if (placed.right() > area.right()) {
        placed.moveRight(area.right());
    }
    if (placed.top() < area.top()) {
        placed.moveTop(area.top());
    }
    if (placed.left() < area.left()) {
        placed.moveLeft(area.left());
    }
    const int stored = state.ReadInt(kCoordinates, "WindowsState", kShowNormal);
    // Clears the size limits before the resize.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    SetResizable(true);
    // resize takes the client size: the outer size minus the frame and the caption.
    resize(placed.width() - 2 * kFrameWidth, placed.height() - 2 * kFrameHeight - kCaptionHeight);
    move(placed.topLeft());
    tabs_widget_->show();
    // A dialog that reopened minimised would hide the error it reports: it opens normal.
    showState_ = stored == kShowMaximised ? kShowMaximised : kShowNormal;
    setWindowState(showState_ == kShowMaximised ? Qt::WindowMaximized : Qt::WindowNoState);
    // Geometry is written again only after a normal-state resize has been recorded in this
    // expanded spell.
    sizeRecorded_ = false;
    placing_ = false;
    LayOut();
}

void DetailedDialog::SetResizable(bool resizable) {
    // The maximise-button hint marks a resizable window; if it already matches, nothing changes.
    if (windowFlags().testFlag(Qt::WindowMaximizeButtonHint) == resizable) {
        return;
    }
    // New window flags make a new native window, hidden until shown again.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowMaximizeButtonHint, resizable);
    if (shown) {
        show();
    }
}

void DetailedDialog::ToggleDetails() {
    if (expanded_) {
        // Saved before collapsing, because the collapsed form records nothing.
        SaveState();
    }
    expanded_ = !expanded_;
    if (expanded_) {
        Expand();
    } else {
        Collapse();
    }
    update();
}

void DetailedDialog::resizeEvent(QResizeEvent* event) {
    ReporterDialog::resizeEvent(event);
    LayOut();
    // Layout follows every resize, but only user changes made while expanded are recorded.
    if (placing_ || !expanded_) {
        return;
    }
    if (isMaximized()) {
        showState_ = kShowMaximised;
    } else if (isMinimized()) {
        showState_ = kShowMinimised;
    } else {
        showState_ = kShowNormal;
        // Only a normal window records its size and position; maximising or minimising keeps the
        // last normal geometry for the next opening.
        sizeRecorded_ = true;
        recordedSize_ = OuterSize();
        recordedPosition_ = pos();
    }
}

void DetailedDialog::moveEvent(QMoveEvent* event) {
    ReporterDialog::moveEvent(event);
    if (expanded_ && !placing_ && !isMaximized() && !isMinimized()) {
        recordedPosition_ = pos();
    }
}

void DetailedDialog::changeEvent(QEvent* event) {
    ReporterDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && expanded_ && !placing_) {
        // Tracks the show state even when a state change brings no resize.
        showState_ = isMaximized() ? kShowMaximised : isMinimized() ? kShowMinimised : kShowNormal;
    }
}

void DetailedDialog::PaintSurface(QPainter& painter) {
    painter.drawPixmap(8, 8, ErrorBitmap());
}

void DetailedDialog::SaveState() {
    const StateFile state(Request().stateFile);
    // Geometry is written only if a normal size was recorded and the dialog ends normal; the show
    // state is always written. The band is subtracted again: a recorded height of 500 with a band
    // of 34 stores 466, and Expand turns that back into 500.
    if (sizeRecorded_ && showState_ == kShowNormal) {
        state.Write(kCoordinates, "Width", QString::number(recordedSize_.width()));
        state.Write(kCoordinates, "Height", QString::number(recordedSize_.height() - band_));
        state.Write(kCoordinates, "Left", QString::number(recordedPosition_.x()));
        state.Write(kCoordinates, "Top", QString::number(recordedPosition_.y()));
    }
    state.Write(kCoordinates, "WindowsState", QString::number(showState_));
}

void DetailedDialog::FinishWith(int kind) {
    DialogOutcome& outcome = MutableOutcome();
    outcome.choices.sendReport = send_->isChecked();
    outcome.choices.attachScreenshot = screenshot_->isChecked();
    outcome.choices.copyToClipboard = copy_->isChecked();
    // Deleting the page writes its column widths before the outcome is sent.
    delete page_;
    page_ = nullptr;
    if (expanded_) {
        SaveState();
    }
    Finish(kind);
}

}  // namespace rudevudid::ui
