/*
 * Keeps two font lists, the full sorted one and the current one that is drawn and navigated, plus
 * one index into the current list that marks the active font. Clicks, arrow keys and typed text
 * move that index, repaint and raise OnSelectFont, while the grid calls back to paint a row or
 * report a click. Changing the filter, or the language while the filter is on, rebuilds the
 * current list and finds the active font again by name, because its index may have moved.
 */
#include "text/TBFontListGrid.h"
#include "foundation/base/LogClass.h"
#include "foundation/ui/PlatformExtensions.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <exception>

TFontListGrid::TFontListGrid(QScrollArea* aSB, QWidget* aPB, QLineEdit* aNavEdit, const QString& UsrLngID,
                             const QString& UsrLngPrevText)
    : FsbGrid(aSB), FPbGrid(aPB), FNavEdit(aNavEdit)
{
    if (!UsrLngID.isEmpty())
        FUsrLngID = UsrLngID;
    if (!UsrLngPrevText.isEmpty())
        FUsrLngPrevText = UsrLngPrevText;
    PlatformExtensions().GetSystemFonts(FFullFontList);
    FFullFontList.sort();
    FCurrFontList = FFullFontList;
    FGrid = std::make_unique<TGridRender>(500, 32, 1);
    FGrid->SetClientPB(aPB);
    FGrid->OnCellRender = [this](int i, QPainter& c, const QRectF& r) { PaintFontCell(i, c, r); };
    FGrid->OnCellClick = [this](int i) { CellClick(i); };
    if (FNavEdit) {
        FTextConn =
            QObject::connect(FNavEdit, &QLineEdit::textChanged, this, [this](const QString& t) { NavTextChanged(t); });
        FNavEdit->installEventFilter(this);
    }
    FGrid->SetCellCount(int(FCurrFontList.size()));
}

TFontListGrid::~TFontListGrid()
{
    // The text connection and the event filter both lead back to this object, so they are detached
    // before the grid goes. The edit must still exist at this point.
    if (FNavEdit) {
        QObject::disconnect(FTextConn);
        FNavEdit->removeEventFilter(this);
    }
    FGrid.reset();
}

QString TFontListGrid::ActiveFont() const
{
    // The index can be -1, and SetCurrFontIndex stores its value unchecked, so the range is tested
    // on every read.
    return (FCurrFontIndex >= 0 && FCurrFontIndex < FCurrFontList.size()) ? FCurrFontList[FCurrFontIndex] : QString();
}

void TFontListGrid::SetActiveFont(const QString& v)
{
    if (v == ActiveFont())
        return;
    FCurrFontIndex = int(FCurrFontList.indexOf(v));
    Repaint();
}

void TFontListGrid::Repaint()
{
    if (FPbGrid)
        FPbGrid->update();
}

void TFontListGrid::ClearNavEdit()
{
    if (!FNavEdit)
        return;
    // clear() emits textChanged at once. While the counter is above zero NavTextChanged returns
    // early; otherwise clearing the edit would select row 0 and raise OnSelectFont.
    ++FIgnoreCount;
    FNavEdit->clear();
    --FIgnoreCount;
}

void TFontListGrid::SetViewportY(int y)
{
    if (FsbGrid)
        FsbGrid->verticalScrollBar()->setValue(y);
}

void TFontListGrid::RebuildCurrentList()
{
    // Taken by name before the list changes, as the index has no meaning in the new list.
    const QString remembered = ActiveFont();
    if (FIsLngFiltered) {
        // The language's sample character must have a real glyph.
        const char16_t sample = FUsrLngID == QLatin1String("CN") ? char16_t(0x4F60) : u'a';
        TPlatformExtensions& pe = PlatformExtensions();
        FCurrFontList.clear();
        for (const QString& f : FFullFontList) {
            pe.UpdateCurrentFont(f, false, false);
            float adv = 0;
            const uint16_t gid = pe.GetCharGlyph(sample, adv);
            // Both 0 and 0xFFFF count as a missing glyph.
            if (gid != 0 && gid != 0xFFFF)
                FCurrFontList.append(f);
        }
    } else
        FCurrFontList = FFullFontList;
    FCurrFontIndex = int(FCurrFontList.indexOf(remembered));
    // When the remembered family is filtered out the first row takes over, without raising
    // OnSelectFont; an empty list keeps -1.
    if (FCurrFontIndex < 0 && !FCurrFontList.isEmpty())
        FCurrFontIndex = 0;
    ClearNavEdit();
    FGrid->SetCellCount(int(FCurrFontList.size()));
    SetViewportY(std::max(0, FGrid->CellH() * FCurrFontIndex));
    Repaint();
}

void TFontListGrid::SetIsLngFiltered(bool v)
{
    if (v == FIsLngFiltered)
        return;
    FIsLngFiltered = v;
    RebuildCurrentList();
}

