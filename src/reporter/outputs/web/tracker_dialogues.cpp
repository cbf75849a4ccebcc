#include "reporter/outputs/web/tracker_dialogues.h"

#include <initializer_list>
#include <utility>

#include "reporter/outputs/web/form_encoding.h"
#include "reporter/outputs/web/page_scraping.h"

namespace rudevudid::delivery {

namespace {

void AddInputs(THTTPConnectionBase& connection, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        connection.AddInputFromPage(name);
    }
}

void AddSelected(THTTPConnectionBase& connection, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        connection.AddSelectedFromPage(name);
    }
}

void AddTextAreas(THTTPConnectionBase& connection, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        connection.AddTextAreaFromPage(name);
    }
}

bool BodyHolds(const THTTPConnectionBase& connection, const std::string& text) {
    return ContainsText(connection.Response().Body, text);
}

}  // namespace

THTTPSendReport::THTTPSendReport(ConnectionFactory connectionClass, TrackerReport report)
    : connectionClass(std::move(connectionClass)), report(std::move(report)) {}

int THTTPSendReport::Run() {
    std::unique_ptr<THTTPConnectionBase> connection =
        connectionClass
            ? connectionClass(report.trackerAddress, report.proxyAddress)
            : std::make_unique<THTTPConnectionBase>(report.trackerAddress, report.proxyAddress);
    connection->Connect();
    int result = trUnknownError;
    try {
        connection->Notify(csLoggingIn, 0);
        result = Send(*connection);
    } catch (...) {
        connection->Disconnect();
        throw;
    }
    connection->Disconnect();
    return result;
}

int THTTPMantisSendReport::Send(THTTPConnectionBase& c) {
    const TrackerReport& r = Report();
    c.BeginRequest("login.php", RequestPostUrlEncoded);
    c.AddField("return", "login_select_proj_page.php");
    c.AddField("username", r.user);
    c.AddField("password", r.password);
    if (!c.Execute() || !c.PageIs("login_select_proj_page.php", "name=\"project_id\"")) {
        return trLoginFailed;
    }

    c.Notify(csSelectingProject, 0);
    c.BeginRequest("set_project.php", RequestPostUrlEncoded);
    c.AddOptionByText("project_id", r.project);
    if (!c.Execute() || !(c.PageIs("my_view_page.php", ">" + r.project + "</option>") ||
                          c.PageIs("my_view_page.php", " " + r.project + "</option>"))) {
        return trSelectionFailed;
    }

    c.Notify(csSearching, 0);
    c.BeginRequest("view_all_set.php?f=3", RequestPostUrlEncoded);
    c.AddField("type", "1");
    c.AddField("page_number", "1");
    c.AddField("view_type", "simple");
    c.AddSearchText("search", r.bugId, r.exceptionClass);
    if (!c.Execute() || !(c.PageIs("view_all_bug_page.php", "name=\"reset_query_button\"") ||
                          c.PageIs("view_all_bug_page.php", "[Reset Filter]"))) {
        return trSearchFailed;
    }

    if (!BodyHolds(c, "bug_update_page.php?bug_id=")) {
        c.BeginRequest("bug_report_advanced_page.php", RequestGet);
        if (!c.Execute() || !c.PageIs("", "name=\"file\" type=\"file\"")) {
            return trInsertFailed;
        }
        c.BeginRequest("bug_report.php", RequestPostMultipart);
        AddInputs(c, {"m_id", "project_id"});
        c.AddOptionByText("handler_id", r.assignTo);
        c.AddOptionByText("category", r.category);
        c.AddField("reproducibility", "10");
        AddSelected(c, {"severity", "priority"});
        AddInputs(c, {"platform", "os", "os_build", "build"});
        c.AddSummary("summary", r.version, r.bugId, r.exceptionClass);
        c.AddField("description", r.message);
        c.AddField("steps_to_reproduce", "");
        c.AddField("additional_info", "");
        c.AddField("view_state", "10");
        AddInputs(c, {"report_stay"});
        if (!r.archivePath.empty()) {
            c.AddFile("file", r.archivePath);
        }
        return c.Execute() && c.PageIs("bug_report.php", "href=\"view.php?id=") ? trFiledOrCounted
                                                                                : trInsertFailed;
    }

    c.Notify(csModifying, 0);
    const std::string bugNumber =
        ValueAfterMarker(c.Response().Body, "bug_update_page.php?bug_id=");
    c.BeginRequest("bug_update_page.php", RequestGet);
    c.AddField("bug_id", bugNumber);
    if (!c.Execute() || !c.PageIs("", "name=\"severity\"")) {
        return trModifyFailed;
    }
    c.BeginRequest("bug_update.php", RequestPostUrlEncoded);
    if (!c.AddBumpedCounter("summary")) {
        return trFiledOrCounted;
    }
    const std::string status = SelectedValue(c.Response().Body, "status").value_or("");
    if (status == "80" || status == "90") {
        return trBugClosed;
    }
    c.AddField("bug_id", bugNumber);
    AddInputs(c, {"update_mode"});
    AddSelected(c, {"category", "severity", "reproducibility", "reporter_id", "view_state",
                    "handler_id", "priority", "resolution"});
    AddTextAreas(c, {"description", "additional_information", "bugnote_text"});
    return c.Execute() && c.PageIs("bug_update.php", "href=\"view.php?id=") ? trFiledOrCounted
                                                                            : trModifyFailed;
}

