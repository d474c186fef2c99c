// Saves and opens design files (".kvr": the body and a preview in a ZIP archive) of 10,000 and
// 100,000 seeded shapes and sets each beside its floor measured in the same run: saving beside
// writing the body plus zlib's default deflate of its bytes, opening beside reading the body plus
// inflating it. Least of several runs. Also prints the deflate time at the highest level, for
// comparison. Usage: design_file_bench [runs, default 3] [largest shape count, default 100000]
#include "BenchDesign.h"
#include "editor/KvrArchive.h"
#include "platform/Stream.h"
#include <QBuffer>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

QByteArray Body(TShapeDoc& doc)
{
    ResetRecordIDCounter();
    TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.Data();
}

QByteArray Deflate(const QByteArray& in, int level)
{
    uLongf len = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()),
                  uLong(in.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(len));
    return out;
}

struct TRow {
    double BodyWrite = 1e300, Deflate6 = 1e300, Deflate9 = 1e300, Save = 1e300;
    double BodyRead = 1e300, Inflate = 1e300, Open = 1e300;
    qsizetype BodyBytes = 0, FileBytes = 0;
    bool Same = true;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int largest = argc > 2 ? std::max(10, std::atoi(argv[2])) : 100000;
    // The preview the program stores: a 600-pixel PNG.
    QByteArray preview;
    {
        QImage img(600, 600, QImage::Format_RGB32);
        img.fill(Qt::white);
        QBuffer buf(&preview);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    std::vector<int> sizes{largest / 10, largest};
    std::vector<TRow> rows;
    for (int n : sizes) {
        TRow row;
        auto doc = bench_design::MakeDoc(n);
        for (int r = 0; r < runs; ++r) {
            auto t0 = Clock::now();
            const QByteArray body = Body(*doc);
            auto t1 = Clock::now();
            row.BodyWrite = std::min(row.BodyWrite, Ms(t0, t1));
            const QByteArray z6 = Deflate(body, Z_DEFAULT_COMPRESSION);
            auto t2 = Clock::now();
            row.Deflate6 = std::min(row.Deflate6, Ms(t1, t2));
            Deflate(body, Z_BEST_COMPRESSION);
            auto t3 = Clock::now();
            row.Deflate9 = std::min(row.Deflate9, Ms(t2, t3));

            // Save: the body, then the archive with the preview.
            t0 = Clock::now();
            QByteArray archive;
            const bool built = BuildKvrArchive(Body(*doc), preview, archive);
            t1 = Clock::now();
            row.Save = std::min(row.Save, Ms(t0, t1));
            row.BodyBytes = body.size();
            row.FileBytes = archive.size();

            // Floors for opening: inflating the body's bytes, reading the body from memory.
            t0 = Clock::now();
            QByteArray plain(body.size(), Qt::Uninitialized);
            uLongf plainLen = uLongf(plain.size());
            uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLen, reinterpret_cast<const Bytef*>(z6.constData()),
                       uLong(z6.size()));
            t1 = Clock::now();
            row.Inflate = std::min(row.Inflate, Ms(t0, t1));
            {
                TMemoryStream ms(QByteArray{body});
                ms.SetPosition(0);
                t0 = Clock::now();
                auto back = TShapeDoc::LoadDocFromStream(&ms);
                t1 = Clock::now();
                row.BodyRead = std::min(row.BodyRead, Ms(t0, t1));
                row.Same = row.Same && back && back->ShapeList()->Count() == n;
            }
            // Open: the archive's body, then the document.
            t0 = Clock::now();
            QByteArray read;
            const bool ok = ReadKvrBody(archive, read) == TKvrReadStatus::Ok;
            TMemoryStream ms(std::move(read));
            ms.SetPosition(0);
            auto opened = ok ? TShapeDoc::LoadDocFromStream(&ms) : TRefPtr<TShapeDoc>();
            t1 = Clock::now();
            row.Open = std::min(row.Open, Ms(t0, t1));
            // The body comes back byte for byte and opens with every shape.
            row.Same = row.Same && built && plainLen == uLongf(body.size()) && ms.Data() == body && opened &&
                       opened->ShapeList()->Count() == n;
        }
        rows.push_back(row);
        const double saveFloor = row.BodyWrite + row.Deflate6, openFloor = row.BodyRead + row.Inflate;
        std::printf("%7d shapes  body %9lld bytes  file %9lld bytes  %s\n", n, static_cast<long long>(row.BodyBytes),
                    static_cast<long long>(row.FileBytes), row.Same ? "reads back the same" : "MISMATCH");
        std::printf("  save %8.1f ms  floor %8.1f ms (body write %7.1f + deflate %7.1f; at level 9 %7.1f)  ratio %5.2f\n",
                    row.Save, saveFloor, row.BodyWrite, row.Deflate6, row.Deflate9, row.Save / saveFloor);
        std::printf("  open %8.1f ms  floor %8.1f ms (body read  %7.1f + inflate %7.1f)  ratio %5.2f\n", row.Open,
                    openFloor, row.BodyRead, row.Inflate, row.Open / openFloor);
    }
    const double k = std::log(double(sizes[1]) / sizes[0]);
    std::printf("growth %d -> %d shapes: save n^%.2f, open n^%.2f\n", sizes[0], sizes[1],
                std::log(rows[1].Save / rows[0].Save) / k, std::log(rows[1].Open / rows[0].Open) / k);
    return rows[0].Same && rows[1].Same ? 0 : 1;
}
