/*
 * Checks SourceJumpRecord's fixed-size byte layout and SendSourceJump's delivery over Unix
 * datagram sockets. TextAt and IntAt read the record's fields at fixed offsets, and Listener binds
 * chosen slots so the test can read back what each one received.
 */
#include "reporter/ui/source_jump.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtEndian>
#include <cstring>

namespace rudevudid::ui {
namespace {

// Stops at 90 bytes, so a field without a zero terminator is never read past its end.
QByteArray TextAt(const QByteArray& record, int offset) {
    return QByteArray(record.constData() + offset, int(qstrnlen(record.constData() + offset, 90)));
}

qint32 IntAt(const QByteArray& record, int offset) {
    return qFromLittleEndian<qint32>(record.constData() + offset);
}

// The line text becomes a number and a bracketed offset: "123[4]" gives 123 and 4, "77" and "9[x]"
// give offset -1, and the blanks around " 15[0] " are ignored.
TEST(SourceJumpRecord, PlacesTheRowsFields) {
    struct Case {
        const char* line;
        qint32 number;
        qint32 offset;
    };
    static constexpr Case kCases[] = {
        {"123[4]", 123, 4}, {"77", 77, -1}, {"9[x]", 9, -1}, {" 15[0] ", 15, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const QByteArray record =
            SourceJumpRecord("print_run.cpp", "TForm1", "Imprimir", c.line, {0x11223344u, 7u});
        ASSERT_EQ(record.size(), kSourceJumpSize);
        // The first 90 bytes stay zero. The three names follow at 90, 180 and 270, then four
        // little-endian integers start at 360.
        EXPECT_EQ(QByteArray(record.constData(), 90), QByteArray(90, '\0'));
        EXPECT_EQ(TextAt(record, 90), "print_run.cpp");
        EXPECT_EQ(TextAt(record, 180), "TForm1");
        EXPECT_EQ(TextAt(record, 270), "Imprimir");
        EXPECT_EQ(IntAt(record, 360), c.number);
        EXPECT_EQ(IntAt(record, 364), c.offset);
        EXPECT_EQ(IntAt(record, 368), 0x11223344);
        EXPECT_EQ(IntAt(record, 372), 7);
    }
}

// A 200-character name is cut to 89 bytes, so its field's last byte, 270 + 89 = 359, stays zero.
TEST(SourceJumpRecord, LongNamesStayZeroTerminated) {
    const QByteArray record = SourceJumpRecord("", "", QString(200, 'p'), "1", {0, 0});
    EXPECT_EQ(TextAt(record, 270).size(), 89);
    EXPECT_EQ(record[359], '\0');
}

// A listener bound where a development environment would bind.
class Listener {
  public:
    // Binds in the abstract namespace. sun_path[0] stays zero from the value-initialisation, and
    // the address length counts that zero plus the name, with no terminator.
    explicit Listener(int slot) : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const QByteArray name = SourceJumpSocketName(slot);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address),
                      socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
    }
    ~Listener() { close(fd_); }
    bool Bound() const { return bound_; }
    QByteArray Receive() const {
        QByteArray buffer(1024, '\0');
        // MSG_DONTWAIT returns at once on an empty slot instead of blocking the test.
        const ssize_t got = recv(fd_, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        return got < 0 ? QByteArray() : buffer.left(got);
    }

  private:
    int fd_;
    bool bound_ = false;
};

TEST(SendSourceJump, ReachesTheListeningSlotsAndSkipsTheOthers) {
    Listener second(1);
    Listener fourth(3);
    ASSERT_TRUE(second.Bound());
    ASSERT_TRUE(fourth.Bound());
    const QByteArray record = SourceJumpRecord("unit.cpp", "", "main", "10[2]", {0, 0});
    // Only slots 1 and 3 are bound, so 2 is expected.
    EXPECT_EQ(SendSourceJump(record), 2);
    EXPECT_EQ(second.Receive(), record);
    EXPECT_EQ(fourth.Receive(), record);
}

}  // namespace
}  // namespace rudevudid::ui
