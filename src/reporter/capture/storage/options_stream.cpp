// The stored layout of the options (written by SaveToStream, read by LoadFromStream), with the
// rules by which the layouts of older reporter versions are still read.
#include <istream>
#include <iterator>
#include <ostream>

#include "reporter/capture/options/bulk_update.h"
#include "reporter/capture/options/module_options.h"
#include "reporter/capture/storage/byte_io.h"
#include "reporter/capture/storage/options_stream.h"

namespace rudevudid::capture {
namespace {

// The last WebMethod this reporter delivers by (7: a Sentry-compatible service).
constexpr uint8_t kNewestWebMethod = 7;

// Answers whether i equals any of values, by a linear scan; an empty list answers false.
bool InList(int i, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == i) {
            return true;
        }
    }
    return false;
}

// Both ends count, so InRange(72, 72, 77) is true.
bool InRange(int i, int first, int last) {
    return i >= first && i <= last;
}

// The smallest number of bytes one filter record takes in the stream.
std::size_t MinimumFilterSize(int version) {
    // The record takes 1 + 4 + 4 + 4 = 13 bytes from version 6000 and 8 before. LoadFields divides
    // the remaining bytes by this to reject a filter count that could not fit; for example, 10
    // bytes left at version 6000 allow no filter at all.
    return version >= 6000 ? 1 + 4 + 4 + 4 : 4 + 4;
}

}  // namespace

// Versions 600 to 602 become 6000 to 6002, so 601 turns into 6001 and is read as the current
// layout; any other number is kept. Applying it twice changes nothing, as results from 6000 on lie
// outside 600 to 602.
int NormalizedOptionsVersion(int version) {
    return version >= 600 && version <= 602 ? version + 5400 : version;
}

// After normalizing, only 0 through kOptionsVersion are readable; negative numbers and later
// versions are refused.
bool OptionsVersionReadable(int version) {
    version = NormalizedOptionsVersion(version);
    return version >= 0 && version <= kOptionsVersion;
}

// Answers whether custom text i was written by layout version v. The rules are tried in order and
// any match means the text is absent, so LoadFields neither reads nor changes it. From 6000 on no
// rule applies and every text is stored. For example, text 17 is stored at 450, absent from 500 to
// 5999, and stored again at 6000.
bool TextStoredInVersion(int i, int version) {
    const int v = version;
    if ((i == 20 && v < 420) || (i == 19 && v <= 420)) {
        return false;
    }
    // Before 450, every text above 109 is absent as well as the listed ones.
    if (v < 450 && (InList(i, {9, 10, 15, 16, 22, 23, 24, 41, 47, 48, 68, 81}) || i > 109)) {
        return false;
    }
    if (v < 500 && (InList(i, {25, 42, 131, 144, 145}) || InRange(i, 72, 77) ||
                    InRange(i, 84, 91) || InRange(i, 98, 104))) {
        return false;
    }
    if (i == 41 && v < 6000) {
        return false;
    }
    if ((i == 17 || i == 18) && v >= 500 && v < 6000) {
        return false;
    }
    if (v < 6000 && (InList(i, {2, 21, 43, 83, 113}) || InRange(i, 11, 14) || InRange(i, 26, 36) ||
                     InRange(i, 51, 60) || InRange(i, 105, 109) || InRange(i, 117, 122) ||
                     InRange(i, 133, 140) || InRange(i, 146, 157))) {
        return false;
    }
    return true;
}

uint64_t ConvertOldGeneralItems(std::string_view stored, int version) {
    // Older versions knew fewer report items; the items added since are switched on.
    std::string bits(48, '0');
    // Bit i of the stored bytes, taking the lowest bit of each byte first, becomes character i.
    // With 4 stored bytes only characters 0 to 31 can be '1'; the rest stay '0'.
    for (std::size_t i = 0; i < stored.size() * 8 && i < bits.size(); ++i) {
        if ((static_cast<uint8_t>(stored[i / 8]) >> (i % 8)) & 1) {
            bits[i] = '1';
        }
    }
    struct Insertion {
        std::size_t position;  // 1-based: the new characters start there
        const char* ones;
    };
    static constexpr Insertion kBefore500[] = {{5, "11"},    {10, "1"},      {13, "1111"},
                                               {23, "1111"}, {31, "111111"}, {42, "1111111"}};
    static constexpr Insertion kBefore6000[] = {{6, "1"},    {10, "1"}, {13, "1111"}, {23, "1111"},
                                                {34, "111"}, {41, "1"}, {48, "1"}};
    // Each insertion pushes all later characters right, and its position counts in the string as
    // already shifted by earlier insertions. For example, before 500, "11" at position 5 makes
    // characters 4 and 5 '1' and moves old bit 4 to character 6. The string grows beyond 48
    // characters, and old bits pushed past 48 are dropped below.
    if (version < 500) {
        for (const auto& insertion : kBefore500) {
            bits.insert(insertion.position - 1, insertion.ones);
        }
    } else {
        for (const auto& insertion : kBefore6000) {
            bits.insert(insertion.position - 1, insertion.ones);
        }
    }
    // Only the first 48 characters become bits, character i into bit i, so the inserted items come
    // out switched on.
    uint64_t items = 0;
    for (std::size_t i = 0; i < 48; ++i) {
        if (bits[i] == '1') {
            items |= uint64_t{1} << i;
        }
    }
    return items;
}

