// The text commands: the dialogs compose the outline; the unit turns it into a text shape, places
// it and inserts it (or puts it in place of the edited text) in one undo step. A cancelled dialog or
// an outline that gives no shape changes nothing. Job millimetres; composed outlines are in shape
// millimetres before the compose frame.
#include "editor/commands/TextCommands.h"

#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "document/ShapeBooleans.h"
#include "document/BezierShape.h"
#include "document/ShapeDocEditor.h"
#include "document/TextShapes.h"
#include "editor/commands/CommandsHost.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ToolCommand.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "text/TextComposeClass.h"
#include "text/ui/QuickFontDlg.h"
#include "text/ui/TextArcPathDlg.h"

#include <QCheckBox>
#include <QRect>
#include <cmath>

namespace TextCommandsLocal {

// The outline welded with itself by the non-zero rule, back as a path; nil when the weld gives
// nothing (the caller keeps the unwelded outline).
std::unique_ptr<TPathData> WeldTextOutline(const TPathData& P, float Tol)
{
    TGPGraphicsPath gp;
    gp.Assign(P);
    const std::unique_ptr<TGeoCurve> g = TShapeBooleans::SelfWeldPath(&gp, true);
    if (!g || g->ContourCount() == 0)
        return nullptr;
    std::unique_ptr<TGPGraphicsPath> out = g->BuildPath(Tol, nullptr);
    if (!out || out->Count() < 2)
        return nullptr;
    return out;
}

QString WithoutTrailingBreaks(QString s)
{
    while (!s.isEmpty() && (s.endsWith(QLatin1Char('\r')) || s.endsWith(QLatin1Char('\n'))))
        s.chop(1);
    return s;
}

float Length(const TPointF& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

TPointF ScaledTo(const TPointF& v, float len)
{
    const float l = Length(v);
    return l > 0 ? TPointF{v.X * len / l, v.Y * len / l} : v;
}

// The Bezier shape of a composed outline under the compose frame, for a text shape to take its
// curve: winding fill, the frame on shape and curve. Nil when the outline gives no shape.
TRefPtr<TBezierShape> ComposedOutlineShape(const TPathData* Outline, bool AutoWeld, const TPosVector& Frame)
{
    if (!Outline)
        return nullptr;
    std::unique_ptr<TPathData> welded = AutoWeld ? WeldTextOutline(*Outline, 0.0625f) : nullptr;
    TRefPtr<TBezierShape> S = PathDataToBezierShape(welded ? welded.get() : Outline);
    if (!S || !S->Curve())
        return nullptr;
    S->SetIsWindingFill(true);
    S->SetJTM(Frame);
    S->Curve()->SetIsWindingFill(true);
    S->Curve()->SetJTM(Frame);
    S->Curve()->InvalidateBounds();
    return S;
}

} // namespace TextCommandsLocal

TTextCommands::TTextCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& TextHost)
    : FHost(Host), FChange(Change), FTextHost(TextHost)
{
}

TTextCommands::~TTextCommands() = default;

// --- Dialogs -------------------------------------------------------------------------------------------------

TQuickTextDlg* TTextCommands::QuickTextDialog()
{
    if (!FQuickTextFrm) {
        FQuickTextFrm = std::make_unique<TQuickTextDlg>();
        TransMan().TranslateForm(FQuickTextFrm.get());
    }
    return FQuickTextFrm.get();
}

TTextFitDlg* TTextCommands::TextFitDialog()
{
    if (!FTextFitForm) {
        FTextFitForm = std::make_unique<TTextFitDlg>();
        TransMan().TranslateForm(FTextFitForm.get());
    }
    return FTextFitForm.get();
}

void TTextCommands::FreeDialogs()
{
    FQuickTextFrm.reset();
    FTextFitForm.reset();
}

void TTextCommands::Install(ICommandRegistry& Commands)
{
    Commands.AddCommand(
        TCommandRow::ForAction("AID_AddText", TActionProc(this, &TTextCommands::DoAddText), WhenNotArmsJob));
    Commands.AddCommand(TCommandRow::ForAction("AID_ArcText", TActionProc(this, &TTextCommands::DoArcText), WhenDrawing)
                            .AndTool(tcArcText, [this] { TextOnArc(); })
                            .OpensDialog()
                            .OnPalette({TPaletteGroup::Create, 0, "dArc", "Arc Text"}));
    Commands.AddCommand(
        TCommandRow::ForAction("AID_PathText", TActionProc(this, &TTextCommands::DoPathText), WhenShapesSelected)
            .AndTool(tcPathText, [this] { TextOnPath(); })
            .OpensDialog()
            .OnPalette({TPaletteGroup::Create, 1, "dPathtext", "Path Text"}));
}

