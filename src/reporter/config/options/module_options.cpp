/*
 * Implements the reporter's options object. Each setter stores its value and then goes through
 * GuardedChanged, so Changed runs only for the running module's publishing object and only outside
 * an update. Bulk work (defaults, Assign, comparison) walks the option macro lists in declaration
 * order. TRurudoModuleOptionsEx turns Changed into a write of the saved bytes to the shared block
 * and keeps the freeze watchdog in step with ReporterActive and FreezeDetection. A process-wide
 * atomic pointer holds the object that CurrentRudevuDidOptions hands out, set and cleared through
 * ServeRunningModuleOptions.
 */
#include "reporter/config/options/module_options.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <unistd.h>

#include "reporter/config/options/bulk_update.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/options/report_variables.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/config/storage/shared_options_block.h"

namespace rudevudid::capture {
namespace {

// Null until ServeRunningModuleOptions hands over an object, and null again once shutdown passes
// nullptr; CurrentRudevuDidOptions throws while it is null.
std::atomic<TRurudoModuleOptionsEx*> gServedOptions{nullptr};

constexpr char kNotActivatedMessage[] =
    "\r\nCannot use 'CurrentRudevuDidOptions' function without activate RudevuDid.\r\n"
    "To activate RudevuDid use the new IDE \"Project/RudevuDid Options...\" menu.";

}  // namespace

TRurudoModuleOptions::TRurudoModuleOptions(std::string moduleFileName, bool publishChanges)
    : fPublishChanges(publishChanges),
      fModuleFileName(std::move(moduleFileName)),
      fExceptionFilters(this) {
    // Built under an update so that no half-made object is ever published.
    BeginUpdate();
    // During construction a virtual call reaches only this class's versions, so the watchdog
    // overrides of TRurudoModuleOptionsEx cannot run yet. With fUpdateCount at 1, every setter's
    // GuardedChanged returns early.
    TRurudoModuleOptions::SetDefaults();
    EndUpdate();
}

TRurudoModuleOptions::~TRurudoModuleOptions() = default;

void TRurudoModuleOptions::Changed() {}

void TRurudoModuleOptions::GuardedChanged() {
    // Any one of the three stops Changed; for example, an object made with publishChanges false,
    // or one holding another module's file, never calls it.
    if (fUpdateCount > 0 || !fPublishChanges || !IsRunningModuleFile(fModuleFileName)) {
        return;
    }
    Changed();
}

void TRurudoModuleOptions::SetReporterActive(bool value) {
    fReporterActive = value;
    GuardedChanged();
}

void TRurudoModuleOptions::SetFreezeDetection(bool value) {
    fFreezeDetection = value;
    GuardedChanged();
}

void TRurudoModuleOptions::SetGeneralItems(uint64_t items) {
    // Example: items with bits 50, 2 and 0 set is stored as 5, because bit 50 lies above the
    // 48-bit mask.
    fGeneralItems = items & kAllGeneralItems;
    GuardedChanged();
}

void TRurudoModuleOptions::SetLogMaxEntries(int32_t count) {
    // Only 0 is replaced; negative counts are stored as given.
    fLogMaxEntries = count == 0 ? 1 : count;
    GuardedChanged();
}

void TRurudoModuleOptions::SetDefaults() {
    BulkUpdate update(*this);
    SetSenderAddress(std::string(kDefaultSenderAddress));
    SetSmtpHost("");
    SetSmtpUserId("");
    SetSmtpPassword("");
    SetSmtpPort(25);
    SetProxyHost("");
    SetProxyUserId("");
    SetProxyPassword("");
    SetProxyPort(8080);
    SetTrackerUserId("");
    SetTrackerPassword("");
    SetTrackerAssignTo("");
    SetTrackerProject("");
    SetTrackerCategory("");
    SetTrackerExtraId("");
    SetArchivePassword("");
    SetSpareFlags(1);
    SetTerminateOperation(2);
    SetFreezeDetection(false);
    SetFreezeTimeout(60);
    SetGeneralItems(kAllGeneralItems);
    SetDialogKind(2);
    fExceptionFilters.Clear();
    const auto& texts = DefaultCustomTexts();
    for (int i = 0; i < kCustomTextCount; ++i) {
        // The texts are written straight into the array rather than through SetText, so no
        // GuardedChanged runs once per text.
        fCustomTexts[i] = std::string(texts[i]);
    }
    SetTextsLanguage("English");
    SetSpareSwitch(0);
    SetFiltersEnabled(true);
    SetReportInMessageBody(false);
    SetLogEnabled(true);
    SetReportFlags(0x30);
    SetSendFlags(0x0051);
    SetInitialTab(0);
    SetLogMaxEntries(32);
    SetTerminateAfterErrors(3);
    SetLogFile("");
    SetMailRecipients("");
    SetMailSubject("");
    SetMailBody("");
    SetMailMethod(0);
    SetWebMethod(0);
    SetWebUrl("");
    SetWebPort(0);
    SetWebPassword("");
    SetWebUserId("");
    SetAttachedFiles("");
    SetDialogFlags(399);
    SetAutoCloseSeconds(0);
    SetSupportUrl("");
    SetHtmlTemplate(std::string(DefaultHtmlTemplate()));
    SetThreadFlags(15);
    SetBehaviourFlags(88);
    SetSpareByte(30);
    SetRepeatAction(2);
    SetRepeatCount(10);
    SetRepeatMinutes(1);
    // This setter is virtual. On a TRurudoModuleOptionsEx outside the constructor it also re-runs
    // the watchdog check, which here finds FreezeDetection false from above.
    SetReporterActive(true);
}

void TRurudoModuleOptions::Assign(const TRurudoModuleOptions* source) {
    if (source == nullptr) {
        throw EConvertError("Impossible to assign nil as TRurudoModuleOptions.");
    }
    // Without this return, the Clear below would empty the source's own list before the copy loop
    // read it, leaving no filters at all.
    if (source == this) {
        return;
    }
    BulkUpdate update(*this);
#define RUDEVUDID_ASSIGN_OPTION(Name, Type, Setter) Set##Name(source->Name());
    // Expands to one Set##Name(source->Name()) call per listed option. ReporterActive is not in
    // the lists, so it keeps its value.
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_ASSIGN_OPTION)
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_ASSIGN_OPTION)
#undef RUDEVUDID_ASSIGN_OPTION
    fExceptionFilters.Clear();
    for (std::size_t i = 0; i < source->fExceptionFilters.Count(); ++i) {
        // Item returns a reference and Add takes its argument by value, so each record is copied
        // into a new record owned by this list.
        fExceptionFilters.Add(source->fExceptionFilters.Item(i));
    }
    fCustomTexts = source->fCustomTexts;
}

