#pragma once
// Helpers for PDF tests: the cross-reference table checked against the bytes, and a real reader
// (poppler's pdfinfo and pdftoppm) run when it is installed.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace corvane::test {

// Every in-use entry of the table points at "<n> 0 obj", for n = 1 .. Size - 1, and startxref
// points at "xref".
inline ::testing::AssertionResult XrefMatchesObjects(const QByteArray& pdf)
{
    const qsizetype sx = pdf.lastIndexOf("startxref\r\n");
    if (sx < 0)
        return ::testing::AssertionFailure() << "no startxref";
    const qsizetype numStart = sx + 11;
    const qsizetype numEnd = pdf.indexOf("\r\n", numStart);
    bool ok = false;
    const qsizetype xref = pdf.mid(numStart, numEnd - numStart).toLongLong(&ok);
    if (!ok || !pdf.mid(xref).startsWith("xref\r\n0 "))
        return ::testing::AssertionFailure() << "startxref does not point at the table";
    const qsizetype countStart = xref + 8;
    const int size = pdf.mid(countStart, pdf.indexOf("\r\n", countStart) - countStart).toInt();
    qsizetype line = pdf.indexOf("\r\n", countStart) + 2;
    if (pdf.mid(line, 20) != "0000000000 65535 f\r\n")
        return ::testing::AssertionFailure() << "bad free entry";
    for (int n = 1; n < size; ++n) {
        line += 20;
        const QByteArray entry = pdf.mid(line, 20);
        if (!entry.endsWith(" 00000 n\r\n"))
            return ::testing::AssertionFailure() << "bad entry for object " << n;
        const qsizetype off = entry.left(10).toLongLong();
        const QByteArray want = QByteArray::number(n) + " 0 obj";
        if (pdf.mid(off, want.size()) != want)
            return ::testing::AssertionFailure() << "entry " << n << " points at " << pdf.mid(off, 12).toStdString();
    }
    if (pdf.mid(line + 20, 9) != "trailer\r\n")
        return ::testing::AssertionFailure() << "table longer than its size";
    return ::testing::AssertionSuccess();
}

inline bool HavePoppler()
{
    return !QStandardPaths::findExecutable("pdftoppm").isEmpty() &&
           !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

// pdfinfo's output, with the reader's complaints on stderr collected in errors.
inline bool RunPdfInfo(const QString& file, QString* out, QString* errors)
{
    QProcess p;
    p.start("pdfinfo", {file});
    if (!p.waitForFinished(30000))
        return false;
    *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    *errors = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The first page rendered at dpi; a null image when the reader fails or complains.
inline QImage RenderPdf(const QString& file, double dpi, QString* errors)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", QString::number(dpi), "-singlefile", file, base});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QImage();
    *errors = QString::fromLocal8Bit(p.readAllStandardError());
    return QImage(base + ".png");
}

// qpdf's structural check of a written file; true when qpdf is installed and finds nothing wrong.
inline bool HaveQpdf() { return !QStandardPaths::findExecutable("qpdf").isEmpty(); }

inline ::testing::AssertionResult QpdfCheck(const QString& file)
{
    QProcess p;
    p.start("qpdf", {"--check", file});
    if (!p.waitForFinished(30000))
        return ::testing::AssertionFailure() << "qpdf did not finish";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << "qpdf --check: " << out.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace corvane::test
