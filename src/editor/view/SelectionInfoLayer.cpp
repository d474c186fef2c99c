// The transform box and the selection's description on layer 220.
#include "editor/view/SelectionInfoLayer.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/TextShapes.h"
#include "document/WarpedShape.h"
#include "editor/view/EditorHost.h"
#include "editor/view/OverlayLayers.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLLayerUtils.h"
#include "render/gl/GLRepoClass.h"

#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace SelectionInfoLayer {

// Maps a cut tool number to its bracketed, translated tag. Tool numbers outside the six cases give
// an empty string, which SelectionInfoText reads as the sign to append nothing, so a new tool
// stays unmarked until it gets a case here.
QString ToolTag(int32_t ToolNo)
{
    switch (ToolNo) {
    case ctFold: return TransStr(QStringLiteral("(__Fold__)"));
    case ctCut: return TransStr(QStringLiteral("(__Cut__)"));
    case ctFoldPrint: return TransStr(QStringLiteral("(__Fold+Prn__)"));
    case ctCutPrint: return TransStr(QStringLiteral("(__Cut+Prn__)"));
    case ctPerf: return TransStr(QStringLiteral("(__Full cut (perf)__)"));
    case ctPerfPrint: return TransStr(QStringLiteral("(__Perf+Prn__)"));
    default: return QString();
    }
}

} // namespace SelectionInfoLayer

using SelectionInfoLayer::ToolTag;

// The host is held by reference and must outlive this object. Apart from the covered area nothing
// is kept between draws: the box, the layer manager and the canvas are fetched from the host on
// each call.
TSelectionInfoLayer::TSelectionInfoLayer(IEditorHost& Host)
    : FHost(Host)
{
}

// The type checks run one after another, not as else-if, and each later match overwrites D. A
// shape that passes several casts therefore ends with the words of the last one, so reordering the
// blocks can change the text.
QString TSelectionInfoLayer::SelectionInfoText() const
{
    if (FHost.SelCount() <= 0)
        return QString();
    // "1 item", "7 items".
    auto counted = [](int32_t N) {
        return QString::number(N) + QLatin1Char(' ') +
               TransStr(N == 1 ? QStringLiteral("(__item__)") : QStringLiteral("(__items__)"));
    };
    QString D = counted(FHost.SelCount());
    TShape* S = FHost.GetSelectedShape(true);
    // Without a single shape to describe, the count stands, as in "7 items". It also stands for a
    // shape that none of the casts below recognises.
    if (!S)
        return D;
    if (dynamic_cast<TBezierShape*>(S))
        D = TransStr(QStringLiteral("(__Curve__)"));
    if (auto* t = dynamic_cast<TSimpleText*>(S)) {
        // Arc and path texts are told apart inside the TSimpleText branch, so they get the font
        // name and style as well: for a bold font F the result reads "Arc-Text (F, Bold)". The
        // comma is part of the translated style marker.
        if (dynamic_cast<TSimpleArcText*>(S))
            D = TransStr(QStringLiteral("(__Arc-Text__)"));
        else if (dynamic_cast<TSimplePathText*>(S))
            D = TransStr(QStringLiteral("(__Path-Text__)"));
        else
            D = TransStr(QStringLiteral("(__Text__)"));
        D += QStringLiteral(" (") + t->FontName();
        if (t->FontBold())
            D += TransStr(QStringLiteral("(__, Bold__)"));
        if (t->FontItalic())
            D += TransStr(QStringLiteral("(__, Italic__)"));
        D += QLatin1Char(')');
    }
    if (dynamic_cast<TWarpedGroup*>(S))
        D = TransStr(QStringLiteral("(__Distortion__)"));
    if (auto* g = dynamic_cast<TGroupShape*>(S)) {
        D = TransStr(GroupKindMarker()) + QStringLiteral(" (") + counted(g->GetCount()) + QLatin1Char(')');
        if (g->IsArms()) // "Print and Cut Group (3 items)", the words in the language's order
            D = TransStrSubst(QStringLiteral("(__Print and Cut [group]__)"), {D});
        if (g->IsPageMarksGroup())
            D = TransStr(QStringLiteral("(__Scan Marks (Print and Cut)__)"));
        // A group with a name of its own becomes three lines: an empty one, the kind with its
        // count, then the name. This is one way the text grows taller than one line, which
        // SelectionInfoPlacement allows for through TextH.
        if (!IsDefaultGroupName(g->Name()))
            D = QStringLiteral("\r\n") + D + QStringLiteral("\r\n") + g->Name();
    }
    if (auto* l = dynamic_cast<TLogoShape*>(S))
        D = l->CutCurve() ? TransStr(QStringLiteral("(__Print and Cut__)")) : TransStr(QStringLiteral("(__Image__)"));
    if (dynamic_cast<TLogoGroup*>(S))
        D = TransStr(QStringLiteral("(__Print and Cut group__)"));
    // Appended after all the branches, because they assign D anew and would wipe out an earlier
    // tag. In a named group the tag follows the name on the last line.
    if (const QString tag = ToolTag(S->ToolNo()); !tag.isEmpty())
        D += QStringLiteral(" [") + tag + QLatin1Char(']');
    return D;
}

