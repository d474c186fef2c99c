// The tool dispatcher, the tool palette and the create-shape tool (edit mode 14). Built-in outlines
// sit in a box of about 100 x 100 units (y downwards) and are scaled to the dragged or last size in
// job millimetres; pointer positions are native canvas pixels.
#include "editor/EditingFrame.h"

#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/dialogs/CustomNewShapes.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/GLPathObject.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace {

// The outlines are stored as drawn, trailing blank included.
const char* const SquareOutline =
    "M0,0 L100.009635925293,0 L100.009635925293,100.009635925293 L0,100.009635925293 L0,0 L0,0 Z ";
const char* const CircleOutline =
    "M100.009635925293,50.0062294006348 C100.009635925293,77.6215744018555 77.6215744018555,100.009635925293 "
    "50.0062294006348,100.009635925293 C22.388069152832,100.009635925293 0,77.6215744018555 0,50.0062294006348 "
    "C0,22.388069152832 22.388069152832,0 50.0062294006348,0 C77.6215744018555,0 100.009635925293,22.388069152832 "
    "100.009635925293,50.0062294006348 L100.009635925293,50.0062294006348 Z ";
const char* const HeartOutline =
    "M75.6994476318359,0 C65.1545867919922,0 55.9278335571289,6.43812227249145 50.8303985595703,17.3499069213867 "
    "L50.0062294006348,19.1139698028564 L49.1566581726074,17.3019237518311 C44.0535774230957,6.41836452484131 "
    "34.8381156921387,0 24.3101902008057,0 C19.3030757904053,0 14.6374845504761,1.88825237751007 "
    "10.722677230835,5.50105237960815 C3.78214979171753,11.9024810791016 0,21.490514755249 0,32.6732597351074 "
    "C0,42.6564407348633 3.58175230026245,52.8936462402344 10.8553342819214,63.7066459655762 "
    "C19.4611358642578,76.4982147216797 30.7313785552978,87.3817749023437 45.1233024597168,96.7948150634766 "
    "L50.0401000976562,100.009635925293 L55.6794548034668,96.2698211669922 C69.6903457641602,86.9809799194336 "
    "80.7065582275391,76.2639465332031 89.1543045043945,63.7066459655762 C96.4278869628906,52.8936462402344 "
    "100.009635925293,42.6564407348633 100.009635925293,32.6732597351074 C100.009635925293,21.490514755249 "
    "96.2274856567383,11.9024810791016 89.2869567871094,5.50105237960815 C85.3721542358398,1.88825237751007 "
    "80.7065582275391,0 75.6994476318359,0 L75.6994476318359,0 Z ";
const char* const StarOutline =
    "M50.0062294006348,77.3985900878906 L80.909782409668,100.009635925293 L70.006462097168,62.1175765991211 "
    "L100.009635925293,38.1997108459473 L62.3659591674805,37.3924789428711 L50.0062294006348,0 "
    "L37.6436805725098,37.3924789428711 L0,38.1997108459473 L30.003173828125,62.1175765991211 "
    "L19.0998554229736,100.009635925293 L50.0062294006348,77.3985900878906 L50.0062294006348,77.3985900878906 Z ";

// The marker string a created shape is named with; its translation labels the hover preview.
QString KindMarker(int32_t Kind)
{
    switch (Kind) {
    case 1: return QStringLiteral("(__Square__)");
    case 2: return QStringLiteral("(__Circle__)");
    case 3: return QStringLiteral("(__Ellipse__)");
    case 4: return QStringLiteral("(__Heart__)");
    case 5: return QStringLiteral("(__Star__)");
    case 10: return QStringLiteral("(__Polygon__)");
    case 11: return QStringLiteral("(__Rounded rectangle__)");
    case 12: return QStringLiteral("(__Custom Star__)");
    default: return QStringLiteral("(__Shape__)");
    }
}

void ScalePath(TPathData& P, float SX, float SY)
{
    TMatrix m;
    m.m11 = SX;
    m.m22 = SY;
    P.ApplyMatrix(m);
}

// The size a click places: the last one, or 100 x 100 when either side is under 5 mm.
void ClickSize(float LastW, float LastH, float& W, float& H)
{
    W = LastW;
    H = LastH;
    if (W < 5 || H < 5)
        W = H = 100;
}

