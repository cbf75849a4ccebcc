/*
 * Sends the reporter's events to their receivers, in a fixed order. First comes a fixed receiver
 * that forwards each event to the exported entries of the module where the exception was raised.
 * Then come the listeners registered in this module, and last the process-wide handlers.
 * Registration lives in a registry that is never freed and is guarded by one mutex.
 * ForEachOwnListener records each call in progress together with its thread, so that unregistering
 * can block until calls in other threads end. Across modules the record becomes plain C data
 * through PlainExceptionRecord, lists go through ModuleTextLines, and flags travel as one byte
 * each way.
 */
#include "reporter/handling/pipeline/listeners.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "reporter/config/options/running_module.h"

namespace rudevudid::capture {
namespace {

// The registered listeners and the calls of them running now, in which thread: unregistering
// waits for the calls in other threads. Never destroyed, as the reporter's other process-wide
// state: other threads may still report while the process exits.
using RunningCall = std::pair<const TRudevuDidListener*, std::thread::id>;
struct ListenerRegistry {
    std::mutex lock;
    std::condition_variable callEnded;
    std::vector<TRudevuDidListener*> listeners;
    // One entry per call in progress. The same pair can appear more than once when a listener's
    // call re-enters the dispatch in its own thread.
    std::vector<RunningCall> running;
};

ListenerRegistry& Registry() {
    static auto* registry = new ListenerRegistry;
    return *registry;
}

void CallSwallowing(const std::function<void(TRudevuDidListener&)>& call,
                    TRudevuDidListener& listener) {
    try {
        call(listener);
    } catch (...) {
        // A listener's failure must not change the handling of the exception.
    }
}

// The entry `name` of the module where the exception of `record` happened, when that is another
// module than the one running this code and it exports one.
template <typename Entry>
Entry OtherModuleEntry(const TRurudoExceptionRecord& record, const char* name) {
    // A handle of 0, or this module's own handle, means nothing is forwarded. This module's
    // listeners run through ForEachOwnListener, and calling its own export would run them a second
    // time.
    const std::uintptr_t handle =
        ModuleHandleOf(reinterpret_cast<const void*>(record.raiseAddress));
    if (handle == 0 || handle == TheRunningModule().handle) {
        return nullptr;
    }
    // The callers treat a null result as "no entry" and skip the event.
    return reinterpret_cast<Entry>(ModuleExport(handle, name));
}

void CallNotifyEntry(const char* name, TRurudoExceptionRecord& record, bool& flag) {
    if (const auto entry = OtherModuleEntry<RudevuDidNotifyEntry>(record, name)) {
        const PlainExceptionRecord crossing(record);
        // The flag crosses as a byte, 0 or 1. Any nonzero byte that comes back counts as set: an
        // entry that writes 2 leaves `flag` true.
        std::uint8_t value = flag ? 1 : 0;
        entry(crossing.Get(), &value);
        flag = value != 0;
    }
}

void CallActionEntry(const char* name, TRurudoExceptionRecord& record, ExceptionAction action,
                     bool& flag) {
    if (const auto entry = OtherModuleEntry<RudevuDidActionEntry>(record, name)) {
        const PlainExceptionRecord crossing(record);
        std::uint8_t value = flag ? 1 : 0;
        entry(crossing.Get(), action, &value);
        flag = value != 0;
    }
}

void CallListEntry(const char* name, TRurudoExceptionRecord& record,
                   std::vector<std::string>& lines) {
    if (const auto entry = OtherModuleEntry<RudevuDidListEntry>(record, name)) {
        const PlainExceptionRecord crossing(record);
        // The entry reads a copy of the lines. `replace` overwrites `lines` itself, and that
        // cannot invalidate the `items` pointers the entry may still be reading.
        const ModuleTextLines items(lines);
        RudevuDidModuleTextList list{
            sizeof(RudevuDidModuleTextList), items.Items(), items.Count(), &lines,
            [](void* owner, const char* const* items, std::uint32_t count) {
                *static_cast<std::vector<std::string>*>(owner) = LinesOf(items, count);
            }};
        // If the entry never calls `replace`, `lines` stays as it was.
        entry(crossing.Get(), &list);
    }
}

// The first receiver of every event: the exported entry of the module where the exception
// happened, when that is another module that carries the reporter.
TRudevuDidListener& OtherModuleReceiver() {
    // Every handler is filled in, so each event kind is forwarded. The object is never deleted,
    // for the same reason as the registry.
    static auto* receiver = new TRudevuDidListener{
        .OnExceptionNotify =
            [](TRurudoExceptionRecord& record, bool& handle) {
                CallNotifyEntry(kExceptionNotifyEntry, record, handle);
            },
        .OnHandledExceptionNotify =
            [](TRurudoExceptionRecord& record, bool& handle) {
                CallNotifyEntry(kHandledExceptionNotifyEntry, record, handle);
            },
        .OnExceptionActionNotify =
            [](TRurudoExceptionRecord& record, ExceptionAction action, bool& execute) {
                CallActionEntry(kExceptionActionNotifyEntry, record, action, execute);
            },
        .OnExceptionErrorNotify =
            [](TRurudoExceptionRecord& record, ExceptionAction action, bool& retry) {
                CallActionEntry(kExceptionErrorNotifyEntry, record, action, retry);
            },
        .OnCustomDataRequest =
            [](TRurudoExceptionRecord& record, std::vector<std::string>& lines) {
                CallListEntry(kCustomDataRequestEntry, record, lines);
            },
        .OnAttachedFilesRequest =
            [](TRurudoExceptionRecord& record, std::vector<std::string>& files) {
                CallListEntry(kAttachedFilesRequestEntry, record, files);
            },
        .OnCustomButtonClick =
            [](TRurudoExceptionRecord& record, bool& closeDialog) {
                CallNotifyEntry(kCustomButtonClickEntry, record, closeDialog);
            },
    };
    return *receiver;
}

}  // namespace

// The pointers point into the copy `lines_`, which is never changed afterwards. They stay valid
// for the object's lifetime.
ModuleTextLines::ModuleTextLines(const std::vector<std::string>& lines) : lines_(lines) {
    pointers_.reserve(lines_.size());
    for (const std::string& line : lines_) {
        pointers_.push_back(line.c_str());
    }
}

std::vector<std::string> LinesOf(const char* const* items, std::uint32_t count) {
    std::vector<std::string> lines;
    // A null `items` gives an empty list whatever `count` says. A null element becomes an empty
    // string: {"a", null} with count 2 gives {"a", ""}.
    for (std::uint32_t i = 0; items != nullptr && i < count; ++i) {
        lines.emplace_back(items[i] != nullptr ? items[i] : "");
    }
    return lines;
}

PlainExceptionRecord::PlainExceptionRecord(const TRurudoExceptionRecord& record)
    : ancestry_(record.raisedObject ? record.raisedObject->ancestry : std::vector<std::string>{}) {
    const RaisedException* raised = record.raisedObject;
    // The size this side filled in; the receiver reads only the fields within it.
    record_.size = sizeof record_;
    record_.handledMark = record.handled ? 1 : 0;
    record_.isException = raised != nullptr && raised->isException ? 1 : 0;
    record_.threadId = record.threadId;
    record_.raiseAddress = record.raiseAddress;
    // These pointers reach into the record's own strings. They become invalid once the record is
    // gone.
    record_.typeName = raised ? raised->typeName.c_str() : "";
    record_.message = raised ? raised->message.c_str() : "";
    record_.ancestry = ancestry_.Items();
    record_.ancestryCount = ancestry_.Count();
    record_.reportText = record.reportText.c_str();
}

void RegisterRudevuDidListener(TRudevuDidListener* listener) {
    ListenerRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // No duplicate check: a listener registered twice is called twice per event.
    registry.listeners.push_back(listener);
}

void UnregisterRudevuDidListener(TRudevuDidListener* listener) {
    ListenerRegistry& registry = Registry();
    std::unique_lock guard(registry.lock);
    // Removes every entry of the pointer, so one call fully unregisters a listener that was
    // registered twice.
    std::erase(registry.listeners, listener);
    const std::thread::id self = std::this_thread::get_id();
    // The wait releases the lock until `callEnded` is notified, then rechecks. Suppose thread A is
    // calling L while B unregisters L: B returns only after A has erased its running entry. Calls
    // from B's own thread are ignored, so a handler that unregisters itself does not deadlock.
    registry.callEnded.wait(guard, [&] {
        return std::none_of(
            registry.running.begin(), registry.running.end(),
            [&](const RunningCall& call) { return call.first == listener && call.second != self; });
    });
}

TRudevuDidListener& RudevuDidGlobalHandlers() {
    static auto* handlers = new TRudevuDidListener;
    return *handlers;
}

void ForEachListener(const std::function<void(TRudevuDidListener&)>& call) {
    // The other module's entry runs first, and its failure is swallowed like any handler's.
    CallSwallowing(call, OtherModuleReceiver());
    ForEachOwnListener(call);
}

void ForEachOwnListener(const std::function<void(TRudevuDidListener&)>& call) {
    ListenerRegistry& registry = Registry();
    std::vector<TRudevuDidListener*> listeners;
    {
        std::lock_guard guard(registry.lock);
        // A snapshot is taken so that handlers run without the lock. A handler may then register
        // or unregister listeners without deadlocking.
        listeners = registry.listeners;
    }
    const std::thread::id self = std::this_thread::get_id();
    // Walking backwards calls the last registered listener first.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        const RunningCall mine(*it, self);
        {
            // A listener that an earlier one (or another thread) unregistered meanwhile may be
            // gone already.
            std::lock_guard guard(registry.lock);
            // The check and the push share one critical section. An unregister that completes
            // before it is seen here, and one that begins after it must wait for this call.
            if (std::find(registry.listeners.begin(), registry.listeners.end(), *it) ==
                registry.listeners.end()) {
                continue;
            }
            registry.running.push_back(mine);
        }
        // The listener may be destroyed during its own call: only its address is used after.
        CallSwallowing(call, **it);
        {
            std::lock_guard guard(registry.lock);
            // Equal pairs are interchangeable, so erasing the first match is enough even when
            // duplicates exist.
            registry.running.erase(
                std::find(registry.running.begin(), registry.running.end(), mine));
        }
        // Notifying after the lock is released wakes every waiting unregister. Each one rechecks
        // its own listener.
        registry.callEnded.notify_all();
    }
    // The global handlers are not tracked in `running`, so unregistering never waits for them.
    CallSwallowing(call, RudevuDidGlobalHandlers());
}

}  // namespace rudevudid::capture
