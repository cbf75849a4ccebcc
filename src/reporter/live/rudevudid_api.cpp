// The functions of <rudevudid/rudevudid.h>. rudevudid_link exports them from the program file,
// as it does ExceptionManager; a library that carries the reporter keeps its copy of them
// hidden, and its reports go on to the program's reporter when that one carries the reporter.

#include "rudevudid/rudevudid.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/capture/stack/call_instruction.h"
#include "reporter/capture/stack/readable_memory.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/exception_manager.h"
#include "reporter/live/module_role.h"

using namespace rudevudid;

// The header's numbers are the pipeline's.
static_assert(int{RUDEVUDID_HANDLED} == capture::kAnswerHandled &&
              int{RUDEVUDID_PASS_ON} == capture::kAnswerPassOn);
// CallWithFlag casts the pipeline's action straight to RudevuDidAction, which is right only while
// these numbers match.
static_assert(int{RUDEVUDID_ACTION_BEFORE_DIALOG} == capture::kActionBeforeDialog &&
              int{RUDEVUDID_ACTION_AFTER_WEB} == capture::kActionAfterWeb &&
              int{RUDEVUDID_ACTION_BEFORE_TERMINATE} == capture::kActionBeforeTerminate);

// Two levels make each version macro expand before # turns it into text; with one level the text
// would be the macro's name.
#define RUDEVUDID_TEXT_OF(number) #number
#define RUDEVUDID_TEXT(number) RUDEVUDID_TEXT_OF(number)
static_assert(std::string_view(capture::kReporterVersion) ==
                  RUDEVUDID_TEXT(RUDEVUDID_VERSION_MAJOR) "." RUDEVUDID_TEXT(
                      RUDEVUDID_VERSION_MINOR) "." RUDEVUDID_TEXT(RUDEVUDID_VERSION_PATCH),
              "the header's version is the reporter's");

// The requests of the list events: the list of the event, during its callback.
struct RudevuDidCustomData {
    // A reference into the event's own list: the request is valid only while its callback runs,
    // and what rudevudid_add_custom_data pushes lands directly in that list.
    std::vector<std::string>& lines;
};
struct RudevuDidAttachedFiles {
    std::vector<std::string>& lines;
};

// A listener of the header: its callbacks, and the reporter's listener that calls them.
struct RudevuDidListenerHandle {
    // Filled by memcpy from the caller's struct, so the caller's own copy may go away once
    // rudevudid_add_listener returns.
    RudevuDidListener callbacks{};
    capture::TRudevuDidListener listener;
};

namespace {

// Per thread: the text behind rudevudid_last_error, set by Failed and emptied by Succeeded, so it
// tells of the calling thread's latest call that went through either of them.
thread_local std::string lastError;

// Keeps the reason for rudevudid_last_error and hands the status back unchanged, so each failure
// can be a single return.
RudevuDidStatus Failed(RudevuDidStatus status, std::string why) {
    lastError = std::move(why);
    return status;
}

RudevuDidStatus Succeeded() {
    lastError.clear();
    return RUDEVUDID_OK;
}

// Calls a callback that takes a flag of the C form; the callback may remove its own listener,
// so nothing of the handle is read after it.
template <typename Callback, typename... Action>
void CallWithFlag(Callback callback, void* context, const capture::TRurudoExceptionRecord& record,
                  bool& flag, Action... action) {
    const capture::PlainExceptionRecord plain(record);
    // Example: a callback that stores 5 in value sets the flag true; one that stores 0 clears it.
    int value = flag ? 1 : 0;
    // The pack is empty or holds one action, cast to the header's enum, whose numbers the
    // static_asserts tie to the pipeline's.
    callback(context, plain.Get(), static_cast<RudevuDidAction>(action)..., &value);
    flag = value != 0;
}

// Calls a callback that fills a request of the list events.
template <typename Request, typename Callback>
void CallWithList(Callback callback, void* context, const capture::TRurudoExceptionRecord& record,
                  std::vector<std::string>& lines) {
    const capture::PlainExceptionRecord plain(record);
    // Aggregate-initialises the reference member, so whatever the callback adds goes straight into
    // lines.
    Request request{lines};
    callback(context, plain.Get(), &request);
}

// The reporter's listener for the callbacks that are set.
void ConnectCallbacks(RudevuDidListenerHandle& handle) {
    const RudevuDidListener& c = handle.callbacks;
    capture::TRudevuDidListener& l = handle.listener;
    using capture::ExceptionAction;
    using capture::TRurudoExceptionRecord;
    using Lines = std::vector<std::string>;
    // Only the callbacks that are set get a handler; an unset one leaves its slot of the listener
    // empty. Each lambda captures the callback and context by value and reads nothing of the
    // handle.
    if (const auto callback = c.exceptionNotify) {
        l.OnExceptionNotify = [callback, context = c.context](TRurudoExceptionRecord& r, bool& f) {
            CallWithFlag(callback, context, r, f);
        };
    }
    if (const auto callback = c.handledExceptionNotify) {
        l.OnHandledExceptionNotify = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                     bool& f) {
            CallWithFlag(callback, context, r, f);
        };
    }
    if (const auto callback = c.actionNotify) {
        l.OnExceptionActionNotify = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                    ExceptionAction a, bool& f) {
            CallWithFlag(callback, context, r, f, a);
        };
    }
    if (const auto callback = c.errorNotify) {
        l.OnExceptionErrorNotify = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                   ExceptionAction a, bool& f) {
            CallWithFlag(callback, context, r, f, a);
        };
    }
    if (const auto callback = c.customDataRequest) {
        l.OnCustomDataRequest = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                Lines& lines) {
            CallWithList<RudevuDidCustomData>(callback, context, r, lines);
        };
    }
    if (const auto callback = c.attachedFilesRequest) {
        l.OnAttachedFilesRequest = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                   Lines& files) {
            CallWithList<RudevuDidAttachedFiles>(callback, context, r, files);
        };
    }
    if (const auto callback = c.customButtonClick) {
        l.OnCustomButtonClick = [callback, context = c.context](TRurudoExceptionRecord& r,
                                                                bool& f) {
            CallWithFlag(callback, context, r, f);
        };
    }
}

