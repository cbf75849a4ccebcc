"""Stand-in bug trackers for the tracker dialogue tests: Bugzilla, Mantis or FogBugz.

Each serves, under its base path, the pages with the markers, forms, inputs, selects and options
that the dialogues read, and keeps its bugs in a JSON state file that the test seeds and reads
back: {"bugs": {"<id>": {"summary", "description", "status", "attachments": [[name, hex]]}},
"fail": step to fail or ""}. A request that lacks a field the dialogue must send, or sends a wrong
value, is answered 400 and written to <state>.errors, which the test reads.
Every request is appended to <state>.log as "METHOD page".

As the real trackers do, each keeps its log-on in a session cookie: a successful log-on answers
with a new one, and any later request that does not send it back is answered with the log-on
page (and written to <state>.errors).
"""
import argparse
import http.cookies
import json
import secrets
import threading
import urllib.parse

import common

parser = argparse.ArgumentParser()
parser.add_argument("--kind", required=True, choices=["bugzilla", "mantis", "fogbugz"])
parser.add_argument("--state", required=True)
parser.add_argument("--web-user", default="")
parser.add_argument("--web-password", default="")
arguments = parser.parse_args()

USER, PASSWORD = "reporter", "s3cret"
PROJECT, PROJECT_ID = "Pharmacy", "7"
CATEGORY, CATEGORY_ID = "Crashes", "31"
ASSIGNEE, ASSIGNEE_ID = "Ana Souza", "5"
lock = threading.Lock()
SESSION_COOKIE = {"mantis": "MANTIS_STRING_COOKIE", "bugzilla": "Bugzilla_logincookie",
                  "fogbugz": "fbSession"}[arguments.kind]
sessions = set()
new_session = [None]  # the cookie the answer being made sets, if any


class Missing(Exception):
    pass


class NotLoggedOn(Exception):
    pass


def log_on():
    """The log-on succeeded: the answer sets a new session cookie, also written to <state>.sessions
    for the tests that look for it where it must not be."""
    new_session[0] = secrets.token_hex(16)
    sessions.add(new_session[0])
    with open(arguments.state + ".sessions", "a") as tokens:
        tokens.write(new_session[0] + "\n")


def is_log_on(method, name, fields):
    """Whether the request is one that a visitor without a session may make."""
    if arguments.kind == "mantis":
        return name in ("login.php", "login_page.php")
    if arguments.kind == "bugzilla":
        return method == "POST" and name == "enter_bug.cgi" and "Bugzilla_login" in fields
    return method == "POST" and fields.get("pre") == "preLogon"


def require_session(handler, method, name, fields):
    if is_log_on(method, name, fields):
        return
    cookie = http.cookies.SimpleCookie(handler.headers.get("Cookie", ""))
    if SESSION_COOKIE not in cookie or cookie[SESSION_COOKIE].value not in sessions:
        raise NotLoggedOn("request without the session cookie")


def load():
    with open(arguments.state) as f:
        return json.load(f)


def save(state):
    with open(arguments.state, "w") as f:
        json.dump(state, f, indent=1)


def require(fields, expected):
    """Each name of `expected` must be in `fields`; a value other than None must match too."""
    for name, value in expected.items():
        if name not in fields:
            raise Missing("missing field %s" % name)
        if value is not None and fields[name] != value:
            raise Missing("field %s is %r, expected %r" % (name, fields[name], value))


def matching(state, text):
    return [i for i, bug in state["bugs"].items() if text and text in bug["summary"]]


def new_bug(state, summary, description, attachment=None):
    number = str(100 + len(state["bugs"]))
    state["bugs"][number] = {"summary": summary, "description": description, "status": "open",
                             "attachments": [] if attachment is None else
                             [[attachment[0], attachment[1].hex()]]}
    return number


def select(name, options, selected):
    items = "".join('<option value="%s"%s>%s</option>\n' %
                    (value, ' selected="selected"' if value == selected else "", text)
                    for value, text in options)
    return '<select name="%s">\n%s</select>\n' % (name, items)


def page(body):
    return ("<html><head><title>Tracker</title></head><body>\n%s\n</body></html>\n" % body).encode()


def attr(value):
    return value.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