void TRurudoModuleOptions::SaveToFile(const std::string& fileName) const {
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw std::runtime_error("Cannot create the options file \"" + fileName + "\".");
    }
    SaveToStream(file);
    file.flush();
    // The state is checked again after the flush, because write failures inside SaveToStream show
    // only as the stream's state.
    if (!file) {
        throw std::runtime_error("Cannot write the options file \"" + fileName + "\".");
    }
}

void TRurudoModuleOptions::LoadFromFile(const std::string& fileName, int version) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot open the options file \"" + fileName + "\".");
    }
    LoadFromStream(file, version);
}

const std::string& TRurudoModuleOptions::CustomText(int index) const {
    // A static object, so the reference returned for a bad index stays valid after the call.
    static const std::string kEmpty;
    if (index < 0 || index >= kCustomTextCount) {
        return kEmpty;
    }
    return fCustomTexts[index];
}

void TRurudoModuleOptions::SetText(int index, std::string text) {
    if (index < 0 || index >= kCustomTextCount) {
        return;
    }
    fCustomTexts[index] = std::move(text);
    GuardedChanged();
}

std::string TRurudoModuleOptions::GetText(int index) const {
    // Example: a stored text "ab%X%" with X unset expands to "ab%X%" unchanged. A result "ab\0cd"
    // is cut to "ab".
    std::string text = ExpandEnvironmentStrings(CustomText(index));
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

const TRurudoExceptionFilter* TRurudoModuleOptions::MatchingFilter(
    const std::vector<std::string>& ancestry, bool handled, bool stackOnly) const {
    // With stackOnly set, no filter is consulted even when the filters are enabled.
    if (!fFiltersEnabled || stackOnly) {
        return nullptr;
    }
    return fExceptionFilters.FindMatch(ancestry, handled);
}

std::string TRurudoModuleOptions::LogFileName(const std::string& moduleFileName) const {
    // The qualified name reaches the free function in file_places.h; an unqualified call would
    // name this member and recurse.
    return capture::LogFileName(*this, moduleFileName.empty() ? fModuleFileName : moduleFileName);
}

bool TRurudoModuleOptions::SameOptions(const TRurudoModuleOptions& other) const {
#define RUDEVUDID_COMPARE_OPTION(Name, Type, Setter) \
    if (!(Name() == other.Name())) {                 \
        return false;                                \
    }
    // Each option is compared in list order, and the first difference returns false before the
    // filters and texts are looked at.
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_COMPARE_OPTION)
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_COMPARE_OPTION)
#undef RUDEVUDID_COMPARE_OPTION
    return fExceptionFilters == other.fExceptionFilters && fCustomTexts == other.fCustomTexts;
}

