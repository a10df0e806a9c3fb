#pragma once

#include <QByteArray>
#include <QString>

// The plaintext every synced file travels in before it is sealed:
// a 4-byte big-endian length N, N bytes of compact JSON {"path": ...}, then
// the file's bytes unchanged.
QByteArray packPayload(const QString& relativePath, const QByteArray& bytes);

// False for a payload shorter than 4 bytes, one whose header runs past its
// end, or one without a non-empty "path" string. The path is not checked here.
bool unpackPayload(const QByteArray& payload, QString& relativePath, QByteArray& bytes);

// SHA-256 as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray& bytes);
