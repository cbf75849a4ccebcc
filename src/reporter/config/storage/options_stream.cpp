// The stored layout of the options (written by SaveToStream, read by LoadFromStream), with the
// rules by which the layouts of older reporter versions are still read.
#include <istream>
#include <iterator>
#include <ostream>
#include <type_traits>
#include <utility>

#include "reporter/config/options/bulk_update.h"
#include "reporter/config/options/module_options.h"
#include "reporter/config/options/text_names.h"
#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/options_stream.h"
#include "reporter/config/storage/stored_block_format.h"

namespace rudevudid::capture {
namespace {

// The last WebMethod this reporter delivers by (7: a Sentry-compatible service).
constexpr uint8_t kNewestWebMethod = 7;

// The versions at which the stored layout changed. A field is held by the versions from the one
// that brought it up to (not including) the one that dropped it.
constexpr int kVersionLogAndTab = 401;        // LogEnabled and InitialTab
constexpr int kVersionCustomLookByte = 403;   // a DialogFlags 0x0040 byte, until 500
constexpr int kVersionFreezeDetection = 420;  // the freeze watchdog, the SMTP host
constexpr int kVersionSmtpLogin = 421;        // SMTP login and TerminateOperation
constexpr int kVersionFreezeSeconds = 422;    // FreezeTimeout in seconds, not milliseconds
constexpr int kVersionSenderAndPort = 450;    // SenderAddress, SmtpPort, three send bytes
constexpr int kVersionWebDelivery = 500;      // web delivery and the repeat options
constexpr int kVersionCurrentLayout = 6000;   // the layout this reporter writes
constexpr int kNoLaterVersion = 1 << 30;

bool InList(int i, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == i) {
            return true;
        }
    }
    return false;
}

bool InRange(int i, int first, int last) {
    return i >= first && i <= last;
}

}  // namespace

// The options travel in the stored block and share its version rule.
int NormalizedOptionsVersion(int version) {
    return NormalizedStoredVersion(version);
}

bool OptionsVersionReadable(int version) {
    return StoredVersionUsable(version);
}

bool TextStoredInVersion(int i, int version) {
    const int v = version;
    if ((i == kTextDetails && v < kVersionFreezeDetection) ||
        (i == kTextRestart && v < kVersionSmtpLogin)) {
        return false;
    }
    if (v < kVersionSenderAndPort &&
        (InList(i,
                {kTextModules, kTextModulesInformation, kTextCpu, kTextCpuInformation,
                 kTextSendThisError, kTextAttachScreenshot, kTextCopyToClipboard, kTextParameters,
                 kTextModuleName, kTextModuleVersion, kTextTotalMemory, kTextSystemUpdate}) ||
         i > kTextLeakCount)) {
        return false;
    }
    if (v < kVersionWebDelivery && (InList(i, {kTextGoToSupportPage, kTextCompilationDate,
                                               kTextModuleModified, kTextSent, kTextNotSent}) ||
                                    InRange(i, kTextSystemUpTime, kTextPrinter) ||
                                    InRange(i, kTextNetwork, kTextCustomInformation) ||
                                    InRange(i, kTextMainThread, kTextThreadClass))) {
        return false;
    }
    if (i == kTextParameters && v < kVersionCurrentLayout) {
        return false;
    }
    if ((i == kTextOk || i == kTextTerminate) && v >= kVersionWebDelivery &&
        v < kVersionCurrentLayout) {
        return false;
    }
    if (v < kVersionCurrentLayout &&
        (InList(i, {kTextError, kTextHelp, kTextUpTime, kTextSystemCharset, kTextLogin}) ||
         InRange(i, kTextProcesses, kTextAssemblerInformation) ||
         InRange(i, kTextApplicationProblem, kTextDontSend) ||
         InRange(i, kTextExceptionId, kTextUserPrivileges) ||
         InRange(i, kTextMemoryLeak, kTextLeakCount) ||
         InRange(i, kTextMessageSent, kTextDisconnected) ||
         InRange(i, kTextProcessId, kTextProcessPath) ||
         InRange(i, kTextBugClosed, kTextInvalidEmail))) {
        return false;
    }
    return true;
}

