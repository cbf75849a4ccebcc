#include "reporter/outputs/sentry/sentry_event.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <map>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "reporter/config/options/exception_class_names.h"
#include "reporter/handling/log/entry_fields.h"
#include "reporter/handling/log/entry_sections.h"
#include "reporter/handling/log/log_file.h"
#include "reporter/outputs/sentry/debug_id.h"
#include "reporter/outputs/sentry/report_date.h"
#include "reporter/outputs/sentry/sentry_envelope.h"
#include "reporter/outputs/sentry/sentry_modules.h"
#include "reporter/outputs/sentry/sentry_stacks.h"

namespace rudevudid::delivery {
namespace {

using Json = nlohmann::ordered_json;

// How a report's exception came about, told by its class: the fatal signals, the freeze
// watchdog and the leak-tracking manager each name theirs; any other class was thrown.
struct SignalClass {
    std::string_view className;
    int number;
    std::string_view name;
};
constexpr std::array<SignalClass, 11> kSignalClasses = {{
    {"EAccessViolation", SIGSEGV, "SIGSEGV"},
    {"EStackOverflow", SIGSEGV, "SIGSEGV"},
    {"EBusError", SIGBUS, "SIGBUS"},
    {"EDivByZero", SIGFPE, "SIGFPE"},
    {"EIntOverflow", SIGFPE, "SIGFPE"},
    {"EZeroDivide", SIGFPE, "SIGFPE"},
    {"EOverflow", SIGFPE, "SIGFPE"},
    {"EUnderflow", SIGFPE, "SIGFPE"},
    {"EInvalidOp", SIGFPE, "SIGFPE"},
    {"EPrivilege", SIGILL, "SIGILL"},
    {"EAbnormalTermination", SIGABRT, "SIGABRT"},
}};
constexpr std::array<std::string_view, 3> kMemoryErrorClasses = {"EMemoryOverrun", "EMultiFree",
                                                                 "EMemoryLeak"};

const SignalClass* SignalOf(std::string_view className) {
    for (const SignalClass& signal : kSignalClasses) {
        if (signal.className == className) {
            return &signal;
        }
    }
    return nullptr;
}

Json Mechanism(std::string_view className, bool handled) {
    Json mechanism;
    if (const SignalClass* signal = SignalOf(className)) {
        mechanism["type"] = "signalhandler";
        mechanism["meta"] = {{"signal", {{"number", signal->number}, {"name", signal->name}}}};
    } else if (className == capture::kFrozenApplicationClassName) {
        mechanism["type"] = "freeze";
    } else if (std::find(kMemoryErrorClasses.begin(), kMemoryErrorClasses.end(), className) !=
               kMemoryErrorClasses.end()) {
        mechanism["type"] = "memory_error";
    } else {
        mechanism["type"] = "cplusplus";
    }
    mechanism["handled"] = handled;
    return mechanism;
}

// The items of the general part by number ("2.7"), values restored.
using Items = std::map<std::string, std::string, std::less<>>;

std::string Item(const Items& items, std::string_view id) {
    const auto found = items.find(id);
    return found == items.end() ? std::string() : found->second;
}

// Sets `key` only to a value that says something, so that a hidden item leaves no empty field.
void SetText(Json& object, const char* key, const std::string& value) {
    if (!value.empty()) {
        object[key] = value;
    }
}

std::string RandomEventId() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    while (id.size() < 32) {
        for (std::uint32_t bits = source(), i = 0; i < 8; ++i, bits >>= 4) {
            id += kDigits[bits & 0xF];
        }
    }
    return id;
}

// The leading number of an amount such as "24105 Mb" or "251.97 Gb", in bytes.
std::optional<std::uint64_t> Bytes(std::string_view amount, std::uint64_t unit) {
    double value = 0;
    const auto [end, error] = std::from_chars(amount.data(), amount.data() + amount.size(), value);
    if (error != std::errc() || end == amount.data() || !(value >= 0) || value > 1e12) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(std::llround(value * static_cast<double>(unit)));
}

std::optional<long long> Integer(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A thread id as a number where it is one.
Json ThreadId(const std::string& id) {
    if (const std::optional<long long> number = Integer(id)) {
        return *number;
    }
    return id;
}

std::optional<std::string> Timestamp(const std::string& reportDate) {
    const std::optional<std::int64_t> seconds = ReportDateSeconds(reportDate);
    if (!seconds) {
        return std::nullopt;
    }
    return SentryTimestamp(*seconds * 1000);
}

Json Contexts(const Items& items, const std::string& version, const std::string& mainName) {
    Json os = {{"name", "Linux"}};
    SetText(os, "version", Item(items, "6.2"));
    SetText(os, "build", Item(items, "6.3"));
    SetText(os, "kernel_version", Item(items, "6.2"));
    SetText(os, "raw_description", Item(items, "6.1"));

    Json device = {{"arch", "x86_64"}};
    constexpr std::uint64_t kMiB = 1024 * 1024;
    constexpr std::uint64_t kGiB = 1024 * kMiB;
    const std::pair<const char*, std::pair<const char*, std::uint64_t>> amounts[] = {
        {"memory_size", {"5.2", kMiB}},
        {"free_memory", {"5.3", kMiB}},
        {"storage_size", {"5.4", kGiB}},
        {"free_storage", {"5.5", kGiB}}};
    for (const auto& [key, source] : amounts) {
        if (const std::optional<std::uint64_t> bytes =
                Bytes(Item(items, source.first), source.second)) {
            device[key] = *bytes;
        }
    }
    SetText(device, "cpu_description", Item(items, "5.7"));
    // "1920 x 1080, 24 bit"
    const std::string display = Item(items, "5.8");
    if (const std::size_t x = display.find(" x "); x != std::string::npos) {
        const std::size_t comma = display.find(',', x);
        device["screen_resolution"] =
            display.substr(0, x) + "x" + display.substr(x + 3, comma - (x + 3));
    }
    if (const std::optional<long long> dpi = Integer(Item(items, "5.9"))) {
        device["screen_dpi"] = *dpi;
    }

    Json app = Json::object();
    SetText(app, "app_name", mainName);
    SetText(app, "app_version", Item(items, "1.3"));
    if (const std::optional<std::string> start = Timestamp(Item(items, "1.1"))) {
        app["app_start_time"] = *start;
    }

    Json runtime = {{"name", "RudevuDid"}};
    SetText(runtime, "version", version);
    return {{"os", os}, {"device", device}, {"app", app}, {"runtime", runtime}};
}

Json TextLines(std::string_view text) {
    Json lines = Json::array();
    for (const std::string_view line : capture::SectionLines(text)) {
        lines.push_back(line);
    }
    return lines;
}

// A thread of the call-stack table: its id, the name it was given (the main thread's is
// "main" unless it was named), and whether it is the one that failed.
Json Thread(const StackGroup& group) {
    Json thread = Json::object();
    if (!group.thread.id.empty()) {
        thread["id"] = ThreadId(group.thread.id);
    }
    const std::string name = !group.thread.className.empty() ? group.thread.className
                             : group.thread.mainThread       ? std::string("main")
                                                             : std::string();
    SetText(thread, "name", name);
    const bool failed = group.kind == StackGroupKind::kFailing;
    thread["crashed"] = failed;
    thread["current"] = failed;
    return thread;
}

// The exception's stack, with the registers of the CPU section.
Json StackTrace(Json frames, std::string_view cpu) {
    // Our addresses are those of the call instructions already: the service must not step them
    // back as it would return addresses.
    Json stacktrace = {{"frames", std::move(frames)}, {"instruction_addr_adjustment", "none"}};
    Json registers = Json::object();
    for (const auto& [name, value] : capture::ReadCpuRegisters(cpu)) {
        if (const std::optional<std::uint64_t> number = ReportAddress(value)) {
            std::string lower = name;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            registers[lower] = SentryAddress(*number);
        }
    }
    if (!registers.empty()) {
        stacktrace["registers"] = std::move(registers);
    }
    return stacktrace;
}

Json User(const Items& items, const SentryEventFacts& facts) {
    Json user = Json::object();
    SetText(user, "id", Item(items, "3.1"));
    SetText(user, "name", Item(items, "3.2"));
    SetText(user, "email", facts.userEmail.empty() ? Item(items, "3.3") : facts.userEmail);
    return user;
}

// The stacks of the call-stack table: the first group is the exception's when it is the failing
// thread's stack or where the first leaked blocks were allocated (a failing thread whose stack
// could not be read has no group); every thread becomes a thread of the event, and the other
// groups (saved stacks of calling threads, other leaks) `otherStacks`.
void AddStacks(const std::vector<StackGroup>& stacks, const std::vector<ReportModule>& modules,
               const std::string& mainName, std::string_view cpu, Json& exception, Json& threads,
               Json& otherStacks) {
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        const StackGroup& group = stacks[i];
        Json frames = SentryFrames(group, modules, mainName);
        const bool ofTheException =
            !exception.contains("stacktrace") && (group.kind == StackGroupKind::kFailing ||
                                                  (i == 0 && group.kind == StackGroupKind::kLeak));
        if (ofTheException && !frames.empty()) {
            exception["stacktrace"] = StackTrace(std::move(frames), cpu);
        }
        if (group.kind == StackGroupKind::kFailing || group.kind == StackGroupKind::kRunning) {
            Json thread = Thread(group);
            if (group.kind == StackGroupKind::kFailing) {
                if (thread.contains("id")) {
                    exception["thread_id"] = thread["id"];
                }
            } else if (!frames.empty()) {
                thread["stacktrace"] = {{"frames", std::move(frames)},
                                        {"instruction_addr_adjustment", "none"}};
            }
            threads.push_back(std::move(thread));
        } else if (!ofTheException) {
            otherStacks.push_back({{"header", group.header}, {"frames", std::move(frames)}});
        }
    }
}

// The rest of the report for the people who read the event: every group of the general part
// under its caption, the steps, the stacks that are no threads, the assembler and CPU sections.
Json Extra(const std::vector<capture::GeneralGroup>& groups, const std::string& steps,
           Json otherStacks, const capture::EntrySections& sections) {
    Json extra = Json::object();
    for (const capture::GeneralGroup& group : groups) {
        Json values = Json::object();
        for (const capture::GeneralItem& item : group.items) {
            values[item.id + " " + item.label] = item.value;
        }
        extra[group.label] = std::move(values);
    }
    SetText(extra, "steps", steps);
    if (!otherStacks.empty()) {
        extra["other_stacks"] = std::move(otherStacks);
    }
    if (!sections.assembler.empty()) {
        extra["assembler"] = TextLines(sections.assembler);
    }
    if (!sections.cpu.empty()) {
        extra["cpu"] = TextLines(sections.cpu);
    }
    return extra;
}

}  // namespace

