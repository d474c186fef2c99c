#pragma once
// The drawing view's own cursors: small PNG pictures with a hotspot, registered under consecutive
// ids from 1 and turned into cursors on first use; and the asynchronous key-state helper of the
// editing frame's mouse handlers.
#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TzCustomCursorData {
public:
    int32_t Index = -1;
    const uint8_t* DataPtr = nullptr; // the PNG inside the registration record (not copied)
    int32_t DataSize = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t HotSpotX = 0;
    int32_t HotSpotY = 0;

    // The cursor, built on the first call and kept; null when it cannot be built.
    const QCursor* CachedIcon();
    // New cursors owned by the caller: the top-left 32 x 32 pixels of the picture (the rest
    // transparent), or every pixel doubled into 64 x 64 with the hotspot doubled.
    std::unique_ptr<QCursor> BuildHIcon32x32() const;
    std::unique_ptr<QCursor> BuildHIcon64x64() const;
    // The pictures those cursors are made of; null when the PNG does not decode to a picture.
    QImage BuildImage32x32() const;
    QImage BuildImage64x64() const;
    int32_t BuildCount() const { return FBuildCount; }

private:
    std::unique_ptr<QCursor> FHandle;
    bool FTried = false;
    int32_t FBuildCount = 0;
};

class TzCustomPngCursorReg {
public:
    TzCustomPngCursorReg();
    // Record: width, height, hotspot x, hotspot y (one byte each), then a PNG file. The record must
    // outlive the registry. 0 for a null or too short record, else the new id (1, 2, ...).
    int32_t RegisterCustomCursorData(const uint8_t* p, int32_t DataLen);
    // Null for index <= 0 or an unknown id.
    TzCustomCursorData* GetCustomCursorData(int32_t index) const;
    int32_t Count() const { return int32_t(FList.size()) - 1; }

private:
    std::vector<std::unique_ptr<TzCustomCursorData>> FList; // position 0 is a placeholder
};

// The process-wide registry with the program's 22 cursors registered in order (ids 1 to 22).
TzCustomPngCursorReg& CustomCursorReg();

// Ids of the registered cursors.
enum TCustomCursorId : int32_t {
    crRepoRotate = 1, // tall U-shaped double arrow, the gizmo's rotation cursor
    crArcBelow,       // flat arc below, heads at both upper ends
    crQuarter1,       // quarter-circle double arrows, four corners
    crQuarter2,
    crArcLeft, // arc bulging left, heads at top and bottom
    crArcRight,
    crArcAbove, // flat arc above, heads at both lower ends
    crQuarter3,
    crQuarter4,
    crZoomIn,
    crZoomOut,
    crPenNib,
    crHand,
    crHollowArrow,
    crFilledArrow,
    crPencilRound,
    crPencilSquare,
    crPencilTopLeft,
    crTiltedSquare,
    crBrush,
    crCrossEllipse,
    crCrossCrop,
};

// The program's cursor records in id order (built once).
const std::vector<QByteArray>& StandardCursorRecords();

// True while vKey is down; for the generic Shift (16), Control (17) and Alt (18) also when only the
// right-hand key (161, 163, 165) is.
bool IsKeyDownAsync(int32_t vKey);
// The raw per-key answer (the top bit of the asynchronous key state); replaced by tests and by the
// GUI's key-state service. Empty restores the default (the keyboard modifiers Qt reports).
void SetAsyncKeyStateQuery(std::function<bool(int32_t vKey)> query);
