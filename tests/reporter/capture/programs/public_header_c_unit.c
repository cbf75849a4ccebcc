/* A translation unit of plain C that calls the reporter through its public header: the header
 * must be C, and a C program must reach the reporter with it (public_header_probe.cpp). */
#include <rudevudid/rudevudid.h>
#include <stdio.h>
#include <string.h>

struct Seen {
    int notified;
    char typeName[64];
};

static void Notified(void* context, const RudevuDidExceptionRecord* record, int* handle) {
    struct Seen* seen = (struct Seen*)context;
    ++seen->notified;
    strncpy(seen->typeName, record->typeName, sizeof seen->typeName - 1);
    (void)handle;
}

static void AddLanguage(void* context, const RudevuDidExceptionRecord* record,
                        RudevuDidCustomData* data) {
    (void)context;
    (void)record;
    rudevudid_add_custom_data(data, "Language", "C");
}

/* Reports twice, the first time with a listener; prints what the listener saw. */
int ReportFromC(void) {
    struct Seen seen;
    RudevuDidListener listener;
    RudevuDidListenerHandle* handle;
    int first, second;

    memset(&seen, 0, sizeof seen);
    memset(&listener, 0, sizeof listener);
    listener.size = sizeof listener;
    listener.context = &seen;
    listener.exceptionNotify = Notified;
    listener.customDataRequest = AddLanguage;
    handle = rudevudid_add_listener(&listener);
    first = rudevudid_report_exception("ETrayEmpty", "No labels left");
    rudevudid_remove_listener(handle);
    second = rudevudid_report_exception("ETrayEmpty", "Still no labels");
    printf("c: version %d, answers %d %d, notified %d %s\n", rudevudid_version(), first, second,
           seen.notified, seen.typeName);
    return 0;
}
