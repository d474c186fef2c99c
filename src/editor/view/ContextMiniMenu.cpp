/*
 * Lays out, hit-tests and draws a small list of menu rows. Adding a row only stores it;
 * CalcLayout, run by the last nested EndUpdate or by RenderBM while the width is still zero, drops
 * stray separators and gives each row its bounds. Hit testing and drawing both read those bounds,
 * so rows added after a layout need another one. Screen points become local by subtracting the
 * popup position.
 */
#include "editor/view/ContextMiniMenu.h"

#include "render/gl/GLGraphics.h"

#include <QImage>
#include <cmath>

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(float v) { return int32_t(std::nearbyint(double(v))); }

bool MeasureWithGraphics(const QString& text, int32_t fontSize, float& w, float& h)
{
    // Measuring needs a graphics object but draws nothing, so a single pixel is enough to create
    // one.
    TGLBitmap scratch;
    scratch.SetSize(1, 1);
    auto gr = TGLGraphics::CreateFromBitmap(&scratch);
    if (!gr)
        return false;
    gr->SetCurrFont(QString(), float(fontSize), 0);
    return gr->MeasureText(text, w, h);
}

} // namespace

TContextMiniMenu::TContextMiniMenu() : FMeasure(&MeasureWithGraphics) {}

TContextMiniMenu::~TContextMiniMenu() = default;

TMiniMenuItem* TContextMiniMenu::Items(int32_t index) const
{
    return (index >= 0 && index < ItemCount()) ? FItems[size_t(index)].get() : nullptr;
}

void TContextMiniMenu::SetHotItem(int32_t Value)
{
    // A Value outside the list, such as -1, clears the highlight of every row and is still stored.
    for (int32_t i = 0; i < ItemCount(); ++i)
        FItems[size_t(i)]->IsHot = i == Value;
    FHotItem = Value;
}

void TContextMiniMenu::AddItem(int32_t ActionID, const QString& Text, bool IsChecked, bool IsEnabled)
{
    auto it = std::make_unique<TMiniMenuItem>();
    it->ActionID = ActionID;
    it->Text = Text;
    it->Checked = IsChecked;
    it->Enabled = IsEnabled;
    FItems.push_back(std::move(it));
}

void TContextMiniMenu::AddSeperator()
{
    auto it = std::make_unique<TMiniMenuItem>();
    it->IsSep = true;
    FItems.push_back(std::move(it));
}

void TContextMiniMenu::EndUpdate()
{
    // An EndUpdate without a BeginUpdate also lays out; the count is put back to 0 so that it
    // can't go negative and upset later nesting.
    if (--FEditCount <= 0) {
        FEditCount = 0;
        CalcLayout();
    }
}

void TContextMiniMenu::SetPopupPos(const TPointF& sPt)
{
    FPopupX = RoundEven(sPt.X);
    FPopupY = RoundEven(sPt.Y);
}

bool TContextMiniMenu::GetLocalPos(const TPointF& sPt, int32_t& Lx, int32_t& Ly) const
{
    // Both outputs are set even when the point lies outside; HitAction relies on that and ignores
    // the result.
    Lx = RoundEven(sPt.X) - FPopupX;
    Ly = RoundEven(sPt.Y) - FPopupY;
    return Lx >= 0 && Lx <= FWidth && Ly >= 0 && Ly <= FHeight;
}

// Erasing separators shifts the rows behind them, so an index taken before a layout may name
// another row afterwards.
void TContextMiniMenu::CalcLayout()
{
    FWidth = FHeight = FBMWidth = FBMHeight = 0;
    while (!FItems.empty() && FItems.back()->IsSep)
        FItems.pop_back();
    // Walking backwards keeps the indices still to be visited valid after an erase. The first
    // separator of a run stays, so at most one can be left at the front for the check below.
    for (int32_t i = ItemCount() - 1; i >= 1; --i)
        if (i < ItemCount() && FItems[size_t(i)]->IsSep && FItems[size_t(i - 1)]->IsSep)
            FItems.erase(FItems.begin() + i);
    if (!FItems.empty() && FItems.front()->IsSep)
        FItems.erase(FItems.begin());
    if (FItems.empty())
        return;
    int32_t maxW = 0, sumH = 0;
    for (auto& it : FItems) {
        it->Bounds = {};
        it->TextWidth = it->TextHeight = it->TextPosX = 0;
        if (it->IsSep) {
            it->TextHeight = FSepHeight;
        } else {
            float w = 0, h = 0;
            // A row that can't be measured keeps zero width and height: it stays in the list but
            // takes no space.
            if (FMeasure && FMeasure(it->Text, FFontSize, w, h)) {
                it->TextWidth = int32_t(std::ceil(w));
                it->TextHeight = int32_t(std::ceil(h)) + 2;
            }
        }
        maxW = std::max(maxW, it->TextWidth);
        sumH += it->TextHeight;
    }
    // With a widest text of 100 and two rows 18 high, the width is 2 * 8 + 14 + 100 + 4 = 134, the
    // height 2 * 5 + 36 = 46, and the bitmap 142 by 54.
    FWidth = 2 * FPadX + FLPad + maxW + FRPad;
    FHeight = 2 * FPad + sumH;
    FBMWidth = FWidth + 8;
    FBMHeight = FHeight + 8;
    int32_t y = FPad - 1;
    for (auto& it : FItems) {
        it->TextPosX = FPadX + FLPad;
        it->Bounds = {2, y, FWidth - 2, y + it->TextHeight};
        y += it->TextHeight;
    }
}