# ---------------------------------------------------------------------------------------------
def mantis(method, name, fields, files, state):
    fail = state.get("fail", "")
    if name == "login.php":
        require(fields, {"return": "login_select_proj_page.php", "username": None, "password": None})
        if fields["username"] == USER and fields["password"] == PASSWORD:
            log_on()
            return 302, "login_select_proj_page.php", b"", False
        return 302, "login_page.php?error=1", b"", False
    if name == "login_page.php":
        return 200, None, page('<form action="login.php">Your account may be disabled</form>'), False
    if name == "login_select_proj_page.php":
        return 200, None, page(select("project_id", [("1", "Other"), (PROJECT_ID, PROJECT)], "1")), False
    if name == "set_project.php":
        require(fields, {"project_id": None})
        if fields["project_id"] != PROJECT_ID or fail == "project":
            return 200, None, page("Unknown project"), False
        # Answered with a refresh to the next page, as the real one answers.
        return 200, "0; url=my_view_page.php", page("Operation successful."), True
    if name == "my_view_page.php":
        return 200, None, page(select("project_id", [(PROJECT_ID, PROJECT)], PROJECT_ID)), False
    if name == "view_all_set.php":
        require(fields, {"f": "3", "type": "1", "page_number": "1", "view_type": "simple",
                         "search": None})
        return 302, "view_all_bug_page.php?search=" + urllib.parse.quote(fields["search"]), b"", False
    if name == "view_all_bug_page.php":
        if fail == "search":
            return 200, None, page("APPLICATION ERROR #1100"), False
        rows = "".join('<a href="bug_update_page.php?bug_id=%s">edit</a> %s<br>\n' %
                       (i, attr(state["bugs"][i]["summary"]))
                       for i in matching(state, fields.get("search", "")))
        return 200, None, page('<input type="submit" name="reset_query_button" value="Reset" />\n' +
                               rows), False
    if name == "bug_report_advanced_page.php":
        if fail == "insert":
            return 200, None, page("Access denied."), False
        return 200, None, page(
            '<form name="report_bug_form" method="post" action="bug_report.php">\n'
            '<input type="hidden" name="m_id" value="0" />\n'
            '<input type="hidden" name="project_id" value="%s" />\n' % PROJECT_ID +
            select("handler_id", [("0", ""), ("4", "administrator"), (ASSIGNEE_ID, ASSIGNEE)], "0") +
            select("category", [("1", "General"), (CATEGORY_ID, CATEGORY)], "1") +
            select("reproducibility", [("10", "always"), ("70", "have not tried")], "70") +
            select("severity", [("50", "minor"), ("70", "crash")], "50") +
            select("priority", [("30", "normal"), ("40", "high")], "30") +
            '<input type="text" name="platform" value="x86-64" />\n'
            '<input type="text" name="os" value="Debian" />\n'
            '<input type="text" name="os_build" value="12" />\n'
            '<input type="text" name="build" value="b1" />\n'
            '<input type="checkbox" name="report_stay" value="1" />\n'
            '<input name="file" type="file" size="40" />\n</form>'), False
    if name == "bug_report.php":
        require(fields, {"m_id": "0", "project_id": PROJECT_ID, "handler_id": ASSIGNEE_ID,
                         "category": CATEGORY_ID, "reproducibility": "10", "severity": "50",
                         "priority": "30", "platform": "x86-64", "os": "Debian", "os_build": "12",
                         "build": "b1", "summary": None, "description": None,
                         "steps_to_reproduce": "", "additional_info": "", "view_state": "10",
                         "report_stay": "1"})
        if "file" not in files:
            raise Missing("missing file")
        number = new_bug(state, fields["summary"], fields["description"], files["file"])
        return 200, None, page('Operation successful. <a href="view.php?id=%s">View</a>' % number), False
    if name == "bug_update_page.php":
        bug = state["bugs"].get(fields.get("bug_id", ""))
        if bug is None or fail == "modify":
            return 200, None, page("Issue not found"), False
        status = {"open": "10", "resolved": "80", "closed": "90"}[bug["status"]]
        return 200, None, page(
            '<form method="post" action="bug_update.php">\n'
            '<input type="hidden" name="bug_id" value="%s" />\n' % fields["bug_id"] +
            '<input type="hidden" name="update_mode" value="1" />\n'
            '<input type="text" name="summary" size="80" value="%s" />\n' % attr(bug["summary"]) +
            select("category", [(CATEGORY_ID, CATEGORY)], CATEGORY_ID) +
            select("severity", [("50", "minor"), ("70", "crash")], "70") +
            select("reproducibility", [("10", "always")], "10") +
            select("reporter_id", [("3", "reporter")], "3") +
            select("view_state", [("10", "public")], "10") +
            select("handler_id", [(ASSIGNEE_ID, ASSIGNEE)], ASSIGNEE_ID) +
            select("priority", [("30", "normal")], "30") +
            select("resolution", [("10", "open")], "10") +
            select("status", [("10", "new"), ("80", "resolved"), ("90", "closed")], status) +
            '<textarea name="description" cols="80">%s</textarea>\n' % bug["description"] +
            '<textarea name="additional_information"></textarea>\n'
            '<textarea name="bugnote_text"></textarea>\n</form>'), False
    if name == "bug_update.php":
        require(fields, {"bug_id": None, "summary": None, "update_mode": "1",
                         "category": CATEGORY_ID, "severity": "70", "reproducibility": "10",
                         "reporter_id": "3", "view_state": "10", "handler_id": ASSIGNEE_ID,
                         "priority": "30", "resolution": "10", "description": None,
                         "additional_information": "", "bugnote_text": ""})
        state["bugs"][fields["bug_id"]]["summary"] = fields["summary"]
        return 200, None, page('<a href="view.php?id=%s">View</a>' % fields["bug_id"]), False
    return 404, None, page("not found"), False


