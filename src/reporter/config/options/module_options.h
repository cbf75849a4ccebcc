#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reporter/config/options/default_texts.h"
#include "reporter/config/options/exception_filters.h"
#include "reporter/config/storage/stored_block_format.h"

namespace rudevudid::capture {

class OptionsReader;

// The version of the options layout this reporter writes, and the newest one it reads.
inline constexpr int kOptionsVersion = kStoredBlockVersion;

// GeneralItems is a 48-bit set: item i is bit i.
inline constexpr uint64_t kAllGeneralItems = (uint64_t{1} << 48) - 1;

// ReportFlags bits.
enum : uint8_t {
    kReportCountDuplicates = 0x01,
    kReportAskSteps = 0x02,
    kReportDeleteLogOnNewVersion = 0x04,
    kReportLogNameWithComputer = 0x08,
    kReportModulesAndProcesses = 0x10,
    kReportAssemblerAndCpu = 0x20,
};

// BehaviourFlags bits.
enum : uint16_t {
    kBehaviourCopyOnFailure = 0x0010,        // a failed delivery puts the report on the clipboard
    kBehaviourKeepFailedArchive = 0x0020,    // a failed delivery keeps its archive
    kBehaviourHandleSafeCallAgain = 0x0040,  // "[SafeCall Exception]: " messages are reported
    kBehaviourPassOnAfterReport = 0x0080,    // the exception goes on to the program's handlers
    kBehaviourReportHandled = 0x0100,        // caught exceptions are reported when caught
};

// ThreadFlags bits.
enum : uint8_t {
    kThreadFlagListProcedures = 0x01,       // the call-stack table lists entries of kind 2
    kThreadFlagListUnits = 0x02,            // and of kind 3
    kThreadFlagTraceRuntimeThreads = 0x04,  // the stacks of the runtime's threads are traced
    kThreadFlagTraceOtherThreads = 0x08,    // and those of the other threads
};

// SendFlags bits.
enum : uint16_t {
    kSendShowProgress = 0x0001,
    kSendShowResult = 0x0002,
    kSendWholeLog = 0x0004,
    kSendXmlCopy = 0x0008,
    kSendScreenshot = 0x0010,
    kSendForegroundOnly = 0x0020,
    kSendLastHtmlPage = 0x0040,
    kSendInThread = 0x0080,
    kSendNameWithTime = 0x0100,
    kSendNameWithComputer = 0x0200,
};

// Every option, in declaration order, as X(Name, Type, Setter): PLAIN options get a setter that
// stores the value; CUSTOM ones declare their own. The split around ExceptionFilters and
// CustomTexts keeps their place in the order.
#define RUDEVUDID_OPTIONS_HEAD(X)          \
    X(SenderAddress, std::string, PLAIN)   \
    X(SmtpHost, std::string, PLAIN)        \
    X(SmtpUserId, std::string, PLAIN)      \
    X(SmtpPassword, std::string, PLAIN)    \
    X(SmtpPort, uint16_t, PLAIN)           \
    X(ProxyHost, std::string, PLAIN)       \
    X(ProxyUserId, std::string, PLAIN)     \
    X(ProxyPassword, std::string, PLAIN)   \
    X(ProxyPort, uint16_t, PLAIN)          \
    X(TrackerUserId, std::string, PLAIN)   \
    X(TrackerPassword, std::string, PLAIN) \
    X(TrackerAssignTo, std::string, PLAIN) \
    X(TrackerProject, std::string, PLAIN)  \
    X(TrackerCategory, std::string, PLAIN) \
    X(TrackerExtraId, std::string, PLAIN)  \
    X(ArchivePassword, std::string, PLAIN) \
    X(SpareFlags, uint8_t, PLAIN)          \
    X(TerminateOperation, uint8_t, PLAIN)  \
    X(FreezeDetection, bool, CUSTOM)       \
    X(FreezeTimeout, int32_t, PLAIN)       \
    X(GeneralItems, uint64_t, CUSTOM)      \
    X(DialogKind, uint8_t, PLAIN)

#define RUDEVUDID_OPTIONS_TAIL(X)           \
    X(TextsLanguage, std::string, PLAIN)    \
    X(SpareSwitch, uint8_t, PLAIN)          \
    X(FiltersEnabled, bool, PLAIN)          \
    X(ReportInMessageBody, bool, PLAIN)     \
    X(LogEnabled, bool, PLAIN)              \
    X(ReportFlags, uint8_t, PLAIN)          \
    X(SendFlags, uint16_t, PLAIN)           \
    X(InitialTab, uint8_t, PLAIN)           \
    X(LogMaxEntries, int32_t, CUSTOM)       \
    X(TerminateAfterErrors, int32_t, PLAIN) \
    X(LogFile, std::string, PLAIN)          \
    X(MailRecipients, std::string, PLAIN)   \
    X(MailSubject, std::string, PLAIN)      \
    X(MailBody, std::string, PLAIN)         \
    X(MailMethod, uint8_t, PLAIN)           \
    X(WebMethod, uint8_t, PLAIN)            \
    X(WebUrl, std::string, PLAIN)           \
    X(WebPort, int32_t, PLAIN)              \
    X(WebPassword, std::string, PLAIN)      \
    X(WebUserId, std::string, PLAIN)        \
    X(AttachedFiles, std::string, PLAIN)    \
    X(DialogFlags, uint16_t, PLAIN)         \
    X(AutoCloseSeconds, int32_t, PLAIN)     \
    X(SupportUrl, std::string, PLAIN)       \
    X(HtmlTemplate, std::string, PLAIN)     \
    X(ThreadFlags, uint8_t, PLAIN)          \
    X(BehaviourFlags, uint16_t, PLAIN)      \
    X(SpareByte, uint8_t, PLAIN)            \
    X(RepeatAction, uint8_t, PLAIN)         \
    X(RepeatCount, int32_t, PLAIN)          \
    X(RepeatMinutes, int32_t, PLAIN)

#define RUDEVUDID_OPTION_SETTER_PLAIN(Name, Type) \
    void Set##Name(Type value) {                  \
        f##Name = std::move(value);               \
        GuardedChanged();                         \
    }
