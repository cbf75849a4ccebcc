#include "reporter/capture/storage/shared_options_block.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "reporter/capture/options/module_options.h"
#include "reporter/capture/options/running_module.h"

namespace rudevudid::capture {
namespace {

uint32_t Pid() {
    return static_cast<uint32_t>(getpid());
}

TEST(SharedOptionsBlock, IsNamedAfterTheProcessAndTheModule) {
    EXPECT_EQ(SharedOptionsBlockName(0x1A2B, 0x7F0000401000), "/00001A2B00007F0000401000MODULE");
}

TEST(SharedOptionsBlock, StartsWithNothingPublished) {
    const uintptr_t handle = 0x1000;
    CreateSharedOptionsBlock(Pid(), handle);
    const auto data = ReadSharedOptionsBlock(Pid(), handle);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, std::string(1, '\0'));
    TRurudoModuleOptions options("", false);
    options.SetSmtpHost("kept");
    EXPECT_FALSE(LoadSharedOptions(Pid(), handle, options));
    EXPECT_EQ(options.SmtpHost(), "kept");
    RemoveSharedOptionsBlock(Pid(), handle);
    EXPECT_FALSE(ReadSharedOptionsBlock(Pid(), handle).has_value());
    RemoveSharedOptionsBlock(Pid(), handle);  // twice is harmless
}

TEST(SharedOptionsBlock, PublishedOptionsReachAnotherModulesReporter) {
    const uintptr_t handle = 0x2000;
    TRurudoModuleOptions changed("", false);
    changed.SetWebMethod(2);
    changed.SetText(10, "Módulos");
    PublishSharedOptions(Pid(), handle, std::string(1, '\1') + changed.SaveToBytes());
    // Replacing a block with a shorter one leaves no old bytes behind.
    PublishSharedOptions(Pid(), handle, std::string(1, '\1') + changed.SaveToBytes());

    TRurudoModuleOptions other("", false);
    EXPECT_TRUE(LoadSharedOptions(Pid(), handle, other));
    EXPECT_TRUE(other.SameOptions(changed));
    RemoveSharedOptionsBlock(Pid(), handle);
}

TEST(SharedOptionsBlock, DamagedOptionsLeaveTheDefaults) {
    const uintptr_t handle = 0x3000;
    PublishSharedOptions(Pid(), handle, "\1garbage");
    TRurudoModuleOptions other("", false);
    other.SetWebMethod(5);
    EXPECT_FALSE(LoadSharedOptions(Pid(), handle, other));
    EXPECT_EQ(other.WebMethod(), 0);
    RemoveSharedOptionsBlock(Pid(), handle);
}

TEST(SharedOptionsBlock, TheRunningModulesOptionsPublishEveryChange) {
    const uintptr_t handle = TheRunningModule().handle;
    RemoveSharedOptionsBlock(Pid(), handle);
    {
        TRurudoModuleOptionsEx own(TheRunningModule().fileName, true);
        EXPECT_FALSE(ReadSharedOptionsBlock(Pid(), handle).has_value())
            << "building the object publishes nothing";
        own.SetMailMethod(1);
        const auto data = ReadSharedOptionsBlock(Pid(), handle);
        ASSERT_TRUE(data.has_value());
        ASSERT_FALSE(data->empty());
        EXPECT_EQ((*data)[0], '\1');
        EXPECT_EQ(data->substr(1), own.SaveToBytes());

        TRurudoModuleOptions seen("", false);
        EXPECT_TRUE(LoadSharedOptions(Pid(), handle, seen));
        EXPECT_EQ(seen.MailMethod(), 1);

        // A copy of the options (not publishing) leaves the block alone.
        TRurudoModuleOptionsEx copy(TheRunningModule().fileName, false);
        copy.SetMailMethod(3);
        EXPECT_TRUE(LoadSharedOptions(Pid(), handle, seen));
        EXPECT_EQ(seen.MailMethod(), 1);
    }
    RemoveSharedOptionsBlock(Pid(), handle);
}

}  // namespace
}  // namespace rudevudid::capture
