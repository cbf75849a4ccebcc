// A program that carries the reporter and calls it through <rudevudid/rudevudid.h> alone, as a
// program outside this tree does, for public_header_test.cpp: `public_header_probe SCENARIO
// [ARGUMENT...]`. What the header answers goes to standard output.

#include <rudevudid/rudevudid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "reporter/live/exception_manager.h"

extern "C" int ReportFromC(void);

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Kept apart so that the call stacks name them.
[[gnu::noinline]] void FeedPaper(const char* what) {
    throw std::runtime_error(what);
}
[[gnu::noinline]] void PrintOrder(const char* what) {
    FeedPaper(what);
    asm volatile("" ::: "memory");
}

// Reports a caught exception through the header.
int ReportCaught(const char* what) {
    try {
        PrintOrder(what);
    } catch (const std::exception&) {
        return rudevudid_report_current_exception();
    }
    return -1;
}

// One throw site reported twice from one catch: through the exported ExceptionManager, as older
// modules call it, and through the header. The count is read at run time, so that the loop is
// not unrolled into two throw sites.
volatile int ways = 2;

int HandledBothWays() {
    static int (*const report[])() = {
        [] { return ExceptionManager(nullptr, nullptr, 0, nullptr); },
        [] { return rudevudid_report_current_exception(); },
    };
    int answers[2] = {-1, -1};
    for (int i = 0; i < ways; ++i) {
        try {
            PrintOrder("Caught by the program");
        } catch (const std::exception&) {
            answers[i] = report[i]();
        }
    }
    Say("answers " + std::to_string(answers[0]) + " " + std::to_string(answers[1]));
    return 0;
}

const char* Text(const char* argument) {
    return std::strcmp(argument, "(null)") == 0 ? nullptr : argument;
}

[[gnu::noinline]] int CheckTray(const char* className, const char* message) {
    const int answer = rudevudid_report_exception(Text(className), Text(message));
    asm volatile("" ::: "memory");
    return answer;
}

int ByName(const std::vector<std::string>& arguments) {
    Say("answer " + std::to_string(CheckTray(arguments.at(0).c_str(), arguments.at(1).c_str())));
    return 0;
}

int NoCurrentException() {
    Say("answer " + std::to_string(rudevudid_report_current_exception()));
    return 0;
}

// A listener of the C++ layer for one report, none for the next.
int ListenerForOneReport() {
    int notified = 0;
    {
        const rudevudid::Listener shelf({
            .exceptionNotify =
                [&](const RudevuDidExceptionRecord& record, bool&) {
                    ++notified;
                    std::string ancestry;
                    for (std::uint32_t i = 0; i < record.ancestryCount; ++i) {
                        ancestry += std::string(i > 0 ? "," : "") + record.ancestry[i];
                    }
                    Say(std::string("notify ") + record.typeName + "|" + record.message + "|" +
                        ancestry + "|" + std::to_string(record.handledMark) + "|" +
                        (record.threadId == static_cast<std::uint32_t>(gettid()) ? "this thread"
                                                                                 : "other") +
                        "|" + (record.raiseAddress != 0 ? "address" : "no address") + "|" +
                        (std::strstr(record.reportText, "Caught with a listener") != nullptr
                             ? "report"
                             : "no report"));
                },
            .customDataRequest =
                [](const RudevuDidExceptionRecord&, rudevudid::CustomData& data) {
                    data.Add("Shelf", "B4");
                    data.Add("Note", "two\r\nlines");
                    for (const char* name : {"", "Bad=Name", "Bad\nName"}) {
                        const RudevuDidStatus status = data.Add(name, "x");
                        const bool explained = rudevudid_last_error()[0] != '\0';
                        data.Add("Good", "clears the error");
                        Say("bad name " + std::to_string(status) + " " +
                            (explained ? "explained" : "silent") + ", then " +
                            (rudevudid_last_error()[0] == '\0' ? "cleared" : "kept"));
                    }
                },
        });
        Say("first " + std::to_string(ReportCaught("Caught with a listener")));
    }
    Say("second " + std::to_string(ReportCaught("Caught after its removal")));
    Say("notified " + std::to_string(notified));
    return 0;
}