// --- Inserting the made text -----------------------------------------------------------------------------------

namespace TextCommandsLocal {

// T takes E's place when E is still in the list (E is released), else goes on top; T alone is
// selected. The caller holds the bracket.
void PutTextInList(TRefList& List, TShape* E, TRefPtr<TShape> T)
{
    TShape* raw = T.Get();
    const int32_t at = E ? List.IndexOf(E) : -1;
    if (at >= 0) {
        List.Extract(at)->Release();
        List.Insert(at, T.Detach());
    } else {
        AddShapeOwned(List, std::move(T));
    }
    for (int32_t i = 0; i < List.Count(); ++i)
        ShapeAt(List, i)->Selected = ShapeAt(List, i) == raw;
}

// PutTextInList inside one change bracket, with the host's selection refresh and a redraw.
void InsertTextShape(IEditorHost& Host, IShapeListChange& Change, TShape* E, TRefPtr<TShape> T)
{
    Change.BeginChange(false);
    PutTextInList(*Host.ShapeList(), E, std::move(T));
    // The host's selection refresh counts the selection first.
    Host.DoSelectionChanged();
    Host.doRedraw();
    Change.EndChange(true);
}

} // namespace TextCommandsLocal

// --- Add text ------------------------------------------------------------------------------------------------

void TTextCommands::AddText()
{
    FHost.Guard(QStringLiteral("AddText"), [&] {
        if (!FHost.ShapeList() || FHost.IsArmsJob())
            return;
        FHost.ExitNodeEdit();
        auto* E = dynamic_cast<TSimpleText*>(FHost.GetSelectedShape(true));
        // A share: the dialog's event loop may change the list meanwhile.
        const TRefPtr<TShape> keepE(E);
        if (dynamic_cast<TSimpleArcText*>(E)) {
            TextOnArc();
            return;
        }
        if (dynamic_cast<TSimplePathText*>(E)) {
            TextOnPath();
            return;
        }
        TQuickTextDlg* dlg = QuickTextDialog();
        if (E) {
            dlg->UserText = TextCommandsLocal::WithoutTrailingBreaks(E->UserText());
            dlg->FontName = E->FontName();
            dlg->FontSize = E->JobFontSize();
            dlg->FontBold = E->FontBold();
            dlg->FontItalic = E->FontItalic();
            dlg->FontAlign = E->FontAlign();
        } else {
            dlg->UserText.clear();
        }
        dlg->ApplyFontIn();
        if (ShowFormModal(dlg) != mrOk)
            return;
        std::unique_ptr<TPathData> P = dlg->BuildPathData(true);
        if (!P)
            return;
        if (dlg->cAutoWeld && dlg->cAutoWeld->isChecked())
            if (std::unique_ptr<TPathData> w = TextCommandsLocal::WeldTextOutline(*P, 0.25f))
                P = std::move(w);
        const TRectF b = P->GetBounds();
        const TBounds2D A = FHost.GetInnerArea();

        // Editing keeps the text's direction, slant and stretch, anchored at the edge its alignment
        // names; a degenerate frame places the text like a new one.
        bool placed = false;
        TPosVector F = IdentityPosVector;
        if (E) {
            const TPosVector& J = E->JTM();
            const TPointF o = PosVecToPt(J, {0, 0});
            const TPointF X = PtSub(PosVecToPt(J, {1, 0}), o);
            const TPointF Y = PtSub(PosVecToPt(J, {0, 1}), o);
            if (TextCommandsLocal::Length(X) > 1e-5f && TextCommandsLocal::Length(Y) > 1e-5f) {
                float r = TextCommandsLocal::Length(X) / TextCommandsLocal::Length(Y);
                if (!std::isfinite(r))
                    r = 1;
                const TPointF Xs = TextCommandsLocal::ScaledTo(X, r), Ys = TextCommandsLocal::ScaledTo(Y, 1);
                const TCornerTriple pva = E->JobPVA();
                const float w = b.Right - b.Left;
                TPointF anchor = pva.OriginPt;
                float dx = -b.Left;
                switch (dlg->FontAlign) {
                case 1:
                    anchor = {(pva.OriginPt.X + pva.WidthVec.X) / 2, (pva.OriginPt.Y + pva.WidthVec.Y) / 2};
                    dx = -b.Left - w / 2;
                    break;
                case 2:
                    anchor = pva.WidthVec;
                    dx = -b.Left - w;
                    break;
                default: break;
                }
                P->Translate(dx, -b.Top);
                F = AffineFrom3Pts(IdentityPosVector, TCornerTriple{anchor, PtAdd(anchor, Xs), PtAdd(anchor, Ys)});
                placed = true;
            }
        }
        if (!placed && BoundsValid(A))
            P->Translate((A.Min.X + A.Max.X) / 2 - (b.Left + b.Right) / 2,
                         (A.Min.Y + A.Max.Y) / 2 - (b.Top + b.Bottom) / 2);
        TRefPtr<TBezierShape> S = PathDataToBezierShape(P.get());
        P.reset();
        if (!S || !S->Curve())
            return;
        auto T = MakeRef<TSimpleText>(S->Curve()->Clone());
        S.Reset();
        T->SetLayerID(FHost.DocEditor() ? FHost.DocEditor()->GetActiveLayerID() : 0);
        T->SetIsWindingFill(true);
        if (placed)
            T->Transform(F);
        T->SetFontName(dlg->FontName);
        T->SetFontSize(dlg->FontSize);
        T->SetFontBold(dlg->FontBold);
        T->SetFontItalic(dlg->FontItalic);
        T->SetFontAlign(dlg->FontAlign);
        T->SetUserText(dlg->UserText);
        T->SetCol(FHost.CurrSelColor() | 0xFF000000u);
        T->Selected = true;
        TextCommandsLocal::InsertTextShape(FHost, FChange, E, TRefPtr<TShape>(T));
    });
}