#define RUDEVUDID_OPTION_SETTER_CUSTOM(Name, Type)
#define RUDEVUDID_DECLARE_OPTION(Name, Type, Setter) \
  public:                                            \
    const Type& Name() const {                       \
        return f##Name;                              \
    }                                                \
    RUDEVUDID_OPTION_SETTER_##Setter(Name, Type)     \
                                                     \
        private : Type f##Name{};

// The exception reporter's options of one module: every decision of the reporter is read from
// one of these. Each module that carries the reporter owns one, filled at start from the block
// of stored settings that the build step put into the module; while an exception is handled a
// working copy is read. Strings are the program's bytes (UTF-8 on this platform).
//
// Every setter stores its value and then calls Changed through the update guard: Changed runs
// only outside BeginUpdate/EndUpdate, only when PublishChanges is set, and only for the options
// of the module that runs this code. Not thread-safe: one thread changes an object at a time.
class TRurudoModuleOptions {
  public:
    // Stores the module's file name and the publish flag, starts with no filters and the
    // defaults. Changed is not called while the object is being built.
    TRurudoModuleOptions(std::string moduleFileName, bool publishChanges);
    virtual ~TRurudoModuleOptions();
    TRurudoModuleOptions(const TRurudoModuleOptions&) = delete;
    TRurudoModuleOptions& operator=(const TRurudoModuleOptions&) = delete;

    // --- virtual operations, in the order the reporter's other modules expect them ---

    // Called after a change has been stored. Does nothing here; TRurudoModuleOptionsEx publishes
    // the options to the module's shared block.
    virtual void Changed();
    virtual void SetReporterActive(bool value);
    virtual void SetFreezeDetection(bool value);
    // Copies every saved option, the filters (as new records) and the texts of `source`, each
    // through its setter. ReporterActive and the header fields stay. Assigning an object to
    // itself does nothing; a null source throws EConvertError and changes nothing.
    virtual void Assign(const TRurudoModuleOptions* source);
    // Every option back to its default; the filter list is emptied.
    virtual void SetDefaults();
    // Writes the options in the stored layout of the current version.
    virtual void SaveToStream(std::ostream& stream) const;
    // Creates or truncates the file and saves into it; throws std::runtime_error on failure.
    virtual void SaveToFile(const std::string& fileName) const;
    // Reads the options stored by `version` (600 to 602 are read as 6000 to 6002), consuming
    // exactly their bytes: fields that version does not hold keep their values. Throws
    // EOptionsFormatError for data that ends early, holds impossible counts or has a version
    // above kOptionsVersion; what was read until then stays, and Changed still runs once.
    virtual void LoadFromStream(std::istream& stream, int version = kOptionsVersion);
    // Loads from a file opened for reading; throws std::runtime_error when it cannot be opened.
    virtual void LoadFromFile(const std::string& fileName, int version = kOptionsVersion);

    // The stored layout as bytes (what SaveToStream writes).
    std::string SaveToBytes() const;
    // LoadFromStream on bytes; answers how many bytes the options took.
    std::size_t LoadFromBytes(std::string_view bytes, int version = kOptionsVersion);

