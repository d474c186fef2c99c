/*
 * Lets client code make real TLS requests without leaving the machine. The constructor creates a
 * key and a certificate in a temporary folder, loads them, listens and registers the certificate
 * with the HTTP helpers; Ok turns true after the last step, so test it before using Url. Tests
 * fill Answers and read Requests, which Serve uses for each connection. Serving runs on the event
 * loop of the thread that made the object, so a client on that thread must keep the loop turning
 * while it waits.
 */
#pragma once
// A tiny HTTPS server on 127.0.0.1 for the online-service tests: a certificate made for the run
// (openssl), trusted only by this test program, and canned answers per path.
#include "shell/services/GetHttpUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

class TLoopbackHttps {
public:
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
    };

    TLoopbackHttps()
    {
        if (!Dir.isValid())
            return;
        const QString key = Dir.filePath("key.pem");
        const QString cert = Dir.filePath("cert.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return;
        QFile kf(key), cf(cert);
        if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly))
            return;
        const QSslKey sslKey(kf.readAll(), QSsl::Ec);
        const QList<QSslCertificate> certs = QSslCertificate::fromData(cf.readAll());
        if (sslKey.isNull() || certs.isEmpty())
            return;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setPrivateKey(sslKey);
        conf.setLocalCertificate(certs.first());
        // Concerns client certificates, which the server does not ask for; clients still check the
        // server's own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        Server.setSslConfiguration(conf);
        QObject::connect(&Server, &QTcpServer::pendingConnectionAvailable, &Server, [this] { Serve(); });
        // Port 0 lets the system pick a free one, which Url reads back from the server.
        if (!Server.listen(QHostAddress::LocalHost, 0))
            return;
        SetHttpExtraCaCertificates(certs);
        Ok = true;
    }
    // Takes the certificate away again so that later tests in this program do not go on trusting
    // it.
    ~TLoopbackHttps() { SetHttpExtraCaCertificates({}); }

    QString Url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(Server.serverPort()).arg(path);
    }

    bool Ok = false;
    QMap<QString, TAnswer> Answers;
    QStringList Requests;

private:
    void Serve()
    {
        while (QTcpSocket* s = Server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // A request may arrive in pieces, so they are gathered in a property of the socket
                // until the blank line that ends the headers. A request body is not waited for.
                QByteArray req = s->property("req").toByteArray() + s->readAll();
                s->setProperty("req", req);
                if (!req.contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> first = req.left(req.indexOf("\r\n")).split(' ');
                const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
                Requests.append(path);
                // A path without an entry answers 404 with an empty body; tests remove an entry to
                // get this.
                const TAnswer a = Answers.value(path, TAnswer{404, QByteArray()});
                QByteArray resp = "HTTP/1.1 " + QByteArray::number(a.Status) +
                                  " X\r\nContent-Length: " + QByteArray::number(a.Body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + a.Body;
                s->write(resp);
                // Closes after the pending bytes are written, so the answer is not cut short.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    QTemporaryDir Dir;
    QSslServer Server;
};