int32_t TContextMiniMenu::HitTest(int32_t lx, int32_t ly) const
{
    if (lx < 0 || lx > FWidth || ly < 0 || ly > FHeight)
        return -1;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const TMiniMenuItem& it = *FItems[size_t(i)];
        if (it.IsSep || !it.Enabled)
            continue;
        // Edges are inclusive and neighbouring rows share one: with rows at 4 to 22 and 22 to 40,
        // y = 22 goes to the upper row, unless that is a separator or disabled.
        if (lx >= it.Bounds.Left && lx <= it.Bounds.Right && ly >= it.Bounds.Top && ly <= it.Bounds.Bottom)
            return i;
    }
    return -1;
}

int32_t TContextMiniMenu::HitAction(const TPointF& sPt) const
{
    int32_t lx, ly;
    GetLocalPos(sPt, lx, ly);
    // A miss gives index -1, which Items turns into nil, so it ends as -1 here.
    const TMiniMenuItem* it = Items(HitTest(lx, ly));
    return (it && !it->IsSep && it->Enabled) ? it->ActionID : -1;
}

std::unique_ptr<TGLBitmap> TContextMiniMenu::RenderBM()
{
    if (FItems.empty())
        return nullptr;
    // Padding makes the width of a laid-out menu with rows positive, so zero means no layout yet.
    // The second check is for a list of separators only, which the layout empties.
    if (FWidth == 0)
        CalcLayout();
    if (FWidth == 0 || FHeight == 0)
        return nullptr;
    auto bm = std::make_unique<TGLBitmap>();
    bm->SetSize(FBMWidth, FBMHeight);
    bm->Clear(0);
    auto gr = TGLGraphics::CreateFromBitmap(bm.get());
    if (!gr)
        return nullptr;
    gr->SetCurrFont(QString(), float(FFontSize), 0);
    gr->IntFillRect(FBGCol, {0, 0, FWidth, FHeight});
    const TGLPen sepPen(0xFFC0C0C0, 1);
    for (const auto& p : FItems) {
        const TMiniMenuItem& it = *p;
        const int32_t cy = (it.Bounds.Top + it.Bounds.Bottom) / 2;
        if (it.IsSep) {
            if (it.Bounds.Left + 2 < it.Bounds.Right - 2)
                gr->IntDrawLine(&sepPen, {it.Bounds.Left + 2, cy}, {it.Bounds.Right - 2, cy});
            continue;
        }
        if (it.Text.isEmpty())
            continue;
        uint32_t textCol = it.Enabled ? 0xFF202020 : 0xFFB0B0B0;
        if (it.IsHot) {
            gr->IntFillRect(FSelCol, it.Bounds);
            textCol = 0xFFFFFFFF;
        }
        gr->DrawText(it.Text, {float(it.TextPosX), float(cy)}, textCol, 0, 0, 1, 0);
        if (it.Checked) {
            const uint32_t c = it.IsHot ? 0xFFFFFFFF : (it.Enabled ? 0xFF000080 : 0xFFC0C0C0);
            const TGLPen pen(c, 1);
            // The text starts at 8 + 14 = 22, so x is 10 and the mark spans 5 to 15, inside the
            // left padding. The extra lines thicken its strokes.
            const int32_t x = it.TextPosX - 12, y = cy - 1;
            gr->IntDrawLine(&pen, {x - 5, y}, {x - 1, y + 5});
            gr->IntDrawLine(&pen, {x - 5, y}, {x - 1, y + 4});
            gr->IntDrawLine(&pen, {x - 1, y + 5}, {x + 5, y - 5});
            gr->IntDrawLine(&pen, {x - 1, y + 4}, {x + 5, y - 5});
            gr->IntDrawLine(&pen, {x - 1, y + 3}, {x + 5, y - 5});
        }
    }
    gr->IntDrawRect(&sepPen, {0, 0, FWidth, FHeight});
    // The graphics object works on the bitmap, so it is released before the bitmap is handed out.
    gr.reset();
    return bm;
}
