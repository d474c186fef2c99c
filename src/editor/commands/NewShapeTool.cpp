// The new-shape tool's kinds, built-in outlines, custom-shape dialog and mode switches, and the drag
// that places a shape (edit mode 14).
#include "editor/commands/NewShapeTool.h"

#include "document/BezierShape.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/CommandsHost.h"
#include "editor/dialogs/CustomNewShapes.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/OverlayLayers.h"
#include "editor/view/PointerState.h"
#include "foundation/geometry/GLPathObject.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"

#include <QTabWidget>
#include <cmath>

namespace NewShapeTool {

// The outlines are stored as drawn, trailing blank included.
const char* const SquareOutline =
    "M0,0 L100.009635925293,0 L100.009635925293,100.009635925293 L0,100.009635925293 L0,0 L0,0 Z ";
// Four cubic segments from the rightmost point through the bottom, left and top, back to the
// start.
const char* const CircleOutline =
    "M100.009635925293,50.0062294006348 C100.009635925293,77.6215744018555 77.6215744018555,100.009635925293 "
    "50.0062294006348,100.009635925293 C22.388069152832,100.009635925293 0,77.6215744018555 0,50.0062294006348 "
    "C0,22.388069152832 22.388069152832,0 50.0062294006348,0 C77.6215744018555,0 100.009635925293,22.388069152832 "
    "100.009635925293,50.0062294006348 L100.009635925293,50.0062294006348 Z ";
// Starts on the right lobe's top, runs through the notch at about 50,19 and the left lobe down to
// the tip at about 50,100, then up the right side.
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
// Ten corners, inner and outer in turn, starting at the inner one below the centre (50,77.4).
const char* const StarOutline =
    "M50.0062294006348,77.3985900878906 L80.909782409668,100.009635925293 L70.006462097168,62.1175765991211 "
    "L100.009635925293,38.1997108459473 L62.3659591674805,37.3924789428711 L50.0062294006348,0 "
    "L37.6436805725098,37.3924789428711 L0,38.1997108459473 L30.003173828125,62.1175765991211 "
    "L19.0998554229736,100.009635925293 L50.0062294006348,77.3985900878906 L50.0062294006348,77.3985900878906 Z ";

// The mode switches of the new-shape kinds, each published True while its kind can be drawn (setting
// one starts its kind, whatever the value). The ellipse starts from the circle's outline; both star
// switches draw the five-point star. The square and circle switches are offered also in cut mode.
struct TNewShapeSwitch {
    const char* Name;
    int32_t Kind;
    bool InCutMode;
};
// The table is read both ways: to publish the switches and to turn a property ID back into its
// kind. Kind 5 stands twice, so a kind does not lead back to one switch.
constexpr TNewShapeSwitch NewShapeSwitches[] = {
    {"PID_bEditMode_NewSquare", 1, true},    {"PID_bEditMode_NewCircle", 2, true},
    {"PID_bEditMode_NewEllipse", 3, false},  {"PID_bEditMode_NewHeart", 4, false},
    {"PID_bEditMode_NewStar", 5, false},     {"PID_bEditMode_NewStar6", 5, false},
    {"PID_bEditMode_CustomPoly", 10, false}, {"PID_bEditMode_CustomRect", 11, false},
    {"PID_bEditMode_CustomStar", 12, false},
};

} // namespace NewShapeTool

TNewShapeTool::TNewShapeTool(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& ShapeHost, IDrawingView& View)
    : FHost(Host), FChange(Change), FShapeHost(ShapeHost), FView(View)
{
}

// Defined here because the header only forward-declares the dialog class, and destroying the
// unique_ptr needs the complete type.
TNewShapeTool::~TNewShapeTool() = default;

// A kind without a case gets the general marker, while NewShapePath draws it as the square. A new
// kind therefore needs a case here and in NewShapePath, and a place in the range test of
// DrawNewShapePreview, or its hover label stays empty.
QString TNewShapeTool::KindMarker(int32_t Kind)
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

// Scales about the origin, so a path must lie at 0,0 when it comes here and be moved to its place
// afterwards; the other way round, the offset would be scaled too.
void TNewShapeTool::ScalePath(TPathData& P, float SX, float SY)
{
    TMatrix m;
    m.m11 = SX;
    m.m22 = SY;
    P.ApplyMatrix(m);
}

void TNewShapeTool::SetLastNewSize(float W, float H)
{
    FLastNewWidth = W;
    FLastNewHeight = H;
}

