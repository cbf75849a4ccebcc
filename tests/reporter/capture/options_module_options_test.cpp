/*
 * Tests TRurudoModuleOptions itself: its defaults, built-in texts and page template, the limits
 * that its setters keep, Assign and SetDefaults, environment expansion in GetText, and how the
 * running reporter serves its options. The Changed hook runs only for an object made with the
 * running module's file name and the publish flag. It runs once per single change and once per
 * bulk operation, and never while a BeginUpdate is open. TRurudoModuleOptionsEx also drives a
 * watchdog from freeze detection and the active switch. Exception filters are matched along the
 * class ancestry that runtime type information gives.
 */
#include "reporter/config/options/module_options.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "reporter/config/options/errors.h"
#include "reporter/config/options/exception_class_names.h"
#include "reporter/config/options/running_module.h"
#include "reporter/support/fake_services.h"

namespace rudevudid::capture {
namespace {

TEST(ModuleOptions, StartsWithTheDefaults) {
    // The second argument is the publish flag, which is stored as given and read back by
    // PublishChanges.
    const TRurudoModuleOptions o("/opt/app/app", false);
    EXPECT_EQ(o.ModuleFileName(), "/opt/app/app");
    EXPECT_FALSE(o.PublishChanges());
    EXPECT_EQ(o.UpdateCount(), 0);
    EXPECT_EQ(o.SenderAddress(), "rudevudid@example.com");
    EXPECT_EQ(o.SmtpHost(), "");
    EXPECT_EQ(o.SmtpPort(), 25);
    EXPECT_EQ(o.ProxyPort(), 8080);
    EXPECT_EQ(o.SpareFlags(), 1);
    EXPECT_EQ(o.TerminateOperation(), 2);
    EXPECT_FALSE(o.FreezeDetection());
    EXPECT_EQ(o.FreezeTimeout(), 60);
    // 0xFFFFFFFFFFFF has all 48 general-item bits set.
    EXPECT_EQ(o.GeneralItems(), 0xFFFFFFFFFFFFull);
    EXPECT_EQ(o.DialogKind(), 2);
    EXPECT_EQ(o.ExceptionFilters().Count(), 0u);
    EXPECT_EQ(o.TextsLanguage(), "English");
    EXPECT_EQ(o.SpareSwitch(), 0);
    EXPECT_TRUE(o.FiltersEnabled());
    EXPECT_FALSE(o.ReportInMessageBody());
    EXPECT_TRUE(o.LogEnabled());
    EXPECT_EQ(o.ReportFlags(), 0x30);
    EXPECT_EQ(o.SendFlags(), 0x0051);
    EXPECT_EQ(o.InitialTab(), 0);
    EXPECT_EQ(o.LogMaxEntries(), 32);
    EXPECT_EQ(o.TerminateAfterErrors(), 3);
    EXPECT_EQ(o.LogFile(), "");
    EXPECT_EQ(o.MailMethod(), 0);
    EXPECT_EQ(o.WebMethod(), 0);
    EXPECT_EQ(o.WebPort(), 0);
    EXPECT_EQ(o.DialogFlags(), 399);
    EXPECT_EQ(o.AutoCloseSeconds(), 0);
    EXPECT_EQ(o.ThreadFlags(), 15);
    EXPECT_EQ(o.BehaviourFlags(), 88);
    EXPECT_EQ(o.SpareByte(), 30);
    EXPECT_EQ(o.RepeatAction(), 2);
    EXPECT_EQ(o.RepeatCount(), 10);
    EXPECT_EQ(o.RepeatMinutes(), 1);
    EXPECT_TRUE(o.ReporterActive());
}

TEST(ModuleOptions, HasThe158BuiltInTexts) {
    const TRurudoModuleOptions o("", false);
    EXPECT_EQ(o.CustomTexts().size(), 158u);
    EXPECT_EQ(o.CustomText(0), "Information.");
    EXPECT_EQ(o.CustomText(3), "Error occurred");
    EXPECT_EQ(o.CustomText(4),
              "An error has occurred during program execution.\r\n"
              "Please read the following information for further details.");
    EXPECT_EQ(o.CustomText(33), "What were you doing when the problem happended (optional)?");
    EXPECT_EQ(o.CustomText(80), "Build #");
    EXPECT_EQ(o.CustomText(125), "&OK");
    EXPECT_EQ(o.CustomText(145), "Sorry, sending the message didn't work.");
    EXPECT_EQ(o.CustomText(146),
              "These BUG is just closed.\r\nContact the program support to obtain an update.");
    EXPECT_EQ(o.CustomText(153), "");
    EXPECT_EQ(o.CustomText(156), "The application seems to be frozen.");
    EXPECT_EQ(o.CustomText(157), "Invalid email.");
    // An index outside 0..157 reads as an empty string instead of failing.
    EXPECT_EQ(o.CustomText(158), "");
    EXPECT_EQ(o.CustomText(-1), "");
}

TEST(ModuleOptions, HasTheBuiltInPageTemplate) {
    const TRurudoModuleOptions o("", false);
    const std::string& page = o.HtmlTemplate();
    // rfind at position 0 checks that the page begins with this head.
    EXPECT_EQ(page.rfind("<html>\r\n  <head>\r\n  </head>\r\n", 0), 0u);
    EXPECT_NE(page.find("  <body TopMargin=10 LeftMargin=10>\r\n"), std::string::npos);
    // The page carries the <%HTML_TAG%> marker on its own line inside the font element.
    EXPECT_NE(page.find("<font face=\"Lucida Console, Courier\" size=\"2\">\r\n"
                        "            <%HTML_TAG%>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("<td nowrap>"), std::string::npos);
    // The page ends with </html> and has no line break after it.
    EXPECT_EQ(page.substr(page.size() - 7), "</html>");
}

TEST(ModuleOptions, LogMaxEntriesZeroIsStoredAsOne) {
    TRurudoModuleOptions o("", false);
    // Zero is stored as one, while a negative value is kept as it is.
    o.SetLogMaxEntries(0);
    EXPECT_EQ(o.LogMaxEntries(), 1);
    o.SetLogMaxEntries(-1);
    EXPECT_EQ(o.LogMaxEntries(), -1);
}

TEST(ModuleOptions, GeneralItemsKeep48Bits) {
    TRurudoModuleOptions o("", false);
    // Bits above 47 are dropped, so a value with all 64 bits set reads back as kAllGeneralItems.
    o.SetGeneralItems(~uint64_t{0});
    EXPECT_EQ(o.GeneralItems(), kAllGeneralItems);
    o.SetGeneralItems(uint64_t{1} << 47);
    // GeneralItem(n) reads bit n of the stored value.
    EXPECT_TRUE(o.GeneralItem(47));
    EXPECT_FALSE(o.GeneralItem(0));
}

TEST(ModuleOptions, AssignFromNothingFailsAndChangesNothing) {
    TRurudoModuleOptions o("", false);
    o.SetSmtpHost("mail.example.com");
    try {
        // nullptr throws before anything is copied, so the host set above survives.
        o.Assign(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Impossible to assign nil as TRurudoModuleOptions.");
    }
    EXPECT_EQ(o.SmtpHost(), "mail.example.com");
}

TEST(ModuleOptions, AssignCopiesOptionsFiltersAndTextsButNotTheHeader) {
    TRurudoModuleOptions source("/a", false);
    source.SetSmtpHost("smtp.example.com");
    source.SetWebUrl("https://example.com/upload");
    source.SetGeneralItems(0x123);
    source.SetText(7, "Pilha");
    source.ExceptionFilters().Add({true, "EAbort", "", 0, 0, 0, 0});
    source.SetReporterActive(false);

    // The target starts with a filter of its own and the publish flag, to show what Assign
    // replaces and what it keeps.
    TRurudoModuleOptions target("/b", true);
    target.ExceptionFilters().Add({false, "Other", "x", 1, 1, 1, 1});
    target.Assign(&source);
    // SameOptions holds even though ReporterActive differs, so the comparison leaves that switch
    // out.
    EXPECT_TRUE(target.SameOptions(source));
    EXPECT_EQ(target.CustomText(7), "Pilha");
    ASSERT_EQ(target.ExceptionFilters().Count(), 1u);
    // The filters are copied as new items and are not shared with the source.
    EXPECT_NE(&target.ExceptionFilters().Item(0), &source.ExceptionFilters().Item(0));
    // ReporterActive, the module file name and the publish flag are not taken from the source.
    EXPECT_TRUE(target.ReporterActive());
    EXPECT_EQ(target.ModuleFileName(), "/b");
    EXPECT_TRUE(target.PublishChanges());

    target.Assign(&target);
    EXPECT_TRUE(target.SameOptions(source));
}

TEST(ModuleOptions, SetDefaultsEmptiesTheFilters) {
    TRurudoModuleOptions o("", false);
    o.ExceptionFilters().Add({});
    o.SetMailMethod(2);
    o.SetText(0, "x");
    // SetDefaults resets the texts, the plain options and the filters alike, so the result equals
    // a freshly built object.
    o.SetDefaults();
    EXPECT_TRUE(o.SameOptions(TRurudoModuleOptions("", false)));
}

// Counts Changed calls, as the reporter's publishing would see them.
class CountingOptions : public TRurudoModuleOptions {
  public:
    using TRurudoModuleOptions::TRurudoModuleOptions;
    // Overrides the hook so that the tests count calls instead of publishing.
    void Changed() override { ++changes; }
    int changes = 0;
};

TEST(ModuleOptions, ChangedRunsOnlyForTheRunningModulesPublishingOptions) {
    const std::string self = TheRunningModule().fileName;
    ASSERT_FALSE(self.empty());

    // The object uses the running module's own name and the publish flag, so each setter, each
    // added filter and each set text calls Changed once.
    CountingOptions own(self, true);
    own.SetSmtpPort(587);
    EXPECT_EQ(own.changes, 1);
    own.ExceptionFilters().Add({});
    EXPECT_EQ(own.changes, 2);
    own.SetText(3, "Oops");
    EXPECT_EQ(own.changes, 3);

    // Without the publish flag, the same module's options call nothing.
    CountingOptions copy(self, false);
    copy.SetSmtpPort(587);
    EXPECT_EQ(copy.changes, 0);

    // With the flag but another module's name, nothing is called either.
    CountingOptions other("/usr/lib/libother.so", true);
    other.SetSmtpPort(587);
    EXPECT_EQ(other.changes, 0);
}

TEST(ModuleOptions, BulkOperationsChangeOnceAtTheirEnd) {
    CountingOptions own(TheRunningModule().fileName, true);
    // SetDefaults and Assign each change many options, yet each calls Changed only once.
    own.SetDefaults();
    EXPECT_EQ(own.changes, 1);
    TRurudoModuleOptions source("", false);
    own.Assign(&source);
    EXPECT_EQ(own.changes, 2);

    // Updates nest, and a change made while any update is open calls nothing.
    own.BeginUpdate();
    own.SetSmtpPort(1);
    own.SetSmtpHost("h");
    own.BeginUpdate();
    own.SetWebPort(2);
    own.EndUpdate();
    EXPECT_EQ(own.changes, 2);
    // Closing the outer update also calls nothing: the count is still 2 at that point, and the one
    // SetWebPort after it brings the count to 3.
    own.EndUpdate();
    EXPECT_EQ(own.UpdateCount(), 0);
    own.SetWebPort(3);
    EXPECT_EQ(own.changes, 3);
}

TEST(ModuleOptions, GetTextExpandsEnvironmentReferences) {
    TRurudoModuleOptions o("", false);
    // Overwrite is set so that the test's value wins over an inherited one, and the other name is
    // removed so that it is surely undefined.
    setenv("RD_TEST_USER", "Maria", 1);
    unsetenv("RD_TEST_MISSING");
    o.SetText(0, "Hello %RD_TEST_USER%, %RD_TEST_MISSING% 100% sure");
    // A defined %NAME% is replaced by its value, while an undefined reference and a lone % are
    // left as they are.
    EXPECT_EQ(o.GetText(0), "Hello Maria, %RD_TEST_MISSING% 100% sure");
    // An undefined name is skipped whole, so the "%" that closes it opens nothing.
    o.SetText(1, "%RD_TEST_MISSING%RD_TEST_USER%");
    EXPECT_EQ(o.GetText(1), "%RD_TEST_MISSING%RD_TEST_USER%");
    o.SetText(2, "%%RD_TEST_USER%%");
    // Doubled % signs around a name leave the whole text unchanged.
    EXPECT_EQ(o.GetText(2), "%%RD_TEST_USER%%");
    o.SetText(3, "%RD_TEST_USER%%RD_TEST_USER%");
    // Two references placed back to back are both expanded.
    EXPECT_EQ(o.GetText(3), "MariaMaria");
    o.SetText(4, "50% off");
    EXPECT_EQ(o.GetText(4), "50% off");
    // CustomText returns the stored text, and only GetText expands it.
    EXPECT_EQ(o.CustomText(0), "Hello %RD_TEST_USER%, %RD_TEST_MISSING% 100% sure");
    EXPECT_EQ(o.GetText(500), "");
}

TEST(ModuleOptions, GetTextStopsAtTheFirstNul) {
    TRurudoModuleOptions o("", false);
    o.SetText(5, std::string("General\0hidden", 14));
    // The explicit length stores the NUL byte and the hidden part, and GetText drops everything
    // from the NUL onward.
    EXPECT_EQ(o.GetText(5), "General");
}

TEST(ModuleOptions, CurrentOptionsNeedARunningReporter) {
    // nullptr withdraws any served options, so the call below has nothing to return.
    ServeRunningModuleOptions(nullptr);
    try {
        CurrentRudevuDidOptions();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& error) {
        EXPECT_STREQ(error.what(),
                     "\r\nCannot use 'CurrentRudevuDidOptions' function without activate "
                     "RudevuDid.\r\nTo activate RudevuDid use the new IDE \"Project/RudevuDid "
                     "Options...\" menu.");
    }
}

TEST(ModuleOptions, CurrentOptionsAreWhatTheReporterServesUntilItTakesThemBack) {
    TRurudoModuleOptionsEx own(TheRunningModule().fileName, false);
    ServeRunningModuleOptions(&own);
    // The served object itself is returned, not a copy.
    EXPECT_EQ(&CurrentRudevuDidOptions(), &own);
    ServeRunningModuleOptions(nullptr);
    EXPECT_THROW(CurrentRudevuDidOptions(), EAssertionFailed);
}

TEST(ModuleOptions, TheRunningModulesOptionsDriveTheWatchdogTheyWereMadeWith) {
    testing::RecordingWatchdog watchdog;
    {
        // A copy only stores the value, whatever it was made with.
        TRurudoModuleOptionsEx copy(TheRunningModule().fileName, false, watchdog.Control());
        copy.SetFreezeDetection(true);
        EXPECT_EQ(watchdog.starts + watchdog.stops, 0);
    }
    {
        // Options made without a control switch nothing, and fail in nothing.
        TRurudoModuleOptionsEx unwatched(TheRunningModule().fileName, true);
        unwatched.BeginUpdate();
        EXPECT_NO_THROW(unwatched.SetFreezeDetection(true));
        EXPECT_NO_THROW(unwatched.SetReporterActive(false));
    }
    // Publishing is not wanted here: its shared block is tested on its own.
    TRurudoModuleOptionsEx own(TheRunningModule().fileName, true, watchdog.Control());
    // BeginUpdate holds back publishing, yet the watchdog below still follows each change at once.
    own.BeginUpdate();
    own.SetFreezeDetection(true);
    EXPECT_EQ(watchdog.starts, 1);
    own.SetReporterActive(false);
    // Deactivating the reporter stops the watchdog while freeze detection stays on, and
    // reactivating starts it again.
    EXPECT_EQ(watchdog.stops, 1);
    own.SetReporterActive(true);
    EXPECT_EQ(watchdog.starts, 2);
    own.SetFreezeDetection(false);
    // Turning freeze detection off stops it.
    EXPECT_EQ(watchdog.stops, 2);
}

// Class hierarchies that filters match along.
struct AppError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct DatabaseError : AppError {
    using AppError::AppError;
};
struct Reported {
    virtual ~Reported() = default;
};
struct MixedError : Reported, DatabaseError {
    MixedError() : DatabaseError("mixed") {}
};

TEST(ExceptionFilters, AncestryFollowsTheRuntimeTypeInformation) {
    // Names come demangled with the most derived class first, each class followed by its bases up
    // to std::exception.
    EXPECT_EQ(ExceptionClassAncestry(typeid(DatabaseError)),
              (std::vector<std::string>{"rudevudid::capture::(anonymous namespace)::DatabaseError",
                                        "rudevudid::capture::(anonymous namespace)::AppError",
                                        "std::runtime_error", "std::exception"}));
    const auto mixed = ExceptionClassAncestry(typeid(MixedError));
    // The six names are MixedError, then its first base Reported, then the four names of the
    // DatabaseError chain ending in std::exception.
    ASSERT_EQ(mixed.size(), 6u);
    EXPECT_EQ(mixed[1], "rudevudid::capture::(anonymous namespace)::Reported");
    EXPECT_EQ(mixed[5], "std::exception");
    // A type without bases gives just its own name.
    EXPECT_EQ(ExceptionClassAncestry(typeid(int)), std::vector<std::string>{"int"});
    EXPECT_EQ(
        ExceptionClassAncestry(typeid(std::out_of_range)),
        (std::vector<std::string>{"std::out_of_range", "std::logic_error", "std::exception"}));
}

TEST(ExceptionFilters, TheFirstActiveFilterOfTheRightScopeAndClassApplies) {
    TRurudoModuleOptions o("", false);
    auto& filters = o.ExceptionFilters();
    filters.Add({false, "std::exception", "inactive", 0, 0, 0, 0});
    // Leading and trailing spaces and the letter case of a class name do not stop it from
    // matching.
    filters.Add({true, "  std::LOGIC_error ", "logic", kFilterScopeHandled, 2, 2, 0});
    filters.Add({true, "std::exception", "any", kFilterScopeUnhandled, 3, 2, 1});
    const auto ancestry = ExceptionClassAncestry(typeid(std::out_of_range));

    // For a handled exception, the inactive first filter is skipped and the handled-scope
    // logic_error filter is the first that fits.
    const TRurudoExceptionFilter* handled = o.MatchingFilter(ancestry, true);
    ASSERT_NE(handled, nullptr);
    EXPECT_EQ(handled->FilterMessage, "logic");
    // For an unhandled exception, the handled-only filter is skipped by scope, and the
    // std::exception filter matches through the ancestry.
    const TRurudoExceptionFilter* unhandled = o.MatchingFilter(ancestry, false);
    ASSERT_NE(unhandled, nullptr);
    EXPECT_EQ(unhandled->FilterMessage, "any");

    // With stackOnly set, the filter that matched above no longer qualifies.
    EXPECT_EQ(o.MatchingFilter(ancestry, false, /*stackOnly=*/true), nullptr);
    EXPECT_EQ(o.MatchingFilter({"int"}, false), nullptr);
    // Turning the filters off makes every lookup return nullptr, whatever filters are stored.
    o.SetFiltersEnabled(false);
    EXPECT_EQ(o.MatchingFilter(ancestry, false), nullptr);
}

TEST(ExceptionFilters, DeletingAndClearing) {
    TRurudoModuleOptions o("", false);
    auto& filters = o.ExceptionFilters();
    filters.Add({true, "A", "", 0, 0, 0, 0});
    filters.Add({true, "B", "", 0, 0, 0, 0});
    // Deleting moves each later filter down one index.
    filters.Delete(0);
    ASSERT_EQ(filters.Count(), 1u);
    EXPECT_EQ(filters.Item(0).FilterClassName, "B");
    EXPECT_THROW(filters.Delete(1), std::out_of_range);
    filters.Clear();
    EXPECT_EQ(filters.Count(), 0u);
}

}  // namespace
}  // namespace rudevudid::capture
