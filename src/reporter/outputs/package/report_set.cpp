/*
 * Assembles the files of one exception's delivery. ReportFilePathsFor fixes their paths inside the
 * report folder, and WriteReportFiles writes the reporter's own files there. BuildReportSet lists
 * what the set should hold, and PackReportSet lets listeners change that list, zips the files that
 * exist and replaces the list with the archive's path. The flag tests in WriteReportFiles and
 * BuildReportSet match, so each own file that is listed is one that was meant to be written.
 */
#include "reporter/outputs/package/report_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "reporter/config/options/module_options.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/handling/pipeline/handling_thread.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/outputs/package/new_file.h"
#include "reporter/outputs/package/zip_writer.h"

namespace rudevudid::delivery {

using capture::TRurudoModuleOptions;

namespace {

// Appended to the report copy unless the text already ends with it, so it is never doubled.
constexpr std::string_view kReportEnd = "\r\n\r\n\r\n";

bool FileExists(const std::string& path) {
    struct stat info {};
    // Only regular files count, so missing paths, empty ones and folders all drop out of the set.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // Keeps the text from the first to the last non-blank: for " ab " the first is at 1 and the
    // last at 2, so 2 characters remain; all-blank text gives an empty view.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

ReportFilePaths ReportFilePathsFor(const std::string& logFileName, const std::string& folder) {
    // Without a folder every path is empty; FileExists rejects such paths and SaveScreenshotPng
    // skips them.
    if (folder.empty()) {
        return {};
    }
    const std::string inFolder = folder.back() == '/' ? folder : folder + '/';
    const std::string logName = capture::FileNamePart(logFileName);
    return ReportFilePaths{
        .reportCopy = inFolder + logName,
        .screenshot = inFolder + "Screenshot.png",
        .lastHtmlPage = inFolder + "LastHTMLPage.html",
        .xmlCopy = inFolder + capture::ChangeFileExtension(logName, ".xml"),
        .archive = inFolder + "BugReport.zip",
    };
}

void WriteReportFiles(const ReportSetSource& source, const ReportFilePaths& paths) {
    const uint16_t sendFlags = source.options->SendFlags();
    std::string report = source.reportText;
    if (!report.ends_with(kReportEnd)) {
        report += kReportEnd;
    }
    ReplaceWithNewFile(paths.reportCopy, report);
    if ((sendFlags & capture::kSendLastHtmlPage) != 0 && !source.lastHtmlPage.empty()) {
        ReplaceWithNewFile(paths.lastHtmlPage, source.lastHtmlPage);
    }
    if ((sendFlags & capture::kSendXmlCopy) != 0) {
        ReplaceWithNewFile(paths.xmlCopy, source.logXml);
    }
}

std::vector<std::string> BuildReportSet(const ReportSetSource& source, const ReportFilePaths& paths,
                                        bool forEmail) {
    const TRurudoModuleOptions& options = *source.options;
    const uint16_t sendFlags = options.SendFlags();
    std::vector<std::string> list;
    const std::string& attached = options.AttachedFiles();
    if (!attached.empty()) {
        std::string_view rest = attached;
        for (;;) {
            const auto separator = rest.find(';');
            // Every item is kept, empty or not: "a; ;b" gives "a", "" and "b", and a trailing ';'
            // leaves an empty last item, all for PackReportSet to weed out.
            list.emplace_back(Trimmed(rest.substr(0, separator)));
            if (separator == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(separator + 1);
        }
    }
    // The report copy is left out only when the set is for e-mail and the report goes in the
    // message body.
    if (!forEmail || !options.ReportInMessageBody()) {
        list.push_back(paths.reportCopy);
    }
    if (source.attachScreenshot && (sendFlags & capture::kSendScreenshot) != 0) {
        list.push_back(paths.screenshot);
    }
    if ((sendFlags & capture::kSendLastHtmlPage) != 0 && !source.lastHtmlPage.empty()) {
        list.push_back(paths.lastHtmlPage);
    }
    if ((sendFlags & capture::kSendXmlCopy) != 0) {
        list.push_back(paths.xmlCopy);
    }
    return list;
}

AttachedFilesEvent ListenersAttachedFilesEvent(capture::TRurudoExceptionRecord& record) {
    return [&record](std::vector<std::string>& files) {
        // Listeners run in the failing thread, all on the same `files` vector, and only those with
        // a handler set are called.
        capture::RunInFailingThread([&] {
            capture::ForEachListener([&](capture::TRudevuDidListener& listener) {
                if (listener.OnAttachedFilesRequest) {
                    listener.OnAttachedFilesRequest(record, files);
                }
            });
        });
    };
}

PackOutcome PackReportSet(std::vector<std::string>& list, const ReportFilePaths& paths,
                          const std::string& archivePassword, const AttachedFilesEvent& event) {
    PackOutcome outcome;
    if (event) {
        try {
            // The event runs before the existence filter, so paths that handlers add are checked
            // like the rest.
            event(list);
        } catch (...) {
            // A handler's failure must not cost the user the report: pack what is listed.
        }
    }
    std::erase_if(list, [](const std::string& path) { return !FileExists(path); });
    if (!list.empty()) {
        TZipWriter writer(paths.archive, archivePassword);
        for (const std::string& path : list) {
            // An existing file that cannot be added is noted and skipped; the others still go in,
            // in list order.
            if (!writer.Add(path, capture::FileNamePart(path))) {
                outcome.notAdded.push_back(path);
            }
        }
        outcome.archiveWritten = writer.Close();
        if (!outcome.archiveWritten) {
            // An archive without its end cannot be opened: better none than a broken one.
            ::unlink(paths.archive.c_str());
        }
    } else {
        // An archive left over from an earlier delivery must not be sent as this report's.
        ::unlink(paths.archive.c_str());
    }
    // In every case the list ends as the one archive path; whether that file exists tells
    // consumers if anything was packed.
    list.assign(1, paths.archive);
    return outcome;
}

}  // namespace rudevudid::delivery