// One short side discards both: a last size of 30 x 4 gives 100 x 100, not 30 x 100, whereas 5 x 5
// is kept. The stored size itself stays as it is.
void TNewShapeTool::ClickSize(float& W, float& H) const
{
    W = FLastNewWidth;
    H = FLastNewHeight;
    if (W < 5 || H < 5)
        W = H = 100;
}

void TNewShapeTool::SetNewShapeMode(int32_t Kind)
{
    if (Kind >= 10 && Kind <= 12) {
        StartCustomShape(Kind);
        return;
    }
    // The kind is stored before the mode changes, so whatever reacts to the new mode already finds
    // it. The custom kinds returned above keep the former kind until their dialog has yielded a
    // usable outline.
    FNewShapeMode = Kind;
    FHost.SetEditMode(TEditMode::NewShape);
}

void TNewShapeTool::StartCustomShape(int32_t Kind)
{
    if (Kind < 10 || Kind > 12)
        return;
    // Kind 10 is tab 0, 11 is tab 1 and 12 is tab 2, so the dialog's tabs must keep the order of
    // the kinds.
    const int32_t tab = Kind - 10;
    if (!FCustShapeDlg) {
        // Created on first use and then kept, because NewShapePath takes the custom outline from
        // this dialog long after it has closed.
        FCustShapeDlg = std::make_unique<TCustomNewShapesDlg>();
        TransMan().TranslateForm(FCustShapeDlg.get());
    }
    TCustomNewShapesDlg& dlg = *FCustShapeDlg;
    // The other tabs are hidden so that the user cannot move to a shape that differs from the Kind
    // recorded below.
    for (int32_t i = 0; i < dlg.ShapeTabs->count(); ++i)
        dlg.ShapeTabs->setTabVisible(i, i == tab);
    dlg.ShapeTabs->setCurrentIndex(tab);
    DialogService().ShowModal(dlg);
    // The modal result is not consulted: whether there is an outline decides. The pointer refers
    // to the dialog's own path, which is changed in place below.
    TPathData* path = dlg.CurrPath();
    if (!path)
        return;
    const TRectF b = path->GetBounds();
    const float w = b.Width(), h = b.Height();
    // Written as negated comparisons so that NaN is refused as well; a zero side would make the
    // scale factors below infinite.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    // Taken before the outline is normalised, which loses its real size: 60 x 30 is remembered
    // here, and the path is then scaled by 100/60 and 100/30.
    SetLastNewSize(w, h);
    // Moved to the origin and scaled in place to 100 x 100, as the built-in outlines lie, so the
    // shape fills the dragged box (a polygon's vertices do not touch its circle's box); a later close
    // without Apply reuses it at the click size.
    path->Translate(-b.Left, -b.Top);
    ScalePath(*path, 100 / w, 100 / h);
    FNewShapeMode = Kind;
    FHost.SetEditMode(TEditMode::NewShape);
}

std::unique_ptr<TPathData> TNewShapeTool::NewShapePath() const
{
    auto p = std::make_unique<TPathData>();
    // Kind 1 and any kind without a case below keep the square.
    const char* svg = NewShapeTool::SquareOutline;
    switch (FNewShapeMode) {
    case 2:
    case 3: svg = NewShapeTool::CircleOutline; break;
    case 4: svg = NewShapeTool::HeartOutline; break;
    case 5: svg = NewShapeTool::StarOutline; break;
    case 10:
    case 11:
    case 12:
        if (!FCustShapeDlg || !FCustShapeDlg->CurrPath())
            return nullptr;
        // A copy, since the callers scale and move what they get; working on the dialog's own path
        // would distort it further with each preview.
        p->Assign(*FCustShapeDlg->CurrPath());
        return p;
    default: break;
    }
    p->FromSvg(QString::fromLatin1(svg));
    return p;
}

void TNewShapeTool::PublishNewShapeProperties(TPublishedDatalist* Datalist)
{
    // No shapes are drawn on a registration-mark job, and in cut mode only squares and circles.
    if (FHost.IsArmsJob())
        return;
    const bool cut = FHost.IsCutMode();
    for (const NewShapeTool::TNewShapeSwitch& w : NewShapeTool::NewShapeSwitches)
        if (!cut || w.InCutMode)
            Datalist->PublishData(PropID(w.Name), true, pmAddNew);
}

// Both star switches answer 5. No kind in the table is 0, so 0 can stand for a property that is
// not a mode switch.
int32_t TNewShapeTool::NewShapeKindOfProperty(int32_t ID)
{
    for (const NewShapeTool::TNewShapeSwitch& w : NewShapeTool::NewShapeSwitches)
        if (PropID(w.Name) == ID)
            return w.Kind;
    return 0;
}