int THTTPBugzillaSendReport::Send(THTTPConnectionBase& c) {
    const TrackerReport& r = Report();
    c.BeginRequest("enter_bug.cgi", RequestPostUrlEncoded);
    c.AddField("project", r.project);
    c.AddField("Bugzilla_login", r.user);
    c.AddField("Bugzilla_password", r.password);
    if (!c.Execute() || !c.PageIs("enter_bug.cgi", "relogin.cgi")) {
        return trLoginFailed;
    }

    c.Notify(csSearching, 0);
    c.BeginRequest("buglist.cgi", RequestGet);
    c.AddField("query_format", "specific");
    c.AddField("order", "relevance desc");
    c.AddField("bug_status", "__all__");
    c.AddField("product", r.project);
    c.AddSearchText("content", r.bugId, r.exceptionClass);
    if (!c.Execute() || !c.PageIs("buglist.cgi", "href=\"query.cgi?")) {
        return trSearchFailed;
    }

    if (!BodyHolds(c, "show_bug.cgi?id=")) {
        c.Notify(csSelectingProject, 0);
        c.BeginRequest("enter_bug.cgi", RequestGet);
        c.AddField("product", r.project);
        if (!c.Execute() || !c.PageIs("", "action=\"post_bug.cgi\"")) {
            return trSelectionFailed;
        }
        c.BeginRequest("post_bug.cgi", RequestPostUrlEncoded);
        AddInputs(c, {"product"});
        AddSelected(c, {"version", "component", "rep_platform", "op_sys", "priority",
                        "bug_severity", "target_milestone"});
        AddInputs(c, {"bug_status"});
        c.AddField("assigned_to", r.assignTo);
        AddInputs(c, {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"});
        c.AddSummary("short_desc", r.version, r.bugId, r.exceptionClass);
        c.AddField("comment", r.message);
        AddInputs(c, {"keywords", "dependson", "blocked"});
        c.AddField("form_name", "enter_bug");
        if (!c.Execute() || !c.PageIs("post_bug.cgi", "show_bug.cgi?id=")) {
            return trInsertFailed;
        }
        const std::string bugNumber = InputValue(c.Response().Body, "id").value_or("");
        c.BeginRequest("attachment.cgi", RequestPostMultipart);
        c.AddField("bugid", bugNumber);
        c.AddField("action", "insert");
        c.AddField("description", "FILE");
        c.AddField("contenttypemethod", "list");
        c.AddField("contenttypeselection", "application/octet-stream");
        c.AddField("contenttypeentry", "");
        for (const char* flag : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"}) {
            c.AddField(flag, "X");
        }
        c.AddField("comment", "");
        c.AddFile("data", r.archivePath);
        return c.Execute() && c.PageIs("attachment.cgi", "attachment.cgi") ? trFiledOrCounted
                                                                           : trInsertFailed;
    }

    c.Notify(csModifying, 0);
    const std::string bugNumber = ValueAfterMarker(c.Response().Body, "show_bug.cgi?id=");
    c.BeginRequest("show_bug.cgi", RequestGet);
    c.AddField("id", bugNumber);
    if (!c.Execute() || !c.PageIs("", "name=\"form_name\"")) {
        return trModifyFailed;
    }
    c.BeginRequest("process_bug.cgi", RequestPostUrlEncoded);
    if (!c.AddBumpedCounter("short_desc")) {
        return trFiledOrCounted;
    }
    if (BodyHolds(c, "value=\"reopen\"")) {
        return trBugClosed;
    }
    AddInputs(c, {"delta_ts", "longdesclength", "id", "alias"});
    AddSelected(c, {"product", "component", "rep_platform", "op_sys", "version", "priority",
                    "bug_severity", "target_milestone"});
    AddInputs(c, {"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"});
    c.AddField("flag_type-6", "X");
    AddInputs(c, {"requestee_type-6", "dependson", "blocked"});
    AddTextAreas(c, {"comment"});
    c.AddField("knob", "none");
    AddSelected(c, {"resolution"});
    AddInputs(c, {"dup_id", "assigned_to", "form_name"});
    return c.Execute() && c.PageIs("process_bug.cgi", "show_bug.cgi?id=") ? trFiledOrCounted
                                                                          : trModifyFailed;
}

int THTTPFogBugzSendReport::Send(THTTPConnectionBase& c) {
    const TrackerReport& r = Report();
    c.BeginRequest("default.asp", RequestPostUrlEncoded);
    c.AddField("pre", "preLogon");
    c.AddField("sPerson", r.user);
    c.AddField("sPassword", r.password);
    c.AddField("fRememberPassword", "0");
    if (!r.extraField.empty()) {
        const auto [name, value] = SplitEntry(r.extraField);
        c.AddField(name, value);
    }
    if (!c.Execute() || !c.PageIs("default.asp", "pre=preLogOff")) {
        return trLoginFailed;
    }

    c.Notify(csSearching, 0);
    c.BeginRequest("default.asp", RequestGet);
    c.AddField("pre", "preSearch");
    c.AddField("pg", "pgList");
    c.AddField("pgBack", "pgSearch");
    c.AddField("search", "1");
    c.AddField("bAlsoSearchClosedBugs", "ON");
    c.AddSearchText("searchFor", r.bugId, r.exceptionClass);
    if (!c.Execute() || !c.PageIs("default.asp", "searchFor=")) {
        return trSearchFailed;
    }

    if (!BodyHolds(c, "default.asp?pg=pgeditbug") &&
        !BodyHolds(c, "default.asp?pgx=EV&amp;ixBug=")) {
        c.Notify(csSelectingProject, 0);
        c.BeginRequest("default.asp", RequestGet);
        c.AddField("command", "new");
        c.AddField("pg", "pgEditBug");
        if (!c.Execute() || !c.PageIs("default.asp", "")) {
            return trInsertFailed;
        }
        c.BeginRequest("default.asp?pre=preSubmitBug", RequestPostMultipart);
        AddInputs(c, {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                      "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"});
        c.AddSummary("sTitle", r.version, r.bugId, r.exceptionClass);
        c.AddField("sEvent", r.message);
        c.AddOptionByText("ixProject", r.project);
        c.AddOptionByText("ixArea", r.project + ": " + r.category);
        if (r.assignTo.empty()) {
            c.AddSelectedFromPage("ixPersonAssignedTo");
        } else {
            c.AddOptionByText("ixPersonAssignedTo", r.assignTo);
        }
        AddSelected(c, {"ixCategory", "ixFixFor"});
        c.AddField("ixPriority", "1");
        AddInputs(c, {"sDueDate", "sDueTime"});
        c.AddField("hrsCurrEstNew", "");
        AddInputs(c, {"hrsElapsedNew"});
        c.AddFile("File1", r.archivePath);
        return c.Execute() && c.PageIs("default.asp", "command=resolve") ? trFiledOrCounted
                                                                         : trInsertFailed;
    }

    c.Notify(csModifying, 0);
    const std::string bugNumber = ValueAfterMarker(c.Response().Body, "ixBug=");
    c.BeginRequest("default.asp", RequestGet);
    c.AddField("pg", "pgEditBug");
    c.AddField("command", "edit");
    c.AddField("ixBug", bugNumber);
    if (!c.Execute() || !c.PageIs("", "name=\"OK\"")) {
        return trModifyFailed;
    }
    c.BeginRequest("default.asp?pre=preSubmitBug", RequestPostMultipart);
    if (!c.AddBumpedCounter("sTitle")) {
        return trFiledOrCounted;
    }
    if (BodyHolds(c, "default.asp?pg=pgEditReleaseNotes")) {
        return trBugClosed;
    }
    AddInputs(c, {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                  "ixDiscussTopic", "ixScreenshot", "sOriginalTitle", "sEvent"});
    AddSelected(
        c, {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"});
    AddInputs(c, {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew"});
    return c.Execute() && c.PageIs("default.asp", "command=resolve") ? trFiledOrCounted
                                                                     : trModifyFailed;
}

int SendToTracker(ConnectionFactory connectionClass, int trackerClass,
                  const TrackerReport& report) {
    switch (trackerClass) {
        case tkBugzilla:
            return THTTPBugzillaSendReport(std::move(connectionClass), report).Run();
        case tkFogBugz:
            return THTTPFogBugzSendReport(std::move(connectionClass), report).Run();
        case tkMantis:
            return THTTPMantisSendReport(std::move(connectionClass), report).Run();
        default:
            return trUnknownError;
    }
}

}  // namespace rudevudid::delivery