uint64_t ConvertOldGeneralItems(std::string_view stored, int version) {
    // Older versions knew fewer report items; the items added since are switched on.
    std::string bits(48, '0');
    for (std::size_t i = 0; i < stored.size() * 8 && i < bits.size(); ++i) {
        if ((static_cast<uint8_t>(stored[i / 8]) >> (i % 8)) & 1) {
            bits[i] = '1';
        }
    }
    struct Insertion {
        std::size_t position;  // 1-based: the new characters start there
        const char* ones;
    };
    static constexpr Insertion kBefore500[] = {{5, "11"},    {10, "1"},      {13, "1111"},
                                               {23, "1111"}, {31, "111111"}, {42, "1111111"}};
    static constexpr Insertion kBefore6000[] = {{6, "1"},    {10, "1"}, {13, "1111"}, {23, "1111"},
                                                {34, "111"}, {41, "1"}, {48, "1"}};
    if (version < kVersionWebDelivery) {
        for (const auto& insertion : kBefore500) {
            bits.insert(insertion.position - 1, insertion.ones);
        }
    } else {
        for (const auto& insertion : kBefore6000) {
            bits.insert(insertion.position - 1, insertion.ones);
        }
    }
    uint64_t items = 0;
    for (std::size_t i = 0; i < 48; ++i) {
        if (bits[i] == '1') {
            items |= uint64_t{1} << i;
        }
    }
    return items;
}

