#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rudevudid::capture {

class TRurudoModuleOptions;

// The kinds of web program that exist on Linux. Server extensions, WinCGI and web frameworks
// hooked in the program are Windows kinds (docs/web-error-page.md).
enum class WebProgramKind { kNone, kCgi };

// A CGI program: started by a web server with the CGI environment, "REQUEST_METHOD" set.
WebProgramKind DetectWebProgram();
bool IsWebProgram();

// The CGI header that comes before a page of `pageLength` bytes.
std::string CgiHeader(std::size_t pageLength);

// Prepares the answer to the failed request of a web program: the error page for `text` (the
// report, or the exception's message), built from the options' `HtmlTemplate` with text 3 as
// the title. It is sent by SendPendingErrorPage once the handling is done: a web server ends a
// CGI program as soon as its answer is complete, which would cut the log and the delivery off.
// Answers whether the program is a web program that can answer; never throws.
bool ProduceErrorPage(std::string_view text, const TRurudoModuleOptions& options);

// Sends the prepared page, if any. A failed write records the warning "CGI: Cannot write in the
// ouput file." (code 1) and answers false.
bool SendPendingErrorPage();

// The last page that the reporter prepared as the program's answer (also while it waits to be
// sent, so that the report delivered in the same handling carries it); empty before the first.
std::string LastHtmlPage();

// Writes all of `bytes` to the program's standard output (after what stdio still holds of it),
// waiting out interruptions and short writes. False when the output is closed or broken; a
// reader that went away raises no SIGPIPE.
bool WriteToStandardOutput(std::string_view bytes);

}  // namespace rudevudid::capture