# ---------------------------------------------------------------------------------------------
def bugzilla(method, name, fields, files, state):
    fail = state.get("fail", "")
    if name == "enter_bug.cgi" and method == "POST":
        require(fields, {"project": PROJECT, "Bugzilla_login": None, "Bugzilla_password": None})
        if fields["Bugzilla_login"] == USER and fields["Bugzilla_password"] == PASSWORD:
            log_on()
            return 200, None, page('<a href="relogin.cgi">Log out</a>'), False
        return 200, None, page("The username or password you entered is not valid."), False
    if name == "buglist.cgi":
        require(fields, {"query_format": "specific", "order": "relevance desc",
                         "bug_status": "__all__", "product": PROJECT, "content": None})
        if fail == "search":
            return 200, None, page("Search error"), False
        rows = "".join('<a href="show_bug.cgi?id=%s">%s</a>\n' % (i, attr(state["bugs"][i]["summary"]))
                       for i in matching(state, fields["content"]))
        return 200, None, page('<a href="query.cgi?format=specific">Edit Search</a>\n' + rows), False
    if name == "enter_bug.cgi":
        require(fields, {"product": PROJECT})
        if fail == "project":
            return 200, None, page("Product does not exist"), False
        return 200, None, page(
            '<form name="Create" method="post" action="post_bug.cgi">\n'
            '<input type="hidden" name="product" value="%s">\n' % PROJECT +
            select("version", [("unspecified", "unspecified"), ("1.0", "1.0")], "1.0") +
            select("component", [("Printing", "Printing")], "Printing") +
            select("rep_platform", [("PC", "PC")], "PC") +
            select("op_sys", [("Linux", "Linux")], "Linux") +
            select("priority", [("P3", "P3")], "P3") +
            select("bug_severity", [("critical", "critical"), ("normal", "normal")], "normal") +
            select("target_milestone", [("---", "---")], "---") +
            '<input type="hidden" name="bug_status" value="NEW">\n'
            '<input name="qa_contact" value="qa@example.com">\n'
            '<input name="cc" value="">\n'
            '<input name="estimated_time" value="0.0">\n'
            '<input name="deadline" value="">\n'
            '<input name="bug_file_loc" value="http://">\n'
            '<input name="keywords" value="">\n'
            '<input name="dependson" value="">\n'
            '<input name="blocked" value="">\n</form>'), False
    if name == "post_bug.cgi":
        require(fields, {"product": PROJECT, "version": "1.0", "component": "Printing",
                         "rep_platform": "PC", "op_sys": "Linux", "priority": "P3",
                         "bug_severity": "normal", "target_milestone": "---", "bug_status": "NEW",
                         "assigned_to": "dev@example.com", "qa_contact": "qa@example.com",
                         "estimated_time": "0.0", "bug_file_loc": "http://", "short_desc": None,
                         "comment": None, "form_name": "enter_bug"})
        if fail == "insert":
            return 200, None, page("You must enter a summary"), False
        number = new_bug(state, fields["short_desc"], fields["comment"])
        return 200, None, page('Bug %s has been added. <a href="show_bug.cgi?id=%s">show</a>\n'
                               '<input type="hidden" name="id" value="%s">' % (number, number, number)), False
    if name == "attachment.cgi":
        require(fields, {"bugid": None, "action": "insert", "description": "FILE",
                         "contenttypemethod": "list",
                         "contenttypeselection": "application/octet-stream", "contenttypeentry": "",
                         "flag_type-1": "X", "flag_type-2": "X", "flag_type-3": "X",
                         "flag_type-4": "X", "comment": ""})
        if "data" not in files:
            raise Missing("missing file data")
        state["bugs"][fields["bugid"]]["attachments"].append([files["data"][0], files["data"][1].hex()])
        return 200, None, page('Attachment <a href="attachment.cgi?id=1">1</a> added'), False
    if name == "show_bug.cgi":
        bug = state["bugs"].get(fields.get("id", ""))
        if bug is None or fail == "modify":
            return 200, None, page("Bug does not exist"), False
        closed = '<input type="radio" name="knob" value="reopen">' if bug["status"] == "closed" else ""
        return 200, None, page(
            '<form name="changeform" method="post" action="process_bug.cgi">\n'
            '<input type="hidden" name="delta_ts" value="2026-01-01 10:00:00">\n'
            '<input type="hidden" name="longdesclength" value="1">\n'
            '<input type="hidden" name="id" value="%s">\n' % fields["id"] +
            '<input name="alias" value="">\n'
            '<input name="short_desc" value="%s">\n' % attr(bug["summary"]) +
            select("product", [(PROJECT, PROJECT)], PROJECT) +
            select("component", [("Printing", "Printing")], "Printing") +
            select("rep_platform", [("PC", "PC")], "PC") +
            select("op_sys", [("Linux", "Linux")], "Linux") +
            select("version", [("1.0", "1.0")], "1.0") +
            select("priority", [("P3", "P3")], "P3") +
            select("bug_severity", [("normal", "normal")], "normal") +
            select("target_milestone", [("---", "---")], "---") +
            select("resolution", [("FIXED", "FIXED")], "FIXED") +
            '<input name="newcc" value=""><input name="qa_contact" value="qa@example.com">\n'
            '<input name="bug_file_loc" value="http://">\n'
            '<textarea name="comment" rows="10"></textarea>\n' + closed +
            '<input name="assigned_to" value="dev@example.com">\n'
            '<input type="hidden" name="form_name" value="process_bug"></form>'), False
    if name == "process_bug.cgi":
        require(fields, {"delta_ts": "2026-01-01 10:00:00", "longdesclength": "1", "id": None,
                         "short_desc": None, "product": PROJECT, "component": "Printing",
                         "rep_platform": "PC", "op_sys": "Linux", "version": "1.0",
                         "priority": "P3", "bug_severity": "normal", "target_milestone": "---",
                         "qa_contact": "qa@example.com", "bug_file_loc": "http://",
                         "flag_type-6": "X", "comment": "", "knob": "none",
                         "resolution": "FIXED", "assigned_to": "dev@example.com",
                         "form_name": "process_bug"})
        state["bugs"][fields["id"]]["summary"] = fields["short_desc"]
        return 200, None, page('Changes submitted for <a href="show_bug.cgi?id=%s">bug</a>' % fields["id"]), False
    return 404, None, page("not found"), False