namespace {

struct Versions {
    int first;
    int end;  // the first version that no longer holds the field
    constexpr bool Hold(int version) const { return version >= first && version < end; }
};

constexpr Versions kEveryVersion{0, kNoLaterVersion};

constexpr Versions Since(int version) {
    return {version, kNoLaterVersion};
}

constexpr Versions Before(int version) {
    return {0, version};
}

constexpr Versions Between(int first, int end) {
    return {first, end};
}

using Options = TRurudoModuleOptions;

// How a field is stored.
enum class Stored { kU8, kU16, kI32, kU48, kString, kStep };

// The option a field fills: numbers pass through int64_t, which holds every numeric option.
struct OptionAccess {
    int64_t (*number)(const Options&) = nullptr;
    void (*setNumber)(Options&, int64_t) = nullptr;
    const std::string& (*text)(const Options&) = nullptr;
    void (*setText)(Options&, std::string) = nullptr;
};

template <auto kGet, auto kSet>
constexpr OptionAccess Number() {
    using Value = std::remove_cvref_t<decltype((std::declval<const Options&>().*kGet)())>;
    return {.number = [](const Options& o) { return static_cast<int64_t>((o.*kGet)()); },
            .setNumber = [](Options& o, int64_t value) { (o.*kSet)(static_cast<Value>(value)); }};
}

template <auto kGet, auto kSet>
constexpr OptionAccess Text() {
    return {.text = [](const Options& o) -> const std::string& { return (o.*kGet)(); },
            .setText = [](Options& o, std::string value) { (o.*kSet)(std::move(value)); }};
}

// What is not one field read as it stands: bytes of older versions that are converted or
// dropped, a flag that older versions did not know, the filters and the texts. `save` is set
// only for what the current layout holds.
struct Step {
    void (*load)(Options&, OptionsReader&, int version) = nullptr;
    void (*save)(const Options&, ByteWriter&) = nullptr;
};

// A stored number as the option takes it, for the numbers whose meaning changed.
using Conversion = int64_t (*)(int64_t stored, const Options& options, int version);

struct StreamField {
    Versions versions;
    Stored stored;
    OptionAccess option{};
    Conversion convert = nullptr;
    Step step{};
};

constexpr StreamField Field(Versions versions, Stored stored, OptionAccess option,
                            Conversion convert = nullptr) {
    return {versions, stored, option, convert, {}};
}

constexpr StreamField Special(Versions versions, Step step) {
    return {versions, Stored::kStep, {}, nullptr, step};
}

// Before 500 a "show dialog" byte, inverted before 450: 0 means no dialog.
void LoadOldShowDialog(Options& o, OptionsReader& r, int v) {
    uint8_t showDialog = r.U8();
    if (v < kVersionSenderAndPort) {
        showDialog ^= 1;
    }
    if (showDialog == 0) {
        o.SetDialogKind(0);
    }
}

// From 450 to 499 three bytes, each setting or clearing one SendFlags bit.
void LoadOldSendFlagBytes(Options& o, OptionsReader& r, int) {
    uint16_t flags = o.SendFlags();
    for (uint16_t bit : {kSendWholeLog, kSendScreenshot, kSendShowProgress}) {
        flags = r.U8() != 0 ? flags | bit : flags & ~bit;
    }
    o.SetSendFlags(flags);
}

// Older versions had no InitialTab 3: their third tab is the fifth now.
int64_t ConvertOldInitialTab(int64_t tab, const Options&, int v) {
    return v < kVersionCurrentLayout && tab == 3 ? 5 : tab;
}

// From 403 to 499 a byte for the custom look, DialogFlags 0x0040 now.
void LoadOldCustomLookByte(Options& o, OptionsReader& r, int) {
    constexpr uint16_t kCustomLook = 0x0040;
    const bool customLook = r.U8() != 0;
    o.SetDialogFlags(customLook ? o.DialogFlags() | kCustomLook : o.DialogFlags() & ~kCustomLook);
}

int64_t ConvertOldFreezeTimeout(int64_t timeout, const Options&, int v) {
    return v < kVersionFreezeSeconds ? timeout / 1000 : timeout;  // in milliseconds then
}

// Older versions kept the freeze message beside the timeout; it is a text now.
void LoadOldFrozenText(Options& o, OptionsReader& r, int) {
    std::string frozenText = r.String();
    if (!frozenText.empty()) {
        o.SetText(kTextFrozen, std::move(frozenText));
    }
}

// Older versions stored a byte after TerminateOperation's place: 0 turned termination off.
void LoadOldTerminateByte(Options& o, OptionsReader& r, int) {
    if (r.U8() == 0) {
        o.SetTerminateOperation(0);
    }
}

// Before 450 MailMethod only said whether to mail: by the SMTP server when one was set.
int64_t ConvertOldMailMethod(int64_t method, const Options& o, int v) {
    if (v < kVersionSenderAndPort && method != 0) {
        return o.SmtpHost().empty() ? 1 : 2;
    }
    return method;
}

void LoadOldGeneralItems(Options& o, OptionsReader& r, int v) {
    o.SetGeneralItems(ConvertOldGeneralItems(r.Bytes(v < kVersionWebDelivery ? 4 : 5), v));
}

void SkipOldByte(Options&, OptionsReader& r, int) {
    r.Skip(1);
}

// A web route of a later version (8 and above) is no web delivery here, as 0 is: no dialog
// offers sending by it and no delivery fails for want of it.
int64_t DropLaterWebMethod(int64_t method, const Options&, int) {
    return method <= kNewestWebMethod ? method : 0;
}

// Older versions knew no computer name in report file names.
void ClearOldComputerNameFlag(Options& o, OptionsReader&, int) {
    o.SetSendFlags(o.SendFlags() & ~kSendNameWithComputer);
}

// The smallest number of bytes one filter record takes in the stream.
std::size_t MinimumFilterSize(int version) {
    return version >= kVersionCurrentLayout ? 1 + 4 + 4 + 4 : 4 + 4;
}

void LoadFilters(Options& o, OptionsReader& r, int v) {
    const bool current = v >= kVersionCurrentLayout;
    const int32_t filterCount = r.I32();
    if (filterCount < 0) {
        throw EOptionsFormatError("The stored filter count is negative.");
    }
    if (static_cast<std::size_t>(filterCount) > r.Remaining() / MinimumFilterSize(v)) {
        throw EOptionsFormatError("The stored filter count goes beyond the data.");
    }
    TRurudoExceptionsFilters& filters = o.ExceptionFilters();
    filters.Clear();
    for (int32_t i = 0; i < filterCount; ++i) {
        TRurudoExceptionFilter filter;
        if (current) {
            filter.FilterActive = r.U8() != 0;
            filter.FilterClassName = r.String();
            filter.FilterMessage = r.String();
            filter.FilterScope = r.U8();
            filter.FilterDialog = r.U8();
            filter.FilterHandling = r.U8();
            filter.FilterAction = r.U8();
        } else {
            // Older filters were always active and named no scope, handling or action.
            filter.FilterClassName = r.String();
            filter.FilterMessage = r.String();
            filter.FilterActive = true;
            filter.FilterScope = kFilterScopeUnhandled;
            filter.FilterHandling = 0;
            filter.FilterAction = 0;
            filter.FilterDialog = filter.FilterMessage.empty() ? 0 : 2;
        }
        filters.Add(std::move(filter));
    }
}

void SaveFilters(const Options& o, ByteWriter& w) {
    const TRurudoExceptionsFilters& filters = o.ExceptionFilters();
    w.I32(static_cast<int32_t>(filters.Count()));
    for (std::size_t i = 0; i < filters.Count(); ++i) {
        const TRurudoExceptionFilter& filter = filters.Item(i);
        w.U8(filter.FilterActive);
        w.String(filter.FilterClassName);
        w.String(filter.FilterMessage);
        w.U8(filter.FilterScope);
        w.U8(filter.FilterDialog);
        w.U8(filter.FilterHandling);
        w.U8(filter.FilterAction);
    }
}

void LoadTexts(Options& o, OptionsReader& r, int v) {
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (v < kVersionCurrentLayout && i == kTextTotalMemory) {
            r.String();  // a text that older versions kept here and that no longer exists
        }
        if (TextStoredInVersion(i, v)) {
            o.SetText(i, r.String());
        }
    }
}

