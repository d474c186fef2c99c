/*
 * Runs HTTP GETs in two ways: RunGet waits in a local event loop and feeds the body to a sink,
 * while HttpGetTextLater collects it in handlers that live on after the call. HttpGetText and
 * DownloadURLToFile differ mainly in their sink, one appending to memory and the other writing a
 * file. Both ways build the request in MakeRequest, enforce the byte cap and the deadline by
 * aborting the reply, and let ReplyCounts have the last word.
 */
#include "shell/services/GetHttpUtils.h"

#include "foundation/base/LogClass.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <memory>

// Filled by SetHttpExtraCaCertificates and read whenever MakeRequest builds an https request, so a
// change affects later requests only.
static QList<QSslCertificate>& ExtraCaCerts()
{
    static QList<QSslCertificate> certs;
    return certs;
}

void SetHttpExtraCaCertificates(const QList<QSslCertificate>& Certs) { ExtraCaCerts() = Certs; }

namespace {
// QUrl lower-cases the scheme while parsing, so plain comparison is enough.
bool GettableUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

QNetworkRequest MakeRequest(const QUrl& url, const THttpLimits& limits)
{
    QNetworkRequest request(url);
    // This limit starts again whenever bytes move, so a slow trickle would never hit it; the
    // callers add a single-shot timer for the whole transfer.
    request.setTransferTimeout(limits.TimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (url.scheme() == QLatin1String("https") && !ExtraCaCerts().isEmpty()) {
        // Starting from the default configuration keeps the system's certificates; the extra ones
        // are only added.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(ExtraCaCerts());
        request.setSslConfiguration(ssl);
    }
    return request;
}

// Whether a finished reply's body counts: an HTTP error status still has a body worth reading; a
// transport failure, a cancel or a time-out has none.
bool ReplyCounts(QNetworkReply* reply)
{
    const QNetworkReply::NetworkError err = reply->error();
    if (err != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        return false;
    // A transfer aborted after its headers arrived already has a status and passes the test above,
    // so these two errors are ruled out by code. A plain 404 passes both tests.
    return err != QNetworkReply::OperationCanceledError && err != QNetworkReply::TimeoutError;
}

// Runs one GET to its end; Sink receives the body in pieces and may refuse more (false).
bool RunGet(const QUrl& url, const THttpLimits& limits, const std::function<bool(const QByteArray&)>& sink)
{
    if (!GettableUrl(url))
        return false;
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(MakeRequest(url, limits));
    bool ok = true;
    int64_t total = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        total += chunk.size();
        // The piece is counted before it is handed on, so the sink never sees bytes past the cap:
        // with MaxBytes 4194304 a body of exactly that size passes and one more byte aborts.
        if (total > limits.MaxBytes || !sink(chunk)) {
            ok = false;
            reply->abort();
        }
    });
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        ok = false;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(limits.TimeoutMs);
    // A reply that has already finished will not signal again, and the loop would then never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Bytes may still be unread when the reply finishes; they go through the same cap and sink,
    // but not after a refusal or time-out.
    if (ok && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        total += rest.size();
        ok = total <= limits.MaxBytes && sink(rest);
    }
    ok = ok && ReplyCounts(reply);
    // Deleting the reply also removes the handlers that refer to this function's locals.
    delete reply;
    return ok;
}
} // namespace

void HttpGetTextLater(const QString& Url, QObject* Context, std::function<void(const QString&)> Done,
                      const THttpLimits& Limits)
{
    const QUrl url(Url);
    // The manager, and with it the reply, the deadline and the connections, goes with Context.
    auto* nam = new QNetworkAccessManager(Context);
    if (!GettableUrl(url)) {
        // Even a refused address is answered from the event loop, so Done does not run before this
        // call has returned.
        QTimer::singleShot(0, nam, [nam, done = std::move(Done)] {
            nam->deleteLater();
            if (done)
                done(QString());
        });
        return;
    }
    QNetworkReply* reply = nam->get(MakeRequest(url, Limits));
    // The handlers run after this function has returned, so they share the body and the flag on
    // the heap.
    auto body = std::make_shared<QByteArray>();
    auto ok = std::make_shared<bool>(true);
    const int64_t max = Limits.MaxBytes;
    QObject::connect(reply, &QNetworkReply::readyRead, nam, [reply, body, ok, max] {
        *body += reply->readAll();
        if (body->size() > max) {
            *ok = false;
            // Aborting also emits finished, whose handler reads the flag, so the flag has to be
            // cleared first; the same holds for the deadline below.
            reply->abort();
        }
    });
    auto* deadline = new QTimer(nam);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, nam, [reply, ok] {
        *ok = false;
        reply->abort();
    });
    deadline->start(Limits.TimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, nam, [nam, reply, body, ok, max, done = std::move(Done)] {
        *body += reply->readAll();
        const bool counts = *ok && body->size() <= max && ReplyCounts(reply);
        // The manager owns the reply whose signal is being handled, so its deletion is put off
        // until control is back in the event loop.
        nam->deleteLater();
        if (done)
            done(counts ? QString::fromUtf8(*body) : QString());
    });
}

bool HttpGetText(const QString& Url, QString& Text, const THttpLimits& Limits)
{
    Text.clear();
    QByteArray body;
    try {
        if (!RunGet(QUrl(Url), Limits, [&body](const QByteArray& b) {
                body += b;
                return true;
            }))
            return false;
    } catch (...) {
        return false;
    }
    Text = QString::fromUtf8(body);
    return !Text.isEmpty();
}

bool DownloadURLToFile(const QString& Url, const QString& FilePath, bool RequireHttps, const THttpLimits& Limits)
{
    if (Url.isEmpty() || FilePath.isEmpty())
        return false;
    try {
        // The old file goes before the scheme is judged, so a refused address also leaves nothing
        // at this path.
        if (QFile::exists(FilePath) && !QFile::remove(FilePath))
            return false;
        const QUrl url(Url);
        if (RequireHttps && url.scheme() != QLatin1String("https")) {
            LogMsg(QStringLiteral("Download refused (not https): ") + Url);
            return false;
        }
        // The body goes to a temporary file that takes the name FilePath only on commit, so a
        // broken transfer is not mistaken for a finished one.
        QSaveFile file(FilePath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        int64_t written = 0;
        // A short write, as on a full disk, returns false and makes RunGet abort the transfer.
        const bool ok = RunGet(url, Limits, [&file, &written](const QByteArray& b) {
            written += b.size();
            return file.write(b) == b.size();
        });
        if (!ok || written == 0) {
            file.cancelWriting();
            return false;
        }
        return CommitSaveFile(file);
    } catch (...) {
        return false;
    }
}
