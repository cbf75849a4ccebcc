/*
 * Checks how TRurudoModuleOptions is written to and read back from bytes, streams and files. It
 * covers round trips of default and fully changed options, the byte layout of the first fields and
 * of the scrambled strings, and the mapping of stored version numbers. Most tests load ready-made
 * or hand-built streams of old versions (400, 421, 450 and 550) and check which fields they set,
 * which they convert and which keep the values of the fresh object. ChangeEverything gives the
 * round trips a state far from the defaults. FilterCountOffset finds the filter count so that
 * corrupted counts can be tested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "reporter/capture/old_options_streams.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"
#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/options_stream.h"

namespace rudevudid::capture {
namespace {

// Every option away from its default, every text changed, two filters.
void ChangeEverything(TRurudoModuleOptions& o) {
    o.SetSenderAddress("sender@example.org");
    o.SetSmtpHost("smtp.example.org");
    o.SetSmtpUserId("user");
    o.SetSmtpPassword("p\xC3\xA1ss");
    o.SetSmtpPort(587);
    o.SetProxyHost("proxy");
    o.SetProxyUserId("puser");
    o.SetProxyPassword("ppass");
    o.SetProxyPort(3128);
    o.SetTrackerUserId("tu");
    o.SetTrackerPassword("tp");
    o.SetTrackerAssignTo("ta");
    o.SetTrackerProject("tproj");
    o.SetTrackerCategory("tcat");
    o.SetTrackerExtraId("tx");
    o.SetArchivePassword("zip");
    o.SetSpareFlags(7);
    o.SetTerminateOperation(1);
    o.SetFreezeDetection(true);
    // A negative timeout checks that the field is stored signed.
    o.SetFreezeTimeout(-5);
    // Bit 47 is set so that the round trip proves all 64 bits of GeneralItems are kept, not just
    // the low 32.
    o.SetGeneralItems(0x8000000000A5ull);
    o.SetDialogKind(3);
    // Two filters, one with an empty message, so that the round trips cover the filter count and
    // its entries.
    o.ExceptionFilters().Add({true, "EAccessViolation", "Memory!", 1, 4, 2, 1});
    o.ExceptionFilters().Add({false, "std::bad_alloc", "", 2, 0, 0, 2});
    for (int i = 0; i < kCustomTextCount; ++i) {
        // Texts 0, 3, 6 and so on get a CRLF and a second line; such multi-line texts keep their
        // line ends, unlike the single-line case tested further down.
        o.SetText(i, "Text " + std::to_string(i) + (i % 3 == 0 ? "\r\nsecond line" : ""));
    }
    // A language name outside 7-bit ASCII checks that such bytes survive the scrambling of
    // strings.
    o.SetTextsLanguage("Português");
    o.SetSpareSwitch(1);
    o.SetFiltersEnabled(false);
    o.SetReportInMessageBody(true);
    o.SetLogEnabled(false);
    o.SetReportFlags(0x3F);
    o.SetSendFlags(0x03FF);
    o.SetInitialTab(4);
    o.SetLogMaxEntries(100);
    o.SetTerminateAfterErrors(0);
    o.SetLogFile("/var/log/app.rdl");
    o.SetMailRecipients("a@example.org;b@example.org");
    o.SetMailSubject("Bug");
    o.SetMailBody("Body\r\nmore");
    o.SetMailMethod(3);
    o.SetWebMethod(6);
    o.SetWebUrl("https://tracker.example.org/");
    o.SetWebPort(8443);
    o.SetWebPassword("wp");
    o.SetWebUserId("wu");
    o.SetAttachedFiles("a.txt;b.txt");
    o.SetDialogFlags(0xFFFF);
    o.SetAutoCloseSeconds(30);
    o.SetSupportUrl("https://example.org/support");
    o.SetHtmlTemplate("<p><%HTML_TAG%></p>");
    o.SetThreadFlags(3);
    o.SetBehaviourFlags(0x1FF);
    o.SetSpareByte(99);
    o.SetRepeatAction(1);
    o.SetRepeatCount(5);
    o.SetRepeatMinutes(7);
}

// Loading defaults over a changed object must overwrite every field and empty the filter list;
// LoadFromBytes returns the number of bytes it consumed, here the whole string.
TEST(OptionsStorage, DefaultsSavedAndLoadedBackAreEqual) {
    const TRurudoModuleOptions defaults("", false);
    TRurudoModuleOptions loaded("", false);
    ChangeEverything(loaded);
    // Without this guard, a ChangeEverything that left every value at its default would let the
    // test pass without checking anything.
    ASSERT_FALSE(loaded.SameOptions(defaults));
    const std::string bytes = defaults.SaveToBytes();
    EXPECT_EQ(loaded.LoadFromBytes(bytes), bytes.size());
    EXPECT_TRUE(loaded.SameOptions(defaults));
    EXPECT_EQ(loaded.CustomTexts(), defaults.CustomTexts());
    EXPECT_EQ(loaded.ExceptionFilters().Count(), 0u);
}

TEST(OptionsStorage, ChangedOptionsSavedAndLoadedBackAreEqual) {
    TRurudoModuleOptions changed("", false);
    ChangeEverything(changed);
    TRurudoModuleOptions loaded("", false);
    std::stringstream stream;
    changed.SaveToStream(stream);
    // A word written after the options lets the test see whether LoadFromStream read exactly as
    // many bytes as SaveToStream wrote.
    stream << "after";
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(loaded.SameOptions(changed));
    // The stream is left right after the options.
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "after");
}

TEST(OptionsStorage, WebRoutesOfLaterVersionsAreNoWebDelivery) {
    struct Case {
        uint8_t stored;
        uint8_t read;
    };
    // Stored web methods 0, 6 and 7 are read back as they are; 8 and above, here 8 and 255, become
    // 0 while the URL is still read.
    static constexpr Case kCases[] = {{0, 0}, {6, 6}, {7, 7}, {8, 0}, {255, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        TRurudoModuleOptions stored("", false);
        stored.SetWebMethod(c.stored);
        stored.SetWebUrl("https://key@example.com/1");
        std::stringstream stream;
        stored.SaveToStream(stream);
        TRurudoModuleOptions loaded("", false);
        loaded.LoadFromStream(stream);
        EXPECT_EQ(loaded.WebMethod(), c.read);
        EXPECT_EQ(loaded.WebUrl(), "https://key@example.com/1");
    }
}

TEST(OptionsStorage, SavesAndLoadsFiles) {
    // The process id keeps parallel runs from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("rd_options_" + std::to_string(getpid())))
            .string();
    TRurudoModuleOptions changed("", false);
    ChangeEverything(changed);
    changed.SaveToFile(path);
    TRurudoModuleOptions loaded("", false);
    loaded.LoadFromFile(path);
    EXPECT_TRUE(loaded.SameOptions(changed));
    // Once the file is gone, loading it must throw, and saving into a folder that does not exist
    // must throw as well.
    std::remove(path.c_str());
    EXPECT_THROW(loaded.LoadFromFile(path), std::runtime_error);
    EXPECT_THROW(changed.SaveToFile("/nonexistent-folder/options"), std::runtime_error);
}

TEST(OptionsStorage, StartsWithTheSmallFieldsAndScramblesStrings) {
    TRurudoModuleOptions o("", false);
    o.SetSpareSwitch(1);
    o.SetFreezeTimeout(0x01020304);
    const std::string bytes = o.SaveToBytes();
    // The last four of these bytes are 0x01020304 in little-endian order, the FreezeTimeout set
    // above, so the timeout sits at offsets 7 to 10 and the first string starts at offset 11.
    EXPECT_EQ(bytes.substr(0, 11), std::string("\x01\x01\x30\x00\x01\x00\x00\x04\x03\x02\x01", 11));
    // SenderAddress: length 21, then its bytes XORed with the key.
    EXPECT_EQ(bytes.substr(11, 4), std::string("\x15\0\0\0", 4));
    // Byte 15, the first after the 4-byte length, holds the first character XORed with
    // kOptionsStringKey.
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), static_cast<uint8_t>('r' ^ kOptionsStringKey));
    // The plain default sender address must not appear anywhere in the saved bytes.
    EXPECT_EQ(bytes.find("rudevudid@example.com"), std::string::npos);
}

// A text that is exactly one line ending in CRLF loses that ending: "One line\r\n" comes back as
// "One line" and "\r\n" as an empty text. A text of two lines, a text without an ending and a lone
// "\r" come back unchanged, and MailBody follows the same rule.
TEST(OptionsStorage, ASingleLineLosesItsLineEndWhenSaved) {
    TRurudoModuleOptions o("", false);
    o.SetText(0, "One line\r\n");
    o.SetText(1, "Two\r\nlines\r\n");
    o.SetText(2, "\r\n");
    o.SetText(3, "x");
    o.SetText(4, "\r");
    o.SetMailBody("Body\r\n");
    TRurudoModuleOptions loaded("", false);
    loaded.LoadFromBytes(o.SaveToBytes());
    EXPECT_EQ(loaded.CustomText(0), "One line");
    EXPECT_EQ(loaded.CustomText(1), "Two\r\nlines\r\n");
    EXPECT_EQ(loaded.CustomText(2), "");
    EXPECT_EQ(loaded.CustomText(3), "x");
    EXPECT_EQ(loaded.CustomText(4), "\r");
    EXPECT_EQ(loaded.MailBody(), "Body");
}

// Stored versions 600 to 602 are read as 6000 to 6002, while 603 and 6006 pass unchanged.
TEST(OptionsStorage, VersionsSixHundredAreSixThousand) {
    EXPECT_EQ(NormalizedOptionsVersion(600), 6000);
    EXPECT_EQ(NormalizedOptionsVersion(601), 6001);
    EXPECT_EQ(NormalizedOptionsVersion(602), 6002);
    EXPECT_EQ(NormalizedOptionsVersion(603), 603);
    EXPECT_EQ(NormalizedOptionsVersion(6006), 6006);
    TRurudoModuleOptions changed("", false);
    ChangeEverything(changed);
    TRurudoModuleOptions loaded("", false);
    // Bytes in the current format that are loaded as version 602 must still give every field,
    // since 602 is treated as 6002.
    loaded.LoadFromBytes(changed.SaveToBytes(), 602);
    EXPECT_TRUE(loaded.SameOptions(changed));
}

// A version above the loader's own, 6007 here, and a negative version are both refused.
TEST(OptionsStorage, RefusesVersionsNewerThanItsOwn) {
    TRurudoModuleOptions o("", false);
    const std::string bytes = o.SaveToBytes();
    EXPECT_THROW(o.LoadFromBytes(bytes, 6007), EOptionsFormatError);
    EXPECT_THROW(o.LoadFromBytes(bytes, -1), EOptionsFormatError);
}

// Cuts the saved bytes at lengths 0, 7, 14 and so on; each cut must throw, and UpdateCount must be
// back at 0 so that a failed load leaves no update open.
TEST(OptionsStorage, EveryTruncationFailsAndLeavesTheUpdateClosed) {
    TRurudoModuleOptions changed("", false);
    ChangeEverything(changed);
    const std::string bytes = changed.SaveToBytes();
    for (std::size_t length = 0; length < bytes.size(); length += 7) {
        TRurudoModuleOptions o("", false);
        EXPECT_THROW(o.LoadFromBytes(bytes.substr(0, length)), EOptionsFormatError) << length;
        EXPECT_EQ(o.UpdateCount(), 0);
    }
}

// Offset of the filter count in a stream of default options with no filters: the stream ends
// with the count, MailBody, 158 texts and TextsLanguage.
std::size_t FilterCountOffset(const TRurudoModuleOptions& o) {
    // Each string is stored as a 4-byte length followed by its bytes. The tail is the 4-byte
    // filter count plus MailBody, TextsLanguage and every custom text. For an empty MailBody and
    // "English" that is 4 + 4 + 0 + 4 + 7 = 19 bytes before the texts are added.
    std::size_t tail = 4 + 4 + o.MailBody().size() + 4 + o.TextsLanguage().size();
    for (const auto& text : o.CustomTexts()) {
        tail += 4 + text.size();
    }
    // With no filters, nothing lies between the count and MailBody, so the total size minus the
    // tail gives the offset of the count.
    return o.SaveToBytes().size() - tail;
}

TEST(OptionsStorage, RefusesImpossibleCounts) {
    const TRurudoModuleOptions defaults("", false);
    std::string bytes = defaults.SaveToBytes();
    const std::size_t at = FilterCountOffset(defaults);
    // Confirms the offset: the default options have no filters, so the four bytes there must be a
    // zero count.
    ASSERT_EQ(bytes.substr(at, 4), std::string(4, '\0'));

    TRurudoModuleOptions o("", false);
    bytes.replace(at, 4, std::string("\xFF\xFF\xFF\xFF", 4));  // -1 filters
    EXPECT_THROW(o.LoadFromBytes(bytes), EOptionsFormatError);
    bytes.replace(at, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // far more than the data holds
    EXPECT_THROW(o.LoadFromBytes(bytes), EOptionsFormatError);

    // The bytes are restored first so that only the string length is broken, and the filter count
    // is no longer corrupted as well.
    bytes = defaults.SaveToBytes();
    // Offset 11 is the length of SenderAddress, as the layout test above shows.
    bytes.replace(11, 4, std::string("\xF0\xFF\xFF\xFF", 4));  // a negative string length
    EXPECT_THROW(o.LoadFromBytes(bytes), EOptionsFormatError);
    bytes.replace(11, 4, std::string("\x00\x00\x00\x70", 4));  // a string beyond the data
    EXPECT_THROW(o.LoadFromBytes(bytes), EOptionsFormatError);
}

TEST(OptionsStorage, OldGeneralItemsGetTheItemsAddedSince) {
    // Before 500: item 0 alone gains the inserted runs at 5, 10, 13, 23, 31 and 42.
    uint64_t expected = 1;
    for (int bit : {4,  5,  9,  12, 13, 14, 15, 22, 23, 24, 25, 30,
                    31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47}) {
        expected |= uint64_t{1} << bit;
    }
    // Before version 500, GeneralItems is passed as 4 bytes; from 500 it is passed as 5, as the
    // inputs of these calls show.
    EXPECT_EQ(ConvertOldGeneralItems(std::string("\x01\0\0\0", 4), 450), expected);
    // From 500: runs at 6, 10, 13, 23, 34, 41 and 48.
    expected = 0;
    for (int bit : {5, 9, 12, 13, 14, 15, 22, 23, 24, 25, 33, 34, 35, 40, 47}) {
        expected |= uint64_t{1} << bit;
    }
    EXPECT_EQ(ConvertOldGeneralItems(std::string(5, '\0'), 502), expected);
    // All 32 stored bits set, from version 400, convert to every item, including the inserted
    // ones.
    EXPECT_EQ(ConvertOldGeneralItems(std::string(4, '\xFF'), 400), kAllGeneralItems);
    // Items before the first insertion keep their place.
    EXPECT_EQ(ConvertOldGeneralItems(std::string("\x02\0\0\0\0", 5), 502) & 2, 2u);
}

TEST(OptionsStorage, TextsOfOldVersions) {
    // Text 20 is stored from 420, text 19 from 421, texts 9 and 110 from 450, text 25 from 500,
    // and texts 41 and 157 only from 6000. Text 17 is stored before 500, left out from 500 to 5999
    // and stored again from 6000.
    EXPECT_TRUE(TextStoredInVersion(0, 400));
    EXPECT_FALSE(TextStoredInVersion(20, 419));
    EXPECT_TRUE(TextStoredInVersion(20, 420));
    EXPECT_FALSE(TextStoredInVersion(19, 420));
    EXPECT_FALSE(TextStoredInVersion(9, 449));
    EXPECT_TRUE(TextStoredInVersion(9, 450));
    EXPECT_FALSE(TextStoredInVersion(110, 449));
    EXPECT_TRUE(TextStoredInVersion(110, 6000));
    EXPECT_FALSE(TextStoredInVersion(25, 499));
    EXPECT_TRUE(TextStoredInVersion(25, 500));
    EXPECT_FALSE(TextStoredInVersion(41, 5999));
    EXPECT_FALSE(TextStoredInVersion(17, 500));
    EXPECT_TRUE(TextStoredInVersion(17, 499));
    EXPECT_TRUE(TextStoredInVersion(17, 6000));
    EXPECT_FALSE(TextStoredInVersion(157, 5999));
    for (int i = 0; i < kCustomTextCount; ++i) {
        EXPECT_TRUE(TextStoredInVersion(i, 6000)) << i;
    }
}

TEST(OptionsStorage, ReadsAVersion450Stream) {
    const std::string bytes = Version450Stream();
    TRurudoModuleOptions o("", false);
    // Version450Stream gives a stream in the 450 layout, and loading must consume all of it.
    EXPECT_EQ(o.LoadFromBytes(bytes, 450), bytes.size());
    const TRurudoModuleOptions defaults("", false);

    EXPECT_EQ(o.SpareSwitch(), 1);
    EXPECT_EQ(o.ReportFlags(), 0x10);
    EXPECT_EQ(o.DialogKind(), 0);
    EXPECT_TRUE(o.ReportInMessageBody());
    EXPECT_EQ(o.SendFlags(), 0x0044);  // 0x0051 with 0x0004 set, 0x0010 and 0x0001 cleared
    EXPECT_FALSE(o.LogEnabled());
    EXPECT_EQ(o.InitialTab(), 5);
    // This is 399 with the 0x40 bit set by the stream; the 421 test below reads the same base with
    // the bit cleared.
    EXPECT_EQ(o.DialogFlags(), 399 | 0x40);
    EXPECT_TRUE(o.FreezeDetection());
    EXPECT_EQ(o.FreezeTimeout(), 15);
    EXPECT_EQ(o.SenderAddress(), "old@example.org");
    EXPECT_EQ(o.SmtpHost(), "smtp.old");
    EXPECT_EQ(o.SmtpPort(), 2525);
    EXPECT_EQ(o.SmtpUserId(), "olduser");
    EXPECT_EQ(o.SmtpPassword(), "oldpass");
    EXPECT_EQ(o.TerminateOperation(), 0);
    EXPECT_EQ(o.LogMaxEntries(), 1);
    EXPECT_EQ(o.TerminateAfterErrors(), 9);
    EXPECT_EQ(o.MailRecipients(), "to@example.org");
    EXPECT_EQ(o.MailMethod(), 1);  // kept as stored from 450 on
    EXPECT_EQ(o.GeneralItems(), ConvertOldGeneralItems(std::string("\x01\0\0\0", 4), 450));
    EXPECT_EQ(o.LogFile(), "C:\\logs\\");
    ASSERT_EQ(o.ExceptionFilters().Count(), 2u);
    EXPECT_EQ(o.ExceptionFilters().Item(0),
              (TRurudoExceptionFilter{true, "EDatabaseError", "The database failed.",
                                      kFilterScopeUnhandled, 2, 0, 0}));
    EXPECT_EQ(o.ExceptionFilters().Item(1),
              (TRurudoExceptionFilter{true, "EAbort", "", kFilterScopeUnhandled, 0, 0, 0}));
    EXPECT_EQ(o.MailBody(), "Mail body");
    // Texts that 450 stored read "Old i", and the others keep their defaults. Text 156 is skipped
    // because the frozen string sets it, as the next test checks.
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (TextStoredInVersion(i, 450)) {
            EXPECT_EQ(o.CustomText(i), "Old " + std::to_string(i));
        } else if (i != 156) {
            EXPECT_EQ(o.CustomText(i), defaults.CustomText(i)) << i;
        }
    }
    EXPECT_EQ(o.CustomText(0), "Old 0");
    EXPECT_EQ(o.CustomText(2), defaults.CustomText(2));
    EXPECT_EQ(o.CustomText(68), "Old 68");
    // What 450 did not store keeps its value.
    EXPECT_EQ(o.WebMethod(), 0);
    EXPECT_EQ(o.BehaviourFlags(), 88);
    EXPECT_EQ(o.TextsLanguage(), "English");
    EXPECT_EQ(o.ProxyPort(), 8080);
}

TEST(OptionsStorage, ReadsTheFrozenTextOfOldVersions) {
    // Text 156 is not among the 450 texts, so the string after FreezeTimeout sets it.
    TRurudoModuleOptions o("", false);
    o.LoadFromBytes(Version450Stream(), 450);
    EXPECT_EQ(o.CustomText(156), "Frozen!");
}

// Version 421: no sender address or port yet, the freeze time in milliseconds, the first byte
// inverted, and a mail method chosen by the SMTP host.
TEST(OptionsStorage, ReadsAVersion421Stream) {
    // Builds a 421 stream field by field with ByteWriter; the comments on the writes name the
    // fields they feed.
    ByteWriter w;
    w.U8(0);
    w.U8(0);  // FiltersEnabled
    w.U8(0x01);
    w.U8(1);  // inverted: 0, the dialog is off
    w.U8(0);
    w.U8(1);       // LogEnabled
    w.U8(2);       // InitialTab
    w.U8(0);       // DialogFlags 0x0040 off
    w.U8(0);       // FreezeDetection
    // Stored as 30000 milliseconds and read back as a FreezeTimeout of 30 seconds.
    w.I32(30000);  // 30 s in milliseconds
    w.String("");  // an empty frozen text keeps the default
    w.String("smtp.host");
    w.String("u");
    w.String("p");
    w.U8(1);  // TerminateOperation
    w.U8(1);  // kept
    w.I32(10);
    w.I32(4);
    w.String("");
    w.String("");
    w.U8(1);  // MailMethod: SMTP host set, so 2
    w.Bytes(std::string(4, '\0'));
    w.U8(0xEE);  // skipped
    w.String("");
    w.I32(0);
    w.String("");
    for (int i = 0; i < kCustomTextCount; ++i) {
        // One string written before the place of text 68 has no text to go to, so the loader must
        // read over it for the byte count and the later texts to line up.
        if (i == 68) {
            w.String("dropped");
        }
        if (TextStoredInVersion(i, 421)) {
            w.String("T" + std::to_string(i));
        }
    }
    const std::string bytes = w.Take();
    TRurudoModuleOptions o("", false);
    EXPECT_EQ(o.LoadFromBytes(bytes, 421), bytes.size());
    EXPECT_FALSE(o.FiltersEnabled());
    EXPECT_EQ(o.DialogKind(), 0);
    EXPECT_EQ(o.InitialTab(), 2);
    EXPECT_EQ(o.DialogFlags(), 399 & ~0x40);
    EXPECT_EQ(o.FreezeTimeout(), 30);
    EXPECT_EQ(o.CustomText(156), "The application seems to be frozen.");
    // 421 stores no sender address or port, so both keep the defaults of a fresh object.
    EXPECT_EQ(o.SenderAddress(), "rudevudid@example.com");
    EXPECT_EQ(o.SmtpHost(), "smtp.host");
    EXPECT_EQ(o.SmtpPort(), 25);
    EXPECT_EQ(o.TerminateOperation(), 1);
    EXPECT_EQ(o.MailMethod(), 2);
    EXPECT_EQ(o.GeneralItems(), ConvertOldGeneralItems(std::string(4, '\0'), 421));
    EXPECT_EQ(o.CustomText(19), "T19");     // 421 holds text 19, 420 did not
    EXPECT_EQ(o.CustomText(9), "Modules");  // not stored before 450
}

// Version 400: neither LogEnabled nor InitialTab, no freeze fields, no SMTP host.
TEST(OptionsStorage, ReadsAVersion400Stream) {
    ByteWriter w;
    w.U8(0);
    w.U8(1);
    w.U8(0x30);
    w.U8(0);  // inverted: 1, the dialog stays
    w.U8(0);
    w.U8(0);  // switches TerminateOperation off
    w.I32(20);
    w.I32(3);
    w.String("r");
    w.String("s");
    w.U8(3);  // MailMethod: no SMTP host, so 1
    // All 32 bits set, which convert to every item; see the check of GeneralItems below.
    w.Bytes(std::string(4, '\xFF'));
    w.U8(0);
    w.String("");
    // A filter count of 1, followed by the filter's name and message.
    w.I32(1);
    w.String("EOld");
    w.String("Old message");
    w.String("");
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (i == 68) {
            w.String("dropped");
        }
        if (TextStoredInVersion(i, 400)) {
            w.String("T" + std::to_string(i));
        }
    }
    const std::string bytes = w.Take();
    TRurudoModuleOptions o("", false);
    EXPECT_EQ(o.LoadFromBytes(bytes, 400), bytes.size());
    EXPECT_EQ(o.DialogKind(), 2);
    EXPECT_TRUE(o.LogEnabled());
    EXPECT_EQ(o.TerminateOperation(), 0);
    EXPECT_EQ(o.LogMaxEntries(), 20);
    EXPECT_EQ(o.MailMethod(), 1);
    EXPECT_EQ(o.GeneralItems(), kAllGeneralItems);
    ASSERT_EQ(o.ExceptionFilters().Count(), 1u);
    // A filter from the 400 stream reads FilterDialog 2, while the 550 filter below reads 0.
    EXPECT_EQ(o.ExceptionFilters().Item(0).FilterDialog, 2);
    EXPECT_EQ(o.CustomText(20), "&Details");  // not stored before 420
    EXPECT_EQ(o.CustomText(0), "T0");
}

}  // namespace
}  // namespace rudevudid::capture

namespace rudevudid::capture {
namespace {

// Version550Stream gives a stream in the 550 layout. A proxy host set before the load shows that a
// field the stream lacks keeps its value.
TEST(OptionsStorage, ReadsAVersion550Stream) {
    const std::string bytes = Version550Stream();
    TRurudoModuleOptions o("", false);
    o.SetProxyHost("kept");
    EXPECT_EQ(o.LoadFromBytes(bytes, 550), bytes.size());
    EXPECT_EQ(o.ReportFlags(), 0x31);
    EXPECT_EQ(o.InitialTab(), 1);
    EXPECT_EQ(o.FreezeTimeout(), 90);
    EXPECT_EQ(o.SmtpPort(), 465);
    EXPECT_EQ(o.TerminateOperation(), 2);
    EXPECT_EQ(o.MailMethod(), 2);
    EXPECT_EQ(o.GeneralItems(), ConvertOldGeneralItems(std::string("\xFF\0\0\0\0", 5), 550));
    EXPECT_EQ(o.LogFile(), "/var/log/");
    EXPECT_EQ(o.WebMethod(), 1);
    EXPECT_EQ(o.WebUrl(), "http://example.org/upload");
    EXPECT_EQ(o.WebPort(), 8080);
    EXPECT_EQ(o.AttachedFiles(), "extra.txt");
    EXPECT_EQ(o.SendFlags(), 0x0011);
    EXPECT_EQ(o.DialogFlags(), 0x8F);
    EXPECT_EQ(o.AutoCloseSeconds(), 20);
    EXPECT_EQ(o.HtmlTemplate(), "<%HTML_TAG%>");
    EXPECT_EQ(o.ThreadFlags(), 12);
    EXPECT_EQ(o.BehaviourFlags(), 0x45);
    EXPECT_EQ(o.SpareByte(), 30);  // not stored before 6000
    EXPECT_EQ(o.RepeatAction(), 1);
    EXPECT_EQ(o.RepeatCount(), 4);
    EXPECT_EQ(o.RepeatMinutes(), 3);
    EXPECT_EQ(o.DialogKind(), 2);
    EXPECT_EQ(o.ProxyHost(), "kept");
    ASSERT_EQ(o.ExceptionFilters().Count(), 1u);
    EXPECT_EQ(o.ExceptionFilters().Item(0).FilterDialog, 0);
    EXPECT_EQ(o.MailBody(), "Body");
    EXPECT_EQ(o.CustomText(25), "V550 25");
    EXPECT_EQ(o.CustomText(17), "&OK");  // 500 to 5999 do not hold 17 and 18
    EXPECT_EQ(o.TextsLanguage(), "English");
}

}  // namespace
}  // namespace rudevudid::capture