void SaveTexts(const Options& o, ByteWriter& w) {
    for (const std::string& text : o.CustomTexts()) {
        w.String(text);
    }
}

// The stored options field by field, in stream order, with the versions that hold each.
constexpr StreamField kStreamFields[] = {
    // Switches of the report, the dialog and the log; the freeze watchdog.
    Field(kEveryVersion, Stored::kU8, Number<&Options::SpareSwitch, &Options::SetSpareSwitch>()),
    Field(kEveryVersion, Stored::kU8,
          Number<&Options::FiltersEnabled, &Options::SetFiltersEnabled>()),
    Field(kEveryVersion, Stored::kU8, Number<&Options::ReportFlags, &Options::SetReportFlags>()),
    Special(Before(kVersionWebDelivery), {LoadOldShowDialog}),
    Field(kEveryVersion, Stored::kU8,
          Number<&Options::ReportInMessageBody, &Options::SetReportInMessageBody>()),
    Special(Between(kVersionSenderAndPort, kVersionWebDelivery), {LoadOldSendFlagBytes}),
    Field(Since(kVersionLogAndTab), Stored::kU8,
          Number<&Options::LogEnabled, &Options::SetLogEnabled>()),
    Field(Since(kVersionLogAndTab), Stored::kU8,
          Number<&Options::InitialTab, &Options::SetInitialTab>(), ConvertOldInitialTab),
    Special(Between(kVersionCustomLookByte, kVersionWebDelivery), {LoadOldCustomLookByte}),
    Field(Since(kVersionFreezeDetection), Stored::kU8,
          Number<&Options::FreezeDetection, &Options::SetFreezeDetection>()),
    Field(Since(kVersionFreezeDetection), Stored::kI32,
          Number<&Options::FreezeTimeout, &Options::SetFreezeTimeout>(), ConvertOldFreezeTimeout),
    Special(Between(kVersionFreezeDetection, kVersionCurrentLayout), {LoadOldFrozenText}),

    // The mail server.
    Field(Since(kVersionSenderAndPort), Stored::kString,
          Text<&Options::SenderAddress, &Options::SetSenderAddress>()),
    Field(Since(kVersionFreezeDetection), Stored::kString,
          Text<&Options::SmtpHost, &Options::SetSmtpHost>()),
    Field(Since(kVersionSenderAndPort), Stored::kU16,
          Number<&Options::SmtpPort, &Options::SetSmtpPort>()),
    Field(Since(kVersionSmtpLogin), Stored::kString,
          Text<&Options::SmtpUserId, &Options::SetSmtpUserId>()),
    Field(Since(kVersionSmtpLogin), Stored::kString,
          Text<&Options::SmtpPassword, &Options::SetSmtpPassword>()),
    Field(Since(kVersionSmtpLogin), Stored::kU8,
          Number<&Options::TerminateOperation, &Options::SetTerminateOperation>()),
    Special(Before(kVersionCurrentLayout), {LoadOldTerminateByte}),

    // The log and the mail.
    Field(kEveryVersion, Stored::kI32,
          Number<&Options::LogMaxEntries, &Options::SetLogMaxEntries>()),
    Field(kEveryVersion, Stored::kI32,
          Number<&Options::TerminateAfterErrors, &Options::SetTerminateAfterErrors>()),
    Field(kEveryVersion, Stored::kString,
          Text<&Options::MailRecipients, &Options::SetMailRecipients>()),
    Field(kEveryVersion, Stored::kString, Text<&Options::MailSubject, &Options::SetMailSubject>()),
    Field(kEveryVersion, Stored::kU8, Number<&Options::MailMethod, &Options::SetMailMethod>(),
          ConvertOldMailMethod),
    Special(Before(kVersionCurrentLayout), {LoadOldGeneralItems}),
    Field(Since(kVersionCurrentLayout), Stored::kU48,
          Number<&Options::GeneralItems, &Options::SetGeneralItems>()),
    Special(Before(kVersionSenderAndPort), {SkipOldByte}),
    Field(kEveryVersion, Stored::kString, Text<&Options::LogFile, &Options::SetLogFile>()),

    // Web delivery and the dialog's look.
    Field(Since(kVersionWebDelivery), Stored::kU8,
          Number<&Options::WebMethod, &Options::SetWebMethod>(), DropLaterWebMethod),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::WebUrl, &Options::SetWebUrl>()),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::WebUserId, &Options::SetWebUserId>()),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::WebPassword, &Options::SetWebPassword>()),
    Field(Since(kVersionWebDelivery), Stored::kI32,
          Number<&Options::WebPort, &Options::SetWebPort>()),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::AttachedFiles, &Options::SetAttachedFiles>()),
    Field(Since(kVersionWebDelivery), Stored::kU16,
          Number<&Options::SendFlags, &Options::SetSendFlags>()),
    Field(Between(kVersionWebDelivery, kVersionCurrentLayout), Stored::kU8,
          Number<&Options::DialogFlags, &Options::SetDialogFlags>()),
    Field(Since(kVersionCurrentLayout), Stored::kU16,
          Number<&Options::DialogFlags, &Options::SetDialogFlags>()),
    Field(Since(kVersionWebDelivery), Stored::kI32,
          Number<&Options::AutoCloseSeconds, &Options::SetAutoCloseSeconds>()),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::SupportUrl, &Options::SetSupportUrl>()),
    Field(Since(kVersionWebDelivery), Stored::kString,
          Text<&Options::HtmlTemplate, &Options::SetHtmlTemplate>()),

    // Threads, behaviour after errors, repeats.
    Field(Since(kVersionWebDelivery), Stored::kU8,
          Number<&Options::ThreadFlags, &Options::SetThreadFlags>()),
    Field(Between(kVersionWebDelivery, kVersionCurrentLayout), Stored::kU8,
          Number<&Options::BehaviourFlags, &Options::SetBehaviourFlags>()),
    Field(Since(kVersionCurrentLayout), Stored::kU16,
          Number<&Options::BehaviourFlags, &Options::SetBehaviourFlags>()),
    Field(Since(kVersionCurrentLayout), Stored::kU8,
          Number<&Options::SpareByte, &Options::SetSpareByte>()),
    Field(Since(kVersionWebDelivery), Stored::kU8,
          Number<&Options::RepeatAction, &Options::SetRepeatAction>()),
    Field(Since(kVersionWebDelivery), Stored::kI32,
          Number<&Options::RepeatCount, &Options::SetRepeatCount>()),
    Field(Since(kVersionWebDelivery), Stored::kI32,
          Number<&Options::RepeatMinutes, &Options::SetRepeatMinutes>()),
    Field(Since(kVersionCurrentLayout), Stored::kU8,
          Number<&Options::SpareFlags, &Options::SetSpareFlags>()),
    Field(Since(kVersionCurrentLayout), Stored::kU8,
          Number<&Options::DialogKind, &Options::SetDialogKind>()),
    Special(Before(kVersionCurrentLayout), {ClearOldComputerNameFlag}),

    // The proxy, the bug trackers and the archive.
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::ProxyHost, &Options::SetProxyHost>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::ProxyUserId, &Options::SetProxyUserId>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::ProxyPassword, &Options::SetProxyPassword>()),
    Field(Since(kVersionCurrentLayout), Stored::kU16,
          Number<&Options::ProxyPort, &Options::SetProxyPort>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerUserId, &Options::SetTrackerUserId>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerPassword, &Options::SetTrackerPassword>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerAssignTo, &Options::SetTrackerAssignTo>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerProject, &Options::SetTrackerProject>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerCategory, &Options::SetTrackerCategory>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TrackerExtraId, &Options::SetTrackerExtraId>()),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::ArchivePassword, &Options::SetArchivePassword>()),

    Special(kEveryVersion, {LoadFilters, SaveFilters}),

    // The mail body and the texts.
    Field(kEveryVersion, Stored::kString, Text<&Options::MailBody, &Options::SetMailBody>()),
    Special(kEveryVersion, {LoadTexts, SaveTexts}),
    Field(Since(kVersionCurrentLayout), Stored::kString,
          Text<&Options::TextsLanguage, &Options::SetTextsLanguage>()),
};

