#pragma once

#include <QByteArray>
#include <QString>

// Where a version of a file comes from: the hash of the content its upload
// replaced ("" for a new file) and how many uploads lie behind it. Payloads
// of older programs carry neither: gen 0.
struct PayloadLineage {
    QString base;
    qint64 gen = 0;
};

// The plaintext every synced file travels in before it is sealed:
// a 4-byte big-endian length N, N bytes of compact JSON {"path": ...}, then
// the file's bytes unchanged.
QByteArray packPayload(const QString& relativePath, const QByteArray& bytes);

// The same with "base" and "gen" after "path" in the header; older readers
// look at "path" only.
QByteArray packPayload(const QString& relativePath, const QByteArray& bytes,
                       const PayloadLineage& lineage);

// False for a payload shorter than 4 bytes, one whose header runs past its
// end or is larger than the header budget, or one without a non-empty "path"
// string. The path is not checked here. A missing "base" reads as "", a
// missing or unusable "gen" as 0.
bool unpackPayload(const QByteArray& payload, QString& relativePath, QByteArray& bytes,
                   PayloadLineage* lineage = nullptr);

// A downloaded version is an older copy of what this computer holds: both
// sides know their generation, the download is not ahead of the local one,
// and it was not made from the local content. (The base alone would flag
// every computer that skipped versions, since the feed shows only the
// newest.)
bool isOlderThanLocal(qint64 gen, const QString& base, qint64 entryGen, const QString& entryHash);

// SHA-256 as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray& bytes);
