/*
 * Checks the text form of the options, in which OptionsToLines writes Name=value lines in a fixed
 * order, ApplyOptionLine sets or removes one value from such a line, OptionLineValue reads the
 * value part for one name, and StoredOptionNames lists the names. Values are escaped so that each
 * one stays on one line, and a filter is written as seven comma-separated fields. Applying every
 * written line to a fresh object must rebuild the same options. A refused line must change
 * nothing, and an unknown name must raise a different error than a bad value.
 */
#include "reporter/config/options/option_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {
namespace {

TEST(OptionLines, ListEveryStoredOptionInDeclarationOrder) {
    const TRurudoModuleOptions o("", false);
    const auto lines = OptionsToLines(o);
    // The first 22 lines are plain options, then come 158 lines, one for each text, then 31 more;
    // a fresh object has no filters, so no ExceptionFilters lines appear.
    ASSERT_EQ(lines.size(), 22u + 158u + 31u);
    EXPECT_EQ(lines[0], "SenderAddress=rudevudid@example.com");
    EXPECT_EQ(lines[4], "SmtpPort=25");
    EXPECT_EQ(lines[18], "FreezeDetection=0");
    // 281474976710655 is 0xFFFFFFFFFFFF, the default with all 48 general-item bits set.
    EXPECT_EQ(lines[20], "GeneralItems=281474976710655");
    EXPECT_EQ(lines[21], "DialogKind=2");
    EXPECT_EQ(lines[22], "CustomTexts[0]=Information.");
    // A carriage return and a line feed inside a text are written as the two-character escapes \r
    // and \n, so that the value stays on one line.
    EXPECT_EQ(lines[26],
              "CustomTexts[4]=An error has occurred during program execution.\\r\\nPlease read "
              "the following information for further details.");
    EXPECT_EQ(lines[22 + 157], "CustomTexts[157]=Invalid email.");
    EXPECT_EQ(lines[180], "TextsLanguage=English");
    EXPECT_EQ(lines[181], "SpareSwitch=0");
    EXPECT_EQ(lines[182], "FiltersEnabled=1");
    // 48 and 81 are the decimal forms of the defaults 0x30 and 0x0051.
    EXPECT_EQ(lines[185], "ReportFlags=48");
    EXPECT_EQ(lines[186], "SendFlags=81");
    EXPECT_EQ(lines.back(), "RepeatMinutes=1");
    for (const auto& line : lines) {
        // ReporterActive is held by the object but is never written out.
        EXPECT_EQ(line.find("ReporterActive"), std::string::npos);
    }
}

TEST(OptionLines, WriteFiltersAsSevenFields) {
    TRurudoModuleOptions o("", false);
    o.ExceptionFilters().Add({true, "std::map<int, int>", "a, b\\c\r\n", 2, 3, 1, 0});
    const auto lines = OptionsToLines(o);
    EXPECT_EQ(lines[22], "ExceptionFilters[0]=1,std::map<int\\, int>,a\\, b\\\\c\\r\\n,2,3,1,0");
    EXPECT_EQ(lines[23], "CustomTexts[0]=Information.");
}

TEST(OptionLines, EveryLineReadsBackToTheSameOptions) {
    TRurudoModuleOptions source("", false);
    source.SetSmtpHost("smtp.example.org");
    source.SetMailBody("Line 1\r\nLine 2 \\ end");
    source.SetGeneralItems(12345);
    source.SetLogMaxEntries(-1);
    source.SetText(153, "");
    // A value holding '=' shows that a line is split at its first '=' only.
    source.SetText(100, "a=b");
    // Fields made of commas alone, and a filter whose fields are all empty, must also survive the
    // round trip.
    source.ExceptionFilters().Add({false, "E,1", ",", 0, 1, 2, 1});
    source.ExceptionFilters().Add({true, "", "", 0, 0, 0, 0});
    TRurudoModuleOptions target("", false);
    for (const std::string& line : OptionsToLines(source)) {
        ApplyOptionLine(target, line);
    }
    EXPECT_TRUE(target.SameOptions(source));
}

TEST(OptionLines, SetSingleOptions) {
    TRurudoModuleOptions o("", false);
    ApplyOptionLine(o, "SpareSwitch=1");
    ApplyOptionLine(o, "TextsLanguage=");
    ApplyOptionLine(o, "FreezeDetection=1");
    ApplyOptionLine(o, "WebPort=-1");
    ApplyOptionLine(o, "LogMaxEntries=0");
    ApplyOptionLine(o, "CustomTexts[3]=Erro\\r\\nFatal");
    ApplyOptionLine(o, "ExceptionFilters[0]=1,EAbort,,0,0,0,0");
    // An index equal to the filter count appends a filter, while an existing index replaces that
    // filter in place.
    ApplyOptionLine(o, "ExceptionFilters[1]=1,EOther,,0,0,0,0");
    ApplyOptionLine(o, "ExceptionFilters[0]=0,EChanged,msg,1,1,1,1");
    EXPECT_EQ(o.SpareSwitch(), 1);
    EXPECT_EQ(o.TextsLanguage(), "");
    EXPECT_TRUE(o.FreezeDetection());
    EXPECT_EQ(o.WebPort(), -1);
    EXPECT_EQ(o.LogMaxEntries(), 1);
    EXPECT_EQ(o.CustomText(3), "Erro\r\nFatal");
    ASSERT_EQ(o.ExceptionFilters().Count(), 2u);
    EXPECT_EQ(o.ExceptionFilters().Item(0).FilterClassName, "EChanged");
    // An empty value at an existing index deletes that filter, which moves the next one down to
    // index 0.
    ApplyOptionLine(o, "ExceptionFilters[0]=");
    ASSERT_EQ(o.ExceptionFilters().Count(), 1u);
    EXPECT_EQ(o.ExceptionFilters().Item(0).FilterClassName, "EOther");
    // The bare name with an empty value removes every filter.
    ApplyOptionLine(o, "ExceptionFilters=");
    EXPECT_EQ(o.ExceptionFilters().Count(), 0u);
}

TEST(OptionLines, RefuseBadNamesAndValues) {
    TRurudoModuleOptions o("", false);
    // A name that no option has is told from a value that does not fit: callers at run time
    // answer them differently.
    struct Bad {
        const char* line;
        bool unknownName;
    };
    // An index past the texts or the filters, a malformed index, a lowercase name and
    // ReporterActive all count as unknown names; a missing '=', a number out of range, a boolean
    // other than 0 or 1, six filter fields, a lone trailing backslash and an escape such as \t all
    // count as bad values.
    static constexpr Bad kBad[] = {
        {"Nonsense=1", true},
        {"SmtpPort", false},
        {"SmtpPort=65536", false},
        {"SmtpPort=-1", false},
        {"SmtpPort=2x", false},
        {"SmtpPort=", false},
        {"DialogKind=256", false},
        {"FreezeDetection=2", false},
        {"FreezeDetection=true", false},
        {"FreezeTimeout=2147483648", false},
        {"GeneralItems=281474976710656", false},
        {"CustomTexts[158]=x", true},
        {"CustomTexts[-1]=x", true},
        {"CustomTexts=x", true},
        {"CustomTexts[1=x", true},
        {"ExceptionFilters[1]=1,A,,0,0,0,0", true},
        {"ExceptionFilters[0]=1,A,0,0,0,0", false},
        {"ExceptionFilters[0]=", true},
        {"ExceptionFilters=1", false},
        {"SmtpHost=trailing\\", false},
        {"SmtpHost=\\t", false},
        {"ReporterActive=0", true},
        {"smtpport=25", true},
    };
    for (const Bad& bad : kBad) {
        SCOPED_TRACE(bad.line);
        if (bad.unknownName) {
            EXPECT_THROW(ApplyOptionLine(o, bad.line), EUnknownOptionName);
        } else {
            try {
                ApplyOptionLine(o, bad.line);
                ADD_FAILURE() << "accepted";
            } catch (const EUnknownOptionName&) {
                ADD_FAILURE() << "refused as an unknown name";
            } catch (const EConvertError&) {
            }
        }
    }
    // Every refused line left the options as they were, including the lines whose name was
    // accepted.
    EXPECT_TRUE(o.SameOptions(TRurudoModuleOptions("", false)));
    try {
        ApplyOptionLine(o, "SmtpPort=70000");
    } catch (const EConvertError& error) {
        // The message quotes the value, names the option and states the allowed range.
        EXPECT_STREQ(error.what(),
                     "Bad value \"70000\" for SmtpPort: the number must lie between 0 and 65535.");
    }
}

TEST(OptionLines, ReadOneValueByTheName) {
    TRurudoModuleOptions o("", false);
    ApplyOptionLine(o, "SmtpPort=2525");
    ApplyOptionLine(o, "CustomTexts[3]=Two\\r\\nlines");
    ApplyOptionLine(o, "ExceptionFilters[0]=1,A\\,B,,0,3,2,0");
    struct Read {
        const char* name;
        const char* value;
    };
    static constexpr Read kReads[] = {
        {"SmtpPort", "2525"},
        {"SmtpHost", ""},
        {"CustomTexts[3]", "Two\\r\\nlines"},
        {"ExceptionFilters[0]", "1,A\\,B,,0,3,2,0"},
        {"GeneralItems", "281474976710655"},
    };
    for (const Read& read : kReads) {
        SCOPED_TRACE(read.name);
        // Each value comes back in its escaped form, exactly as OptionsToLines writes it.
        EXPECT_EQ(OptionLineValue(o, read.name), read.value);
    }
    // Only an exact full name works: a prefix, a trailing '=', another letter case, an index past
    // the texts or filters, a bare array name, ReporterActive and an empty name are all refused.
    for (const char* unknown : {"Smtp", "SmtpPort=", "smtpport", "CustomTexts[158]",
                                "ExceptionFilters[1]", "ExceptionFilters", "ReporterActive", ""}) {
        SCOPED_TRACE(unknown);
        EXPECT_THROW(OptionLineValue(o, unknown), EUnknownOptionName);
    }
}

TEST(OptionLines, NamesTheStoredOptions) {
    const auto names = StoredOptionNames();
    ASSERT_EQ(names.size(), 22u + 2u + 31u);
    // The names follow the same order as the lines, so the filters come just before the texts.
    EXPECT_EQ(names[22], "ExceptionFilters");
    EXPECT_EQ(names[23], "CustomTexts");
    EXPECT_EQ(names[24], "TextsLanguage");
}

}  // namespace
}  // namespace rudevudid::capture
