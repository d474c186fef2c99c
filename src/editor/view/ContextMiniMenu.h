#pragma once
// A small self-drawn context menu over the drawing view: rows with check marks, separators and a
// highlighted row, laid out in screen pixels, hit-tested and rendered into a bitmap. It knows
// nothing of the actions behind the ids.
#include "platform/Types.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TGLBitmap;

struct TMiniMenuItem {
    int32_t ActionID = -1; // -1 for a separator
    QString Text;
    bool Checked = false;
    bool Enabled = true;
    bool IsSep = false;
    bool IsHot = false;
    int32_t TextWidth = 0;
    int32_t TextHeight = 0;
    int32_t TextPosX = 0;
    TRect Bounds;
};

class TContextMiniMenu {
public:
    // Text size in pixels at a font size; false when it cannot be measured. Tests inject one,
    // since fonts differ between machines.
    using TTextMeasurer = std::function<bool(const QString& text, int32_t fontSize, float& w, float& h)>;

    TContextMiniMenu();
    ~TContextMiniMenu();

    int32_t ItemCount() const { return int32_t(FItems.size()); }
    // Nil outside the list.
    TMiniMenuItem* Items(int32_t index) const;
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t BMWidth() const { return FBMWidth; }
    int32_t BMHeight() const { return FBMHeight; }
    int32_t PopupX() const { return FPopupX; }
    int32_t PopupY() const { return FPopupY; }
    int32_t HotItem() const { return FHotItem; }
    void SetHotItem(int32_t Value);
    void SetMeasurer(TTextMeasurer m) { FMeasure = std::move(m); }

    void AddItem(int32_t ActionID, const QString& Text, bool IsChecked, bool IsEnabled);
    void AddSeperator();
    void BeginUpdate() { ++FEditCount; }
    void EndUpdate();
    void SetPopupPos(const TPointF& sPt);
    bool GetLocalPos(const TPointF& sPt, int32_t& Lx, int32_t& Ly) const;
    int32_t HitTest(int32_t lx, int32_t ly) const;
    int32_t HitAction(const TPointF& sPt) const;
    // The drawn menu (box plus an 8-pixel transparent margin); nil without rows.
    std::unique_ptr<TGLBitmap> RenderBM();
    void CalcLayout();

private:
    std::vector<std::unique_ptr<TMiniMenuItem>> FItems;
    int32_t FWidth = 0, FHeight = 0, FBMWidth = 0, FBMHeight = 0;
    int32_t FPopupX = 0, FPopupY = 0;
    int32_t FHotItem = 0;
    int32_t FEditCount = 0;
    int32_t FFontSize = 14;
    int32_t FPad = 5;
    int32_t FPadX = 8;
    int32_t FLPad = 14;
    int32_t FRPad = 4;
    uint32_t FBGCol = 0xE6F8F8F8;
    uint32_t FSelCol = 0xF00080FF;
    int32_t FSepHeight = 8;
    TTextMeasurer FMeasure;
};