// The mode switches of the new-shape kinds, each published True while its kind can be drawn (setting
// one starts its kind, whatever the value). The ellipse starts from the circle's outline; both star
// switches draw the five-point star. The square and circle switches are offered also in cut mode.
struct TNewShapeSwitch {
    const char* Name;
    int32_t Kind;
    bool InCutMode;
};
constexpr TNewShapeSwitch NewShapeSwitches[] = {
    {"PID_bEditMode_NewSquare", 1, true},    {"PID_bEditMode_NewCircle", 2, true},
    {"PID_bEditMode_NewEllipse", 3, false},  {"PID_bEditMode_NewHeart", 4, false},
    {"PID_bEditMode_NewStar", 5, false},     {"PID_bEditMode_NewStar6", 5, false},
    {"PID_bEditMode_CustomPoly", 10, false}, {"PID_bEditMode_CustomRect", 11, false},
    {"PID_bEditMode_CustomStar", 12, false},
};

// Tools that open a dialog hide the palette meanwhile.
bool ToolOpensDialog(int32_t ToolNo)
{
    return ToolNo == tcArcText || ToolNo == tcPathText || ToolNo == tcConeWarp || ToolNo == tcExportArtwork ||
           ToolNo == tcExportPdf || ToolNo == tcExportSvg;
}

} // namespace

// --- Dispatcher and palette ----------------------------------------------------------------------------

void TEditingFrame::SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
{
    if (Handler)
        FToolHandlers[ToolNo] = std::move(Handler);
    else
        FToolHandlers.erase(ToolNo);
    if (FToolPalette)
        FToolPalette->RefreshButtons();
}

bool TEditingFrame::HasToolHandler(int32_t ToolNo) const { return FToolHandlers.count(ToolNo) != 0; }

bool TEditingFrame::doPerformTool(int32_t ToolNo)
{
    const bool paletteShown = FToolPalette && FToolPalette->isVisible();
    if (QWidget* pb = Canvas(); pb && pb->window())
        pb->window()->activateWindow();
    const auto it = FToolHandlers.find(ToolNo);
    if (it == FToolHandlers.end())
        return false;
    if (FToolPalette && ToolOpensDialog(ToolNo))
        FToolPalette->hide();
    const std::function<void()> run = it->second; // the handler may replace itself
    Guard(QStringLiteral("Tool %1").arg(ToolNo), run);
    if (paletteShown && FToolPalette)
        FToolPalette->show();
    return true;
}

TToolPaletteDlg* TEditingFrame::ShowToolPalette()
{
    const bool first = !FToolPalette;
    if (first) {
        FToolPalette = std::make_unique<TToolPaletteDlg>();
        TransMan().TranslateForm(FToolPalette.get());
        FToolPalette->OnToolCommand = [this](int32_t No) { doPerformTool(No); };
        FToolPalette->ToolAvailable = [this](int32_t No) { return HasToolHandler(No); };
        if (QWidget* pb = Canvas(); pb && pb->window()) {
            const QRect m = pb->window()->frameGeometry();
            FToolPalette->move(m.left() + m.width() - FToolPalette->width() - 284, m.top() + 80);
        }
    }
    FToolPalette->show();
    if (first)
        FToolPalette->CollapseCheck->setChecked(true);
    return FToolPalette.get();
}

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TEditingFrame::ScrollLogCheckChange(bool Checked)
{
    FLog.reset();
    if (Checked)
        FLog = std::make_unique<QStringList>();
}

void TEditingFrame::ThumbSettleIntervalChange(double Value)
{
    if (FThumbSettleTimer && std::isfinite(Value) && Value >= 1 && Value <= 3600000)
        FThumbSettleTimer->setInterval(int(std::lround(Value)));
}

void TEditingFrame::dUndoClick() { DoUndo(nullptr); }
void TEditingFrame::dRedoClick() { DoRedo(nullptr); }

// --- Create-shape tool -------------------------------------------------------------------------------------

void TEditingFrame::SetNewShapeMode(int32_t Kind)
{
    if (Kind >= 10 && Kind <= 12) {
        StartCustomShape(Kind);
        return;
    }
    FNewShapeMode = Kind;
    SetEditMode(TEditMode::NewShape);
}

