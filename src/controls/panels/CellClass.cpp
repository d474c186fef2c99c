/*
 * Turns a value, a cell width and a set of metrics into current sizes and two placed outlines.
 * SetValue and SetCellWidth run RecalcCurrSizes, which blends the sizes and ends in
 * RebuildCachedPathsAndAreas. That step copies the source outlines afresh each time, so repeated
 * scaling adds up no error.
 */
#include "controls/panels/CellClass.h"
#include "controls/kit/ControlOpacity.h"

const TCellMetrics& DefaultCellMetrics()
{
    static const TCellMetrics m;
    return m;
}

// In a constructor the virtual call reaches this class's SetValue, even when a derived class
// overrides it.
TCellObj::TCellObj(const TCellMetrics& aCellMetrics) : FCellMetrics(aCellMetrics) { SetValue(0); }

void TCellObj::SetCellWidth(float w)
{
    if (w == FCellWidth)
        return;
    FCellWidth = w;
    RecalcCurrSizes();
}

void TCellObj::SetValue(float v)
{
    FValue = v;
    RecalcCurrSizes();
}

float TCellObj::CellHeight0() const
{
    const TCellMetrics& m = FCellMetrics;
    // With the default metrics this is 10 + 32 + 9 + 9 + 14 = 74; CellHeight1 gives 82.
    return m.PadTop + m.IconSize0 + m.PadText + m.TextAreaHeight + m.PadBot;
}

float TCellObj::CellHeight1() const
{
    const TCellMetrics& m = FCellMetrics;
    return m.PadTop1 + m.IconSize1 + m.PadText1 + m.TextAreaHeight + m.PadBot1;
}

void TCellObj::RecalcCurrSizes()
{
    const TCellMetrics& m = FCellMetrics;
    const float t = FValue;
    FCurrTopPad = Lerp(m.PadTop, m.PadTop1, t);
    FCurrTextPad = Lerp(m.PadText, m.PadText1, t);
    FCurrBotPad = Lerp(m.PadBot, m.PadBot1, t);
    FCurrTextSize = Lerp(m.TextSize0, m.TextSize1, t);
    FCurrIconSize = Lerp(m.IconSize0, m.IconSize1, t);
    FCurrCellHeight = FCurrTopPad + FCurrIconSize + FCurrTextPad + m.TextAreaHeight + FCurrBotPad;
    RebuildCachedPathsAndAreas();
}

void TCellObj::RebuildCachedPathsAndAreas()
{
    const TCellMetrics& m = FCellMetrics;
    FIconArea = FTextArea = TRectF();
    FHasIconArea = FHasTextArea = false;
    FCachedIconPath.reset();
    FCachedTextPath.reset();
    // The caption source is drawn at TextSize1, so by default state 0 scales it by 12.5 / 14,
    // about 0.89.
    if (FSrcTextPath14 && m.TextSize1 > 1) {
        auto p = std::make_unique<TPathData>(*FSrcTextPath14);
        const float s = FCurrTextSize / m.TextSize1;
        if (s != 1) {
            TMatrix mx;
            mx.m11 = mx.m22 = s;
            p->ApplyMatrix(mx);
        }
        const TRectF b = p->GetBounds();
        // Centred by its real bounds, with its top edge below icon and gap: 10 + 32 + 9 = 51 in
        // state 0.
        p->Translate((FCellWidth - b.Width()) / 2 - b.Left, FCurrTopPad + FCurrIconSize + FCurrTextPad - b.Top);
        FTextArea = p->GetBounds();
        FHasTextArea = !p->IsEmpty();
        FCachedTextPath = std::move(p);
    }
    if (FSrcIconPath32 && m.IconSize1 > 1) {
        auto p = std::make_unique<TPathData>(*FSrcIconPath32);
        // The icon's reference size is the state-0 size.
        const float s = FCurrIconSize / m.IconSize0;
        TMatrix mx;
        mx.m11 = mx.m22 = s;
        p->ApplyMatrix(mx);
        const TRectF b = p->GetBounds();
        // The icon stands on the bottom of its band, so a flat icon keeps its distance to the
        // caption.
        p->Translate((FCellWidth - b.Width()) / 2 - b.Left, FCurrTopPad + FCurrIconSize - b.Bottom);
        FIconArea = p->GetBounds();
        FHasIconArea = !p->IsEmpty();
        FCachedIconPath = std::move(p);
    }
}
