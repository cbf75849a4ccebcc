/* RudevuDid, the exception reporter: what a program that carries it (rudevudid_link) may call.
 *
 * Plain C with C linkage; a thin C++ layer follows at the end. Every function is exported by
 * the program file, so that the program's own libraries reach the program's reporter. A library
 * that carries a copy of the reporter itself (rudevudid_link on the library) calls its own copy:
 * its reports go on to the program's reporter when the program carries one too, its listeners
 * hear the exceptions that happen in the library, and its options are its own.
 *
 * Strings are UTF-8 and end with a NUL. No function lets an exception out.
 */
#ifndef RUDEVUDID_RUDEVUDID_H
#define RUDEVUDID_RUDEVUDID_H

#include <stddef.h>
#include <stdint.h>

#define RUDEVUDID_VERSION_MAJOR 6
#define RUDEVUDID_VERSION_MINOR 0
#define RUDEVUDID_VERSION_PATCH 6
/* A version as one number, the form of rudevudid_version(): 6006 for 6.0.6. */
#define RUDEVUDID_VERSION_NUMBER(major, minor, patch) ((major)*1000 + (minor)*100 + (patch))
/* The version of this header. */
#define RUDEVUDID_VERSION                                                      \
    RUDEVUDID_VERSION_NUMBER(RUDEVUDID_VERSION_MAJOR, RUDEVUDID_VERSION_MINOR, \
                             RUDEVUDID_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the reporter that runs (RUDEVUDID_VERSION_NUMBER form); it may be newer than
 * the header the caller was built with. */
int rudevudid_version(void);

/* ---- Reporting an exception that the program caught ---- */

/* What a report answers: whether the program's standard handler is to run. */
typedef enum RudevuDidAnswer {
    RUDEVUDID_HANDLED = 0, /* the reporter dealt with it; the program goes on */
    RUDEVUDID_PASS_ON = 1  /* nothing was reported, or the options or a listener pass it on */
} RudevuDidAnswer;

/* Reports the exception that the calling thread is handling: call it inside a catch block. The
 * report is the one an exception that nothing caught gets (the call stack recorded where it was
 * thrown, the filters, dialog, log and delivery of the options), and it answers as the exported
 * ExceptionManager does. Answers RUDEVUDID_PASS_ON without a report when the thread handles no
 * exception, when the reporter is inactive or inert (the module has no stored block), and for
 * an "EAbort". A terminate or restart that the report asks for does not return. Any thread may
 * call it; one exception is handled at a time in the process. Called from a listener's callback
 * it reports nothing and answers RUDEVUDID_HANDLED. */
int rudevudid_report_current_exception(void);

/* Reports an exception that the program describes itself, with the calling thread's stack from
 * the caller up and the caller's address: `class_name` is the class that the report and the
 * filters see (NULL or "": "Exception"), `message` its message (NULL: empty). Answers as
 * rudevudid_report_current_exception does. */
int rudevudid_report_exception(const char* class_name, const char* message);

/* ---- Listeners ---- */

/* The exception of an event, read-only and valid during the callback only. Modules that carry
 * different versions of the reporter hand it to each other, so fields are only ever added at
 * its end: read a field only when it lies within `size`. */
typedef struct RudevuDidExceptionRecord {
    uint32_t size;       /* the bytes the reporter filled in */
    uint8_t handledMark; /* 1: the program's own code had caught it */
    uint8_t isException; /* 0: an object the reporter could not name ("Unknown exception type") */
    uint32_t threadId;   /* the failing thread's id (gettid) */
    uintptr_t raiseAddress;
    const char* typeName; /* its class: "std::runtime_error", "EAccessViolation" */
    const char* message;
    const char* const* ancestry; /* the class, then its base classes */
    uint32_t ancestryCount;
    const char* reportText; /* the report (CR LF lines) */
} RudevuDidExceptionRecord;

/* The steps that the action and error events announce. */
typedef enum RudevuDidAction {
    RUDEVUDID_ACTION_BEFORE_DIALOG = 0,
    RUDEVUDID_ACTION_AFTER_DIALOG = 1,
    RUDEVUDID_ACTION_BEFORE_LOG = 2,
    RUDEVUDID_ACTION_AFTER_LOG = 3,
    RUDEVUDID_ACTION_BEFORE_MAIL = 4,
    RUDEVUDID_ACTION_AFTER_MAIL = 5,
    RUDEVUDID_ACTION_BEFORE_WEB = 6,
    RUDEVUDID_ACTION_AFTER_WEB = 7,
    RUDEVUDID_ACTION_BEFORE_TERMINATE = 8
} RudevuDidAction;

/* The requests of the custom data and attached files events, filled through the functions
 * below during the callback. */
typedef struct RudevuDidCustomData RudevuDidCustomData;
typedef struct RudevuDidAttachedFiles RudevuDidAttachedFiles;

/* A listener's callbacks; any may be NULL. Flags are in and out: 0 or 1 on entry, any value
 * but 0 counts as set on return. */
typedef struct RudevuDidListener {
    uint32_t size; /* sizeof(RudevuDidListener) of the caller's header */
    void* context; /* handed to every callback */
    /* An exception is about to be reported; clearing `*handle` stops the report and passes
     * the exception on to the program's standard handler. */
    void (*exceptionNotify)(void* context, const RudevuDidExceptionRecord* record, int* handle);
    /* The same for an exception that the program's own code caught. */
    void (*handledExceptionNotify)(void* context, const RudevuDidExceptionRecord* record,
                                   int* handle);
    /* Before and after each step; clearing `*execute` before a step skips it. */
    void (*actionNotify)(void* context, const RudevuDidExceptionRecord* record,
                         RudevuDidAction action, int* execute);
    /* A step failed; setting `*retry` runs it again. */
    void (*errorNotify)(void* context, const RudevuDidExceptionRecord* record,
                        RudevuDidAction action, int* retry);
    /* The report is being made: add lines with rudevudid_add_custom_data. */
    void (*customDataRequest)(void* context, const RudevuDidExceptionRecord* record,
                              RudevuDidCustomData* data);
    /* The report is being delivered: add files with rudevudid_add_attached_file. */
    void (*attachedFilesRequest)(void* context, const RudevuDidExceptionRecord* record,
                                 RudevuDidAttachedFiles* files);
    /* The dialog's Help button was pressed; setting `*closeDialog` closes the dialog. */
    void (*customButtonClick)(void* context, const RudevuDidExceptionRecord* record,
                              int* closeDialog);
} RudevuDidListener;

typedef struct RudevuDidListenerHandle RudevuDidListenerHandle;

/* Adds a listener. Its callbacks are called for every exception reported from then on, the
 * listener added last first; they run in the thread that raised the exception (for a fault, in
 * the reporter's own thread), one exception at a time. The struct is copied; `context` must stay
 * valid until the listener is removed. Answers NULL, adding nothing, for NULL or a `size` too
 * small for the callbacks. */
RudevuDidListenerHandle* rudevudid_add_listener(const RudevuDidListener* listener);

/* Removes a listener. Once this returns, none of its callbacks is called any more, nor still
 * running in another thread. A callback may remove its own listener. NULL does nothing. */
void rudevudid_remove_listener(RudevuDidListenerHandle* handle);

/* ---- Custom data and attached files ---- */

/* The status of the functions that follow. */
typedef enum RudevuDidStatus {
    RUDEVUDID_OK = 0,
    RUDEVUDID_ERROR_INVALID_ARGUMENT = 1, /* a NULL, or a custom data name that cannot be one */
    RUDEVUDID_ERROR_UNKNOWN_OPTION = 2,   /* no option has that name, or no such index */
    RUDEVUDID_ERROR_BAD_VALUE = 3,        /* the value does not fit the option */
    RUDEVUDID_ERROR_BUFFER_TOO_SMALL = 4, /* the option's text does not fit */
    RUDEVUDID_ERROR_NO_REPORTER = 5 /* the module has no stored block: its reporter is inert */
} RudevuDidStatus;

/* Adds the line "name=value" to the report's custom section (shown while the options keep the
 * general item "Custom Data|All", the default). For `data` of a customDataRequest callback.
 * Line breaks in `value` become blanks: each item is one line. Answers
 * RUDEVUDID_ERROR_INVALID_ARGUMENT, adding nothing, for a NULL or a name that is empty or holds
 * "=", CR or LF. The reporter keeps no custom data of its own between reports: a listener adds
 * it to each. */
RudevuDidStatus rudevudid_add_custom_data(RudevuDidCustomData* data, const char* name,
                                          const char* value);

/* Adds a file to the archive of the report being delivered. For `files` of an
 * attachedFilesRequest callback. A file that is missing when the archive is made is left out.
 * The files that go with every report are the option "AttachedFiles". */
RudevuDidStatus rudevudid_add_attached_file(RudevuDidAttachedFiles* files, const char* path);

/* ---- Options at run time ---- */

/* Reads an option of the calling module's reporter by the name the rdopts tool shows it
 * ("SmtpPort", "CustomTexts[3]", "ExceptionFilters[0]"), as text in the same form: numbers in
 * decimal, booleans 0 or 1, CR, LF and backslash in texts as \r, \n and \\. Writes the text and
 * its NUL into `value` when `capacity` bytes hold them; `*length` (unless `length` is NULL) gets
 * the length of the text without its NUL. Answers RUDEVUDID_ERROR_BUFFER_TOO_SMALL, writing
 * nothing, when they do not fit (`value` may be NULL with `capacity` 0 to ask for the length),
 * RUDEVUDID_ERROR_UNKNOWN_OPTION or RUDEVUDID_ERROR_NO_REPORTER. */
RudevuDidStatus rudevudid_get_option(const char* name, char* value, size_t capacity,
                                     size_t* length);

/* Changes an option of the calling module's reporter for this run, in the form that
 * rudevudid_get_option reads and `rdopts set` takes. "ExceptionFilters[i]" with i the number of
 * filters adds one, and an empty value deletes filter i; "ExceptionFilters" with an empty value
 * deletes them all. Exceptions reported after the call are handled with the new value. Answers
 * RUDEVUDID_ERROR_UNKNOWN_OPTION or RUDEVUDID_ERROR_BAD_VALUE, the option unchanged, or
 * RUDEVUDID_ERROR_NO_REPORTER. Waits while another thread's exception is being handled. */
RudevuDidStatus rudevudid_set_option(const char* name, const char* value);

/* Why the calling thread's last call that answers a RudevuDidStatus failed, in English, for a
 * person; "" when it succeeded. Valid until that thread's next such call. */
const char* rudevudid_last_error(void);

#ifdef __cplusplus
} /* extern "C" */

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace rudevudid {

// The lines of a custom data request (rudevudid_add_custom_data).
class CustomData {
  public:
    explicit CustomData(RudevuDidCustomData* data) : data_(data) {}
    RudevuDidStatus Add(const std::string& name, const std::string& value) {
        return rudevudid_add_custom_data(data_, name.c_str(), value.c_str());
    }

  private:
    RudevuDidCustomData* data_;
};

// The files of an attached files request (rudevudid_add_attached_file).
class AttachedFiles {
  public:
    explicit AttachedFiles(RudevuDidAttachedFiles* files) : files_(files) {}
    RudevuDidStatus Add(const std::string& path) {
        return rudevudid_add_attached_file(files_, path.c_str());
    }

  private:
    RudevuDidAttachedFiles* files_;
};

// A listener's handlers, as the callbacks of RudevuDidListener; any may stay empty, so that
// designated initializers name only those a listener needs.
struct ListenerHandlers {
    std::function<void(const RudevuDidExceptionRecord&, bool& handle)> exceptionNotify{};
    std::function<void(const RudevuDidExceptionRecord&, bool& handle)> handledExceptionNotify{};
    std::function<void(const RudevuDidExceptionRecord&, RudevuDidAction, bool& execute)>
        actionNotify{};
    std::function<void(const RudevuDidExceptionRecord&, RudevuDidAction, bool& retry)>
        errorNotify{};
    std::function<void(const RudevuDidExceptionRecord&, CustomData&)> customDataRequest{};
    std::function<void(const RudevuDidExceptionRecord&, AttachedFiles&)> attachedFilesRequest{};
    std::function<void(const RudevuDidExceptionRecord&, bool& closeDialog)> customButtonClick{};
};

// A listener that is added for as long as the object lives. An exception that leaves a handler
// is swallowed: a listener's failure does not change the handling.
class Listener {
  public:
    explicit Listener(ListenerHandlers handlers)
        : handlers_(std::make_unique<ListenerHandlers>(std::move(handlers))) {
        RudevuDidListener callbacks{};
        callbacks.size = sizeof callbacks;
        callbacks.context = handlers_.get();
        const ListenerHandlers& h = *handlers_;
        if (h.exceptionNotify) {
            callbacks.exceptionNotify = [](void* c, const RudevuDidExceptionRecord* r, int* f) {
                Flag(Of(c).exceptionNotify, *r, f);
            };
        }
        if (h.handledExceptionNotify) {
            callbacks.handledExceptionNotify = [](void* c, const RudevuDidExceptionRecord* r,
                                                  int* f) {
                Flag(Of(c).handledExceptionNotify, *r, f);
            };
        }
        if (h.actionNotify) {
            callbacks.actionNotify = [](void* c, const RudevuDidExceptionRecord* r,
                                        RudevuDidAction a,
                                        int* f) { Flag(Of(c).actionNotify, *r, f, a); };
        }
        if (h.errorNotify) {
            callbacks.errorNotify = [](void* c, const RudevuDidExceptionRecord* r,
                                       RudevuDidAction a,
                                       int* f) { Flag(Of(c).errorNotify, *r, f, a); };
        }
        if (h.customDataRequest) {
            callbacks.customDataRequest = [](void* c, const RudevuDidExceptionRecord* r,
                                             RudevuDidCustomData* d) {
                CustomData data(d);
                Swallowing([&] { Of(c).customDataRequest(*r, data); });
            };
        }
        if (h.attachedFilesRequest) {
            callbacks.attachedFilesRequest = [](void* c, const RudevuDidExceptionRecord* r,
                                                RudevuDidAttachedFiles* f) {
                AttachedFiles files(f);
                Swallowing([&] { Of(c).attachedFilesRequest(*r, files); });
            };
        }
        if (h.customButtonClick) {
            callbacks.customButtonClick = [](void* c, const RudevuDidExceptionRecord* r, int* f) {
                Flag(Of(c).customButtonClick, *r, f);
            };
        }
        handle_ = rudevudid_add_listener(&callbacks);
    }
    ~Listener() { rudevudid_remove_listener(handle_); }
    Listener(Listener&& other) noexcept
        : handlers_(std::move(other.handlers_)), handle_(std::exchange(other.handle_, nullptr)) {}
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    Listener& operator=(Listener&&) = delete;

  private:
    static const ListenerHandlers& Of(void* context) {
        return *static_cast<const ListenerHandlers*>(context);
    }
    template <typename Call>
    static void Swallowing(const Call& call) {
        try {
            call();
        } catch (...) {
        }
    }
    // Calls a handler with a flag of the C form; an action comes before the flag.
    template <typename Handler, typename... Action>
    static void Flag(const Handler& handler, const RudevuDidExceptionRecord& record, int* flag,
                     Action... action) {
        bool value = *flag != 0;
        Swallowing([&] { handler(record, action..., value); });
        *flag = value ? 1 : 0;
    }

    std::unique_ptr<ListenerHandlers> handlers_;
    RudevuDidListenerHandle* handle_ = nullptr;
};

// The text of an option (rudevudid_get_option) into `value`, which keeps what it held unless
// the answer is RUDEVUDID_OK.
inline RudevuDidStatus GetOption(const std::string& name, std::string& value) {
    std::size_t length = 0;
    RudevuDidStatus status = rudevudid_get_option(name.c_str(), nullptr, 0, &length);
    // Another thread may lengthen the text between the two calls.
    while (status == RUDEVUDID_ERROR_BUFFER_TOO_SMALL) {
        std::string text(length, '\0');
        status = rudevudid_get_option(name.c_str(), text.data(), length + 1, &length);
        if (status == RUDEVUDID_OK) {
            text.resize(length);
            value = std::move(text);
        }
    }
    return status;
}

inline RudevuDidStatus SetOption(const std::string& name, const std::string& value) {
    return rudevudid_set_option(name.c_str(), value.c_str());
}

}  // namespace rudevudid
#endif /* __cplusplus */

#endif /* RUDEVUDID_RUDEVUDID_H */