// Runs `change` on the calling module's options under the reporter's lock (a handling reads
// them under it), answering the status of what it threw.
template <typename Change>
RudevuDidStatus WithOptions(const Change& change) {
    try {
        // The lock is taken inside the try, so a throw from the change releases it before the
        // catch turns the exception into a status.
        std::lock_guard guard(capture::TheReporter().globalLock);
        change(capture::CurrentRudevuDidOptions());
        return Succeeded();
    } catch (const capture::EUnknownOptionName& error) {
        return Failed(RUDEVUDID_ERROR_UNKNOWN_OPTION, error.what());
    } catch (const capture::EConvertError& error) {
        return Failed(RUDEVUDID_ERROR_BAD_VALUE, error.what());
    } catch (const capture::EAssertionFailed&) {
        return Failed(RUDEVUDID_ERROR_NO_REPORTER,
                      "The module has no stored block (rudevudid_link writes one): its reporter "
                      "is inert and has no options.");
    } catch (const std::exception& error) {
        // The option errors are caught first; any other standard exception counts as a bad value.
        return Failed(RUDEVUDID_ERROR_BAD_VALUE, error.what());
    }
}

}  // namespace

extern "C" int rudevudid_version(void) {
    // When ProgramEntry yields an entry for this name, the call goes to it and this copy does not
    // answer itself.
    if (const auto program = live::ProgramEntry(&rudevudid_version, "rudevudid_version")) {
        return program();
    }
    return RUDEVUDID_VERSION;
}

extern "C" int rudevudid_report_current_exception(void) {
    // Outside any catch there is nothing to report, so the caller is told to pass on.
    if (!std::current_exception()) {
        return RUDEVUDID_PASS_ON;
    }
    // Every program that carries the reporter exports ExceptionManager, also one that predates
    // this header.
    if (const auto program = live::ProgramEntry(&ExceptionManager, "ExceptionManager")) {
        // Called with the same null and zero arguments as the local HandOverException call below.
        return program(nullptr, nullptr, 0, nullptr);
    }
    // The return and frame addresses are read in this function itself, before any further call.
    return live::HandOverException(nullptr, nullptr, 0,
                                   reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                                   reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}

extern "C" int rudevudid_report_exception(const char* class_name, const char* message) {
    if (const auto program =
            live::ProgramEntry(&rudevudid_report_exception, "rudevudid_report_exception")) {
        return program(class_name, message);
    }
    capture::ReporterState& reporter = capture::TheReporter();
    // The reporter is inert, or the call comes from within the reporter's own handling: nothing is
    // reported.
    if (!reporter.initialised || capture::CurrentThreadFlags().insideReporter) {
        return RUDEVUDID_PASS_ON;
    }
    capture::RaisedException exception;
    // Example: a null or empty class name gives typeName "Exception", and the ancestry lists that
    // one name only.
    exception.typeName = class_name != nullptr && class_name[0] != '\0' ? class_name : "Exception";
    exception.ancestry = {exception.typeName};
    exception.message = message != nullptr ? message : "";
    // Raised where the caller calls this function; the stack is scanned from above this
    // function's return address, so that the caller's row is not listed twice.
    capture::ProcessMemory memory;
    const std::uintptr_t address = capture::CallAddressOfReturn(
        reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), memory);
    // Frame address plus two words skips the saved frame pointer and the return address: a frame
    // at 0x7ffd1000 gives 0x7ffd1010, the caller's side of the call.
    const std::uintptr_t callerStack =
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 2 * sizeof(void*);
    // CentralEntry runs under the global lock, the same lock WithOptions takes.
    std::lock_guard guard(reporter.globalLock);
    return capture::CentralEntry(
        live::UnrecordedRaiseRequest(std::move(exception), address, callerStack));
}