void TFontListGrid::UpdateUsrLng(const QString& aUserLngID, const QString& aUserLngPreviewTxt)
{
    if (aUserLngID != FUsrLngID) {
        FUsrLngID = aUserLngID;
        FUsrLngPrevText = aUserLngPreviewTxt;
        // Unfiltered rows draw FPreviewTxt, so a new language changes nothing visible until the
        // filter is on.
        if (FIsLngFiltered)
            RebuildCurrentList();
    } else {
        FUsrLngPrevText = aUserLngPreviewTxt;
        Repaint();
    }
}

void TFontListGrid::CellClick(int CellIndex)
{
    if (CellIndex < 0 || CellIndex >= FCurrFontList.size() || CellIndex == FCurrFontIndex)
        return;
    FCurrFontIndex = CellIndex;
    ClearNavEdit();
    if (FNavEdit)
        FNavEdit->setFocus();
    Repaint();
    if (OnSelectFont)
        OnSelectFont();
}

bool TFontListGrid::NavKeyDown(int Key)
{
    if (Key != 38 && Key != 40)
        return false;
    const int idx = FCurrFontIndex + (Key == 38 ? -1 : 1);
    // At either end of the list the key is still reported as handled, so the edit does not receive
    // it.
    if (idx < 0 || idx >= FCurrFontList.size())
        return true;
    FCurrFontIndex = idx;
    ClearNavEdit();
    if (FsbGrid) {
        const int ch = FGrid->CellH();
        const int vy = FsbGrid->verticalScrollBar()->value();
        const int h = FsbGrid->viewport()->height();
        // Top of the row relative to the viewport. With rows of 32, a viewport of 320 and no
        // scrolling, row 10 gives 320, which is above 288, so the view scrolls to 320 - 288 = 32
        // and the row sits at the bottom.
        const int t = idx * ch - vy;
        if (t > h - ch)
            SetViewportY(idx * ch - (h - ch));
        else if (t < 1 - ch)
            SetViewportY(idx * ch);
    }
    if (OnSelectFont)
        OnSelectFont();
    Repaint();
    return true;
}

void TFontListGrid::NavTextChanged(const QString& Text)
{
    if (FIgnoreCount > 0)
        return;
    // Row 0 is also the answer for empty text and for a prefix that no family has.
    int idx = 0;
    if (!Text.isEmpty()) {
        const QString up = Text.toUpper();
        for (int i = 0; i < FCurrFontList.size(); ++i)
            if (FCurrFontList[i].toUpper().startsWith(up)) {
                idx = i;
                break;
            }
    }
    FCurrFontIndex = FCurrFontList.isEmpty() ? -1 : idx;
    SetViewportY(std::max(0, FCurrFontIndex) * FGrid->CellH());
    Repaint();
    if (OnSelectFont)
        OnSelectFont();
}

void TFontListGrid::PaintFontCell(int CellIndex, QPainter& Canvas, const QRectF& CellRect)
{
    QRectF R = CellRect;
    if (FPbGrid)
        R.setRight(std::min(R.right(), double(FPbGrid->width() - 1)));
    if (CellIndex < 0 || CellIndex >= FCurrFontList.size())
        return;
    const bool current = CellIndex == FCurrFontIndex;
    if (current) {
        // Save and restore keep the 0.2 opacity of the highlight away from the texts drawn next.
        Canvas.save();
        Canvas.setOpacity(0.2);
        Canvas.fillRect(R, QColor::fromRgba(0xFF0080FF));
        Canvas.restore();
    }
    const int ch = FGrid->CellH();
    const QRectF nameBox = QRectF(QPointF(6, 2), QPointF(120, ch - 2)).translated(R.topLeft());
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(11);
    Canvas.setFont(nameFont);
    Canvas.setPen(QColor::fromRgba(current ? 0xFF000000 : 0xFF707898));
    Canvas.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, FCurrFontList[CellIndex]);
    const QRectF sampleBox = QRectF(QPointF(124, 4), QPointF(R.right() - 4, ch - 4)).translated(R.topLeft());
    QFont sampleFont(FCurrFontList[CellIndex]);
    // Qt needs a pixel size above zero; the default 17.5 rounds to 18.
    sampleFont.setPixelSize(std::max(1, int(std::lround(FPreviewFntSz))));
    Canvas.setFont(sampleFont);
    Canvas.setPen(Qt::black);
    Canvas.drawText(sampleBox, Qt::AlignCenter, FIsLngFiltered ? FUsrLngPrevText : FPreviewTxt);
}

bool TFontListGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FNavEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int vk = key == Qt::Key_Up ? 38 : key == Qt::Key_Down ? 40 : 0;
        // Qt event handlers must not let exceptions out. OnSelectFont runs inside NavKeyDown, so
        // what it throws is caught here too.
        try {
            if (vk && NavKeyDown(vk))
                return true;
        } catch (const std::exception& e) {
            LogMsg(QStringLiteral("Font list: ") + QString::fromUtf8(e.what()));
            return true;
        }
    }
    return false;
}
