#pragma once
// Image atlas: many small named images (areas) side by side in one picture, kept at several pixel
// densities (scales) at once. Area rectangles are pixels of the scale-1 picture (left and top
// inclusive, right and bottom exclusive). Atlas text files, their pictures and component streams
// are outside input: a load either succeeds completely or leaves the atlas as it was.
#include "platform/Types.h"
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TStream;

using TAtlasAreaKey = QString;
using TAreaKeyArray = QStringList;
using TSingleArray = std::vector<float>;

enum TAtlasLayoutArrangement { alFree, alGrid };

// One picture of a multi-resolution bitmap.
struct TAtlasBitmapItem {
    float Scale = 1;
    QImage Bitmap;
};
using TMultiResBitmap = std::vector<TAtlasBitmapItem>;

// The layout settings; grouped so that a re-layout can be computed with one changed value.
struct TAtlasLayout {
    TAtlasLayoutArrangement Arrangement = alFree;
    bool BorderRedEnabled = true;
    bool BorderBlankEnabled = true;
    int32_t BorderRedWidth = 1;
    int32_t BorderBlankWidth = 1;
    int32_t GridImagesX = 0;
    int32_t GridImagesY = 0;
    int32_t GridImageWidth = 24;
    int32_t GridImageHeight = 24;
    int32_t RedWidth() const { return BorderRedEnabled ? BorderRedWidth : 0; }
    int32_t BlankWidth() const { return BorderBlankEnabled ? BorderBlankWidth : 0; }
    TRect GridCellRect(int32_t i, int32_t j) const;
};

class TAtlas {
public:
    TAtlas();
    ~TAtlas();
    TAtlas(const TAtlas&) = delete;
    TAtlas& operator=(const TAtlas&) = delete;

    // The text file plus one PNG per scale in the folder named like the file without extension.
    void LoadFromFile(const QString& aFilename);
    void SaveToFile(const QString& aFilename);
    // The "DataContent" value sequence.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
    const QByteArray& Data() const { return FData; }
    void SetData(TStream& aStream);

    void SetAtlasImageSize(int32_t aWidth, int32_t aHeight, const TSingleArray& aScales);

    std::vector<std::pair<TAtlasAreaKey, TRect>> AreasToArray() const;
    TAreaKeyArray GetAreaNames() const { return FKeys; }
    int32_t AreasCount() const { return int32_t(FAreas.size()); }
    int32_t AtlasWidth() const { return FImage.front().Bitmap.width(); }
    int32_t AtlasHeight() const { return FImage.front().Bitmap.height(); }

    TRect AllocateRect(const TAtlasAreaKey& aAreaName, int32_t aWidth, int32_t aHeight, int32_t aFixedPosX,
                       int32_t aFixedPosY);
    void DeallocateRect(const TAtlasAreaKey& aAreaName);
    TRect GetRect(const TAtlasAreaKey& aAreaName, float aScale) const;
    void MoveRect(const TAtlasAreaKey& aAreaName, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom);
    void ClearAreas();
    bool HasArea(const TAtlasAreaKey& aAreaName) const { return FAreas.contains(aAreaName); }
    void RenameArea(const TAtlasAreaKey& aOldAreaName, const TAtlasAreaKey& aNewAreaName);

    void AssignAreaFromBitmap(const TAtlasAreaKey& aAreaName, float aScale, const QImage& aBitmap);
    void AssignAreaToBitmap(const TAtlasAreaKey& aAreaName, float aScale, QImage& aBitmap) const;
    void AssignAreaFromImage(const TAtlasAreaKey& aAreaName, const TMultiResBitmap& aImage);
    void AssignAreaToMultiResBitmap(const TAtlasAreaKey& aAreaName, TMultiResBitmap& aMultiResBitmap) const;
    // The area at every scale as one icon (each pixmap carries its scale as device pixel ratio).
    QIcon AssignAreaToImage(const TAtlasAreaKey& aAreaName) const;

    TSingleArray GetScales() const;
    QString GetScalesString() const;
    const TMultiResBitmap& AtlasImage() const { return FImage; }

    const TAtlasLayout& Layout() const { return FLayout; }
    TAtlasLayoutArrangement LayoutArrangement() const { return FLayout.Arrangement; }
    void SetLayoutArrangement(TAtlasLayoutArrangement v);
    bool BorderRedEnabled() const { return FLayout.BorderRedEnabled; }
    void SetBorderRedEnabled(bool v);
    int32_t BorderRedWidth() const { return FLayout.BorderRedWidth; }
    void SetBorderRedWidth(int32_t v);
    bool BorderBlankEnabled() const { return FLayout.BorderBlankEnabled; }
    void SetBorderBlankEnabled(bool v);
    int32_t BorderBlankWidth() const { return FLayout.BorderBlankWidth; }
    void SetBorderBlankWidth(int32_t v);
    int32_t GridImagesX() const { return FLayout.GridImagesX; }
    void SetGridImagesX(int32_t v);
    int32_t GridImagesY() const { return FLayout.GridImagesY; }
    void SetGridImagesY(int32_t v);
    int32_t GridImageWidth() const { return FLayout.GridImageWidth; }
    void SetGridImageWidth(int32_t v);
    int32_t GridImageHeight() const { return FLayout.GridImageHeight; }
    void SetGridImageHeight(int32_t v);

    TRect GridCellRect(int32_t i, int32_t j) const { return FLayout.GridCellRect(i, j); }

private:
    enum class TRelayoutKind { Arrangement, GridX, GridY, Other };
    void Relayout(const TAtlasLayout& nv, TRelayoutKind kind);
    void ArrangeGrid();
    void DrawRedBorders();
    void StoreAtlas();
    void RestoreAtlas();
    void ClearStoredAtlas();
    void StoreAreas();
    void RestoreAreas();
    void ClearStoredAreas() { FStoredAreas.clear(); }
    const TAtlasBitmapItem& ItemOfScale(float aScale) const;
    QString NewGridAreaName(int32_t col, int32_t row) const;

    QByteArray FData;
    TAtlasLayout FLayout;
    QHash<TAtlasAreaKey, TRect> FAreas;
    TAreaKeyArray FKeys;
    std::unique_ptr<TMultiResBitmap> FStoredAtlas;
    std::vector<std::pair<TAtlasAreaKey, TMultiResBitmap>> FStoredAreas;
    TMultiResBitmap FImage;
};

// The parsed text of an atlas file. Throws EConvertError on a missing or malformed value.
struct TAtlasFileText {
    TSingleArray Scales; // Scales[0] is always 1
    TAtlasLayout Layout;
    struct TArea {
        QString Name;
        int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    };
    std::vector<TArea> Areas;
};
TAtlasFileText ParseAtlasFileText(const QByteArray& text);
