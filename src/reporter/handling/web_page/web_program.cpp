#include "reporter/handling/web_page/web_program.h"

#include <cstdlib>
#include <mutex>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/text_names.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/handling/web_page/error_page.h"

namespace rudevudid::capture {
namespace {

constexpr const char* kCgiWriteFailed = "CGI: Cannot write in the ouput file.";

// Never destroyed: a report may come while the program's static objects go.
std::mutex pageLock;
std::string& PendingPage() {
    static auto* page = new std::string;
    return *page;
}
std::string& LastPage() {
    static auto* page = new std::string;
    return *page;
}

}  // namespace

WebProgramKind DetectWebProgram() {
    return std::getenv("REQUEST_METHOD") != nullptr ? WebProgramKind::kCgi : WebProgramKind::kNone;
}

bool IsWebProgram() {
    return DetectWebProgram() != WebProgramKind::kNone;
}

std::string CgiHeader(std::size_t pageLength) {
    // A failed request answers with a server error, so that browsers, caches and clients see
    // the failure; the page says what it was.
    return "Status: 500 Error\r\n"
           "Content-Type: text/html\r\n"
           "Content-Length: " +
           std::to_string(pageLength) +
           "\r\n"
           "Content:\r\n\r\n";
}

bool ProduceErrorPage(std::string_view text, const TRurudoModuleOptions& options) {
    try {
        if (DetectWebProgram() != WebProgramKind::kCgi) {
            return false;
        }
        const ErrorPage page =
            BuildErrorPage(text, options.HtmlTemplate(), options.GetText(kTextErrorOccurred));
        std::lock_guard guard(pageLock);
        PendingPage() = page.html;
        // The report delivered in this handling already carries the answer it gives.
        LastPage() = page.html;
        return true;
    } catch (const std::exception& error) {
        RecordWarning(eeShowError, "CGI", error.what());
        return false;
    }
}

bool SendPendingErrorPage() {
    std::string page;
    {
        std::lock_guard guard(pageLock);
        if (PendingPage().empty()) {
            return false;
        }
        page.swap(PendingPage());
    }
    if (!WriteToStandardOutput(CgiHeader(page.size()) + page)) {
        RecordWarning(eeShowError, "CGI", kCgiWriteFailed);
        return false;
    }
    return true;
}

std::string LastHtmlPage() {
    std::lock_guard guard(pageLock);
    return LastPage();
}

}  // namespace rudevudid::capture
