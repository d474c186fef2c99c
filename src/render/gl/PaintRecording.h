// A paint device that records what a painter draws on it (state changes and drawing calls, with
// copies of paths, pens and images) to be replayed later, on another thread, onto a raster image of
// the same size: the same calls reach the raster engine as when drawn there directly.
#pragma once

#include <QBrush>
#include <QImage>
#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <atomic>
#include <memory>
#include <variant>
#include <vector>

class TPaintRecording;

class TRecordingEngine : public QPaintEngine {
public:
    explicit TRecordingEngine(TPaintRecording& Rec);
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& State) override;
    void drawPath(const QPainterPath& Path) override;
    void drawRects(const QRectF* Rects, int Count) override;
    void drawRects(const QRect* Rects, int Count) override;
    void drawLines(const QLineF* Lines, int Count) override;
    void drawLines(const QLine* Lines, int Count) override;
    void drawEllipse(const QRectF& R) override;
    void drawEllipse(const QRect& R) override;
    void drawPoints(const QPointF* Points, int Count) override;
    void drawPoints(const QPoint* Points, int Count) override;
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override;
    void drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode) override;
    void drawImage(const QRectF& R, const QImage& Image, const QRectF& SR, Qt::ImageConversionFlags Flags) override;
    void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& SR) override;
    void drawTiledPixmap(const QRectF& R, const QPixmap& Pm, const QPointF& P) override;
    void drawTextItem(const QPointF& P, const QTextItem& Item) override;
    Type type() const override { return QPaintEngine::User; }

private:
    TPaintRecording& FRec;
};

class TPaintRecording : public QPaintDevice {
public:
    // Of the size and resolution of Target (the image it will be replayed onto).
    explicit TPaintRecording(const QImage& Target);
    ~TPaintRecording() override;
    TPaintRecording(const TPaintRecording&) = delete;
    TPaintRecording& operator=(const TPaintRecording&) = delete;

    QPaintEngine* paintEngine() const override { return &FEngine; }
    // False when something was drawn that a replay would not draw the same (text, pixmaps): the
    // recording must then not be used.
    bool Faithful() const { return FFaithful; }
    size_t Size() const { return FOps.size(); }
    // True while every composition mode set was source over: laid over other layers in order, the
    // recording then gives what drawing it among them would, but for rounding.
    bool SourceOverOnly() const { return FSourceOverOnly; }
    // Replays onto P, a painter begun on an image like the target and not used otherwise. A Stop
    // set meanwhile ends the replay between two calls.
    void Replay(QPainter& P, const std::atomic<bool>* Stop = nullptr) const;

protected:
    int metric(PaintDeviceMetric M) const override;

private:
    friend class TRecordingEngine;
    struct TPenOp { QPen Pen; };
    struct TBrushOp { QBrush Brush; };
    struct TBrushOriginOp { QPointF Origin; };
    struct TBackgroundOp { QBrush Brush; };
    struct TBackgroundModeOp { Qt::BGMode Mode; };
    struct TTransformOp { QTransform T; };
    struct TClipEnabledOp { bool On; };
    struct TClipRegionOp { QRegion Region; Qt::ClipOperation Op; };
    struct TClipPathOp { QPainterPath Path; Qt::ClipOperation Op; };
    struct THintsOp { QPainter::RenderHints Hints; };
    struct TCompositionOp { QPainter::CompositionMode Mode; };
    struct TOpacityOp { qreal Opacity; };
    // Drawn with the pen and brush in force (a missing one makes it a stroke or a fill).
    struct TPathOp { QPainterPath Path; bool Pen, Brush; };
    struct TRectsFOp { std::vector<QRectF> Rects; bool Pen; };
    struct TRectsOp { std::vector<QRect> Rects; bool Pen; };
    struct TLinesFOp { std::vector<QLineF> Lines; };
    struct TLinesOp { std::vector<QLine> Lines; };
    struct TEllipseFOp { QRectF R; };
    struct TEllipseOp { QRect R; };
    struct TPointsFOp { std::vector<QPointF> Points; };
    struct TPointsOp { std::vector<QPoint> Points; };
    struct TPolygonFOp { std::vector<QPointF> Points; QPaintEngine::PolygonDrawMode Mode; };
    struct TPolygonOp { std::vector<QPoint> Points; QPaintEngine::PolygonDrawMode Mode; };
    struct TImageOp { QRectF R; QImage Image; QRectF SR; Qt::ImageConversionFlags Flags; };
    using TOp = std::variant<TPenOp, TBrushOp, TBrushOriginOp, TBackgroundOp, TBackgroundModeOp, TTransformOp,
                             TClipEnabledOp, TClipRegionOp, TClipPathOp, THintsOp, TCompositionOp, TOpacityOp, TPathOp,
                             TRectsFOp, TRectsOp, TLinesFOp, TLinesOp, TEllipseFOp, TEllipseOp, TPointsFOp, TPointsOp,
                             TPolygonFOp, TPolygonOp, TImageOp>;

    mutable TRecordingEngine FEngine;
    std::vector<TOp> FOps;
    QPen FPen; // in force while recording
    QBrush FBrush;
    bool FFaithful = true;
    bool FSourceOverOnly = true;
    int FWidth = 0, FHeight = 0, FDpiX = 96, FDpiY = 96, FPhysDpiX = 96, FPhysDpiY = 96, FDepth = 32;
    qreal FDpr = 1;
};