void TEditingFrame::StartCustomShape(int32_t Kind)
{
    if (Kind < 10 || Kind > 12)
        return;
    const int32_t tab = Kind - 10;
    if (!FCustShapeDlg) {
        FCustShapeDlg = std::make_unique<TCustomNewShapesDlg>();
        TransMan().TranslateForm(FCustShapeDlg.get());
    }
    TCustomNewShapesDlg& dlg = *FCustShapeDlg;
    for (int32_t i = 0; i < dlg.ShapeTabs->count(); ++i)
        dlg.ShapeTabs->setTabVisible(i, i == tab);
    dlg.ShapeTabs->setCurrentIndex(tab);
    DialogService().ShowModal(dlg);
    TPathData* path = dlg.CurrPath();
    if (!path)
        return;
    const TRectF b = path->GetBounds();
    const float w = b.Width(), h = b.Height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    FLastNewWidth = w;
    FLastNewHeight = h;
    // Moved to the origin and scaled in place to 100 x 100, as the built-in outlines lie, so the
    // shape fills the dragged box (a polygon's vertices do not touch its circle's box); a later close
    // without Apply reuses it at the click size.
    path->Translate(-b.Left, -b.Top);
    ScalePath(*path, 100 / w, 100 / h);
    FNewShapeMode = Kind;
    SetEditMode(TEditMode::NewShape);
}

std::unique_ptr<TPathData> TEditingFrame::NewShapePath() const
{
    auto p = std::make_unique<TPathData>();
    const char* svg = SquareOutline;
    switch (FNewShapeMode) {
    case 2:
    case 3: svg = CircleOutline; break;
    case 4: svg = HeartOutline; break;
    case 5: svg = StarOutline; break;
    case 10:
    case 11:
    case 12:
        if (!FCustShapeDlg || !FCustShapeDlg->CurrPath())
            return nullptr;
        p->Assign(*FCustShapeDlg->CurrPath());
        return p;
    default: break;
    }
    p->FromSvg(QString::fromLatin1(svg));
    return p;
}

void TEditingFrame::BeginNewShape(int32_t X, int32_t Y)
{
    FFirstX = FLastX = float(X);
    FFirstY = FLastY = float(Y);
    FHasMoved = false;
}

void TEditingFrame::TrackNewShape(int32_t X, int32_t Y, TShiftState Shift)
{
    if (!FMD) {
        FLastX = float(X);
        FLastY = float(Y);
        DrawNewShapePreview(true);
        return;
    }
    if (std::fabs(float(X) - FFirstX) > 4 || std::fabs(float(Y) - FFirstY) > 4)
        FHasMoved = true;
    float x = float(X), y = float(Y);
    if (FHasMoved && (Shift & ssShift)) {
        // A square on the smaller offset, both sides taking that offset's sign.
        const float dx = x - FFirstX, dy = y - FFirstY;
        if (std::fabs(dx) <= std::fabs(dy))
            y = float(std::lround(FFirstY + dx));
        else
            x = float(std::lround(FFirstX + dy));
    }
    FLastX = x;
    FLastY = y;
    FLastPt = GetScreenVM()->InvtoPt(TPointF(x, y));
    FLastShift = Shift;
    if (FHasMoved)
        DrawNewShapePreview(true);
}