int64_t ReadNumber(Stored stored, OptionsReader& r) {
    switch (stored) {
        case Stored::kU8:
            return r.U8();
        case Stored::kU16:
            return r.U16();
        case Stored::kI32:
            return r.I32();
        default:
            return static_cast<int64_t>(r.U48());
    }
}

void LoadField(const StreamField& field, Options& o, OptionsReader& r, int version) {
    if (field.stored == Stored::kStep) {
        field.step.load(o, r, version);
    } else if (field.stored == Stored::kString) {
        field.option.setText(o, r.String());
    } else {
        const int64_t stored = ReadNumber(field.stored, r);
        field.option.setNumber(
            o, field.convert != nullptr ? field.convert(stored, o, version) : stored);
    }
}

void SaveField(const StreamField& field, const Options& o, ByteWriter& w) {
    const OptionAccess& option = field.option;
    switch (field.stored) {
        case Stored::kU8:
            w.U8(static_cast<uint8_t>(option.number(o)));
            break;
        case Stored::kU16:
            w.U16(static_cast<uint16_t>(option.number(o)));
            break;
        case Stored::kI32:
            w.I32(static_cast<int32_t>(option.number(o)));
            break;
        case Stored::kU48:
            w.U48(static_cast<uint64_t>(option.number(o)));
            break;
        case Stored::kString:
            w.String(option.text(o));
            break;
        case Stored::kStep:
            if (field.step.save != nullptr) {
                field.step.save(o, w);
            }
            break;
    }
}

}  // namespace

