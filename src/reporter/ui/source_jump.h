#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace rudevudid::ui {

// The 376-byte record that asks a listening development environment to open a source line.
inline constexpr int kSourceJumpSize = 376;

// Built from a call-stack row: its Unit, Class and Procedure/Method columns (UTF-8, cut to 89
// bytes so each stays zero-terminated), the line number (the leading digits of the Line column)
// and the number in its square brackets (-1 when there is none), and the two values of the
// entry's module record. 32-bit numbers are little-endian.
QByteArray SourceJumpRecord(const QString& unit, const QString& className, const QString& procedure,
                            const QString& lineColumn, std::array<quint32, 2> moduleValues);

// The names of the sockets listeners bind in the abstract namespace, without the leading NUL.
QByteArray SourceJumpSocketName(int slot);

// Sends the record, one datagram each, to the four listening sockets; a socket nobody binds is
// skipped. Returns how many received it.
int SendSourceJump(const QByteArray& record);

}  // namespace rudevudid::ui