// Always writes the current layout, the one LoadFields reads when the version is 6000 or above, in
// the same field order. No version is part of the bytes, so LoadFromBytes must be given it
// separately.
std::string TRurudoModuleOptions::SaveToBytes() const {
    ByteWriter w;
    // 1
    w.U8(fSpareSwitch);
    w.U8(fFiltersEnabled);
    w.U8(fReportFlags);
    w.U8(fReportInMessageBody);
    w.U8(fLogEnabled);
    w.U8(fInitialTab);
    w.U8(fFreezeDetection);
    w.I32(fFreezeTimeout);
    // 2
    w.String(fSenderAddress);
    w.String(fSmtpHost);
    w.U16(fSmtpPort);
    w.String(fSmtpUserId);
    w.String(fSmtpPassword);
    w.U8(fTerminateOperation);
    // 3
    w.I32(fLogMaxEntries);
    w.I32(fTerminateAfterErrors);
    w.String(fMailRecipients);
    w.String(fMailSubject);
    w.U8(fMailMethod);
    w.U48(fGeneralItems);
    w.String(fLogFile);
    // 4
    w.U8(fWebMethod);
    w.String(fWebUrl);
    w.String(fWebUserId);
    w.String(fWebPassword);
    w.I32(fWebPort);
    w.String(fAttachedFiles);
    w.U16(fSendFlags);
    w.U16(fDialogFlags);
    w.I32(fAutoCloseSeconds);
    w.String(fSupportUrl);
    w.String(fHtmlTemplate);
    // 5
    w.U8(fThreadFlags);
    w.U16(fBehaviourFlags);
    w.U8(fSpareByte);
    w.U8(fRepeatAction);
    w.I32(fRepeatCount);
    w.I32(fRepeatMinutes);
    w.U8(fSpareFlags);
    w.U8(fDialogKind);
    // 6
    w.String(fProxyHost);
    w.String(fProxyUserId);
    w.String(fProxyPassword);
    w.U16(fProxyPort);
    w.String(fTrackerUserId);
    w.String(fTrackerPassword);
    w.String(fTrackerAssignTo);
    w.String(fTrackerProject);
    w.String(fTrackerCategory);
    w.String(fTrackerExtraId);
    w.String(fArchivePassword);
    // 7
    w.I32(static_cast<int32_t>(fExceptionFilters.Count()));
    for (std::size_t i = 0; i < fExceptionFilters.Count(); ++i) {
        const TRurudoExceptionFilter& filter = fExceptionFilters.Item(i);
        w.U8(filter.FilterActive);
        w.String(filter.FilterClassName);
        w.String(filter.FilterMessage);
        w.U8(filter.FilterScope);
        w.U8(filter.FilterDialog);
        w.U8(filter.FilterHandling);
        w.U8(filter.FilterAction);
    }
    // 8
    w.String(fMailBody);
    // Every element of fCustomTexts is written in order; the current layout reads the texts back
    // in the same order, one per index.
    for (const std::string& text : fCustomTexts) {
        w.String(text);
    }
    w.String(fTextsLanguage);
    return w.Take();
}

