/*
 * Draws a tool button as a single filled outline and builds the outline of a speech balloon. The
 * hot level drives the look: paintEvent passes it to BuildIconPath for size and offset, and to
 * LerpColor for the fill. At level 0 the placed outline is kept in FCachedIcon and reused, while
 * other levels build a fresh one per paint. SetSubBtn copies another button's icon, look and
 * action into this one and puts the saved originals back when given null.
 */
#include "controls/kit/IconToolBtnClass.h"
#include "controls/kit/ControlOpacity.h"
#include "platform/gui/PathDataQt.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

uint32_t LerpColor(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        // Truncation goes toward zero, so the result leans to a: 0 to 255 at t 0.5 gives 127, and
        // 255 to 0 gives 128.
        const int c = ca + int(std::trunc(double(cb - ca) * t));
        out |= uint32_t(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

TIconBtnPB::TIconBtnPB(QWidget* parent) : QWidget(parent)
{
    resize(40, 40);
    setMouseTracking(true);
}

TIconBtnPB::~TIconBtnPB() = default;

void TIconBtnPB::SetSrcIcon(std::unique_ptr<TPathData> v)
{
    FSrcIcon = std::move(v);
    FCachedIcon.reset();
    update();
}

void TIconBtnPB::SetHotLevel(float v)
{
    if (v == FHotLevel)
        return;
    FHotLevel = v;
    update();
}

void TIconBtnPB::SetColor(uint32_t v)
{
    if (v == FIconInfo.Color)
        return;
    FIconInfo.Color = v;
    update();
}

void TIconBtnPB::SetColorHot(uint32_t v)
{
    if (v == FIconInfo.ColorHot)
        return;
    FIconInfo.ColorHot = v;
    update();
}

void TIconBtnPB::SetSubBtn(TIconBtnPB* v)
{
    if (v == FSubBtn)
        return;
    FSubBtn = v;
    // The button's own icon, action and look are saved once, at the first sub-button.
    if (v && FSrcIcon && !FDefaultsSaved) {
        FDefaultSrcIcon = std::make_unique<TPathData>(*FSrcIcon);
        FDefaultActionID = FActionID;
        FDefaultIconInfo = FIconInfo;
        FDefaultsSaved = true;
    }
    if (v) {
        if (v->SrcIcon()) {
            // The outline is copied, so the sub-button keeps its own; SetSrcIcon also drops the
            // cached placement.
            SetSrcIcon(std::make_unique<TPathData>(*v->SrcIcon()));
            FIconInfo = v->IconInfo();
        }
        FActionID = v->ActionID();
    } else if (FDefaultsSaved) {
        if (FDefaultSrcIcon)
            SetSrcIcon(std::make_unique<TPathData>(*FDefaultSrcIcon));
        FIconInfo = FDefaultIconInfo;
        FActionID = FDefaultActionID;
    }
    update();
}

std::unique_ptr<TPathData> TIconBtnPB::BuildIconPath(float t) const
{
    if (!FSrcIcon)
        return nullptr;
    t = std::clamp(t, 0.0f, 1.0f);
    const TIconToolBtnInfo& i = FIconInfo;
    // With the default sizes the scale runs from 34/48 at t 0 to 38/48 at t 1.
    const float s = Lerp(i.IconSz48 / 48, (i.IconSz48 + i.IconSzHotAdd) / 48, t);
    auto p = std::make_unique<TPathData>(*FSrcIcon);
    TMatrix m;
    m.m11 = s;
    m.m22 = s;
    p->ApplyMatrix(m);
    const TRectF b = p->GetBounds();
    // The bounds are taken after scaling, and subtracting b.Left cancels the outline's own origin:
    // a 30 wide icon starting at x 5 in a 40 wide button needs a shift of 5 - 5 = 0 before the
    // offset.
    const float dx = (width() - b.Width()) / 2 - b.Left + Lerp(i.IconOffsetX, i.IconOffsetX + i.IconOffsetHotAddX, t);
    const float dy = (height() - b.Height()) / 2 - b.Top + Lerp(i.IconOffsetY, i.IconOffsetY + i.IconOffsetHotAddY, t);
    p->Translate(dx, dy);
    return p;
}

void TIconBtnPB::paintEvent(QPaintEvent*)
{
    const float opacity = AbsoluteOpacity(this);
    if (!FSrcIcon || ControlOpacity(this) == 0 || opacity == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    if (FHotLevel != 0) {
        const auto path = BuildIconPath(FHotLevel);
        p.fillPath(PathDataToPainterPath(*path), QColor::fromRgba(LerpColor(Color(), ColorHot(), FHotLevel)));
    } else {
        if (!FCachedIcon)
            FCachedIcon = BuildIconPath(0);
        p.fillPath(PathDataToPainterPath(*FCachedIcon), QColor::fromRgba(Color()));
    }
}

void TIconBtnPB::enterEvent(QEnterEvent*)
{
    if (FOnMouseEnter)
        FOnMouseEnter(this);
}

void TIconBtnPB::leaveEvent(QEvent*)
{
    if (FOnMouseLeave)
        FOnMouseLeave(this);
}

void TIconBtnPB::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && FOnMouseDown)
        FOnMouseDown(this);
    e->accept();
}

std::unique_ptr<TPathData> BuildBalloonPath(float w, float h)
{
    if (w <= 40 || h <= 40)
        return nullptr;
    // Control-point distance that makes a Bezier quarter a near circle of radius 20; 8.9544 and
    // 31.0456 are 20 - k and 20 + k.
    constexpr float k = 11.0456f;
    auto p = std::make_unique<TPathData>();
    p->MoveTo({20, 0});
    p->LineTo({w - 20, 0});
    p->CurveTo({w - 20 + k, 0}, {w, 8.9544f}, {w, 20});
    p->CurveTo({w, 31.0456f}, {w - 20 + k, 40}, {w - 20, 40});
    p->LineTo({31, 40});
    // The bottom edge stops at x 31, then the tail swings down to its tip at (10, 50) and back up
    // to the left side at (0, 40).
    p->CurveTo({20, 40}, {24, 50}, {10, 50});
    p->CurveTo({6.624f, 50}, {0, 45.52f}, {0, 40});
    p->LineTo({0, 20});
    p->CurveTo({0, 8.9544f}, {8.9544f, 0}, {20, 0});
    p->ClosePath();
    p->Translate(0.5f, 0.5f);
    return p;
}