SentryEvent MakeSentryEvent(std::string_view reportText, const SentryEventFacts& facts) {
    // The report is read as the log keeps it, by the log's own readers.
    capture::TLogFile log("", true);
    log.AddEntry(reportText, 1);
    const std::string version = log.EntryVersion(0);
    const capture::EntrySections sections = capture::CutEntrySections(log.EntryText(0), version);

    const std::vector<capture::GeneralGroup> groups = capture::ReadGeneralGroups(sections.general);
    Items items;
    for (const capture::GeneralGroup& group : groups) {
        for (const capture::GeneralItem& item : group.items) {
            items.emplace(item.id, item.value);
        }
    }
    std::string mainName = Item(items, "1.2");
    mainName.resize(std::min(mainName.find(" - ("), mainName.size()));
    const std::string className = Item(items, "2.5");
    const std::string bugId = Item(items, "2.7");
    const bool fatal = facts.fatal.value_or(SignalOf(className) != nullptr);
    const bool handled = facts.handled.value_or(!fatal);

    const std::vector<ReportModule> modules = ReadReportModules(sections.modules);

    SentryEvent result{RandomEventId(), {}};
    Json event = {{"event_id", result.eventId}};
    if (const std::optional<std::string> timestamp = Timestamp(Item(items, "2.1"))) {
        event["timestamp"] = *timestamp;
    }
    event["platform"] = "native";
    event["level"] = fatal ? "fatal" : "error";
    // Releases are shared by every project of an organisation: the program's name keeps them
    // apart.
    if (const std::string release = Item(items, "1.3"); !release.empty()) {
        event["release"] = mainName.empty() ? release : mainName + "@" + release;
    }
    SetText(event, "server_name", Item(items, "5.1"));
    if (!version.empty()) {
        event["sdk"] = {{"name", "rudevudid"}, {"version", version}};
    }

    if (Json user = User(items, facts); !user.empty()) {
        event["user"] = std::move(user);
    }

    Json exception = {{"type", className.empty() ? "Exception" : className}};
    SetText(exception, "value", Item(items, "2.6"));
    exception["mechanism"] = Mechanism(className, handled);
    Json threads = Json::array();
    Json otherStacks = Json::array();
    AddStacks(ReadStackGroups(sections.callStack), modules, mainName, sections.cpu, exception,
              threads, otherStacks);
    event["exception"] = {{"values", Json::array({std::move(exception)})}};
    if (!threads.empty()) {
        event["threads"] = {{"values", std::move(threads)}};
    }
    event["debug_meta"] = {{"images", DebugImages(modules)}};
    event["contexts"] = Contexts(items, version, mainName);

    Json tags = Json::object();
    SetText(tags, "bug_id", bugId);
    SetText(tags, "exception_class", className);
    event["tags"] = tags;
    // The service groups events as the reporter counts duplicates: by the bug identifier alone.
    if (!bugId.empty()) {
        event["fingerprint"] = Json::array({bugId});
    }

    event["extra"] = Extra(groups, facts.userSteps.empty() ? Item(items, "9.1") : facts.userSteps,
                           std::move(otherStacks), sections);

    // Report texts carry whatever bytes the system gave (window titles, file names): a byte
    // that is not UTF-8 is replaced rather than losing the event.
    result.json = event.dump(-1, ' ', false, Json::error_handler_t::replace);
    return result;
}

}  // namespace rudevudid::delivery
