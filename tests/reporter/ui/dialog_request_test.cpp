/*
 * Checks DialogRequest::FromJson and the rules DialogRequest derives from its fields. Fields that
 * are missing or of the wrong type fall back to defaults, list rows are parsed, long message texts
 * are cut, and the send, screenshot and terminate options depend on the delivery methods and
 * flags.
 */
#include "reporter/ui/dialog_request.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace rudevudid::ui {
namespace {

// A non-number dialogFlags falls back to 399, and absent fields take their defaults. The texts
// array is padded to kTextCount, and the non-string entry at index 1 is replaced by its default
// text. A callStack that is not an array leaves the list empty.
TEST(DialogRequest, MissingAndWrongFieldsTakeTheirDefaults) {
    const DialogRequest request = DialogRequest::FromJson(
        {{"dialogFlags", "many"}, {"texts", QJsonArray{"Own 0", 5, "Own 2"}}, {"callStack", 3}});
    EXPECT_EQ(request.dialogFlags, 399);
    EXPECT_EQ(request.reportFlags, 0x30);
    EXPECT_EQ(request.terminateOperation, 2);
    ASSERT_EQ(request.texts.size(), DialogRequest::kTextCount);
    EXPECT_EQ(request.Text(0), "Own 0");
    EXPECT_EQ(request.Text(1), "Question.");
    EXPECT_EQ(request.Text(2), "Own 2");
    EXPECT_EQ(request.Text(157), "Invalid email.");
    EXPECT_TRUE(request.callStack.isEmpty());
}

// Array entries that are not objects are dropped, so four entries give three rows. Colour 9 comes
// back as 3 and icon 7 as -1. 4294967295 fits the unsigned 32-bit module value unchanged.
TEST(DialogRequest, ReadsRowsOfThePages) {
    const DialogRequest request = DialogRequest::FromJson(
        {{"callStack", QJsonArray{QJsonObject{{"kind", "group"}, {"text", "Main"}, {"colour", 9}},
                                  QJsonObject{{"kind", "separator"}},
                                  QJsonObject{{"kind", "row"},
                                              {"columns", QJsonArray{"a", "b"}},
                                              {"icon", 7},
                                              {"moduleValues", QJsonArray{4294967295.0, 2}}},
                                  "not a row"}}});
    ASSERT_EQ(request.callStack.size(), 3);
    EXPECT_EQ(request.callStack[0].kind, ListRow::Kind::kGroup);
    EXPECT_EQ(request.callStack[0].colour, 3);
    EXPECT_EQ(request.callStack[1].kind, ListRow::Kind::kSeparator);
    EXPECT_EQ(request.callStack[2].columns, (QStringList{"a", "b"}));
    EXPECT_EQ(request.callStack[2].icon, -1);
    EXPECT_EQ(request.callStack[2].moduleValues[0], 0xFFFFFFFFu);
    EXPECT_EQ(request.callStack[2].moduleValues[1], 2u);
}

// Both message and text are cut after 1000 characters or 15 lines, with "..." appended. A lone CR
// also counts as a line break, so twenty "a\r" keep fourteen "a\r", then "a", then "...".
TEST(DialogRequest, LongMessagesAreCutForTheDialogs) {
    struct Case {
        const char* name;
        QString message;
        QString shown;
    };
    const QString lines15 = QString("line\r\n").repeated(14) + "line";
    const Case cases[] = {
        {"short", "Access violation", "Access violation"},
        {"at the character limit", QString(1000, 'x'), QString(1000, 'x')},
        {"over the character limit", QString(1001, 'x'), QString(1000, 'x') + "..."},
        {"fifteen lines", lines15, lines15},
        {"sixteen lines", lines15 + "\r\nmore", lines15 + "..."},
        {"lone CRs and LFs", QString("a\r").repeated(20), QString("a\r").repeated(14) + "a..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogRequest::FromJson({{"message", c.message}}).message, c.shown);
        EXPECT_EQ(DialogRequest::FromJson({{"text", c.message}}).text, c.shown);
    }
}

// Sending needs a mail or web method, no duplicate already in the log, and dialog bit 0x80. The
// screenshot option also needs sendFlags 0x10 and dialog bit 0x100.
TEST(DialogRequest, WhatTheDialogsOffer) {
    struct Case {
        const char* name;
        int mailMethod, webMethod;
        bool alreadyLogged;
        int dialogFlags, sendFlags;
        bool send, screenshot;
    };
    static constexpr Case kCases[] = {
        {"no delivery method", 0, 0, false, 399, 0x51, false, false},
        {"mail", 1, 0, false, 399, 0x51, true, true},
        {"web", 0, 2, false, 399, 0x51, true, true},
        {"duplicate in the log", 1, 0, true, 399, 0x51, false, false},
        {"sending not offered", 1, 0, false, 399 & ~0x80, 0x51, false, false},
        {"no screenshot option", 1, 0, false, 399, 0x41, true, false},
        {"screenshot not offered", 1, 0, false, 399 & ~0x100, 0x51, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DialogRequest request = DialogRequest::FromJson({});
        request.mailMethod = c.mailMethod;
        request.webMethod = c.webMethod;
        request.alreadyLogged = c.alreadyLogged;
        request.dialogFlags = c.dialogFlags;
        request.sendFlags = c.sendFlags;
        EXPECT_EQ(request.SendOffered(), c.send);
        EXPECT_EQ(request.ScreenshotOffered(), c.screenshot);
    }
}

// Terminate is offered from four handled exceptions upwards, and never when terminateOperation is
// 0.
TEST(DialogRequest, TerminateIsOfferedAfterMoreErrorsThanTheLimit) {
    DialogRequest request = DialogRequest::FromJson({});
    request.exceptionsHandled = 3;
    EXPECT_FALSE(request.TerminateOffered());
    request.exceptionsHandled = 4;
    EXPECT_TRUE(request.TerminateOffered());
    request.terminateOperation = 0;
    EXPECT_FALSE(request.TerminateOffered());
}

}  // namespace
}  // namespace rudevudid::ui