// --- TRurudoModuleOptionsEx ---

TRurudoModuleOptionsEx::TRurudoModuleOptionsEx(std::string moduleFileName, bool publishChanges,
                                               FreezeWatchdogControl freezeWatchdog)
    : TRurudoModuleOptions(std::move(moduleFileName), publishChanges),
      fFreezeWatchdog(std::move(freezeWatchdog)) {}

void TRurudoModuleOptionsEx::Changed() {
    try {
        // The leading byte 1 is written before the saved layout. The block is keyed by process id
        // and the running module's handle, the same pair that LoadSharedOptions is given in
        // exception_module_options.cpp.
        std::string data(1, '\1');
        data += SaveToBytes();
        PublishSharedOptions(static_cast<uint32_t>(getpid()), TheRunningModule().handle, data);
    } catch (...) {
        // A setter must not fail because the shared block could not be written.
    }
}

void TRurudoModuleOptionsEx::SetReporterActive(bool value) {
    TRurudoModuleOptions::SetReporterActive(value);
    UpdateFreezeWatchdog();
}

void TRurudoModuleOptionsEx::SetFreezeDetection(bool value) {
    TRurudoModuleOptions::SetFreezeDetection(value);
    UpdateFreezeWatchdog();
}

void TRurudoModuleOptionsEx::UpdateFreezeWatchdog() {
    // Only the running module's own options drive the watchdog; copies only store the value.
    if (!PublishChanges() || !IsRunningModuleFile(ModuleFileName())) {
        return;
    }
    // Both settings must be on for the watchdog to start; any other pair stops it.
    if (ReporterActive() && FreezeDetection()) {
        if (fFreezeWatchdog.start) {
            fFreezeWatchdog.start();
        }
    } else if (fFreezeWatchdog.stop) {
        fFreezeWatchdog.stop();
    }
}

void ServeRunningModuleOptions(TRurudoModuleOptionsEx* options) {
    gServedOptions = options;
}

TRurudoModuleOptionsEx& CurrentRudevuDidOptions() {
    // The pointer is read once, so the check and the returned reference use the same value.
    TRurudoModuleOptionsEx* options = gServedOptions.load();
    if (options == nullptr) {
        throw EAssertionFailed(kNotActivatedMessage);
    }
    return *options;
}

std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // The closing percent sign is searched from the character after the opening one. In "50%
        // off" no closing sign is found, so the rest is appended unchanged.
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::string name(text.substr(i + 1, close - i - 1));
        std::optional<std::string> value;
        // An empty name, as in "%%", or a name holding NUL or '=' is never looked up. It is kept
        // as written, so "%%" stays "%%".
        if (!name.empty() && name.find('\0') == std::string::npos &&
            name.find('=') == std::string::npos) {
            // The handling's own variables first: they never reach the environment.
            value = ReportVariable(name);
            if (!value) {
                if (const char* inEnvironment = std::getenv(name.c_str())) {
                    value = inEnvironment;
                }
            }
        }
        if (value) {
            out += *value;
        } else {
            out.append(text.substr(i, close - i + 1));  // kept as written, percent signs included
        }
        // The scan resumes after the closing sign, so that sign never opens a new reference.
        // "%A%B%" with A unset keeps "%A%" and then copies "B%".
        i = close + 1;
    }
    return out;
}

}  // namespace rudevudid::capture