// A caught exception reported when its handler completes carries the handled mark.
int HandledMark() {
    const RudevuDidStatus status = rudevudid::SetOption("BehaviourFlags", "344");  // 88 | 0x0100
    const rudevudid::Listener listener({
        .handledExceptionNotify =
            [](const RudevuDidExceptionRecord& record, bool&) {
                Say("handled notify " + std::to_string(record.handledMark));
            },
    });
    try {
        PrintOrder("Caught and left");
    } catch (const std::exception&) {
    }
    Say("set " + std::to_string(status));
    return 0;
}

RudevuDidListenerHandle* oneShot = nullptr;

// A listener that removes itself in its first callback hears one report of two.
int RemovesItself() {
    RudevuDidListener callbacks{};
    callbacks.size = sizeof callbacks;
    callbacks.exceptionNotify = [](void*, const RudevuDidExceptionRecord*, int*) {
        Say("one shot");
        rudevudid_remove_listener(oneShot);
    };
    oneShot = rudevudid_add_listener(&callbacks);
    ReportCaught("First");
    ReportCaught("Second");
    Say("done");
    return 0;
}

// Runs option operations in order: get:NAME, set:NAME=VALUE, small:NAME (a buffer of two
// bytes), report (a caught exception). Prints one line each.
int Options(const std::vector<std::string>& operations) {
    for (const std::string& operation : operations) {
        const std::size_t colon = operation.find(':');
        const std::string verb = operation.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : operation.substr(colon + 1);
        std::string line = operation + " -> ";
        RudevuDidStatus status = RUDEVUDID_OK;
        if (verb == "get") {
            std::string value = "(unchanged)";
            status = rudevudid::GetOption(rest, value);
            line += std::to_string(status) + " " + value;
        } else if (verb == "set") {
            const std::size_t equals = rest.find('=');
            status = rudevudid_set_option(rest.substr(0, equals).c_str(),
                                          rest.substr(equals + 1).c_str());
            line += std::to_string(status);
        } else if (verb == "small") {
            char value[2] = "x";
            std::size_t length = 0;
            status = rudevudid_get_option(rest.c_str(), value, sizeof value, &length);
            line += std::to_string(status) + " " + std::to_string(length) + " " + value;
        } else if (verb == "report") {
            line += std::to_string(ReportCaught("Reported with changed options"));
        }
        if (status != RUDEVUDID_OK && rudevudid_last_error()[0] == '\0') {
            line += " (unexplained)";
        }
        Say(line);
    }
    return 0;
}

// What a program whose reporter is inert gets.
int Inert() {
    std::string value;
    Say("get " + std::to_string(rudevudid::GetOption("SmtpPort", value)));
    Say("set " + std::to_string(rudevudid_set_option("SmtpPort", "26")));
    Say("report " + std::to_string(ReportCaught("Nobody listens")));
    const rudevudid::Listener listener({.exceptionNotify = [](auto&, bool&) { Say("notified"); }});
    Say("by name " + std::to_string(rudevudid_report_exception("EPaperJam", "Jammed")));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
    const std::map<std::string, std::function<int()>> scenarios = {
        {"handled-both", HandledBothWays},
        {"by-name", [&] { return ByName(arguments); }},
        {"no-current", NoCurrentException},
        {"listener", ListenerForOneReport},
        {"handled-mark", HandledMark},
        {"removes-itself", RemovesItself},
        {"options", [&] { return Options(arguments); }},
        {"inert", Inert},
        {"c", ReportFromC},
    };
    const auto scenario = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "usage: public_header_probe SCENARIO [ARGUMENT...]\n");
        return 2;
    }
    return scenario->second();
}