TPointF TSelectionInfoLayer::SelectionInfoPlacement(float& Rotation, float TextH, bool Above) const
{
    const TRepoLayerMaker* repo = FHost.Repo();
    const TTransformedBounds q = repo->GetRepoTB(true);
    const TPointF C0 = q[0], C1 = q[1], C2 = q[2], C3 = q[3];
    // M is the middle of the box's bottom edge (corners 3 and 2) and T the middle of its top edge
    // (corners 0 and 1). The text is pushed outward from one or the other.
    const TPointF M((C3.X + C2.X) / 2, (C3.Y + C2.Y) / 2);
    const float ex = C2.X - C3.X, ey = C2.Y - C3.Y;
    const float a = (ex == 0 && ey == 0) ? 0.0f : std::atan2(ey, ex);
    float theta = a + float(M_PI / 2);
    const TPointF T((C0.X + C1.X) / 2, (C0.Y + C1.Y) / 2);
    const float tx = M.X - T.X, ty = M.Y - T.Y;
    // On a skewed box the text follows the line from top middle to bottom middle. If the two lie
    // within about 1.4 pixels (squared distance 2 or less), that direction is unreliable and the
    // perpendicular to the bottom edge stays; for a level box that is straight down, since screen
    // Y grows downward.
    if (tx * tx + ty * ty > 2)
        theta = std::atan2(ty, tx);
    Rotation = TGLArrowMaker::CalcTextAlpha(a);
    // The near edge of a text of several lines keeps the distance of a one-line text's; distances
    // are at the screen's scale, as the dimension lines' are.
    const float half = TextH / 2, s = FHost.GetScale();
    if (Above) { // beyond the rotation handle; no dimension line there
        // At scale 1 a text 16 high has half 8, and both terms give 55. A text 40 high gives 47 +
        // 20 = 67, so its near edge still starts 47 from the box. A lower text keeps the 55.
        const float d = std::max(55.0f * s, 47.0f * s + half);
        return TPointF(T.X - d * std::cos(theta), T.Y - d * std::sin(theta));
    }
    const float d =
        repo->IsSmallDim() ? std::max(72.0f * s, 64.0f * s + half) : std::max(55.0f * s, 47.0f * s + half);
    return TPointF(M.X + d * std::cos(theta), M.Y + d * std::sin(theta));
}

// Looks for the layer first, so a language change does not bring up a box that is hidden at the
// moment.
void TSelectionInfoLayer::Retranslate()
{
    if (TLayerManager* lm = FHost.LayerMan(); lm && lm->Findlayer(OverlaySelectionInfo))
        DrawSelectionInfo(true);
}