# ---------------------------------------------------------------------------------------------
FOGBUGZ_FORM_INPUTS = {"dtTimeStamp": "1/1/2026", "ixBugEventLatest": "0",
                       "ixPersonLastOwner": "2", "ixDiscussTopic": "0", "ixScreenshot": "0",
                       "sDueDate": "1/2/2026", "sDueTime": "12:00", "hrsElapsedNew": "0"}


def fogbugz_form(command, number, title, closed):
    inputs = dict(FOGBUGZ_FORM_INPUTS, command=command, ixBug=number, sOriginalTitle=title or "-")
    html = "".join('<input type="hidden" name="%s" value="%s">\n' % (k, attr(v)) for k, v in inputs.items())
    if command == "edit":
        html += '<input name="sTitle" value="%s">\n' % attr(title)
        html += '<input name="sEvent" value="seen again">\n<input name="hrsCurrEstNew" value="1">\n'
        html += '<input type="submit" name="OK" value="OK">\n'
    if closed:
        html += '<a href="default.asp?pg=pgEditReleaseNotes&amp;ixBug=%s">Release notes</a>\n' % number
    return (html + select("ixProject", [("1", "Inbox"), (PROJECT_ID, PROJECT)], "1") +
            select("ixArea", [("1", "Misc"), ("9", "%s: %s" % (PROJECT, CATEGORY))], "1") +
            select("ixPersonAssignedTo", [("1", "CLOSED"), (ASSIGNEE_ID, ASSIGNEE)], "1") +
            select("ixCategory", [("1", "Bug")], "1") +
            select("ixFixFor", [("3", "Undecided")], "3") +
            select("ixPriority", [("1", "Must Fix")], "1"))