void TRurudoModuleOptions::SaveToStream(std::ostream& stream) const {
    const std::string bytes = SaveToBytes();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns the number of bytes the options took, so a caller can continue after them. An unreadable
// version throws EOptionsFormatError before any field changes.
std::size_t TRurudoModuleOptions::LoadFromBytes(std::string_view bytes, int version) {
    version = NormalizedOptionsVersion(version);
    if (!OptionsVersionReadable(version)) {
        throw EOptionsFormatError("Unknown options version " + std::to_string(version) + ".");
    }
    BulkUpdate update(*this);
    OptionsReader reader(bytes);
    LoadFields(reader, version);
    return reader.Position();
}

void TRurudoModuleOptions::LoadFromStream(std::istream& stream, int version) {
    // Everything left in the stream is read into memory, and the stream is then sought back to
    // just behind the options.
    const std::istream::pos_type start = stream.tellg();
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    const std::size_t used = LoadFromBytes(bytes, version);
    // Leave the stream right after the options, where a container's next part begins.
    if (start != std::istream::pos_type(-1)) {
        // Reading to the end set eofbit, which would make seekg fail, so it is cleared first. When
        // tellg failed at the start, the stream is left at its end.
        stream.clear();
        stream.seekg(start + static_cast<std::streamoff>(used));
    }
}

void TRurudoModuleOptions::LoadFields(OptionsReader& r, int v) {
    // current marks the layout SaveToBytes writes. Older versions lack or reorder fields as the
    // checks below show, and every field absent from a version keeps the value it held before the
    // load.
    const bool current = v >= 6000;

    // 1
    SetSpareSwitch(r.U8());
    SetFiltersEnabled(r.U8() != 0);
    SetReportFlags(r.U8());
    if (v < 500) {
        // Before 500 a show-dialog byte follows. Before 450 its meaning was inverted, so its low
        // bit is flipped. A resulting 0 sets the dialog kind to 0; any other value leaves it.
        uint8_t showDialog = r.U8();
        if (v < 450) {
            showDialog ^= 1;
        }
        if (showDialog == 0) {
            SetDialogKind(0);
        }
    }
    SetReportInMessageBody(r.U8() != 0);
    if (v >= 450 && v < 500) {
        // Versions 450 to 499 store three of the send flags as one byte each; each byte sets or
        // clears its bit in the current flags and leaves the other bits.
        uint16_t flags = fSendFlags;
        for (uint16_t bit : {kSendWholeLog, kSendScreenshot, kSendShowProgress}) {
            flags = r.U8() != 0 ? flags | bit : flags & ~bit;
        }
        SetSendFlags(flags);
    }
    if (v > 400) {
        SetLogEnabled(r.U8() != 0);
        const uint8_t tab = r.U8();
        // Tab 3 of older layouts becomes tab 5.
        SetInitialTab(!current && tab == 3 ? 5 : tab);
    }
    if (v > 402 && v < 500) {
        const bool customLook = r.U8() != 0;
        SetDialogFlags(customLook ? fDialogFlags | 0x0040 : fDialogFlags & ~0x0040);
    }
    if (v >= 420) {
        SetFreezeDetection(r.U8() != 0);
        int32_t timeout = r.I32();
        // For example, 5000 stored at version 421 becomes 5.
        if (v < 422) {
            timeout /= 1000;  // stored in milliseconds then
        }
        SetFreezeTimeout(timeout);
        if (!current) {
            std::string frozenText = r.String();
            // An empty stored text leaves text 156 as it was.
            if (!frozenText.empty()) {
                SetText(156, std::move(frozenText));
            }
        }
    }

    // 2
    if (v >= 450) {
        SetSenderAddress(r.String());
    }
    if (v >= 420) {
        SetSmtpHost(r.String());
    }
    if (v >= 450) {
        SetSmtpPort(r.U16());
    }
    if (v > 420) {
        SetSmtpUserId(r.String());
        SetSmtpPassword(r.String());
        SetTerminateOperation(r.U8());
    }
    // Short-circuiting matters here: this extra byte exists only in older layouts and is read only
    // when current is false. A 0 there clears the terminate operation, even one read just above.
    if (!current && r.U8() == 0) {
        SetTerminateOperation(0);
    }

    // 3
    SetLogMaxEntries(r.I32());
    SetTerminateAfterErrors(r.I32());
    SetMailRecipients(r.String());
    SetMailSubject(r.String());
    uint8_t mailMethod = r.U8();
    // Before 450, any non-zero method becomes 1 without an SMTP host and 2 with one. The host is
    // the one read above (from 420 on) or, for earlier versions, the one held before loading.
    if (v < 450 && mailMethod != 0) {
        mailMethod = fSmtpHost.empty() ? 1 : 2;
    }
    SetMailMethod(mailMethod);
    // The item field is 4 bytes before 500 and 5 bytes up to 5999, both converted, and a plain
    // 48-bit value from 6000.
    if (v < 500) {
        SetGeneralItems(ConvertOldGeneralItems(r.Bytes(4), v));
    } else if (!current) {
        SetGeneralItems(ConvertOldGeneralItems(r.Bytes(5), v));
    } else {
        SetGeneralItems(r.U48());
    }
    if (v < 450) {
        r.Skip(1);
    }
    SetLogFile(r.String());

    // 4 and 5
    if (v >= 500) {
        // A web route of a later version (8 and above) is no web delivery here, as 0 is: no
        // dialog offers sending by it and no delivery fails for want of it.
        const uint8_t webMethod = r.U8();
        SetWebMethod(webMethod <= kNewestWebMethod ? webMethod : 0);
        SetWebUrl(r.String());
        SetWebUserId(r.String());
        SetWebPassword(r.String());
        SetWebPort(r.I32());
        SetAttachedFiles(r.String());
        SetSendFlags(r.U16());
        // Older layouts keep the dialog and behaviour flags in one byte, the current one in two.
        SetDialogFlags(current ? r.U16() : r.U8());
        SetAutoCloseSeconds(r.I32());
        SetSupportUrl(r.String());
        SetHtmlTemplate(r.String());
        SetThreadFlags(r.U8());
        SetBehaviourFlags(current ? r.U16() : r.U8());
        if (current) {
            SetSpareByte(r.U8());
        }
        SetRepeatAction(r.U8());
        SetRepeatCount(r.I32());
        SetRepeatMinutes(r.I32());
        if (current) {
            SetSpareFlags(r.U8());
            SetDialogKind(r.U8());
        }
    }
    if (!current) {
        // Runs after every read of the send flags, so any older layout loads with this bit off.
        SetSendFlags(fSendFlags & ~kSendNameWithComputer);
    }

    // 6
    if (current) {
        SetProxyHost(r.String());
        SetProxyUserId(r.String());
        SetProxyPassword(r.String());
        SetProxyPort(r.U16());
        SetTrackerUserId(r.String());
        SetTrackerPassword(r.String());
        SetTrackerAssignTo(r.String());
        SetTrackerProject(r.String());
        SetTrackerCategory(r.String());
        SetTrackerExtraId(r.String());
        SetArchivePassword(r.String());
    }

    // 7
    const int32_t filterCount = r.I32();
    // Both checks come before Clear, so a bad count throws with the filters untouched, though
    // fields read earlier have already changed.
    if (filterCount < 0) {
        throw EOptionsFormatError("The stored filter count is negative.");
    }
    if (static_cast<std::size_t>(filterCount) > r.Remaining() / MinimumFilterSize(v)) {
        throw EOptionsFormatError("The stored filter count goes beyond the data.");
    }
    fExceptionFilters.Clear();
    for (int32_t i = 0; i < filterCount; ++i) {
        TRurudoExceptionFilter filter;
        if (current) {
            filter.FilterActive = r.U8() != 0;
            filter.FilterClassName = r.String();
            filter.FilterMessage = r.String();
            filter.FilterScope = r.U8();
            filter.FilterDialog = r.U8();
            filter.FilterHandling = r.U8();
            filter.FilterAction = r.U8();
        } else {
            // Older records hold only the class name and message, and the rest get fixed values.
            // The dialog is 2 when a message is given and 0 otherwise.
            filter.FilterClassName = r.String();
            filter.FilterMessage = r.String();
            filter.FilterActive = true;
            filter.FilterScope = kFilterScopeUnhandled;
            filter.FilterHandling = 0;
            filter.FilterAction = 0;
            filter.FilterDialog = filter.FilterMessage.empty() ? 0 : 2;
        }
        fExceptionFilters.Add(std::move(filter));
    }

    // 8
    SetMailBody(r.String());
    for (int i = 0; i < kCustomTextCount; ++i) {
        // Every older layout has one extra string before text 68's place. It is read and dropped
        // whether or not text 68 itself is stored.
        if (!current && i == 68) {
            r.String();  // a text that older versions kept here and that no longer exists
        }
        if (TextStoredInVersion(i, v)) {
            SetText(i, r.String());
        }
    }
    if (current) {
        // The language string is only in the current layout.
        SetTextsLanguage(r.String());
    }
}

}  // namespace rudevudid::capture