// --- The drag of mode 14 -----------------------------------------------------------------------------------

void TNewShapeTool::BeginNewShape(int32_t X, int32_t Y)
{
    TPointerState& ptr = FHost.PointerState();
    // Only the pixel positions are set here. FirstPt and Down, and LastPt for a click without a
    // move, are read later in the drag and must be filled by the caller's press handling.
    ptr.FirstX = ptr.LastX = float(X);
    ptr.FirstY = ptr.LastY = float(Y);
    ptr.HasMoved = false;
}

void TNewShapeTool::TrackNewShape(int32_t X, int32_t Y, TShiftState Shift)
{
    TPointerState& ptr = FHost.PointerState();
    // With no button down the outline just follows the pointer; LastPt and HasMoved are left
    // alone.
    if (!ptr.Down) {
        ptr.LastX = float(X);
        ptr.LastY = float(Y);
        DrawNewShapePreview(true);
        return;
    }
    // An offset of 4 pixels is still a click, 5 on either axis makes a drag. The flag is not taken
    // back here, so returning to the start point does not turn the drag into a click again.
    if (std::fabs(float(X) - ptr.FirstX) > 4 || std::fabs(float(Y) - ptr.FirstY) > 4)
        ptr.HasMoved = true;
    float x = float(X), y = float(Y);
    if (ptr.HasMoved && (Shift & ssShift)) {
        // A square on the smaller offset, both sides taking that offset's sign.
        const float dx = x - ptr.FirstX, dy = y - ptr.FirstY;
        // Pressed at 100,100 with the pointer at 140,70, the offsets are 40 and -30. The smaller
        // one, -30, is used for both, so the corner becomes 70,70 and the square grows up and to
        // the left, although the pointer is on the right.
        if (std::fabs(dx) <= std::fabs(dy))
            y = float(std::lround(ptr.FirstY + dx));
        else
            x = float(std::lround(ptr.FirstX + dy));
    }
    ptr.LastX = x;
    ptr.LastY = y;
    // Converted from the constrained position, not from the raw pointer, so the shape placed on
    // release matches the previewed square.
    ptr.LastPt = FView.ScreenVM()->InvtoPt(TPointF(x, y));
    ptr.LastShift = Shift;
    if (ptr.HasMoved)
        DrawNewShapePreview(true);
}

