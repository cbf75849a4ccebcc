// The event entries that a module exports for the reporter of another module: the record
// crosses as plain data of the caller's size, flags and lists come back changed.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/listeners.h"
#include "reporter/live/module_entries.h"

namespace {

using rudevudid::capture::ExceptionAction;
using rudevudid::capture::TRudevuDidListener;
using rudevudid::capture::TRurudoExceptionRecord;

class ModuleEntriesTest : public ::testing::Test {
  protected:
    // Builds a record as a caller that knows every field would pass it, and registers listener_ so
    // that the RudevuDid_* entries below reach it; the destructor unregisters it so no later test
    // finds a destroyed listener still registered.
    ModuleEntriesTest() {
        ancestry_ = {"std::runtime_error", "std::exception"};
        record_.size = sizeof record_;
        record_.handledMark = 0;
        record_.isException = 1;
        record_.threadId = 42;
        record_.raiseAddress = 0x1234;
        record_.typeName = "std::runtime_error";
        record_.message = "from the other module";
        // The record only points into ancestry_'s buffer, so ancestry_ must outlive record_ and
        // must not grow once this is set.
        record_.ancestry = ancestry_.data();
        record_.ancestryCount = static_cast<std::uint32_t>(ancestry_.size());
        record_.reportText = "the report";
        rudevudid::capture::RegisterRudevuDidListener(&listener_);
    }
    ~ModuleEntriesTest() override { rudevudid::capture::UnregisterRudevuDidListener(&listener_); }

    std::vector<const char*> ancestry_;
    RudevuDidExceptionRecord record_{};
    TRudevuDidListener listener_;
};

// Whether the program's own code had caught the exception holds for every event of it, not only
// for the notify events.
TEST_F(ModuleEntriesTest, TheHandledMarkReachesEveryEvent) {
    // handled starts as the opposite of the expected value, so a listener that is never called
    // fails the check: with mark 1 it starts false and must turn true.
    for (const std::uint8_t mark : {0, 1}) {
        SCOPED_TRACE(int{mark});
        record_.handledMark = mark;
        bool handled = !mark;
        // A button click is not a notify event, which shows the mark reaching the other events
        // too.
        listener_.OnCustomButtonClick = [&](TRurudoExceptionRecord& record, bool&) {
            handled = record.handled;
        };
        std::uint8_t closeDialog = 0;
        RudevuDid_CustomButtonClickEvent(&record_, &closeDialog);
        EXPECT_EQ(handled, mark == 1);
    }
}

TEST_F(ModuleEntriesTest, AReceiverReadsOnlyTheFieldsWithinTheCallersSize) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* message;
        std::size_t ancestry;
        const char* reportText;
    };
    // Each size cuts the record at a field: with the cut at reportText the receiver sees an empty
    // report text, and with the cut at typeName it also sees no message and no ancestry, while the
    // address and thread id before the cut still arrive.
    const Case cases[] = {
        {"the whole record", sizeof(RudevuDidExceptionRecord), "from the other module", 2,
         "the report"},
        {"a caller that knew no report text", offsetof(RudevuDidExceptionRecord, reportText),
         "from the other module", 2, ""},
        {"a caller that knew only the address", offsetof(RudevuDidExceptionRecord, typeName), "", 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_.size = static_cast<std::uint32_t>(c.size);
        TRurudoExceptionRecord seen;
        std::string message;
        // 99 rather than 0, so the zero expected in the last case can only come from the listener.
        std::size_t ancestry = 99;
        listener_.OnExceptionNotify = [&](TRurudoExceptionRecord& record, bool&) {
            seen = record;
            message = record.raisedObject->message;
            ancestry = record.raisedObject->ancestry.size();
        };
        std::uint8_t handle = 1;
        RudevuDid_ExceptionNotifyEvent(&record_, &handle);
        EXPECT_EQ(seen.raiseAddress, 0x1234u);
        EXPECT_EQ(seen.threadId, 42u);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(ancestry, c.ancestry);
        EXPECT_EQ(seen.reportText, c.reportText);
        // Options and call stack are present whatever the caller's size.
        EXPECT_NE(seen.options, nullptr);
        EXPECT_NE(seen.callStack, nullptr);
    }
}

TEST_F(ModuleEntriesTest, FlagsComeBackAsTheListenersLeftThem) {
    // The listeners clear handle, refuse only the before-log action and ask for a retry; each
    // entry then writes the bool back into the caller's byte as 0 or 1.
    listener_.OnExceptionNotify = [](TRurudoExceptionRecord&, bool& handle) { handle = false; };
    listener_.OnExceptionActionNotify = [](TRurudoExceptionRecord&, ExceptionAction action,
                                           bool& execute) {
        execute = action != rudevudid::capture::kActionBeforeLog;
    };
    listener_.OnExceptionErrorNotify = [](TRurudoExceptionRecord&, ExceptionAction, bool& retry) {
        retry = true;
    };
    std::uint8_t handle = 1;
    RudevuDid_ExceptionNotifyEvent(&record_, &handle);
    EXPECT_EQ(handle, 0);
    std::uint8_t execute = 1;
    RudevuDid_ExceptionActionNotifyEvent(&record_, rudevudid::capture::kActionBeforeLog, &execute);
    EXPECT_EQ(execute, 0);
    execute = 1;
    RudevuDid_ExceptionActionNotifyEvent(&record_, rudevudid::capture::kActionAfterLog, &execute);
    EXPECT_EQ(execute, 1);
    std::uint8_t retry = 0;
    RudevuDid_ExceptionErrorNotifyEvent(&record_, rudevudid::capture::kActionAfterLog, &retry);
    EXPECT_EQ(retry, 1);
}

// The listener's exception does not leave the entry, and the handle flag keeps the value it had
// before the call.
TEST_F(ModuleEntriesTest, AListenersFailureStaysInItsModule) {
    listener_.OnExceptionNotify = [](TRurudoExceptionRecord&, bool&) {
        throw std::runtime_error("listener failed");
    };
    std::uint8_t handle = 1;
    EXPECT_NO_THROW(RudevuDid_ExceptionNotifyEvent(&record_, &handle));
    EXPECT_EQ(handle, 1);
}

TEST_F(ModuleEntriesTest, ListsComeBackWholeThroughTheCallersReplace) {
    listener_.OnAttachedFilesRequest = [](TRurudoExceptionRecord&,
                                          std::vector<std::string>& files) {
        files.erase(files.begin());
        files.push_back("/tmp/added.txt");
    };
    // The listener drops the first file and adds one, so the expected result is second.txt then
    // added.txt.
    std::vector<std::string> files{"/tmp/first.txt", "/tmp/second.txt"};
    const rudevudid::capture::ModuleTextLines items(files);
    // The caller hands its lines, with files as owner and a replace function; the entry passes the
    // listener's whole edited list back through that function, which overwrites files.
    RudevuDidModuleTextList list{sizeof list, items.Items(), items.Count(), &files,
                                 [](void* owner, const char* const* lines, std::uint32_t count) {
                                     *static_cast<std::vector<std::string>*>(owner) =
                                         rudevudid::capture::LinesOf(lines, count);
                                 }};
    RudevuDid_AttachedFilesRequestEvent(&record_, &list);
    EXPECT_EQ(files, (std::vector<std::string>{"/tmp/second.txt", "/tmp/added.txt"}));
}

}  // namespace