// --- Text on arc -----------------------------------------------------------------------------------------------

namespace TextCommandsLocal {

// Runs the text-fit dialog on C (the form takes C's share) with E hidden behind the preview and
// the frame's background painted; both are undone however the dialog closes. True for OK.
bool RunTextFitDialog(TTextFitDlg* Form, TRefPtr<TTextComposeShape> C, TShape* E, TRenderJobBackgroundProc Background)
{
    Form->Connect(C.Detach());
    if (Form->cDrwBG)
        Form->cDrwBG->setChecked(true);
    Form->SetOnRenderBG(std::move(Background));
    const bool wasHidden = E && E->IsHidden();
    if (E)
        E->SetIsHidden(true);
    TModalResult r = mrNone;
    try {
        r = ShowFormModal(Form);
    } catch (...) {
        if (E)
            E->SetIsHidden(wasHidden);
        Form->SetOnRenderBG(nullptr);
        Form->SetTextObj(nullptr);
        throw;
    }
    if (E)
        E->SetIsHidden(wasHidden);
    Form->SetOnRenderBG(nullptr);
    return r == mrOk;
}

// The dialog's result as a compose shape of kind TCompose with its outline shape in S, or nil (S
// nil too) when the dialog was cancelled or made no outline; the form then lets go of its object.
template <class TCompose>
TCompose* FitComposedText(ICommandsHost& Host, TTextFitDlg* Form, TRefPtr<TTextComposeShape> C, TShape* E,
                          TRefPtr<TBezierShape>& S)
{
    const bool ok = RunTextFitDialog(Form, std::move(C), E, [&Host](QPainter& p, const QRect& r, const IMatrix& vm) {
        Host.RenderViewBackground(p, TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), vm);
    });
    auto* made = ok ? dynamic_cast<TCompose*>(Form->TextObj()) : nullptr;
    if (made)
        made->ValidatePureTextPath();
    S = made ? ComposedOutlineShape(made->PureTextPath(), Form->cAutoWeld && Form->cAutoWeld->isChecked(), made->JTM())
             : nullptr;
    if (!S) {
        Form->SetTextObj(nullptr);
        return nullptr;
    }
    return made;
}

