/*
 * Writes a gradient as a shading object plus the functions that give its colour for t from 0 to 1.
 * Both public methods check their input, build the coordinate text and pass it to BuildShading,
 * which writes the objects at once through the engine and returns the resource name. The engine
 * must therefore be saving, with no other object open.
 */
#include "render/pdf/QVPDFShadingUtils.h"
#include "render/pdf/QVPDFEngine.h"

namespace {
QByteArray ColorText(uint32_t c)
{
    // Each channel is divided by 255 and the top byte is ignored: 0xFFFF8000 gives "1 0.501961 0".
    return FormatPdfNumber(((c >> 16) & 0xFF) / 255.0) + ' ' + FormatPdfNumber(((c >> 8) & 0xFF) / 255.0) + ' ' +
           FormatPdfNumber((c & 0xFF) / 255.0);
}
} // namespace

QByteArray TPdfGradientMaker::BuildLinearGradient(const TPointF& Pt1, const TPointF& Pt2,
                                                  const TGradientPoints* GPoints)
{
    if (!GPoints || !FEng || GPoints->size() < 2)
        return QByteArray();
    const QByteArray coords = FormatPdfNumber(Pt1.X) + ' ' + FormatPdfNumber(Pt1.Y) + ' ' + FormatPdfNumber(Pt2.X) +
                              ' ' + FormatPdfNumber(Pt2.Y);
    return BuildShading(2, coords, *GPoints, false);
}

QByteArray TPdfGradientMaker::BuildRadialGradient(const TPointF& cPt, float Rad, const TGradientPoints* GPoints)
{
    if (!GPoints || !FEng || GPoints->size() < 2)
        return QByteArray();
    const QByteArray c = FormatPdfNumber(cPt.X) + ' ' + FormatPdfNumber(cPt.Y);
    // Both circles share the centre and the first has radius 0, so t grows from the centre
    // outwards.
    return BuildShading(3, c + " 0 " + c + ' ' + FormatPdfNumber(Rad), *GPoints, true);
}

QByteArray TPdfGradientMaker::BuildShading(int ShadingType, const QByteArray& Coords, const TGradientPoints& pts,
                                           bool Reverse)
{
    const int n = int(pts.size());
    const QByteArray name = FEng->StartNewShadingObj();
    // The function's number is taken while the shading is still open, as the shading refers to it;
    // the function object itself starts only after CloseObj.
    const int32_t F = FEng->GetUnusedObjID();
    FEng->SaveToStream("/ShadingType " + QByteArray::number(ShadingType));
    FEng->SaveToStream("/AntiAlias true");
    FEng->SaveToStream("/ColorSpace /DeviceRGB");
    FEng->SaveToStream("/Function " + PdfObjRef(F));
    FEng->SaveToStream("/Coords [" + Coords + "]");
    FEng->SaveToStream("/Extend [true true]");
    FEng->CloseObj(true);

    QByteArray refs, bounds, encode;
    auto writeFunction = [&](uint32_t c0, uint32_t c1) {
        // Two points need a single function, which takes the number F itself. With more points
        // each segment gets its own number, and F is left for the stitching function below.
        const int32_t id = n == 2 ? F : FEng->GetUnusedObjID();
        FEng->StartObj(id, true);
        FEng->SaveToStream("/FunctionType 2");
        FEng->SaveToStream("/Domain [0.000 1.000]");
        FEng->SaveToStream("/C0 [" + ColorText(c0) + "]");
        FEng->SaveToStream("/C1 [" + ColorText(c1) + "]");
        FEng->SaveToStream("/N 1");
        FEng->CloseObj(true);
        if (!refs.isEmpty())
            refs += ' ';
        refs += PdfObjRef(id);
        if (!encode.isEmpty())
            encode += ' ';
        encode += "0 1";
    };
    auto addBound = [&](double b) {
        if (!bounds.isEmpty())
            bounds += ' ';
        bounds += FormatPdfNumber(b);
    };
    if (!Reverse) {
        for (int i = 1; i < n; ++i) {
            writeFunction(pts[size_t(i - 1)].Color, pts[size_t(i)].Color);
            // Only inner points become bounds, so n points give n - 1 functions and n - 2 bounds.
            // The first and last offsets are not read: their colours sit at t = 0 and t = 1.
            if (i < n - 1)
                addBound(pts[size_t(i)].Offset);
        }
    } else {
        // Walks the points backwards so that the bounds still rise. Offsets 0, 0.25, 1 give the
        // segment from point 2 to 1, the bound 0.75, then the segment from point 1 to 0.
        for (int i = n - 2; i >= 0; --i) {
            writeFunction(pts[size_t(i + 1)].Color, pts[size_t(i)].Color);
            if (i > 0)
                addBound(1 - double(pts[size_t(i)].Offset));
        }
    }
    if (n > 2) {
        FEng->StartObj(F, true);
        FEng->SaveToStream("/FunctionType 3");
        FEng->SaveToStream("/Domain [0.000 1.000]");
        FEng->SaveToStream("/Functions [" + refs + "]");
        FEng->SaveToStream("/Bounds [" + bounds + "]");
        FEng->SaveToStream("/Encode [" + encode + "]");
        FEng->CloseObj(true);
    }
    return name;
}