std::string TRurudoModuleOptions::SaveToBytes() const {
    ByteWriter w;
    for (const StreamField& field : kStreamFields) {
        if (field.versions.Hold(kOptionsVersion)) {
            SaveField(field, *this, w);
        }
    }
    return w.Take();
}

void TRurudoModuleOptions::SaveToStream(std::ostream& stream) const {
    const std::string bytes = SaveToBytes();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t TRurudoModuleOptions::LoadFromBytes(std::string_view bytes, int version) {
    version = NormalizedOptionsVersion(version);
    if (!OptionsVersionReadable(version)) {
        throw EOptionsFormatError("Unknown options version " + std::to_string(version) + ".");
    }
    BulkUpdate update(*this);
    OptionsReader reader(bytes);
    LoadFields(reader, version);
    return reader.Position();
}

void TRurudoModuleOptions::LoadFromStream(std::istream& stream, int version) {
    const std::istream::pos_type start = stream.tellg();
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    const std::size_t used = LoadFromBytes(bytes, version);
    // Leave the stream right after the options, where a container's next part begins.
    if (start != std::istream::pos_type(-1)) {
        stream.clear();
        stream.seekg(start + static_cast<std::streamoff>(used));
    }
}

void TRurudoModuleOptions::LoadFields(OptionsReader& r, int v) {
    for (const StreamField& field : kStreamFields) {
        if (field.versions.Hold(v)) {
            LoadField(field, *this, r, v);
        }
    }
}

}  // namespace rudevudid::capture
