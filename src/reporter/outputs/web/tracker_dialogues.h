#pragma once

#include <functional>
#include <memory>
#include <string>

#include "reporter/outputs/web/http_connection.h"

namespace rudevudid::delivery {

// Results of a tracker dialogue.
enum TTrackerResult : int {
    trFiledOrCounted = 0,
    trBugClosed = 1,
    trUnknownError = 2,
    trLoginFailed = 3,
    trSelectionFailed = 4,
    trSearchFailed = 5,
    trInsertFailed = 6,
    trModifyFailed = 7,
};

// The trackers, numbered as WebMethod numbers them.
enum TTrackerKind : int { tkBugzilla = 4, tkFogBugz = 5, tkMantis = 6 };

// What a dialogue files: the texts and the tracker's own account.
struct TrackerReport {
    std::string trackerAddress;  // composed with the web user and password and the port
    std::string proxyAddress;    // composed proxy address; no host: no proxy
    std::string user;            // the tracker account
    std::string password;
    std::string project;
    std::string category;
    std::string assignTo;
    std::string extraField;   // "ID=<value>" or empty (FogBugz log-in)
    std::string archivePath;  // the file attached to a new bug; empty: none
    std::string version;
    std::string bugId;
    std::string message;
    std::string exceptionClass;
};

// Makes the connection a dialogue talks through (THTTPConnectionBase, or a subclass that shows
// progress).
using ConnectionFactory = std::function<std::unique_ptr<THTTPConnectionBase>(
    const std::string& address, const std::string& proxyAddress)>;

// One tracker dialogue: log in, look for the bug, then file it with the archive attached or
// count one more occurrence on the report that exists.
class THTTPSendReport {
  public:
    THTTPSendReport(ConnectionFactory connectionClass, TrackerReport report);
    virtual ~THTTPSendReport() = default;
    // Runs the dialogue on a connection of its own, closed at the end also on failure. Throws
    // EHTTPConnectionError when the connection cannot be made.
    int Run();

  protected:
    virtual int Send(THTTPConnectionBase& connection) = 0;
    const TrackerReport& Report() const { return report; }

  private:
    ConnectionFactory connectionClass;
    TrackerReport report;
};

class THTTPBugzillaSendReport : public THTTPSendReport {
  public:
    using THTTPSendReport::THTTPSendReport;

  protected:
    int Send(THTTPConnectionBase& connection) override;
};

class THTTPFogBugzSendReport : public THTTPSendReport {
  public:
    using THTTPSendReport::THTTPSendReport;

  protected:
    int Send(THTTPConnectionBase& connection) override;
};

class THTTPMantisSendReport : public THTTPSendReport {
  public:
    using THTTPSendReport::THTTPSendReport;

  protected:
    int Send(THTTPConnectionBase& connection) override;
};

// Runs the dialogue of `trackerClass` with connections of `connectionClass` (the plain
// THTTPConnectionBase when empty); answers a TTrackerResult. An unknown tracker answers
// trUnknownError. Throws EHTTPConnectionError when the connection cannot be made.
int SendToTracker(ConnectionFactory connectionClass, int trackerClass, const TrackerReport& report);

}  // namespace rudevudid::delivery
