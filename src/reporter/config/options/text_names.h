#pragma once

#include "reporter/config/options/default_texts.h"

namespace rudevudid::capture {

// The place of every text in CustomTexts, named after what the text says (its built-in English
// text is in the comment). Programs replace texts by these numbers in their stored options, so a
// number never changes; several texts read alike but caption different things, and their names
// say where they stand.

// Message box captions.
inline constexpr int kTextInformation = 0;  // "Information."
inline constexpr int kTextQuestion = 1;     // "Question."
inline constexpr int kTextError = 2;        // "Error."

// The dialogs: caption, message, tab titles and page headings.
inline constexpr int kTextErrorOccurred = 3;          // "Error occurred"
inline constexpr int kTextErrorMessage = 4;           // "An error has occurred during ..."
inline constexpr int kTextGeneral = 5;                // "General"
inline constexpr int kTextGeneralInformation = 6;     // "General Information"
inline constexpr int kTextCallStack = 7;              // "Call Stack"
inline constexpr int kTextCallStackInformation = 8;   // "Call Stack Information"
inline constexpr int kTextModules = 9;                // "Modules"
inline constexpr int kTextModulesInformation = 10;    // "Modules Information"
inline constexpr int kTextProcesses = 11;             // "Processes"
inline constexpr int kTextProcessesInformation = 12;  // "Processes Information"
inline constexpr int kTextAssembler = 13;             // "Assembler"
inline constexpr int kTextAssemblerInformation = 14;  // "Assembler Information"
inline constexpr int kTextCpu = 15;                   // "CPU"
inline constexpr int kTextCpuInformation = 16;        // "CPU Information"

// The detailed dialog's buttons, check boxes and link.
inline constexpr int kTextOk = 17;                // "&OK"
inline constexpr int kTextTerminate = 18;         // "&Terminate"
inline constexpr int kTextRestart = 19;           // "&Restart"
inline constexpr int kTextDetails = 20;           // "&Details"
inline constexpr int kTextHelp = 21;              // "&Help"
inline constexpr int kTextSendThisError = 22;     // "&Send this error via Internet"
inline constexpr int kTextAttachScreenshot = 23;  // "&Attach a Screenshot image"
inline constexpr int kTextCopyToClipboard = 24;   // "&Copy to Clipboard"
inline constexpr int kTextGoToSupportPage = 25;   // "Go to the Support Page"

// The classic dialog.
inline constexpr int kTextApplicationProblem = 26;    // "The application has encountered a ..."
inline constexpr int kTextRestartApplication = 27;    // "Restart application."
inline constexpr int kTextTerminateApplication = 28;  // "Terminate application."
inline constexpr int kTextTellUs = 29;                // "Please tell us about this problem."
inline constexpr int kTextReportCreated = 30;         // "We have created an error report ..."
inline constexpr int kTextToSeeReportData = 31;       // "To see what data the error report ..."
inline constexpr int kTextClickHere = 32;             // "click here."
inline constexpr int kTextWhatWereYouDoing = 33;      // "What were you doing when the ..."
inline constexpr int kTextEmailAddress = 34;          // "Email address (optional):"
inline constexpr int kTextSendErrorReport = 35;       // "&Send Error Report"
inline constexpr int kTextDontSend = 36;              // "&Don't Send"

// The report's general section: group captions and item names.
inline constexpr int kTextApplication = 37;        // "Application"
inline constexpr int kTextStartDate = 38;          // "Start Date"
inline constexpr int kTextNameDescription = 39;    // "Name/Description"
inline constexpr int kTextVersionNumber = 40;      // "Version Number"
inline constexpr int kTextParameters = 41;         // "Parameters"
inline constexpr int kTextCompilationDate = 42;    // "Compilation Date"
inline constexpr int kTextUpTime = 43;             // "Up Time"
inline constexpr int kTextException = 44;          // "Exception"
inline constexpr int kTextExceptionDate = 45;      // "Date"
inline constexpr int kTextExceptionAddress = 46;   // "Address"
inline constexpr int kTextModuleName = 47;         // "Module Name"
inline constexpr int kTextModuleVersion = 48;      // "Module Version"
inline constexpr int kTextExceptionType = 49;      // "Type"
inline constexpr int kTextExceptionMessage = 50;   // "Message"
inline constexpr int kTextExceptionId = 51;        // "ID"
inline constexpr int kTextExceptionCount = 52;     // "Count"
inline constexpr int kTextExceptionStatus = 53;    // "Status"
inline constexpr int kTextExceptionNote = 54;      // "Note"
inline constexpr int kTextUser = 55;               // "User"
inline constexpr int kTextUserId = 56;             // "ID"
inline constexpr int kTextUserName = 57;           // "Name"
inline constexpr int kTextUserEmail = 58;          // "Email"
inline constexpr int kTextUserCompany = 59;        // "Company"
inline constexpr int kTextUserPrivileges = 60;     // "Privileges"
inline constexpr int kTextActiveControls = 61;     // "Active Controls"
inline constexpr int kTextFormClass = 62;          // "Form Class"
inline constexpr int kTextFormText = 63;           // "Form Text"
inline constexpr int kTextControlClass = 64;       // "Control Class"
inline constexpr int kTextControlText = 65;        // "Control Text"
inline constexpr int kTextComputer = 66;           // "Computer"
inline constexpr int kTextComputerName = 67;       // "Name"
inline constexpr int kTextTotalMemory = 68;        // "Total Memory"
inline constexpr int kTextFreeMemory = 69;         // "Free Memory"
inline constexpr int kTextTotalDisk = 70;          // "Total Disk"
inline constexpr int kTextFreeDisk = 71;           // "Free Disk"
inline constexpr int kTextSystemUpTime = 72;       // "System Up Time"
inline constexpr int kTextProcessor = 73;          // "Processor"
inline constexpr int kTextDisplayMode = 74;        // "Display Mode"
inline constexpr int kTextDisplayDpi = 75;         // "Display DPI"
inline constexpr int kTextVideoCard = 76;          // "Video Card"
inline constexpr int kTextPrinter = 77;            // "Printer"
inline constexpr int kTextOperatingSystem = 78;    // "Operating System"
inline constexpr int kTextSystemType = 79;         // "Type"
inline constexpr int kTextSystemBuild = 80;        // "Build #"
inline constexpr int kTextSystemUpdate = 81;       // "Update"
inline constexpr int kTextSystemLanguage = 82;     // "Language"
inline constexpr int kTextSystemCharset = 83;      // "Charset"
inline constexpr int kTextNetwork = 84;            // "Network"
inline constexpr int kTextIpAddress = 85;          // "IP Address"
inline constexpr int kTextSubmask = 86;            // "Submask"
inline constexpr int kTextGateway = 87;            // "Gateway"
inline constexpr int kTextDns1 = 88;               // "DNS 1"
inline constexpr int kTextDns2 = 89;               // "DNS 2"
inline constexpr int kTextDhcp = 90;               // "DHCP"
inline constexpr int kTextCustomInformation = 91;  // "Custom Information"

// The call stack: columns, thread rows and leak rows.
inline constexpr int kTextStackAddress = 92;     // "Address"
inline constexpr int kTextStackModule = 93;      // "Module"
inline constexpr int kTextStackUnit = 94;        // "Unit"
inline constexpr int kTextStackClass = 95;       // "Class"
inline constexpr int kTextStackProcedure = 96;   // "Procedure/Method"
inline constexpr int kTextStackLine = 97;        // "Line"
inline constexpr int kTextMainThread = 98;       // "Main"
inline constexpr int kTextExceptionThread = 99;  // "Exception Thread"
inline constexpr int kTextRunningThread = 100;   // "Running Thread"
inline constexpr int kTextCallingThread = 101;   // "Calling Thread"
inline constexpr int kTextThreadId = 102;        // "ID"
inline constexpr int kTextThreadPriority = 103;  // "Priority"
inline constexpr int kTextThreadClass = 104;     // "Class"
inline constexpr int kTextMemoryLeak = 105;      // "Memory Leak"
inline constexpr int kTextLeakData = 106;        // "Data"
inline constexpr int kTextLeakType = 107;        // "Type"
inline constexpr int kTextLeakTotalSize = 108;   // "Total size"
inline constexpr int kTextLeakCount = 109;       // "Count"

// Sending: the progress window, its steps and the results.
inline constexpr int kTextSend = 110;           // "Send."
inline constexpr int kTextMessage = 111;        // "Message"
inline constexpr int kTextResolvingDns = 112;   // "Resolving DNS..."
inline constexpr int kTextLogin = 113;          // "Login..."
inline constexpr int kTextConnecting = 114;     // "Connecting with server..."
inline constexpr int kTextConnected = 115;      // "Connected with server."
inline constexpr int kTextSending = 116;        // "Sending message..."
inline constexpr int kTextMessageSent = 117;    // "Message sent."
inline constexpr int kTextSelectProject = 118;  // "Select project..."
inline constexpr int kTextSearching = 119;      // "Searching..."
inline constexpr int kTextModifying = 120;      // "Modifying..."
inline constexpr int kTextDisconnecting = 121;  // "Disconnecting..."
inline constexpr int kTextDisconnected = 122;   // "Disconnected."

// The request dialog; its caption also heads the steps in the report.
inline constexpr int kTextRequest = 123;        // "Request"
inline constexpr int kTextDescribeSteps = 124;  // "Please describe the steps to reproduce ..."
inline constexpr int kTextRequestOk = 125;      // "&OK"

// The modules list's columns.
inline constexpr int kTextModuleHandle = 126;       // "Handle"
inline constexpr int kTextModuleListName = 127;     // "Name"
inline constexpr int kTextModuleDescription = 128;  // "Description"
inline constexpr int kTextModuleListVersion = 129;  // "Version"
inline constexpr int kTextModuleSize = 130;         // "Size"
inline constexpr int kTextModuleModified = 131;     // "Modified"
inline constexpr int kTextModulePath = 132;         // "Path"

// The processes list's columns.
inline constexpr int kTextProcessId = 133;           // "ID"
inline constexpr int kTextProcessName = 134;         // "Name"
inline constexpr int kTextProcessDescription = 135;  // "Description"
inline constexpr int kTextProcessVersion = 136;      // "Version"
inline constexpr int kTextProcessMemory = 137;       // "Memory"
inline constexpr int kTextProcessPriority = 138;     // "Priority"
inline constexpr int kTextProcessThreads = 139;      // "Threads"
inline constexpr int kTextProcessPath = 140;         // "Path"

// The CPU section.
inline constexpr int kTextRegisters = 141;   // "Registers"
inline constexpr int kTextStack = 142;       // "Stack"
inline constexpr int kTextMemoryDump = 143;  // "Memory Dump"

// Results of sending and of the bug trackers.
inline constexpr int kTextSent = 144;              // "The message was sent successfully."
inline constexpr int kTextNotSent = 145;           // "Sorry, sending the message didn't work."
inline constexpr int kTextBugClosed = 146;         // "These BUG is just closed. ..."
inline constexpr int kTextUnknownError = 147;      // "Unknown error."
inline constexpr int kTextInvalidLogin = 148;      // "Invalid login request."
inline constexpr int kTextInvalidSearch = 149;     // "Invalid search request."
inline constexpr int kTextInvalidSelection = 150;  // "Invalid selection request."
inline constexpr int kTextInvalidInsert = 151;     // "Invalid insert request."
inline constexpr int kTextInvalidModify = 152;     // "Invalid modify request."

// Number 153 has no use and no text.
inline constexpr int kTextUnused = 153;

// Exceptions the reporter raises itself, and the invalid e-mail message.
inline constexpr int kTextMultiFreeLeak = 154;  // "Multi Free memory leak."
inline constexpr int kTextOverrunLeak = 155;    // "Memory Overrun leak."
inline constexpr int kTextFrozen = 156;         // "The application seems to be frozen."
inline constexpr int kTextInvalidEmail = 157;   // "Invalid email."

static_assert(kTextInvalidEmail == kCustomTextCount - 1, "every text has its name");

}  // namespace rudevudid::capture
