#pragma once
// Small HTTP helpers of the online services over QtNetwork. Requests run to their end before the
// call returns, as a synchronous client does, but only network and timer events are
// processed meanwhile (no user input reaches the program), and every request has a time-out and a
// cap on what it takes, since the answer comes from outside. HttpGetTextLater returns at once.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QObject;
class QSslCertificate;

struct THttpLimits {
    int TimeoutMs = 15000;              // whole transfer, and no progress for this long
    int64_t MaxBytes = 4 * 1024 * 1024; // the answer is dropped beyond this
};

// GET of Url; true with the body as UTF-8 text when the body is not empty (whatever the status).
// Any failure gives false and an empty text.
bool HttpGetText(const QString& Url, QString& Text, const THttpLimits& Limits = THttpLimits());

// The same GET without waiting: Done gets the text (empty on any failure) from the event loop, unless
// Context has gone by then (the request goes with it).
void HttpGetTextLater(const QString& Url, QObject* Context, std::function<void(const QString&)> Done,
                      const THttpLimits& Limits = THttpLimits());

// Downloads Url into FilePath. False when either is empty (nothing touched). An existing file of
// that path is deleted first; a failed or over-long download leaves no file. RequireHttps refuses
// any other scheme.
bool DownloadURLToFile(const QString& Url, const QString& FilePath, bool RequireHttps = true,
                       const THttpLimits& Limits = THttpLimits());

// Tests: certificates trusted in addition to the system's (a loop-back server's own).
void SetHttpExtraCaCertificates(const QList<QSslCertificate>& Certs);
