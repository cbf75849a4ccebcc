#include "reporter/delivery/package/report_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "reporter/capture/log/log_storage.h"
#include "reporter/capture/options/module_options.h"
#include "reporter/capture/pipeline/handling_thread.h"
#include "reporter/capture/pipeline/listeners.h"
#include "reporter/capture/storage/file_places.h"
#include "reporter/delivery/package/zip_writer.h"

namespace rudevudid::delivery {

using capture::TRurudoModuleOptions;

namespace {

constexpr std::string_view kReportEnd = "\r\n\r\n\r\n";

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A report file is written whole or not at all: a half-written copy would be delivered as if
// it were the report.
void WriteFileOrNothing(const std::string& path, const std::string& content) {
    try {
        capture::ReplaceLogContent(path, content);
    } catch (const std::exception&) {
        ::unlink(path.c_str());
    }
}

void RemoveFile(const std::string& path) {
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

}  // namespace

std::string ReportTempFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string result = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
    if (result.back() != '/') {
        result += '/';
    }
    return result;
}

ReportFilePaths ReportFilePathsFor(const std::string& logFileName, const std::string& tempFolder) {
    std::string folder = tempFolder.empty() ? ReportTempFolder() : tempFolder;
    if (folder.back() != '/') {
        folder += '/';
    }
    const std::string logName = capture::FileNamePart(logFileName);
    return ReportFilePaths{
        .reportCopy = folder + logName,
        .screenshot = folder + "Screenshot.png",
        .lastHtmlPage = folder + "LastHTMLPage.html",
        .xmlCopy = folder + capture::ChangeFileExtension(logName, ".xml"),
        .archive = folder + "BugReport.zip",
    };
}

void WriteReportFiles(const ReportSetSource& source, const ReportFilePaths& paths) {
    const uint16_t sendFlags = source.options->SendFlags();
    std::string report = source.reportText;
    if (!report.ends_with(kReportEnd)) {
        report += kReportEnd;
    }
    WriteFileOrNothing(paths.reportCopy, report);
    if ((sendFlags & capture::kSendLastHtmlPage) != 0 && !source.lastHtmlPage.empty()) {
        WriteFileOrNothing(paths.lastHtmlPage, source.lastHtmlPage);
    }
    if ((sendFlags & capture::kSendXmlCopy) != 0) {
        WriteFileOrNothing(paths.xmlCopy, source.logXml);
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
            list.emplace_back(Trimmed(rest.substr(0, separator)));
            if (separator == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(separator + 1);
        }
    }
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
            event(list);
        } catch (...) {
            // A handler's failure must not cost the user the report: pack what is listed.
        }
    }
    std::erase_if(list, [](const std::string& path) { return !FileExists(path); });
    if (!list.empty()) {
        TZipWriter writer(paths.archive, archivePassword);
        for (const std::string& path : list) {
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
    list.assign(1, paths.archive);
    return outcome;
}

void DeleteReportFiles(const ReportFilePaths& paths, bool webApplication) {
    RemoveFile(paths.archive);
    RemoveFile(paths.xmlCopy);
    RemoveFile(paths.reportCopy);
    if (!webApplication) {
        RemoveFile(paths.lastHtmlPage);
    }
}

void RemoveScreenshotFile(const ReportFilePaths& paths) {
    RemoveFile(paths.screenshot);
}

}  // namespace rudevudid::delivery
