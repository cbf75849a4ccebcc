#pragma once

// Option streams as older reporter versions wrote them, built by hand field by field, for the
// tests of the stream and of the stored block.
#include <string>

#include "reporter/config/options/module_options.h"
#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/options_stream.h"

namespace rudevudid::capture {

// A stream as version 450 wrote it, with the fields and texts that version holds.
inline std::string Version450Stream() {
    ByteWriter w;
    w.U8(1);              // SpareSwitch
    w.U8(1);              // FiltersEnabled
    w.U8(0x10);           // ReportFlags
    w.U8(0);              // show dialog: 0 switches the dialog off
    w.U8(1);              // ReportInMessageBody
    w.U8(1);              // SendFlags 0x0004 on
    w.U8(0);              // SendFlags 0x0010 off
    w.U8(0);              // SendFlags 0x0001 off
    w.U8(0);              // LogEnabled
    w.U8(3);              // InitialTab 3, read as 5
    w.U8(1);              // DialogFlags 0x0040 on
    w.U8(1);              // FreezeDetection
    w.I32(15);            // FreezeTimeout in seconds
    w.String("Frozen!");  // text 156
    w.String("old@example.org");
    w.String("smtp.old");
    w.U16(2525);
    w.String("olduser");
    w.String("oldpass");
    w.U8(1);   // TerminateOperation
    w.U8(0);   // ... and the byte that switches it off
    w.I32(0);  // LogMaxEntries: stored as 1
    w.I32(9);  // TerminateAfterErrors
    w.String("to@example.org");
    w.String("Subject");
    w.U8(1);  // MailMethod
    w.Bytes(std::string("\x01\0\0\0", 4));
    w.String("C:\\logs\\");
    w.I32(2);  // filters
    w.String("EDatabaseError");
    w.String("The database failed.");
    w.String("EAbort");
    w.String("");
    w.String("Mail body");
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (i == 68) {
            w.String("dropped");
        }
        if (TextStoredInVersion(i, 450)) {
            w.String("Old " + std::to_string(i));
        }
    }
    return w.Take();
}

// Version 550: the web and repeat groups, one-byte DialogFlags and BehaviourFlags, five bytes of
// GeneralItems, no proxy or tracker fields, old filters and texts.
inline std::string Version550Stream() {
    ByteWriter w;
    w.U8(0);       // SpareSwitch
    w.U8(1);       // FiltersEnabled
    w.U8(0x31);    // ReportFlags
    w.U8(0);       // ReportInMessageBody
    w.U8(1);       // LogEnabled
    w.U8(1);       // InitialTab
    w.U8(0);       // FreezeDetection
    w.I32(90);     // FreezeTimeout
    w.String("");  // no frozen text
    w.String("s@example.org");
    w.String("smtp.example.org");
    w.U16(465);
    w.String("u");
    w.String("p");
    w.U8(2);  // TerminateOperation
    w.U8(1);  // kept
    w.I32(16);
    w.I32(2);
    w.String("to@example.org");
    w.String("Bug report");
    w.U8(2);
    w.Bytes(std::string("\xFF\0\0\0\0", 5));
    w.String("/var/log/");
    w.U8(1);  // WebMethod
    w.String("http://example.org/upload");
    w.String("wu");
    w.String("wp");
    w.I32(8080);
    w.String("extra.txt");
    w.U16(0x0211);  // SendFlags: 0x0200 did not exist then and is cleared
    w.U8(0x8F);     // DialogFlags, one byte
    w.I32(20);
    w.String("http://example.org/support");
    w.String("<%HTML_TAG%>");
    w.U8(12);    // ThreadFlags
    w.U8(0x45);  // BehaviourFlags, one byte
    w.U8(1);     // RepeatAction
    w.I32(4);
    w.I32(3);
    w.I32(1);
    w.String("EOutOfMemory");
    w.String("");
    w.String("Body");
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (i == 68) {
            w.String("dropped");
        }
        if (TextStoredInVersion(i, 550)) {
            w.String("V550 " + std::to_string(i));
        }
    }
    return w.Take();
}

}  // namespace rudevudid::capture
