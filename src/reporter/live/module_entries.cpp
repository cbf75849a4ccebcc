// The exported entries of a module that carries the reporter. Everything else of the reporter
// stays inside the module (rudevudid_link hides it in a library), so these are compiled with
// hidden visibility and name what they export.

#include "reporter/live/module_entries.h"

#include <cstddef>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "reporter/config/options/running_module.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/live/module_role.h"

using namespace rudevudid;

namespace {

// A record that crossed from another module, as this module's listeners take it. The call
// stack stays with the module that traced it: the report text carries it.
class ReceivedRecord {
  public:
    // Builds a record for this module's listeners: raisedObject and callStack point at this
    // object's own members, and modules and options come from this module's reporter state, never
    // from the sender. A copy would still point into the original, so the object stays where it
    // was built.
    explicit ReceivedRecord(const RudevuDidExceptionRecord* in) {
        record_.raisedObject = &raised_;
        record_.callStack = &stack_;
        record_.modules = capture::TheReporter().modules.get();
        record_.options = capture::TheReporter().moduleOptions.get();
        // The defaults are allocated once, on first need, and never freed, so every later record
        // in an inert module shares the same options object.
        if (record_.options == nullptr) {
            // A module whose reporter stays inert (no stored block) has the defaults.
            static auto* defaults =
                new capture::TRurudoModuleOptionsEx(capture::TheRunningModule().fileName, false);
            record_.options = defaults;
        }
        // With no incoming record, listeners get only this module's modules and options, and every
        // other field keeps its default.
        if (in == nullptr) {
            return;
        }
        // Reads a field only when the sender's declared size covers all of it. For example, a
        // field at offset 24 of size 8 is read only when in->size is at least 32, so a sender with
        // a shorter layout leaves later fields at their defaults.
        const auto has = [in](std::size_t offset, std::size_t size) {
            return offset + size <= in->size;
        };
        using Record = RudevuDidExceptionRecord;
        if (has(offsetof(Record, handledMark), sizeof in->handledMark)) {
            record_.handled = in->handledMark != 0;
        }
        if (has(offsetof(Record, isException), sizeof in->isException)) {
            raised_.isException = in->isException != 0;
        }
        if (has(offsetof(Record, threadId), sizeof in->threadId)) {
            record_.threadId = in->threadId;
        }
        if (has(offsetof(Record, raiseAddress), sizeof in->raiseAddress)) {
            record_.raiseAddress = in->raiseAddress;
        }
        // Null text pointers are skipped, because building a std::string from null is undefined;
        // the field keeps its default.
        if (has(offsetof(Record, typeName), sizeof in->typeName) && in->typeName != nullptr) {
            raised_.typeName = in->typeName;
        }
        if (has(offsetof(Record, message), sizeof in->message) && in->message != nullptr) {
            raised_.message = in->message;
        }
        if (has(offsetof(Record, ancestryCount), sizeof in->ancestryCount)) {
            raised_.ancestry = capture::LinesOf(in->ancestry, in->ancestryCount);
        }
        if (has(offsetof(Record, reportText), sizeof in->reportText) && in->reportText != nullptr) {
            record_.reportText = in->reportText;
        }
    }

    // A reference into this object, so it is valid only while the ReceivedRecord lives.
    capture::TRurudoExceptionRecord& Record() { return record_; }

  private:
    capture::RaisedException raised_;
    capture::TRurudoStackList stack_;
    capture::TRurudoExceptionRecord record_;
};

// Runs this module's own receivers of an event with a flag that crosses as a byte, or with a
// list of lines; nothing leaves the call: an exported entry never throws into its caller.
template <typename Event>
void RunFlagEvent(const RudevuDidExceptionRecord* record, std::uint8_t* flag, Event event) {
    // Everything, including building the record, runs inside the try. If a throw comes before the
    // write-back, the caller's byte keeps the value it passed in.
    try {
        ReceivedRecord received(record);
        // A null flag reads as false, and any nonzero byte reads as true.
        bool value = flag != nullptr && *flag != 0;
        // Every listener gets the same bool by reference, so a later listener sees what an earlier
        // one set. The last value is what goes back.
        capture::ForEachOwnListener([&](capture::TRudevuDidListener& listener) {
            event(listener, received.Record(), value);
        });
        // Written back as exactly 0 or 1, and only when the caller gave a byte.
        if (flag != nullptr) {
            *flag = value ? 1 : 0;
        }
    } catch (...) {
    }
}

template <typename Event>
void RunListEvent(const RudevuDidExceptionRecord* record, RudevuDidModuleTextList* list,
                  Event event) {
    try {
        // A null list runs no listener at all. The flag events, by contrast, still run theirs with
        // false.
        if (list == nullptr) {
            return;
        }
        ReceivedRecord received(record);
        // Listeners edit a local copy of the lines; the sender's list is not touched until replace
        // is called.
        std::vector<std::string> lines = capture::LinesOf(list->items, list->count);
        capture::ForEachOwnListener([&](capture::TRudevuDidListener& listener) {
            event(listener, received.Record(), lines);
        });
        // The edited lines return only through the sender's callback, with its own owner value.
        // Without a callback, the listeners' edits are dropped. result holds the line storage
        // alive for the duration of the call.
        if (list->replace != nullptr) {
            const capture::ModuleTextLines result(lines);
            list->replace(list->owner, result.Items(), result.Count());
        }
    } catch (...) {
    }
}

}  // namespace

