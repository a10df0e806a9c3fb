#pragma once

// Limits that every request to the sync server carries, whoever sends it:
// the sync run on its worker thread and the account requests on the GUI
// thread. QtCore and QtNetwork only.

#include <QtGlobal>

class QNetworkReply;

namespace SyncRequestLimits {

// The transfer time-out ends a request on silence only; a server that keeps
// sending a byte now and then would hold it for ever. Once this many
// transfer time-outs have passed since a request started, it ends as soon as
// fewer than MinAverageBytesPerSecond have moved (sent and received
// together) on average since its start.
constexpr int RequestDeadlineFactor = 10;
constexpr qint64 MinAverageBytesPerSecond = 4096;
// How often an armed request looks at its rate.
constexpr int DeadlineCheckMs = 1000;

// The rule itself: whether a request `elapsedMs` old that has moved
// `bytesMoved` bytes is to end. A transfer time-out of 0 or less (none)
// sets no deadline either.
bool isTooSlow(qint64 elapsedMs, qint64 bytesMoved, int transferTimeoutMs);

} // namespace SyncRequestLimits

// Watches `reply` from now on (call it right after sending, on the reply's
// thread) and aborts it when SyncRequestLimits::isTooSlow says so, checked
// once a second. The abort ends the reply as a time-out does
// (OperationCanceledError, no status); requestDeadlinePassed() tells the two
// apart.
void armRequestDeadline(QNetworkReply* reply, int transferTimeoutMs);
bool requestDeadlinePassed(const QNetworkReply* reply);

// Aborts `reply` once its body, declared (Content-Length) or waiting to be
// read, passes `budget` bytes. For replies read whole at the end, whose body
// stays in the reply's buffer until then; replyTooLarge() tells why it ended.
void limitReplySize(QNetworkReply* reply, qint64 budget);
bool replyTooLarge(const QNetworkReply* reply);