// C takes the font, base shift, frame, colour and text of E, an arc or path text being edited again.
template <class TText>
void ComposeLikeText(TTextComposeShape& C, const TText& E)
{
    C.SetFontName(E.FontName());
    C.SetFontSize(E.FontSize());
    C.SetFontBold(E.FontBold());
    C.SetFontItalic(E.FontItalic());
    C.SetBaseShift(E.BasePos());
    C.SetJTM(E.JTM());
    C.SetCol(E.Col());
    C.SetText(E.UserText());
}

// A text shape of kind TText on S's curve in the active layer, with the fitted composition's frame
// and font, on layer LayerID.
template <class TText>
TRefPtr<TText> NewFittedText(TBezierShape& S, const TTextComposeShape& Made, int32_t LayerID)
{
    auto T = MakeRef<TText>(S.Curve()->Clone());
    T->SetLayerID(LayerID);
    T->SetIsWindingFill(true);
    T->SetJTM(Made.JTM());
    T->SetFontName(Made.FontName());
    T->SetFontSize(Made.FontSize());
    T->SetFontBold(Made.FontBold());
    T->SetFontItalic(Made.FontItalic());
    T->SetBasePos(Made.BaseShift());
    return T;
}

// Gives T the colour NewCol, or E's colour, tool and name when T replaces E; then selects T, lets
// the form go of its object and puts T in E's place.
void PlaceFittedText(IEditorHost& Host, IShapeListChange& Change, TTextFitDlg* Form, TRefPtr<TSimpleText> T, TShape* E,
                     uint32_t NewCol)
{
    T->SetCol(NewCol);
    if (E) {
        T->SetCol(E->Col());
        T->SetToolNo(E->ToolNo());
        T->SetName(E->Name());
    }
    T->RecalcBounds();
    T->Selected = true;
    Form->SetTextObj(nullptr);
    InsertTextShape(Host, Change, E, TRefPtr<TShape>(std::move(T)));
}

} // namespace TextCommandsLocal

void TTextCommands::TextOnArc()
{
    FHost.Guard(QStringLiteral("TextOnArc"), [&] {
        if (!FHost.ShapeList() || FHost.IsArmsJob())
            return;
        FHost.ExitNodeEdit();
        auto* E = dynamic_cast<TSimpleArcText*>(FHost.GetSelectedShape(true));
        const TRefPtr<TShape> keepE(E); // the dialog's event loop may change the list
        TRefPtr<TTextComposeArc> C = MakeRef<TTextComposeArc>();
        if (E) {
            TextCommandsLocal::ComposeLikeText(*C, *E);
            C->SetRadius(E->PureRadius());
            C->SetStartAngle(E->StartAngle());
            C->SetStyle(E->ArcStyle());
            C->SetBottomAdjust(E->BotAdjust());
            C->SetLineSpace(E->LineSpace());
            C->SetCentered(E->FontAlign() == 1);
        } else {
            C->SetBaseShift(0.25f);
            const TBounds2D A = FHost.GetInnerArea();
            if (BoundsValid(A))
                C->SetJTMOrigin({(A.Min.X + A.Max.X) / 2, (A.Min.Y + A.Max.Y) / 2});
            C->SetCol(FHost.CurrSelColor() | 0xFF000000u);
            C->SetText(TransStr(QStringLiteral("(__Text on Arc__)")));
        }
        TTextFitDlg* form = TextFitDialog();
        TRefPtr<TBezierShape> S;
        auto* made =
            TextCommandsLocal::FitComposedText<TTextComposeArc>(FTextHost, form, TRefPtr<TTextComposeShape>(C), E, S);
        C.Reset();
        if (!made)
            return;
        auto T = TextCommandsLocal::NewFittedText<TSimpleArcText>(
            *S, *made, FHost.DocEditor() ? FHost.DocEditor()->GetActiveLayerID() : 0);
        S.Reset();
        T->SetPureRadius(made->Radius());
        T->SetStartAngle(made->StartAngle());
        T->SetArcStyle(made->Style());
        T->SetBotAdjust(made->BottomAdjust());
        T->SetLineSpace(made->LineSpace());
        T->SetFontAlign(made->Centered() ? 1 : 0);
        T->SetUserText(made->Text());
        TextCommandsLocal::PlaceFittedText(FHost, FChange, form, std::move(T), E, FHost.CurrSelColor() | 0xFF000000u);
    });
}

// --- Text on path ----------------------------------------------------------------------------------------------