// The release position and Shift state are ignored: the shape comes from FirstPt and LastPt as the
// last tracked move left them.
void TNewShapeTool::FinishNewShape(int32_t, int32_t, TShiftState)
{
    TPointerState& ptr = FHost.PointerState();
    ptr.Down = false;
    // Cleared before anything can return early, so no preview stays behind when there is no
    // outline to place.
    DrawNewShapePreview(false);
    // Normalised, so dragging up or to the left gives the same box as dragging down and to the
    // right.
    const TBounds2D r = MakeBoundsNorm(ptr.FirstPt, ptr.LastPt);
    std::unique_ptr<TPathData> p = NewShapePath();
    if (!p)
        return;
    // A drag of 80 x 40 mm scales the 100-unit outline by 0.8 and 0.4 and becomes the size of
    // later clicks. A click reads the remembered size without changing it.
    if (ptr.HasMoved) {
        SetLastNewSize(BoundsWidth(r), BoundsHeight(r));
        ScalePath(*p, BoundsWidth(r) / 100, BoundsHeight(r) / 100);
    } else {
        float w = 0, h = 0;
        ClickSize(w, h);
        ScalePath(*p, w / 100, h / 100);
    }
    // The box's upper left corner is the anchor, so a clicked shape hangs down and to the right of
    // the point and is not centred on it.
    p->Translate(r.Min.X, r.Min.Y);
    FHost.Guard(QStringLiteral("New shape"), [&] {
        FChange.BeginChange(false);
        TRefPtr<TBezierShape> s = PathDataToBezierShape(p.get());
        p.reset();
        if (s) {
            s->SetName(KindMarker(NewShapeMode()));
            if (TShapeDocEditor* ed = FHost.DocEditor())
                s->SetLayerID(ed->GetActiveLayerID());
            s->SetCol(FHost.CurrSelColor() | 0xFF000000u);
            s->Selected = true;
            // The plain pointer is taken before s is moved into the list, as s can no longer be
            // used for the selection call.
            TShape* raw = s.Get();
            AddShapeOwned(*FHost.ShapeList(), std::move(s));
            FHost.SelectShape(raw, false);
        }
        // Without a document editor there is no preference to read, and the tool goes back to
        // object mode.
        if (!FHost.DocEditor() || !FHost.DocEditor()->Prefs().KeepDrawShapes)
            FHost.SetEditMode(TEditMode::Object);
        FChange.EndChange(true);
    });
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TNewShapeTool::DrawNewShapePreview(bool Show)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    const TPointerState& ptr = FHost.PointerState();
    // Updating the overlay with a null layer removes the preview.
    if (!Show) {
        FHost.BeginLayerUpdate();
        lm->UpdateLayer(OverlayOutline, nullptr, true);
        FHost.EndLayerUpdate();
        return;
    }
    std::unique_ptr<TPathData> p = NewShapePath();
    if (!p)
        return;
    const int32_t kind = NewShapeMode();
    const bool known = (kind >= 1 && kind <= 5) || (kind >= 10 && kind <= 12);
    const QString label = known ? TransStr(KindMarker(kind)) : QString();
    auto layer = std::make_unique<TVectorLayer>(OverlayOutline, ltNone);
    auto cex = layer->StartRecording(FHost.GetScale());
    const TRect client = FShapeHost.GetClientRect();
    // Dashed lines across the whole client area, crossing at the last position. They are a lambda
    // because the two branches draw them at different points of their order.
    auto guides = [&] {
        const int32_t gx = int32_t(std::lround(ptr.LastX)), gy = int32_t(std::lround(ptr.LastY));
        for (const uint32_t col : {0xFFFFFFFFu, 0xFF0080FFu}) {
            cex->VLine(gx, 0, client.Height(), col, dsDash);
            cex->HLine(0, gy, client.Width(), col, dsDash);
        }
    };
    if (ptr.Down) {
        const TBounds2D r = MakeBoundsNorm(ptr.FirstPt, ptr.LastPt);
        const TBounds2D d = FView.ScreenVM()->toBounds(r);
        // The edges are rounded, not the width, so both sides fall on whole pixels: 10.4 to 50.6
        // becomes 10 to 51, a width of 41 although the exact one is 40.2.
        const float qx = std::round(d.Min.X), qy = std::round(d.Min.Y);
        const float qw = std::round(d.Max.X) - qx, qh = std::round(d.Max.Y) - qy;
        ScalePath(*p, qw / 100, qh / 100);
        p->Translate(qx, qy);
        guides();
        if (auto box = TRepoLayerMaker::createBounds(r, FView.ScreenVM(), FHost.GetScale()))
            box->DrawRepo(cex.get());
    } else {
        float w = 0, h = 0;
        ClickSize(w, h);
        // The size is in millimetres and the drawing in pixels: 50 mm at 4 pixels per millimetre
        // gives a factor of 2, so the 100-unit outline is about 200 pixels wide.
        ScalePath(*p, w / 100 * FView.ViewScale(), h / 100 * FView.ViewScale());
        p->Translate(ptr.LastX, ptr.LastY);
        if (!label.isEmpty()) {
            // Measured after scaling and moving, so the label sits 17 pixels above the outline as
            // drawn, at its middle.
            const TRectF b = p->GetBounds();
            cex->SimpleText(label, TPointF((b.Left + b.Right) / 2, b.Top - 17), 0xFF0080FF, 0, 0, 1, 1, 12);
        }
        guides();
    }
    auto glp = std::make_unique<TGLPath>();
    glp->SetPathData(std::move(p));
    // Recorded last, so the outline lies over the guides; it is grey while hovering and takes
    // another colour during the drag.
    cex->DrawFillPath(std::move(glp), TGLCanvasEx::BuildFillRec(ptr.Down ? 0xFF0050C0 : 0xFFC0C0C0, 0), false);
    layer->EndRecording(std::move(cex));
    FHost.BeginLayerUpdate();
    lm->UpdateLayer(OverlayOutline, std::move(layer), true);
    FHost.EndLayerUpdate();
}

void TNewShapeTool::EnterNewShapeMode()
{
    if (TRefList* list = FHost.ShapeList())
        for (int32_t i = 0; i < list->Count(); ++i)
            ShapeAt(*list, i)->Selected = false;
    // The loop wrote the Selected flags directly, so the count and the transform box have to be
    // brought up to date afterwards.
    FHost.RecountSelection();
    FHost.RebuildTransformBox(false);
    if (TLayerManager* lm = FHost.LayerMan()) {
        FHost.BeginLayerUpdate();
        for (const int32_t id : {int32_t{OverlayFrostedDrag}, int32_t{OverlayRubberBand}, int32_t{NodeLayerHover}})
            lm->UpdateLayer(id, nullptr, true);
        FHost.EndLayerUpdate();
    }
}