void TEditingFrame::FinishNewShape(int32_t, int32_t, TShiftState)
{
    FMD = false;
    DrawNewShapePreview(false);
    const TBounds2D r = MakeBoundsNorm(FFirstPt, FLastPt);
    std::unique_ptr<TPathData> p = NewShapePath();
    if (!p)
        return;
    if (FHasMoved) {
        FLastNewWidth = BoundsWidth(r);
        FLastNewHeight = BoundsHeight(r);
        ScalePath(*p, BoundsWidth(r) / 100, BoundsHeight(r) / 100);
    } else {
        float w = 0, h = 0;
        ClickSize(FLastNewWidth, FLastNewHeight, w, h);
        ScalePath(*p, w / 100, h / 100);
    }
    p->Translate(r.Min.X, r.Min.Y);
    Guard(QStringLiteral("New shape"), [&] {
        BeginShapeListChange(false);
        TRefPtr<TBezierShape> s = PathDataToBezierShape(p.get());
        p.reset();
        if (s) {
            s->SetName(KindMarker(FNewShapeMode));
            if (TShapeDocEditor* ed = GlobalDocEditor())
                s->SetLayerID(ed->GetActiveLayerID());
            s->SetCol(FCurrSelColor | 0xFF000000u);
            s->Selected = true;
            TShape* raw = s.Get();
            AddShapeOwned(*FShapeList, std::move(s));
            SelectShape(raw, false);
        }
        if (!GlobalDocEditor() || !GlobalDocEditor()->Prefs().KeepDrawShapes)
            SetEditMode(TEditMode::Object);
        EndShapeListChange(true);
    });
    doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::DrawNewShapePreview(bool Show)
{
    if (!FLayerMan)
        return;
    if (!Show) {
        BeginLayerUpdate();
        FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
        EndLayerUpdate();
        return;
    }
    std::unique_ptr<TPathData> p = NewShapePath();
    if (!p)
        return;
    const bool known = (FNewShapeMode >= 1 && FNewShapeMode <= 5) || (FNewShapeMode >= 10 && FNewShapeMode <= 12);
    const QString label = known ? TransStr(KindMarker(FNewShapeMode)) : QString();
    auto layer = std::make_unique<TVectorLayer>(OverlayOutline, ltNone);
    auto cex = layer->StartRecording(GetScale());
    const TRect client = GetClientRect();
    auto guides = [&] {
        const int32_t gx = int32_t(std::lround(FLastX)), gy = int32_t(std::lround(FLastY));
        for (const uint32_t col : {0xFFFFFFFFu, 0xFF0080FFu}) {
            cex->VLine(gx, 0, client.Height(), col, dsDash);
            cex->HLine(0, gy, client.Width(), col, dsDash);
        }
    };
    if (FMD) {
        const TBounds2D r = MakeBoundsNorm(FFirstPt, FLastPt);
        const TBounds2D d = GetScreenVM()->toBounds(r);
        const float qx = std::round(d.Min.X), qy = std::round(d.Min.Y);
        const float qw = std::round(d.Max.X) - qx, qh = std::round(d.Max.Y) - qy;
        ScalePath(*p, qw / 100, qh / 100);
        p->Translate(qx, qy);
        guides();
        if (auto box = TRepoLayerMaker::createBounds(r, GetScreenVM(), GetScale()))
            box->DrawRepo(cex.get());
    } else {
        float w = 0, h = 0;
        ClickSize(FLastNewWidth, FLastNewHeight, w, h);
        ScalePath(*p, w / 100 * FVS, h / 100 * FVS);
        p->Translate(FLastX, FLastY);
        if (!label.isEmpty()) {
            const TRectF b = p->GetBounds();
            cex->SimpleText(label, TPointF((b.Left + b.Right) / 2, b.Top - 17), 0xFF0080FF, 0, 0, 1, 1, 12);
        }
        guides();
    }
    auto glp = std::make_unique<TGLPath>();
    glp->SetPathData(std::move(p));
    cex->DrawFillPath(std::move(glp), TGLCanvasEx::BuildFillRec(FMD ? 0xFF0050C0 : 0xFFC0C0C0, 0), false);
    layer->EndRecording(std::move(cex));
    BeginLayerUpdate();
    FLayerMan->UpdateLayer(OverlayOutline, std::move(layer), true);
    EndLayerUpdate();
}

void TEditingFrame::EnterNewShapeMode()
{
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            ShapeAt(*FShapeList, i)->Selected = false;
    RecountSelection();
    RebuildTransformBox(false);
    if (FLayerMan) {
        BeginLayerUpdate();
        for (const int32_t id : {int32_t{OverlayFrostedDrag}, int32_t{OverlayRubberBand}, int32_t{NodeLayerHover}})
            FLayerMan->UpdateLayer(id, nullptr, true);
        EndLayerUpdate();
    }
}

void TEditingFrame::PublishNewShapeProperties(TPublishedDatalist* Datalist)
{
    // No shapes are drawn on a registration-mark job, and in cut mode only squares and circles.
    if (IsArmsJob())
        return;
    const bool cut = IsCutMode();
    for (const TNewShapeSwitch& w : NewShapeSwitches)
        if (!cut || w.InCutMode)
            Datalist->PublishData(PropID(w.Name), true, pmAddNew);
}

int32_t TEditingFrame::NewShapeKindOfProperty(int32_t ID)
{
    for (const TNewShapeSwitch& w : NewShapeSwitches)
        if (PropID(w.Name) == ID)
            return w.Kind;
    return 0;
}