// Gives C linkage and default visibility, so these few entries are exported although the file is
// built with hidden visibility.
#define RUDEVUDID_EXPORT extern "C" [[gnu::visibility("default")]]

// What rudevudid_link names (--undefined) to link this file into every module: an exported
// entry would not do, since a library the program links may define it first.
extern "C" void RudevuDidModuleEntriesLinked() {}

RUDEVUDID_EXPORT void RudevuDid_CallGeneralRaise(void* object, const void* type,
                                                 std::uintptr_t throwReturn,
                                                 std::uintptr_t callerFrame,
                                                 std::uintptr_t stackPosition) {
    // Records the throw directly, never through NoteThrow, so a call that a forwarding library
    // made into this program is not forwarded again. It is ignored while the calling thread is
    // already inside the raise hook or the reporter.
    live::RecordThrowHere(object, static_cast<const std::type_info*>(type), throwReturn,
                          callerFrame, stackPosition);
}

using capture::ExceptionAction;
using capture::TRudevuDidListener;
using capture::TRurudoExceptionRecord;
using Lines = std::vector<std::string>;

RUDEVUDID_EXPORT void RudevuDid_ExceptionNotifyEvent(const RudevuDidExceptionRecord* record,
                                                     std::uint8_t* handle) {
    // Each lambda skips a listener whose callback is unset. For this event, the byte carries the
    // handle flag both in and out.
    RunFlagEvent(record, handle, [](TRudevuDidListener& l, TRurudoExceptionRecord& r, bool& v) {
        if (l.OnExceptionNotify) {
            l.OnExceptionNotify(r, v);
        }
    });
}

RUDEVUDID_EXPORT void RudevuDid_HandledExceptionNotifyEvent(const RudevuDidExceptionRecord* record,
                                                            std::uint8_t* handle) {
    RunFlagEvent(record, handle, [](TRudevuDidListener& l, TRurudoExceptionRecord& r, bool& v) {
        if (l.OnHandledExceptionNotify) {
            l.OnHandledExceptionNotify(r, v);
        }
    });
}

RUDEVUDID_EXPORT void RudevuDid_ExceptionActionNotifyEvent(const RudevuDidExceptionRecord* record,
                                                           std::int32_t action,
                                                           std::uint8_t* execute) {
    // The action crosses as a 32-bit integer and is cast back to ExceptionAction for the listener.
    // The byte answers whether to execute the action.
    RunFlagEvent(record, execute,
                 [action](TRudevuDidListener& l, TRurudoExceptionRecord& r, bool& v) {
                     if (l.OnExceptionActionNotify) {
                         l.OnExceptionActionNotify(r, static_cast<ExceptionAction>(action), v);
                     }
                 });
}

RUDEVUDID_EXPORT void RudevuDid_ExceptionErrorNotifyEvent(const RudevuDidExceptionRecord* record,
                                                          std::int32_t action,
                                                          std::uint8_t* retry) {
    // The same pattern, where the byte answers whether the failed action is retried.
    RunFlagEvent(record, retry,
                 [action](TRudevuDidListener& l, TRurudoExceptionRecord& r, bool& v) {
                     if (l.OnExceptionErrorNotify) {
                         l.OnExceptionErrorNotify(r, static_cast<ExceptionAction>(action), v);
                     }
                 });
}

RUDEVUDID_EXPORT void RudevuDid_CustomDataRequestEventEx(const RudevuDidExceptionRecord* record,
                                                         RudevuDidModuleTextList* lines) {
    // Listeners may add to or change the custom data lines, which return through the list's
    // replace callback.
    RunListEvent(record, lines, [](TRudevuDidListener& l, TRurudoExceptionRecord& r, Lines& v) {
        if (l.OnCustomDataRequest) {
            l.OnCustomDataRequest(r, v);
        }
    });
}

RUDEVUDID_EXPORT void RudevuDid_AttachedFilesRequestEvent(const RudevuDidExceptionRecord* record,
                                                          RudevuDidModuleTextList* files) {
    // The lines are file names to attach, and they are collected the same way as custom data.
    RunListEvent(record, files, [](TRudevuDidListener& l, TRurudoExceptionRecord& r, Lines& v) {
        if (l.OnAttachedFilesRequest) {
            l.OnAttachedFilesRequest(r, v);
        }
    });
}

RUDEVUDID_EXPORT void RudevuDid_CustomButtonClickEvent(const RudevuDidExceptionRecord* record,
                                                       std::uint8_t* closeDialog) {
    // The byte tells the sender whether the dialog closes after the button's listeners have run.
    RunFlagEvent(record, closeDialog,
                 [](TRudevuDidListener& l, TRurudoExceptionRecord& r, bool& v) {
                     if (l.OnCustomButtonClick) {
                         l.OnCustomButtonClick(r, v);
                     }
                 });
}