// Rebuilds the whole layer on each call and hands it to the layer manager. Nothing to show and a
// failed drawing both end in a null layer, which takes the old picture away instead of leaving a
// stale one.
void TSelectionInfoLayer::DrawSelectionInfo(bool Show)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    TRepoLayerMaker* repo = FHost.Repo();
    if (!Show || !repo || !repo->SrcValid()) {
        lm->UpdateLayer(OverlaySelectionInfo, nullptr, true);
        return;
    }
    // Declared outside the try block so that the handlers can reset it; the update at the end then
    // removes the layer, and the exception does not reach the pointer handlers.
    std::unique_ptr<TVectorLayer> layer;
    try {
        layer = std::make_unique<TVectorLayer>(OverlaySelectionInfo, ltStatic);
        auto cex = layer->StartRecording(FHost.GetScale());
        repo->DrawRepo(cex.get());
        const QString D = SelectionInfoText();
        // While an action is under way only the box is recorded, so the description disappears
        // during a drag and returns with the first draw after it.
        if (!D.isEmpty() && repo->CurrRepoAction() == raNone) {
            // Below the box, clear of the width's dimension text; above it where less of it would be
            // hidden there (under the area the window covers, or past the drawing area's ends).
            float r = 0;
            const float s = FHost.GetScale();
            // Converts the covered area to native pixels, rounding outward so that a partly
            // covered pixel counts as covered: at scale 1.5 a left edge of 3 becomes 4.5 and then
            // 4.
            const QRect covered(
                QPoint(int(std::floor(FCoveredArea.left() * s)), int(std::floor(FCoveredArea.top() * s))),
                QPoint(int(std::ceil(FCoveredArea.right() * s)), int(std::ceil(FCoveredArea.bottom() * s))));
            const QWidget* canvas = FHost.Canvas();
            const int viewH = canvas ? int(std::lround(canvas->height() * s)) : 0;
            // Rows of the text out of sight.
            auto hiddenRows = [&](const TGLSimpleText& t) {
                const TRect& b = t.BoundsRect();
                // A QRect made from two points includes its last row, so a text from row 10 to row
                // 20 that is fully covered counts 11 rows.
                const QRect q(QPoint(b.Left, b.Top), QPoint(b.Right, b.Bottom));
                int rows = FCoveredArea.isEmpty() ? 0 : (q & covered).height();
                // With a view 600 high, a text reaching row 612 has 12 rows past the end. A
                // missing canvas gives viewH 0, which turns this test off.
                if (viewH > 0)
                    rows += std::max(0, b.Bottom - viewH) + std::max(0, -b.Top);
                return rows;
            };
            // A throwaway text, built only to measure the height that the placement needs before
            // the real one can be made.
            const float h = TGLSimpleText(D, TPointF(0, 0), 0xFF808080, 0, 0, 1, 1, 12.0f * s).TextHeight();
            // make_unique takes r by reference, so the constructor sees the angle
            // SelectionInfoPlacement has just written, whichever argument is evaluated first.
            auto text = std::make_unique<TGLSimpleText>(D, SelectionInfoPlacement(r, h), 0xFF808080, 0xC0FFFFFF, r, 1,
                                                        1, 12.0f * s);
            if (const int below = hiddenRows(*text); below > 0) {
                auto above = std::make_unique<TGLSimpleText>(D, SelectionInfoPlacement(r, h, true), 0xFF808080,
                                                             0xC0FFFFFF, r, 1, 1, 12.0f * s);
                // The upper place must hide strictly fewer rows and keep its top in view; on a tie
                // the text stays below.
                if (above->BoundsRect().Top >= 0 && hiddenRows(*above) < below)
                    text = std::move(above);
            }
            if (hiddenRows(*text) > 0 && viewH > 0) {
                // No room above the box nor below it: the text moves up over the box, clear of the
                // covered area beneath it and of the drawing area's end, its top kept in sight.
                const TRect& b = text->BoundsRect();
                int end = viewH;
                if (!FCoveredArea.isEmpty() && b.Left < covered.right() && b.Right > covered.left())
                    end = std::min(end, covered.top() - 1); // rows counted as hiddenRows counts them
                // The first step only moves the text up, the second limits that so its top stays
                // at row 0 or lower. With end 560 and a text from 20 to 590, dy goes from -30 to
                // -20: the top wins and some rows stay hidden. A text that starts above row 0 gets
                // a positive dy and moves down.
                int dy = std::min(0, end - b.Bottom);
                dy = std::max(dy, -b.Top);
                if (dy != 0)
                    text = std::make_unique<TGLSimpleText>(D, TPointF(text->Pos().X, text->Pos().Y + float(dy)), 0xFF808080,
                                                           0xC0FFFFFF, r, 1, 1, 12.0f * s);
            }
            cex->AddGLPrim(std::move(text));
        }
        layer->EndRecording(std::move(cex));
    } catch (const std::exception& e) {
        qWarning("selection description dropped: %s", e.what());
        layer.reset();
    } catch (...) {
        layer.reset();
    }
    lm->UpdateLayer(OverlaySelectionInfo, std::move(layer), true);
}
