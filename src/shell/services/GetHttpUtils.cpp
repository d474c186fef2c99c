#include "shell/services/GetHttpUtils.h"

#include "foundation/LogClass.h"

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

static QList<QSslCertificate>& ExtraCaCerts()
{
    static QList<QSslCertificate> certs;
    return certs;
}

void SetHttpExtraCaCertificates(const QList<QSslCertificate>& Certs) { ExtraCaCerts() = Certs; }

namespace {
// Runs one GET to its end; Sink receives the body in pieces and may refuse more (false).
bool RunGet(const QUrl& url, const THttpLimits& limits, const std::function<bool(const QByteArray&)>& sink)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty())
        return false;
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (url.scheme() == QLatin1String("https") && !ExtraCaCerts().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(ExtraCaCerts());
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = nam.get(request);
    bool ok = true;
    int64_t total = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        total += chunk.size();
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
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (ok && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        total += rest.size();
        ok = total <= limits.MaxBytes && sink(rest);
    }
    // An HTTP error status still has a body worth reading; a transport failure has none.
    const QNetworkReply::NetworkError err = reply->error();
    if (err != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        ok = false;
    if (err == QNetworkReply::OperationCanceledError || err == QNetworkReply::TimeoutError)
        ok = false;
    delete reply;
    return ok;
}
} // namespace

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
        if (QFile::exists(FilePath) && !QFile::remove(FilePath))
            return false;
        const QUrl url(Url);
        if (RequireHttps && url.scheme() != QLatin1String("https")) {
            LogMsg(QStringLiteral("Download refused (not https): ") + Url);
            return false;
        }
        QSaveFile file(FilePath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        int64_t written = 0;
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
