#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rudevudid::capture {
class TRurudoModuleOptions;
struct TRurudoExceptionRecord;
}  // namespace rudevudid::capture

namespace rudevudid::delivery {

// The files of one delivery, as the send flow uses them:
//
//   ReportFolder folder;                         // the handling's private folder
//   auto paths = ReportFilePathsFor(logFile, folder.Path());
//   SaveScreenshotPng(paths.screenshot);         // when a picture was captured (screenshot.h)
//   WriteReportFiles(source, paths);             // report copy, last HTML page, XML copy
//   auto set = BuildReportSet(source, paths, /*forEmail=*/true);
//   PackReportSet(set, paths, password, event);  // set == {paths.archive}
//   ... send every file of `set` that exists, under AttachmentName(file, ...) ...
//   if (failed && (BehaviourFlags & 0x20)) KeepFailedArchive(paths.archive, name, logFile);
//   folder.Remove();
//
// Every function here runs on the thread that delivers (the handling thread or the send thread)
// and never throws: a file that cannot be written, read or removed is simply absent afterwards,
// and consumers skip paths whose file does not exist.

// Where the files that the reporter writes itself lie during one delivery. The names are those
// the receivers know; the folder is the handling's own (ReportFolder).
struct ReportFilePaths {
    std::string reportCopy;    // folder + the log file's name: the report text
    std::string screenshot;    // folder + "Screenshot.png"
    std::string lastHtmlPage;  // folder + "LastHTMLPage.html"
    std::string xmlCopy;       // folder + the log file's name with ".xml"
    std::string archive;       // folder + "BugReport.zip"
};

// The paths for a log file (its name, environment references already expanded), in `folder`
// (ending in "/"). Without a folder every path is empty: nothing is written then, rather than
// anything in the working folder.
ReportFilePaths ReportFilePathsFor(const std::string& logFileName, const std::string& folder);

// What the report set of one exception is made of. The options are borrowed for the call.
struct ReportSetSource {
    // AttachedFiles, SendFlags, ReportInMessageBody and ArchivePassword are read from these.
    const capture::TRurudoModuleOptions* options = nullptr;
    // The text to deliver: the report, or the whole log with SendFlags 0x0004.
    std::string reportText;
    // The user's decision in the dialog (AttachScreenshot); with SendFlags 0x0010 the
    // screenshot file is part of the set.
    bool attachScreenshot = false;
    // The page a web application sent last; empty when there is none.
    std::string lastHtmlPage;
    // The log's XML export (TLogFile::LogXml, or EntryXml of the delivered text); written as the
    // XML copy with SendFlags 0x0008.
    std::string logXml;
};

// Writes the reporter's own files of the set, each as a new file of its own (new_file.h) in
// place of anything of that name: the report copy (the report text followed by CR LF CR LF CR
// LF unless it already ends so), the last HTML page (SendFlags 0x0040 and a page exists) and
// the XML copy (SendFlags 0x0008). A file that cannot be written is left absent (no partial
// file).
void WriteReportFiles(const ReportSetSource& source, const ReportFilePaths& paths);

// The report set before packing, in this order: the items of AttachedFiles (split at ";",
// trimmed; empty items stay in the list and are dropped by PackReportSet), the report copy
// (unless `forEmail` and ReportInMessageBody), the screenshot (attachScreenshot and SendFlags
// 0x0010), the last HTML page (SendFlags 0x0040 and a page exists), the XML copy (SendFlags
// 0x0008). Nothing is read or written.
std::vector<std::string> BuildReportSet(const ReportSetSource& source, const ReportFilePaths& paths,
                                        bool forEmail);

// The attached-files event: its handlers may add paths to the list or remove them.
using AttachedFilesEvent = std::function<void(std::vector<std::string>& files)>;

// The event as the reporter's listeners receive it (TRudevuDidListener::OnAttachedFilesRequest),
// run in the failing thread while the exception is handled. `record` must outlive the result.
AttachedFilesEvent ListenersAttachedFilesEvent(capture::TRurudoExceptionRecord& record);

// What packing did.
struct PackOutcome {
    bool archiveWritten = false;        // the archive file exists and is complete
    std::vector<std::string> notAdded;  // listed files that exist but could not be read
};

// Packs the set: raises `event` (may be empty) with the list, drops every entry that is not an
// existing regular file (and empty ones), writes paths.archive ("BugReport.zip", any older file
// deleted first) from the rest in list order, encrypted with `archivePassword` when it is not
// empty, and replaces `list` by that single archive path - also when nothing was left to pack or
// the archive could not be written (then no archive file exists and deliveries skip it). A file
// that cannot be read is left out; the others are still packed.
PackOutcome PackReportSet(std::vector<std::string>& list, const ReportFilePaths& paths,
                          const std::string& archivePassword, const AttachedFilesEvent& event);

}  // namespace rudevudid::delivery