extern "C" RudevuDidListenerHandle* rudevudid_add_listener(const RudevuDidListener* listener) {
    // size is the caller's idea of the struct: one smaller than this header's is refused, and from
    // a larger one only this header's leading fields are copied.
    if (listener == nullptr || listener->size < sizeof(RudevuDidListener)) {
        return nullptr;
    }
    try {
        // A failed allocation lands in the catch and is answered as null.
        auto* handle = new RudevuDidListenerHandle;
        std::memcpy(&handle->callbacks, listener, sizeof handle->callbacks);
        ConnectCallbacks(*handle);
        capture::RegisterRudevuDidListener(&handle->listener);
        return handle;
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" void rudevudid_remove_listener(RudevuDidListenerHandle* handle) {
    if (handle == nullptr) {
        return;
    }
    // Unregistering comes first, so the listener is never freed while it is still registered.
    capture::UnregisterRudevuDidListener(&handle->listener);
    delete handle;
}

extern "C" RudevuDidStatus rudevudid_add_custom_data(RudevuDidCustomData* data, const char* name,
                                                     const char* value) {
    if (data == nullptr || name == nullptr || value == nullptr) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT,
                      "A custom data item needs its request, a name and a value.");
    }
    const std::string_view item = name;
    // Only the name is checked here; the value may hold "=".
    if (item.empty() || item.find_first_of("=\r\n") != std::string_view::npos) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT,
                      "Bad custom data name \"" + std::string(item) +
                          "\": it must not be empty nor hold \"=\" or a line break.");
    }
    try {
        std::string line = std::string(item) + "=" + value;
        // Line breaks in the value become spaces: name "user" with value "a", line break, "b"
        // gives "user=a b".
        for (char& c : line) {
            c = c == '\r' || c == '\n' ? ' ' : c;
        }
        data->lines.push_back(std::move(line));
        return Succeeded();
    } catch (const std::exception& error) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT, error.what());
    }
}

extern "C" RudevuDidStatus rudevudid_add_attached_file(RudevuDidAttachedFiles* files,
                                                       const char* path) {
    // An empty path counts as missing; a given one is kept as it is, with no check that the file
    // exists.
    if (files == nullptr || path == nullptr || path[0] == '\0') {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT,
                      "An attached file needs its request and a path.");
    }
    try {
        files->lines.emplace_back(path);
        return Succeeded();
    } catch (const std::exception& error) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT, error.what());
    }
}

extern "C" RudevuDidStatus rudevudid_get_option(const char* name, char* value, size_t capacity,
                                                size_t* length) {
    // A null buffer is allowed only with capacity zero, which asks for the size alone.
    if (name == nullptr || (value == nullptr && capacity != 0)) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT,
                      "An option needs a name, and a buffer for its text.");
    }
    std::string text;
    const RudevuDidStatus status = WithOptions([&](const capture::TRurudoModuleOptionsEx& options) {
        text = capture::OptionLineValue(options, name);
    });
    if (status != RUDEVUDID_OK) {
        return status;
    }
    // length is written before the capacity test, so a caller whose buffer is too small still
    // learns the size.
    if (length != nullptr) {
        *length = text.size();
    }
    // The NUL needs room: text "yes" fits capacity 4 but not 3, and capacity 0 always ends here
    // with the size already in length.
    if (text.size() >= capacity) {
        return Failed(RUDEVUDID_ERROR_BUFFER_TOO_SMALL,
                      "The text of " + std::string(name) + " takes " +
                          std::to_string(text.size() + 1) + " bytes with its NUL.");
    }
    std::memcpy(value, text.c_str(), text.size() + 1);
    // lastError is already empty, since WithOptions answered through Succeeded.
    return RUDEVUDID_OK;
}

extern "C" RudevuDidStatus rudevudid_set_option(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        return Failed(RUDEVUDID_ERROR_INVALID_ARGUMENT, "An option needs a name and a value.");
    }
    // A name holding "=" would build a line like "a=b=c" from "a=b" and "c", so it is refused as
    // unknown before ApplyOptionLine sees it.
    if (std::strchr(name, '=') != nullptr) {
        return Failed(RUDEVUDID_ERROR_UNKNOWN_OPTION,
                      "Unknown option \"" + std::string(name) + "\".");
    }
    return WithOptions([&](capture::TRurudoModuleOptionsEx& options) {
        capture::ApplyOptionLine(options, std::string(name) + "=" + value);
    });
}

extern "C" const char* rudevudid_last_error(void) {
    // Empty after a success; the pointer stays valid until this thread's next call that sets or
    // clears the text.
    return lastError.c_str();
}