void TTextCommands::TextOnPath()
{
    FHost.Guard(QStringLiteral("TextOnPath"), [&] {
        if (!FHost.ShapeList() || FHost.IsArmsJob())
            return;
        FHost.ExitNodeEdit();
        TShape* sel = FHost.GetSelectedShape(true);
        auto* E = dynamic_cast<TSimplePathText*>(sel);
        const TRefPtr<TShape> keepSel(sel); // the dialog's event loop may change the list
        TRefPtr<TTextComposePath> C = MakeRef<TTextComposePath>();
        if (E) {
            TextCommandsLocal::ComposeLikeText(*C, *E);
            C->SetBaseGeo(E->BaseGeo() ? E->BaseGeo()->Clone() : nullptr);
            C->SetStartPos(E->StartPos());
            C->SetFlipped(E->PathStyle() == 1);
            C->SetOffset(E->Offset());
            C->SetAlignment(E->FontAlign());
        } else {
            if (!sel)
                return;
            // The path base: the shape flattened and united; its first result must be a path
            // that is not a text.
            auto flat = MakeRef<TRefList>();
            sel->FlattenTo(*flat);
            TRefPtr<TRefList> welded = TShapeBooleans::Weld(flat.Get());
            auto usable = [](TShape* s) -> TBezierShape* {
                auto* b = dynamic_cast<TBezierShape*>(s);
                return b && !dynamic_cast<TSimpleText*>(b) && b->Curve() ? b : nullptr;
            };
            TBezierShape* base = welded && welded->Count() > 0 ? usable(ShapeAt(*welded, 0)) : nullptr;
            // An open line does not weld: it is its own base.
            if (!base && flat->Count() > 0)
                base = usable(ShapeAt(*flat, 0));
            if (!base)
                return;
            const TBounds2D jb = base->Curve()->JobBounds();
            if (!BoundsValid(jb))
                return;
            if (jb.Max.X - jb.Min.X < 10 && jb.Max.Y - jb.Min.Y < 10) {
                ModalMessageDlg(TransStr(QStringLiteral("(__Object to fit path to is too small!__)")), mtWarning,
                                TMsgDlgButtons(mbOK));
                return;
            }
            const std::unique_ptr<TGPGraphicsPath> path = BezierCurveToPathData(base->Curve(), nullptr);
            if (!path)
                return;
            auto geo = std::make_unique<TGeoCurve>();
            geo->BeginUpdate(0.0001f);
            geo->RawAddPath(path.get());
            geo->EndUpdate();
            geo->SetClosed(base->IsSolid());
            geo->SetFilled(base->IsSolid());
            std::unique_ptr<TGeoCurve> G = BuildTextPathBaseGeo(geo.get(), IdentityPosVector);
            if (!G || G->ContourCount() == 0)
                return;
            float longest = 0;
            for (int32_t i = 0; i < G->ContourCount(); ++i)
                longest = std::max(longest, std::fabs(G->GetContour(i)->RawLength()));
            const float size = std::max(10.0f, longest) / 40;
            C->SetBaseGeo(std::move(G));
            C->SetCol(0xFF000000u);
            C->SetFontSize(size);
            C->SetBaseShift(0.2f);
            C->SetOffset(size / 2);
            C->SetFontName(QStringLiteral("Arial"));
            C->SetText(TransStr(QStringLiteral("(__Text on Path__)")));
            C->InvalidatePureTextPath();
        }
        TTextFitDlg* form = TextFitDialog();
        TRefPtr<TBezierShape> S;
        auto* made =
            TextCommandsLocal::FitComposedText<TTextComposePath>(FTextHost, form, TRefPtr<TTextComposeShape>(C), E, S);
        C.Reset();
        if (!made)
            return;
        auto T = TextCommandsLocal::NewFittedText<TSimplePathText>(
            *S, *made, FHost.DocEditor() ? FHost.DocEditor()->GetActiveLayerID() : 0);
        S.Reset();
        T->SetBaseGeo(made->BaseGeo() ? made->BaseGeo()->Clone() : nullptr);
        T->SetStartPos(made->StartPos());
        T->SetPathStyle(made->Flipped() ? 1 : 0);
        T->SetOffset(made->Offset());
        T->SetFontAlign(made->Alignment());
        T->SetUserText(made->Text());
        TextCommandsLocal::PlaceFittedText(FHost, FChange, form, std::move(T), E, 0xFF000000u);
    });
}