    // --- update guard ---
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate() { --fUpdateCount; }
    int32_t UpdateCount() const { return fUpdateCount; }
    // Calls Changed when the guard lets it through (see the class comment).
    void GuardedChanged();

    // --- header fields (not saved) ---
    bool PublishChanges() const { return fPublishChanges; }
    const std::string& ModuleFileName() const { return fModuleFileName; }
    void SetModuleFileName(std::string name) { fModuleFileName = std::move(name); }

    // --- options ---
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_DECLARE_OPTION)
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_DECLARE_OPTION)

  public:
    void SetGeneralItems(uint64_t items);  // bits above 47 are dropped
    void SetLogMaxEntries(int32_t count);  // 0 is stored as 1
    bool GeneralItem(int index) const { return (fGeneralItems >> index) & 1; }

    // Whether the reporter handles exceptions at all; not saved.
    bool ReporterActive() const { return fReporterActive; }

    TRurudoExceptionsFilters& ExceptionFilters() { return fExceptionFilters; }
    const TRurudoExceptionsFilters& ExceptionFilters() const { return fExceptionFilters; }

    // The texts as stored, index 0 to 157; an index out of range gives an empty text.
    const std::array<std::string, kCustomTextCount>& CustomTexts() const { return fCustomTexts; }
    const std::string& CustomText(int index) const;
    // Replaces one text; an index out of range changes nothing.
    void SetText(int index, std::string text);
    // The text at `index` with every %NAME% reference to an environment variable of the process
    // expanded, cut at the first NUL character; empty for an index out of range.
    std::string GetText(int index) const;

    // The filter that applies to an exception, or nullptr: none when the filters are switched
    // off or when the exception's call stack is only being recorded for later; otherwise the
    // first active filter whose scope admits it and whose class name matches along `ancestry`.
    const TRurudoExceptionFilter* MatchingFilter(const std::vector<std::string>& ancestry,
                                                 bool handled, bool stackOnly = false) const;

    // The log file path for a module file (ModuleFileName when empty); see LogFileName in
    // storage/file_places.h for the rules.
    std::string LogFileName(const std::string& moduleFileName = "") const;

    // Whether two objects hold the same saved options, filters and texts.
    bool SameOptions(const TRurudoModuleOptions& other) const;

  protected:
    bool fReporterActive = true;

  private:
    void LoadFields(OptionsReader& reader, int version);

    bool fPublishChanges;
    int32_t fUpdateCount = 0;
    std::string fModuleFileName;
    TRurudoExceptionsFilters fExceptionFilters;
    std::array<std::string, kCustomTextCount> fCustomTexts;
};

// The freeze watchdog's start and stop, which the reporter's start-up gives to the running
// module's options; either may be empty (then nothing happens).
struct FreezeWatchdogControl {
    std::function<void()> start;
    std::function<void()> stop;
};

// The options object that the reporter actually creates. On the options of the module that runs
// this code it publishes every change through the module's shared options block, and switching
// ReporterActive or FreezeDetection starts or stops the freeze watchdog it was made with.
class TRurudoModuleOptionsEx : public TRurudoModuleOptions {
  public:
    // Only the reporter's own record of the running module gets a `freezeWatchdog`; copies
    // and the records of other modules have none to switch.
    TRurudoModuleOptionsEx(std::string moduleFileName, bool publishChanges,
                           FreezeWatchdogControl freezeWatchdog = {});

    // Writes one byte 1 followed by the saved options into the running module's shared block.
    // Failures are swallowed: a change must never fail because it could not be published.
    void Changed() override;
    void SetReporterActive(bool value) override;
    void SetFreezeDetection(bool value) override;

  private:
    void UpdateFreezeWatchdog();

    FreezeWatchdogControl fFreezeWatchdog;
};

// Makes `options` the answer of CurrentRudevuDidOptions in this module. The reporter's state
// owns the object: its start-up (or a library's forwarding to the program's reporter) hands it
// over once it is made, and its shutdown takes it back with nullptr.
void ServeRunningModuleOptions(TRurudoModuleOptionsEx* options);

// The options object of the module that contains the calling code: the library is linked into
// every module that carries the reporter, so what this module's reporter served. Throws
// EAssertionFailed with the reporter's activation hint when none is served.
TRurudoModuleOptionsEx& CurrentRudevuDidOptions();

// Expands %NAME% references to environment variables the way the reporter's texts have always
// been expanded: a defined name is replaced by its value (a variable of the handling's own table,
// report_variables.h, before the environment); an undefined one stays as written,
// percent signs included, and the scan goes on after it; a "%" without a closing one stays.
// Names are case-sensitive on this system.
std::string ExpandEnvironmentStrings(std::string_view text);

}  // namespace rudevudid::capture
