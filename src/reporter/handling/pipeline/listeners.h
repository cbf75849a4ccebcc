#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/exception_record.h"
#include "rudevudid/rudevudid.h"

namespace rudevudid::capture {

// Steps that the action event announces before and after they run.
enum ExceptionAction : int {
    kActionBeforeDialog = 0,
    kActionAfterDialog = 1,
    kActionBeforeLog = 2,
    kActionAfterLog = 3,
    kActionBeforeMail = 4,
    kActionAfterMail = 5,
    kActionBeforeWeb = 6,
    kActionAfterWeb = 7,
    kActionBeforeTerminate = 8,
};

// Receivers of the reporter's events. Any handler may be left empty. Handlers run in the thread
// that raised the exception (posted to its wait loop), except for fatal signals, whose thread
// waits in its signal handler: then they run in the handling thread. An exception that leaves
// a handler is swallowed.
struct TRudevuDidListener {
    // An exception is about to be reported; clearing `handle` stops the report and passes the
    // exception on to the program's standard handler.
    std::function<void(TRurudoExceptionRecord&, bool& handle)> OnExceptionNotify;
    // The same for an exception that the program's own code caught.
    std::function<void(TRurudoExceptionRecord&, bool& handle)> OnHandledExceptionNotify;
    // Before and after each step; clearing `execute` before a step skips it.
    std::function<void(TRurudoExceptionRecord&, ExceptionAction, bool& execute)>
        OnExceptionActionNotify;
    // A step failed; setting `retry` runs it again.
    std::function<void(TRurudoExceptionRecord&, ExceptionAction, bool& retry)>
        OnExceptionErrorNotify;
    // Lines "name=value" added to the report's custom section.
    std::function<void(TRurudoExceptionRecord&, std::vector<std::string>& lines)>
        OnCustomDataRequest;
    // Paths of files to deliver with the report; handlers may add or remove entries.
    std::function<void(TRurudoExceptionRecord&, std::vector<std::string>& files)>
        OnAttachedFilesRequest;
    // The dialog's Help button was pressed; setting `closeDialog` closes the dialog.
    std::function<void(TRurudoExceptionRecord&, bool& closeDialog)> OnCustomButtonClick;
};

// Registers a listener; the last registered is called first. The caller keeps ownership and
// unregisters it before destroying it. Thread-safe.
void RegisterRudevuDidListener(TRudevuDidListener* listener);
// Once this returns the listener is not called any more, and no call of it runs in another
// thread: it waits for those. A call in the calling thread (a handler that unregisters its own
// listener) is not waited for.
void UnregisterRudevuDidListener(TRudevuDidListener* listener);

// The process-wide handlers, called after every registered listener. Set them before any
// exception can be handled; not synchronised.
TRudevuDidListener& RudevuDidGlobalHandlers();

// Runs `call` on the receivers of an event, in their order: first, when the exception happened
// in another module of the process that carries the reporter too, that module's exported entry
// of the event (which runs that module's own listeners and handlers); then every registered
// listener, last registered first; then the process-wide handlers. Exceptions that leave a
// handler are swallowed.
void ForEachListener(const std::function<void(TRudevuDidListener&)>& call);

// The same without the other module's entry: the receivers of this module alone, as a module's
// exported event entries run them.
void ForEachOwnListener(const std::function<void(TRudevuDidListener&)>& call);

}  // namespace rudevudid::capture

// The event entries that every module carrying the reporter exports, so that the module which
// handles an exception can run the listeners of the module where it happened. Two modules may
// carry different versions of the reporter, whose C++ types differ: what crosses between them is
// plain C data that only ever grows at its end. The exception record is the one the public
// header gives listeners (RudevuDidExceptionRecord): `size` is the size the caller filled in,
// and a receiver reads only the fields that lie within it, leaving later ones at their defaults.
extern "C" {

// A list of lines that the receiver may change: `items` as they are, and `replace`, which the
// receiver calls (with `owner`) to hand back the whole list as its listeners left it.
struct RudevuDidModuleTextList {
    std::uint32_t size;
    const char* const* items;
    std::uint32_t count;
    void* owner;
    void (*replace)(void* owner, const char* const* items, std::uint32_t count);
};

// The entries, one per event, each with the flag or list of its listener (flags are 0 or 1, in
// and out). Each runs the exporting module's own listeners and process-wide handlers with the
// record and never lets an exception out.
using RudevuDidNotifyEntry = void (*)(const RudevuDidExceptionRecord*, std::uint8_t* handle);
using RudevuDidActionEntry = void (*)(const RudevuDidExceptionRecord*, std::int32_t action,
                                      std::uint8_t* flag);
using RudevuDidListEntry = void (*)(const RudevuDidExceptionRecord*, RudevuDidModuleTextList*);
}

namespace rudevudid::capture {

// The names of the exported entries.
inline constexpr char kExceptionNotifyEntry[] = "RudevuDid_ExceptionNotifyEvent";
inline constexpr char kHandledExceptionNotifyEntry[] = "RudevuDid_HandledExceptionNotifyEvent";
inline constexpr char kExceptionActionNotifyEntry[] = "RudevuDid_ExceptionActionNotifyEvent";
inline constexpr char kExceptionErrorNotifyEntry[] = "RudevuDid_ExceptionErrorNotifyEvent";
inline constexpr char kCustomDataRequestEntry[] = "RudevuDid_CustomDataRequestEventEx";
inline constexpr char kAttachedFilesRequestEntry[] = "RudevuDid_AttachedFilesRequestEvent";
inline constexpr char kCustomButtonClickEntry[] = "RudevuDid_CustomButtonClickEvent";

// Lines of text in the form that crosses modules, kept alive as long as the object.
class ModuleTextLines {
  public:
    explicit ModuleTextLines(const std::vector<std::string>& lines);
    const char* const* Items() const { return pointers_.data(); }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(pointers_.size()); }

  private:
    std::vector<std::string> lines_;
    std::vector<const char*> pointers_;
};

// The lines of a list that crossed modules.
std::vector<std::string> LinesOf(const char* const* items, std::uint32_t count);

// An exception record as plain C data, for another module's entries and the public header's
// listeners; its strings are the record's own, valid while both objects live.
class PlainExceptionRecord {
  public:
    explicit PlainExceptionRecord(const TRurudoExceptionRecord& record);
    const RudevuDidExceptionRecord* Get() const { return &record_; }

  private:
    ModuleTextLines ancestry_;
    RudevuDidExceptionRecord record_{};
};

}  // namespace rudevudid::capture