def fogbugz(method, name, fields, files, state):
    fail = state.get("fail", "")
    pre = fields.get("pre", "")
    if method == "POST" and pre == "preLogon":
        require(fields, {"sPerson": None, "sPassword": None, "fRememberPassword": "0", "ID": "42"})
        if fields["sPerson"] == USER and fields["sPassword"] == PASSWORD:
            log_on()
            return 200, None, page('<a href="default.asp?pre=preLogOff">Log Off</a>'), False
        return 200, None, page("Incorrect password or username"), False
    if pre == "preSearch":
        require(fields, {"pg": "pgList", "pgBack": "pgSearch", "search": "1",
                         "bAlsoSearchClosedBugs": "ON", "searchFor": None})
        if fail == "search":
            return 200, None, page("Search failed"), False
        rows = "".join('<a href="default.asp?pgx=EV&amp;ixBug=%s">%s</a>\n' % (i, attr(state["bugs"][i]["summary"]))
                       for i in matching(state, fields["searchFor"]))
        return 200, None, page('<a href="default.asp?searchFor=%s">Refresh</a>\n%s' %
                               (urllib.parse.quote(fields["searchFor"]), rows)), False
    if method == "GET" and fields.get("command") == "new":
        require(fields, {"pg": "pgEditBug"})
        if fail == "insert":
            return 302, "error.asp", b"", False
        return 200, None, page(fogbugz_form("new", "0", "", False)), False
    if method == "GET" and fields.get("command") == "edit":
        require(fields, {"pg": "pgEditBug", "ixBug": None})
        bug = state["bugs"].get(fields["ixBug"])
        if bug is None or fail == "modify":
            return 200, None, page("No such case"), False
        return 200, None, page(fogbugz_form("edit", fields["ixBug"], bug["summary"],
                                            bug["status"] == "closed")), False
    if method == "POST" and pre == "preSubmitBug":
        common_fields = {k: v for k, v in FOGBUGZ_FORM_INPUTS.items()}
        common_fields.update({"command": None, "ixBug": None, "sOriginalTitle": None,
                              "ixCategory": "1", "ixFixFor": "3", "ixPriority": "1"})
        if fields.get("command") == "new":
            require(fields, dict(common_fields, command="new", ixBug="0", sTitle=None, sEvent=None,
                                 ixProject=PROJECT_ID, ixArea="9", ixPersonAssignedTo=ASSIGNEE_ID,
                                 hrsCurrEstNew=""))
            if "File1" not in files:
                raise Missing("missing file File1")
            number = new_bug(state, fields["sTitle"], fields["sEvent"], files["File1"])
        else:
            require(fields, dict(common_fields, command="edit", sTitle=None, sEvent="seen again",
                                 ixProject="1", ixArea="1", ixPersonAssignedTo="1",
                                 hrsCurrEstNew="1"))
            number = fields["ixBug"]
            state["bugs"][number]["summary"] = fields["sTitle"]
        return 200, None, page('<a href="default.asp?command=resolve&amp;ixBug=%s">Resolve</a>' % number), False
    if name == "error.asp":
        return 200, None, page("Error"), False
    return 404, None, page("not found"), False


DIALOGUES = {"mantis": mantis, "bugzilla": bugzilla, "fogbugz": fogbugz}


class Handler(common.http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        name = urllib.parse.urlsplit(self.path).path.rsplit("/", 1)[-1]
        with lock:
            new_session[0] = None
            with open(arguments.state + ".log", "a") as log:
                log.write("%s %s\n" % (self.command, name))
            try:
                if arguments.web_user and common.basic_credentials(self) != \
                        arguments.web_user + ":" + arguments.web_password:
                    raise Missing("wrong or missing Basic authorization")
                fields, files = common.form_fields(self, body)
                require_session(self, self.command, name, fields)
                state = load()
                status, target, html, refresh = DIALOGUES[arguments.kind](
                    self.command, name, fields, files, state)
                save(state)
            except (Missing, ValueError, KeyError) as error:
                with open(arguments.state + ".errors", "a") as errors:
                    errors.write("%s %s: %s\n" % (self.command, name, error))
                status, target, html, refresh = 400, None, page(str(error)), False
            except NotLoggedOn as error:
                with open(arguments.state + ".errors", "a") as errors:
                    errors.write("%s %s: %s\n" % (self.command, name, error))
                status, target, html, refresh = 200, None, page(
                    '<form action="login">Please log in. <input name="username"></form>'), False
            cookie = new_session[0]
        self.send_response(status, {200: "OK", 302: "Found", 400: "Bad Request"}.get(status, "Not Found"))
        if cookie:
            self.send_header("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (SESSION_COOKIE, cookie))
        if target and refresh:
            self.send_header("Refresh", target)
        elif target:
            self.send_header("Location", target)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(html)))
        self.end_headers()
        self.wfile.write(html)

    do_GET = handle_any
    do_POST = handle_any


server = common.Server(("127.0.0.1", 0), Handler)
common.announce(server)
server.serve_forever()
