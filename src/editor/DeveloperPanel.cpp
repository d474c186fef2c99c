// The developer panel's work: the shape-list reset with its test shapes, the panel "rDebug" whose
// buttons start the frame's commands by action id or tool number as they are installed at the
// moment of the click (commands that land later need no change here), and the developer dumps.
// Nothing of it shows in normal use; files go only into the developer folder below the program's
// data folder, and their failures are reported, never raised.
#include "editor/DeveloperPanel.h"
#include "document/warp/WarpPresets.h"
#include "editor/DeveloperPanelHost.h"
#include "editor/Viewport.h"
#include "editor/job/JobHost.h"
#include "editor/Viewport.h"
#include "editor/commands/CommandTables.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ToolCommand.h"
#include "editor/commands/ArrangeCommands.h"
#include "editor/job/DesignFiles.h"
#include "editor/job/PrintJob.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/nodes/NodeEditing.h"

#include "controls/kit/NativePaintboxWrapper.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/commands/TextCommands.h"
#include "editor/commands/PathCommands.h"
#include "editor/commands/ListChange.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/base/AppFolders.h"
#include "foundation/hub/RecordDumper.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "platform/Stream.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/RenderCanvas.h"
#include "render/canvas/SharedBitmapClass.h"
#include "render/gl/GLLayerManagerClass.h"
#include "text/ui/QuickFontDlg.h"
#include "render/gmf/GMFClass.h"
#include "render/gmf/GMFRenderClass.h"
#include "render/pdf/GMFWriterPDF.h"
#include "render/svg/GMFWriterSVG.h"
#include "weld/job/CurveConverters.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <QSpinBox>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// The developer outline around closed curves.
constexpr float OutlineOffsetMM = 5;
// The page-marks test frames the inner area this far inside.
constexpr float PageMarksInsetMM = 5;

// Null while there is no document editor or it has no current document, so callers test the result
// before using it.
TShapeDoc* DebugCurrentDoc() { return GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr; }

// The shape's C++ class name, for the dumps.
QString ClassNameOf(const TShape* s)
{
    if (!s)
        return QStringLiteral("(nil)");
    // typeid on the dereferenced pointer gives the class of the actual object, not TShape. That is
    // why null has to be answered before this line.
    const char* raw = typeid(*s).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it is given back with free, not delete.
    // When demangling fails the raw name is shown instead, and freeing the null pointer does
    // nothing.
    char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : raw);
    std::free(name);
    return text;
}

// Writes one line per shape, a parent before its children, and indents two spaces more for each
// level. A null entry still gets a line, so the dump shows the gap.
void AddTreeLines(const TShape* s, const QString& Indent, QStringList& Lines)
{
    if (!s) {
        Lines << Indent + QStringLiteral("(nil)");
        return;
    }
    QString prefix;
    if (!BoundsValid(s->JobBounds()))
        prefix = QStringLiteral("!JB ");
    // This mark goes in front of the bounds mark, so an empty group with invalid bounds reads "!Gr
    // !JB " before its class name.
    if (s->IsGroup() && s->GetCount() == 0)
        prefix = QStringLiteral("!Gr ") + prefix;
    Lines << Indent + prefix + ClassNameOf(s);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        AddTreeLines(s->GetChild(i), Indent + QStringLiteral("  "), Lines);
}

// Fifteen significant digits show the rounding in a stored float: 0.1f prints as
// 0.100000001490116, while whole values stay short, such as 24.
QString GeneralNumber(double v) { return QString::number(v, 'g', 15); }

// A pure box (-1, -1)-(1, 1) as an ellipse through Frame.
TBezierCurvePtr EllipseCurve(const TPosVector& Frame)
{
    constexpr float k = 0.5522847f; // control distance of a quarter circle of radius 1
    auto c = TBezierNodeCurve::New();
    c->BeginUpdate();
    c->MoveTo({1, 0});
    c->BezierTo({1, k}, {k, 1}, {0, 1});
    c->BezierTo({-k, 1}, {-1, k}, {-1, 0});
    c->BezierTo({-1, -k}, {-k, -1}, {0, -1});
    c->BezierTo({k, -1}, {1, -k}, {1, 0});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    // The nodes stay in the unit box and only the frame gives size, place and turn. With an x
    // vector of (40, 0) the node (1, 0) lands 40 to the right of the frame's origin.
    c->SetJTM(Frame);
    // Ownership moves from the node curve's pointer to the general one; without release both would
    // free the same object.
    return TBezierCurvePtr(c.release());
}

// Joins the points with straight lines in the given order. Closed decides two things at once:
// whether the last point is joined to the first, and whether the curve counts as solid, so an open
// line is never marked as solid here.
TBezierCurvePtr PolyCurve(const std::vector<TPointF>& Pts, bool Closed)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    for (size_t i = 0; i < Pts.size(); ++i) {
        if (i == 0)
            c->MoveTo(Pts[i]);
        else
            c->Lineto(Pts[i]);
    }
    if (Closed)
        c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(Closed);
    return c;
}

// Takes the curve over and returns a shape with its bounds already worked out, ready to be put in
// a list.
TRefPtr<TShape> TestShape(TBezierCurvePtr Curve, uint32_t Col)
{
    auto s = MakeRef<TBezierShape>(std::move(Curve));
    s->SetCol(Col);
    s->RecalcBounds();
    return TRefPtr<TShape>(s);
}

// Writes Text into the developer folder; the reason of a failure in Reason.
bool WriteDeveloperFile(const QString& Name, const QByteArray& Bytes, QString& Reason)
{
    const QString dir = TDeveloperPanel::DeveloperFolder();
    if (dir.isEmpty()) {
        Reason = QStringLiteral("The developer folder cannot be made.");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. Leaving early
    // on an error therefore keeps an earlier dump of the same name intact.
    QSaveFile f(QDir(dir).filePath(Name));
    // The order matters: each step runs only if the one before succeeded, and a write that took
    // fewer bytes than given counts as failed, so a cut-off file is not committed.
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !CommitSaveFile(f)) {
        Reason = f.errorString();
        return false;
    }
    return true;
}

// Warp presets of the "Warp" button in the combo box's order.
const char* const WarpActions[] = {"AID_WarpMesh", "AID_WarpGlobe",  "AID_WarpFlag",
                                   "AID_WarpTube", "AID_WarpCircle", "AID_Warp3D"};

} // namespace

// FFrame is a reference to the object FFrameHost owns. Frame must therefore not be null, and
// FFrameHost has to be declared before FFrame in the class, since members are initialised in that
// order.
TDeveloperPanel::TDeveloperPanel(IEditorHost& Editor, IShapeListChange& Change,
                                 std::unique_ptr<IDeveloperPanelHost> Frame)
    : FEditor(Editor), FChange(Change), FFrameHost(std::move(Frame)), FFrame(*FFrameHost)
{
}

TDeveloperPanel::~TDeveloperPanel() = default;

// --- Shape-list reset ---------------------------------------------------------------------------------

void TDeveloperPanel::dBuildShapesClick()
{
    UserPaperSize().Enabled = false;
    // The button is the hidden one BuildDebugPanel puts on the host widget, looked up by name.
    // Before that panel is built nothing is found and the mark is skipped.
    if (QWidget* b = FEditor.Host() ? FEditor.Host()->findChild<QWidget*>(QStringLiteral("dBuildShapes")) : nullptr)
        b->setProperty("Tag", 1);
    if (FEditor.LayerMan())
        FEditor.LayerMan()->SetBackFillColor(0xFFFFFFFF);
    // The old shapes leave before the test shapes arrive, so a reset replaces the list's content
    // and repeated clicks do not pile up copies.
    if (FEditor.ShapeList())
        FEditor.ShapeList()->FreeRefs();
    // The frame can ask for a bare reset. The list then stays empty, and the selection and zoom
    // below are skipped as well.
    if (!FFrame.DontCreateTestShapes())
        BuildTestShapes();
    FFrame.JobHost().ResetCanvasForNewDoc();
    // Only the first shape gets selected, and this is done after the canvas reset. The selection
    // notice follows the flag so that listeners read the new state.
    if (FEditor.ShapeList() && FEditor.ShapeList()->Count() > 0) {
        ShapeAt(*FEditor.ShapeList(), 0)->Selected = true;
        FEditor.DoSelectionChanged();
        FFrame.View().doZoomAll(0);
    }
}

void TDeveloperPanel::BuildTestShapes()
{
    if (!FEditor.ShapeList())
        return;
    // The check box is read at the moment of building. Without a panel, or with the box clear, the
    // six plain shapes below are made instead of the path shapes.
    if (auto* paths = FDebugPanel ? FDebugPanel->findChild<QCheckBox*>(QStringLiteral("CheckBox4")) : nullptr;
        paths && paths->isChecked()) {
        BuildTestPathShapes();
        return;
    }
    const auto turned = [](float w, float h, float x, float y, float a) {
        // Half sizes: the pure box spans two units each way.
        const float c = std::cos(a), s = std::sin(a);
        // With w = 80, h = 40 and a = 0 the vectors are (40, 0) and (0, 20), which makes an
        // ellipse 80 wide and 40 high centred on (x, y). Other angles turn both vectors together,
        // so they stay at right angles.
        return TPosVector{{x, y}, {w / 2 * c, w / 2 * s}, {-h / 2 * s, h / 2 * c}};
    };
    // The angle is 15 degrees in radians. This ellipse is the only turned shape of the set, while
    // the others lie along the axes.
    AddShapeOwned(*FEditor.ShapeList(), TestShape(EllipseCurve(turned(80, 40, 160, 120, 0.261799f)), 0xFFFF0000));
    AddShapeOwned(*FEditor.ShapeList(),
                  TestShape(PolyCurve({{160, 160}, {304, 160}, {304, 208}, {160, 208}}, true), 0xFF000000));
    AddShapeOwned(*FEditor.ShapeList(), TestShape(PolyCurve({{24, 200}, {96, 200}, {96, 288}, {24, 288}}, true), 0xFF0000C0));
    AddShapeOwned(*FEditor.ShapeList(), TestShape(EllipseCurve(turned(64, 64, 160, 280, 0)), 0xFF20B030));
    AddShapeOwned(*FEditor.ShapeList(), TestShape(PolyCurve({{24, 32}, {80, 32}}, false), 0xFF000000));
    AddShapeOwned(*FEditor.ShapeList(), TestShape(PolyCurve({{24, 40}, {24, 192}}, false), 0xFF000000));
}

// Expects a shape list to exist, which BuildTestShapes has checked before it calls here. The first
// outline that fails ends the work, and those added before it remain.
void TDeveloperPanel::BuildTestPathShapes()
{
    FEditor.RecountSelection();
    // Outline, target width and height (mm), offset, colour.
    const struct {
        const char* Svg;
        float W, H, X, Y;
        uint32_t Col;
    } outlines[] = {
        {"M0,0 L180,0 L160,30 L180,60 L0,60 L20,30 Z", 114.3f, 46.863f, 177.8f, 12.7f, 0xFFE00000},
        {"M0,0 L120,0 L120,110 C120,160 60,200 60,200 C60,200 0,160 0,110 Z", 152.4f, 254.0f, 12.7f, 12.7f, 0xFF61B0DF},
    };
    for (const auto& o : outlines) {
        TPathData p;
        if (!p.FromSvg(QString::fromLatin1(o.Svg)))
            return;
        const TRectF r = p.GetBounds();
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // sizes; both values are divisors just below.
        if (!(r.Width() > 0) || !(r.Height() > 0))
            return;
        TMatrix m;
        // The first outline is 180 by 60, so reaching 114.3 by 46.863 takes factors of 0.635
        // across and about 0.781 down. The two differ, so proportions may change.
        m.m11 = o.W / r.Width();
        m.m22 = o.H / r.Height();
        // The corner goes to the origin before scaling and to its target after it. In another
        // order the scale would also stretch the offsets and the outline would end up elsewhere.
        p.Translate(-r.Left, -r.Top);
        p.ApplyMatrix(m);
        p.Translate(o.X, o.Y);
        TRefPtr<TBezierShape> shape = PathDataToBezierShape(&p);
        if (!shape)
            return;
        shape->SetCol(o.Col);
        shape->RecalcBounds();
        if (!(BoundsWidth(shape->JobBounds()) > 0))
            return;
        AddShapeOwned(*FEditor.ShapeList(), TRefPtr<TShape>(shape));
    }
}

// --- Developer folder and record text ----------------------------------------------------------------

QString TDeveloperPanel::DeveloperFolder()
{
    // An empty string is the single sign of failure for every step here, and WriteDeveloperFile
    // turns it into a readable reason.
    const QString base = GetLocalAppDataFolder();
    if (base.isEmpty())
        return QString();
    const QString dir = QDir(base).filePath(QStringLiteral("Brimcote/Corvane/developer"));
    // mkpath also creates missing parent folders and succeeds when the folder is there already, so
    // calling this before each write is fine.
    if (!QDir().mkpath(dir))
        return QString();
    // Dumps can hold the user's designs: only the user reads them.
    if (!QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QString();
    return dir;
}

QStringList TDeveloperPanel::RecordFieldNames() { return RecordDumper().GetRecordFieldNames<TBounds2D>(); }

QStringList TDeveloperPanel::RecordToLines(const TBounds2D& R, bool WithTypeName)
{
    return RecordDumper().RecordToStrings(R, WithTypeName);
}

// Joins the field lines without the type name. Each one ends in CR LF, the last included, so log
// text added afterwards starts on a new line.
QString TDeveloperPanel::RecordToText(const TBounds2D& R)
{
    QString text;
    for (const QString& line : RecordToLines(R, false))
        text += line + QStringLiteral("\r\n");
    return text;
}

// --- Logo removal ----------------------------------------------------------------------------------------

void TDeveloperPanel::DeleteLogoKind(bool Logos)
{
    if (!FEditor.ShapeList())
        return;
    // Object mode is set before shapes are taken out of the list, not after.
    FEditor.SetEditMode(TEditMode::Object);
    // The lambda reports whether it removed something, so a run that finds no matching shape tells
    // RunListChange that the list is unchanged.
    RunListChange(FEditor, FChange, Logos ? QStringLiteral("DeleteArmsLogos") : QStringLiteral("DeleteNonLogos"), false, [&] {
        bool removed = false;
        // Runs from the end because Extract closes the gap: going forwards, the shape after a
        // removed one would slip into its index and be skipped.
        for (int32_t i = FEditor.ShapeList()->Count() - 1; i >= 0; --i)
            if (ShapeAt(*FEditor.ShapeList(), i)->IsLogo() == Logos) {
                // Extract hands the list's share to the caller, so it has to be released here or
                // the shape would stay alive outside the list.
                FEditor.ShapeList()->Extract(i)->Release();
                removed = true;
            }
        return removed;
    });
    FEditor.DoSelectionChanged();
    FEditor.doRedraw();
}

void TDeveloperPanel::DeleteArmsLogos() { DeleteLogoKind(true); }
void TDeveloperPanel::DeleteNonLogos() { DeleteLogoKind(false); }

// --- Metafile test -------------------------------------------------------------------------------------------

void TDeveloperPanel::CopyBitmapToClipboard(const QImage* Bitmap)
{
    if (!Bitmap || Bitmap->isNull())
        return;
    // The clipboard receives its own QImage value, so the caller keeps the bitmap and may free it
    // straight away.
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setImage(*Bitmap);
}

// Records the flat visible shapes into a metafile, draws that on a bitmap of the paint box's size,
// copies the picture to the clipboard and writes PDF and SVG versions. Null means there was
// nothing to record; failed files are reported but the bitmap is still returned.
std::unique_ptr<QImage> TDeveloperPanel::RunMetafileTest()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FEditor.ShapeList())
        return nullptr;
    const TRefPtr<TRefList> flat = ed->CollectVisFlatShapes(FEditor.ShapeList(), FEditor.SelCount() == 0);
    if (!flat || flat->Count() == 0)
        return nullptr;
    // The union starts from the invalid box, so the check after the loop catches the case where no
    // shape contributed usable bounds.
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < flat->Count(); ++i)
        b = BoundsUnion(b, ShapeAt(*flat, i)->JobBounds());
    if (!BoundsValid(b))
        return nullptr;
    TGMFMetafile gmf;
    gmf.FPageSize = TPointF(BoundsWidth(b), BoundsHeight(b));
    const IMatrix identity = TMatrixObj::Create();
    for (int32_t i = 0; i < flat->Count(); ++i)
        ShapeAt(*flat, i)->AddToGMF(&gmf, identity);
    // Bounds of (20, 30)-(120, 80) give a page of 100 by 50, and this shift of (-20, -30) brings
    // the artwork's corner to the page's origin. Without it the drawing would lie off the page by
    // that distance.
    gmf.Transform(TMatrixObj::Create(1.0f, 1.0f, -b.Min.X, -b.Min.Y));

    // A width or height of zero would give a null QImage that cannot be painted on, so a missing
    // or collapsed paint box still counts as one pixel each way.
    const int32_t w = std::max(1, FFrame.ViewportHost().PaintBox() ? FFrame.ViewportHost().PaintBox()->NativeWidth() : 1), h = std::max(1, FFrame.ViewportHost().PaintBox() ? FFrame.ViewportHost().PaintBox()->NativeHeight() : 1);
    auto bm = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so the whole area is filled first. The lighter rectangle
    // drawn next shows where the page ends.
    bm->fill(QColor::fromRgba(0xFFB0B0B0));
    {
        // The inner block ends the painter before the image is copied or returned; the image must
        // not be handed on while it is still being painted.
        QPainter p(bm.get());
        const float vs = FFrame.View().ViewScale();
        p.fillRect(QRectF(0, 0, gmf.FPageSize.X * vs, gmf.FPageSize.Y * vs), QColor::fromRgba(0xFFF0F0F0));
        TGMFRenderer r;
        r.Render(&gmf, &p, vs);
    }
    CopyBitmapToClipboard(bm.get());

    QStringList failed;
    // The writer is a generic parameter because the PDF and SVG writers are separate types. A
    // failure only adds a line to the list, so the SVG is still tried when the PDF fails and one
    // message covers both.
    const auto write = [&](const QString& Name, auto& Writer) {
        TMemoryStream ms;
        QString reason;
        if (!Writer.WriteToStream(&ms) || !WriteDeveloperFile(Name, ms.Data(), reason))
            failed << Name + QStringLiteral(": ") + reason;
    };
    TGMFWriterPDF pdf(&gmf);
    write(QStringLiteral("gmf.pdf"), pdf);
    TGMFWriterSVG svg(&gmf);
    write(QStringLiteral("gmf.svg"), svg);
    if (!failed.isEmpty())
        ModalMessageDlg(TransStr(QStringLiteral("(__Unable to write the file!__)")) + QStringLiteral("\n\n") +
                            failed.join(QLatin1Char('\n')),
                        mtError, mbOK);
    if (FEditor.Canvas())
        FEditor.Canvas()->update();
    return bm;
}

// --- Test warp -----------------------------------------------------------------------------------------------

void TDeveloperPanel::AddTestWarp()
{
    if (!FEditor.ShapeList())
        return;
    // The test picture: white, a navy two-pixel grid every 40 and 50 pixels, an olive ellipse.
    QImage img(500, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The painter lives only inside this block, so drawing has ended before the picture is
        // wrapped as a shared bitmap.
        QPainter p(&img);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        for (int32_t x = 0; x <= img.width(); x += 40)
            p.drawLine(x, 0, x, img.height());
        for (int32_t y = 0; y <= img.height(); y += 50)
            p.drawLine(0, y, img.width(), y);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 0));
        p.drawEllipse(QRectF(100, 80, 300, 240));
    }
    FTestPicture = SharedImages().AddSBM(TSharedBM::Create(img));

    RunListChange(FEditor, FChange, QStringLiteral("Button58"), false, [&] {
        TBezierCurvePtr outline = PolyCurve({{0, 0}, {500, 0}, {500, 400}, {0, 400}}, true);
        // The frame scales by 0.4 and moves by (40, 50), so the 500 by 400 outline covers (40,
        // 50)-(240, 210) on the page.
        outline->SetJTM(TPosVector{{40, 50}, {0.4f, 0}, {0, 0.4f}});
        auto shape = MakeRef<TBezierShape>(std::move(outline));
        auto fill = std::make_unique<TShapeFillBrush>();
        fill->Kind = TBrushKind::Gradient;
        fill->Gradient.Points = {{0xFFFF8000, 0}, {0xFF2060FF, 1}};
        shape->SetFillBrush(std::move(fill));
        auto stroke = std::make_unique<TShapeStrokeBrush>();
        stroke->Kind = TBrushKind::Solid;
        stroke->Color = 0xFF00FF00;
        stroke->Thickness = 3;
        shape->SetStrokeBrush(std::move(stroke));
        shape->SetCol(0xFFFFFF00);
        shape->RecalcBounds();
        // The bounds are read only after RecalcBounds, because the warp is fitted to them: stale
        // bounds would bend a different area than the shape covers.
        const TBounds2D b = shape->JobBounds();
        TRefPtr<TWarpShape> warp = MakePresetWarp(TWarpPreset::Tube, b);
        if (!warp)
            return false;
        // The order is warp geometry, then group, then warped shapes, since each step is built
        // from the one before. A null warp or group returns false before the document's list is
        // touched.
        warp->RebuildGeo();
        auto members = MakeRef<TRefList>();
        AddShapeOwned(*members, TRefPtr<TShape>(shape));
        TRefPtr<TWarpedGroup> group = TWarpedGroup::FromFlatShapes(warp.Get(), members.Get());
        if (!group)
            return false;
        group->RebuildWarpedShapes();
        group->Selected = true;
        AddShapeOwned(*FEditor.ShapeList(), TRefPtr<TShape>(group));
        return true;
    });
    FEditor.DoSelectionChanged();
    FEditor.doRedraw();
}

// --- Page marks test ---------------------------------------------------------------------------------------

void TDeveloperPanel::AddTestPageMarks()
{
    // Page marks are refused for an arms job before the edit mode or the page settings are
    // changed.
    if (!FEditor.ShapeList() || FEditor.IsArmsJob())
        return;
    FEditor.SetEditMode(TEditMode::Object);
    TShapeDoc* doc = DebugCurrentDoc();
    RunListChange(FEditor, FChange, QStringLiteral("PageMarks"), true, [&] {
        // Paper, document and page drawer are brought up to date before the inner area is read
        // below, so the marks are built for the page now in force.
        UserPaperSize().Enabled = true;
        if (doc) {
            doc->pSDD()->UsePage = true;
            doc->UpdatecurrentPageMedia();
        }
        if (TPageDrawer* pd = FEditor.GetPageDrawer())
            pd->ApplyCurrPageMediaSettings();
        LogMsg(QStringLiteral("Create Page Marks - - - - - - - - - - - - - - - - - - - - - - - -\r\n"));
        LogMsg(QStringLiteral("Inner Mat:") + RecordToText(FEditor.GetInnerArea()));
        LogMsg(QStringLiteral("CurrentPaperSize:") +
               RecordDumper().RecordToStrings(UserPaperSize(), false).join(QStringLiteral("\r\n")));
        LogMsg(QString());
        LogMsg(QStringLiteral("CurrentPrinterSize:") +
               RecordDumper().RecordToStrings(PrinterPaperSize(), false).join(QStringLiteral("\r\n")));
        LogMsg(QString());
        // The negative inflation moves all four sides inwards by 5 mm: an inner area of 200 by 300
        // gives marks around 190 by 290.
        TRefPtr<TGroupShape> group =
            TPageMarkCommands::BuildPageMarksGroup(BoundsInflate(FEditor.GetInnerArea(), -PageMarksInsetMM));
        if (group) {
            for (int32_t i = 0; i < FEditor.ShapeList()->Count(); ++i)
                ShapeAt(*FEditor.ShapeList(), i)->Selected = false;
            // Earlier mark groups are removed before the new one is inserted, so the new group is
            // not among those looked through. Running the test twice therefore does not stack
            // marks.
            FFrame.PageMarks().RemovePageMarksGroups();
            // Detach gives the group's share to the list. Index 0 puts the marks ahead of all
            // other shapes in list order.
            FEditor.ShapeList()->Insert(0, group.Detach());
            SetHasPageMarks(true);
        }
        // The document takes over the global flag even when no group was built, so the two agree
        // after the change.
        if (doc)
            doc->pSDD()->HasPageMarks = GetHasPageMarks();
        return true; // the page flag changed in any case
    });
    if (TPageDrawer* pd = FEditor.GetPageDrawer())
        pd->ApplyCurrPageMediaSettings();
    FFrame.JobHost().UpdateDocJobType();
    FEditor.DoSelectionChanged();
    FEditor.doRedraw();
    // These notices come last, once the settings, job type and selection have their final values,
    // because receivers may read them at once.
    GlobalPropertyHub().StateChanged();
    TMessageBus::Global().Post(MSG_PageSizeChanged, QString());
}

// --- Panel --------------------------------------------------------------------------------------------------

QPlainTextEdit* TDeveloperPanel::DiagnosticLog() const { return qobject_cast<QPlainTextEdit*>(FDiagnosticLog.data()); }

// Shows or hides the widgets directly below the canvas. Children that are not widgets are passed
// over, and deeper widgets follow their parent's visibility.
void TDeveloperPanel::SetDebugvis(bool Visible)
{
    if (!FEditor.Canvas())
        return;
    for (QObject* o : FEditor.Canvas()->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            w->setVisible(Visible);
}

// Creates the hidden panel once. The helpers below enter each button in FDebugButtons with a test
// for availability and an action; a click only passes the name to RunDebugButton, which looks the
// entry up. Clicks and calls by name thus take the same path.
void TDeveloperPanel::BuildDebugPanel()
{
    if (!FEditor.Host() || FDebugPanel)
        return;
    auto* panel = new QWidget(FEditor.Host());
    panel->setObjectName(QStringLiteral("rDebug"));
    panel->resize(324, 446);
    panel->hide();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    FDebugPanel = panel;

    // The memo is a child of the canvas, not of the panel, so SetDebugvis reaches it too. It stays
    // hidden until Button17 or Button24 shows it.
    auto* memo = new QPlainTextEdit(FEditor.Canvas());
    memo->setObjectName(QStringLiteral("Memo2"));
    memo->hide();
    FDiagnosticLog = memo;
    // This button sits on the host outside the grid and calls its action through Guard itself. It
    // has no entry in FDebugButtons, so RunDebugButton cannot find it by name.
    auto* build = new QPushButton(QStringLiteral("Create Shapes"), FEditor.Host());
    build->setObjectName(QStringLiteral("dBuildShapes"));
    build->hide();
    connect(build, &QPushButton::clicked, this,
            [this] { FEditor.Guard(QStringLiteral("dBuildShapes"), [&] { dBuildShapesClick(); }); });

    int32_t cell = 0;
    // Fills the grid row by row in three columns: cell 7 goes to row 2, column 1. Every widget
    // placed advances the same counter, so the order of the calls below is the layout.
    auto place = [&](QWidget* w) {
        grid->addWidget(w, cell / 3, cell % 3);
        ++cell;
    };
    auto add = [&](const char* name, const char* caption, std::function<bool()> available, std::function<void()> run) {
        auto* b = new QPushButton(QString::fromLatin1(caption), panel);
        b->setObjectName(QString::fromLatin1(name));
        place(b);
        const QString n = QString::fromLatin1(name);
        // The connection captures the name by value. The helper lambdas hold references to locals
        // and end with this method, so a click handler must not rely on them.
        connect(b, &QPushButton::clicked, this, [this, n] { RunDebugButton(n); });
        FDebugButtons.push_back({n, b, std::move(available), std::move(run)});
    };
    // A command as the frame offers it now: the installed handler of an action id.
    auto action = [&](const char* name, const char* caption, const char* aid) {
        // The id is looked up once, while the handler is fetched anew on each check and each
        // click, so a handler installed later is picked up.
        const int32_t id = PropID(aid);
        add(
            name, caption, [this, id] { return FFrame.CommandTables().HasActionHandler(id); },
            [this, id] {
                const TActionProc proc = FFrame.CommandTables().ActionHandler(id); // it may replace itself
                if (!proc)
                    return;
                proc(nullptr);
            });
    };
    // For buttons without a command behind them: they are always available, so their actions have
    // to test for a missing selection, document or list themselves.
    auto own = [&](const char* name, const char* caption, std::function<void()> run) {
        add(
            name, caption, [] { return true; }, std::move(run));
    };

    // Node mode is entered only with exactly one selected shape; with none or several the click
    // does nothing.
    own("Button28", "node em", [this] {
        if (FEditor.SelCount() == 1)
            FEditor.SetEditMode(TEditMode::Node);
    });
    own("Button29", "sketch", [this] { FEditor.SetEditMode(TEditMode::Pen); });
    own("Button30", "Button30", [this] { FFrame.NodeEditing().ExitNodeEdit(); });
    own("dBEZ", "BEZ", [this] { FFrame.NodeEditing().StartNodeEditor(); });
    own("dDisconnectBEZ", "Disconnect", [this] {
        FFrame.NodeEditing().FreeNodeEditor();
        FEditor.doRedraw();
    });
    action("Button8", "job info", "AID_JobNotes");
    action("Button31", "combine", "AID_CombinePaths");
    action("Button32", "break", "AID_BreakPaths");
    own("Button33", "Button33", [this] {
        TShape* s = FEditor.GetSelectedShape(false);
        const TBezierCurve* bz = s ? s->GetBzr() : nullptr;
        if (!bz)
            return;
        QString text;
        // One tab-separated line per point: the flag's low 16 bits in hex, the flag in decimal,
        // then x and y in pure coordinates. A flag of 10 starts the line with "000a" and "10".
        for (int32_t i = 0; i < bz->PtCount(); ++i) {
            const TBezierCurvePoint* p = bz->GetPurePt(i);
            text += QStringLiteral("%1\t%2\t%3\t%4\r\n")
                        .arg(uint32_t(p->Flag) & 0xFFFF, 4, 16, QLatin1Char('0'))
                        .arg(p->Flag)
                        .arg(GeneralNumber(p->PurePt.X), GeneralNumber(p->PurePt.Y));
        }
        QString reason;
        if (!WriteDeveloperFile(QStringLiteral("test.txt"), text.toUtf8(), reason))
            ModalMessageDlg(TransStr(QStringLiteral("(__Unable to write the file!__)")) + QStringLiteral("\n\n") +
                                reason,
                            mtError, mbOK);
    });
    action("Button40", "Button40", "AID_AddWeedbox");
    // Brings the panel back under the host widget and hides it, whatever parent it has at that
    // moment.
    own("Button39", "Button39", [this] {
        if (FDebugPanel) {
            FDebugPanel->setParent(FEditor.Host());
            FDebugPanel->hide();
        }
    });
    own("Button43", "Button43", [this] {
        TShape* s = FEditor.GetSelectedShape(false);
        TShapeDoc* doc = DebugCurrentDoc();
        if (!s || !doc)
            return;
        RunListChange(FEditor, FChange, QStringLiteral("Button43"), true, [&] {
            s->SetName(QStringLiteral("test shape 123"));
            s->SetLayerID(1);
            // The layer is added only when id 1 is missing, so repeated clicks do not create
            // duplicates. The proxy layers are refreshed after the change, when the new layer is
            // in place.
            if (!doc->FindLayer(1) && doc->LayerList()) {
                auto layer = MakeRef<TLayer>();
                layer->LayerID = 1;
                layer->LayerName = QStringLiteral("my_layer");
                doc->LayerList()->Add(layer.Detach());
            }
            return true;
        });
        if (TShapeDocEditor* ed = GlobalDocEditor())
            ed->RefreshProxyLayers();
    });
    own("Button44", "Button44", [this] {
        TShapeDoc* doc = DebugCurrentDoc();
        if (!doc || !FEditor.ShapeList())
            return;
        // The sort key is refreshed first, because sorting by old layer indexes would keep an
        // outdated order.
        doc->ReindexShapeLayerIndexes(FEditor.ShapeList());
        SortShapeList(*FEditor.ShapeList(),
                      [](const TShape* a, const TShape* b) { return a->LayerIndex < b->LayerIndex; });
        FEditor.doRedraw();
    });
    own("Button45", "Button45", [this] {
        if (FEditor.LayerMan())
            FEditor.LayerMan()->SetWindowSize(1000, 1000, FFrame.ViewportHost().PaintBox() ? FFrame.ViewportHost().PaintBox()->Scale() : 1, true);
        FEditor.doRedraw();
    });
    own("Button17", "Button17", [this] {
        QPlainTextEdit* m = DiagnosticLog();
        if (!m || !FEditor.ShapeList())
            return;
        // Collects the whole tree before the memo is touched, then replaces its text, so the
        // result of an earlier click does not remain.
        QStringList lines;
        for (int32_t i = 0; i < FEditor.ShapeList()->Count(); ++i)
            AddTreeLines(ShapeAt(*FEditor.ShapeList(), i), QString(), lines);
        m->setPlainText(lines.join(QLatin1Char('\n')));
        m->show();
    });
    own("Button24", "Button24", [this] {
        QPlainTextEdit* m = DiagnosticLog();
        if (!m)
            return;
        // Toggles the memo and clears it each time, so a tree written by Button17 is gone after
        // this click. The two lines added next tell whether the document and the editor have a
        // shape list.
        m->setVisible(!m->isVisible());
        m->clear();
        TShapeDoc* doc = DebugCurrentDoc();
        m->appendPlainText(QStringLiteral("doc sl: \t") +
                           (doc && doc->ShapeList() ? QStringLiteral("TRefList") : QString()));
        m->appendPlainText(QStringLiteral("shp sl: \t") + (FEditor.ShapeList() ? QStringLiteral("TRefList") : QString()));
    });
    own("Button70", "Button70", [this] {
        if (!FEditor.ShapeList() || FEditor.ShapeList()->Count() == 0)
            return;
        TShape* first = ShapeAt(*FEditor.ShapeList(), 0);
        // The first shape stands as the test for the whole list: its bounds are recalculated once
        // if empty, and if they or its curve's bounds are still empty no report is made.
        if (!BoundsNotEmpty(first->JobBounds()))
            first->RecalcBounds();
        if (!BoundsNotEmpty(first->JobBounds()))
            return;
        if (TBezierCurve* bz = first->GetBzr(); bz && !BoundsNotEmpty(bz->JobBounds()))
            return;
        QStringList lines;
        for (int32_t i = 0; i < FEditor.ShapeList()->Count(); ++i) {
            const TShape* s = ShapeAt(*FEditor.ShapeList(), i);
            const TBounds2D b = s->JobBounds();
            // A line reads like "TBezierShape", a tab, then "10 , 20 -> 30 , 40", from the minimum
            // corner to the maximum.
            lines << ClassNameOf(s) + QLatin1Char('\t') + GeneralNumber(b.Min.X) + QStringLiteral(" , ") +
                         GeneralNumber(b.Min.Y) + QStringLiteral(" -> ") + GeneralNumber(b.Max.X) +
                         QStringLiteral(" , ") + GeneralNumber(b.Max.Y);
        }
        const QString text = lines.join(QStringLiteral("\r\n"));
        LogMsg(text, true);
        ModalMessageDlg(text, mtInformation, mbOK);
    });
    own("Button50", "Button50", [this] { FFrame.Print().PreviewPrintAndCutClick(); });
    action("Button51", "Make Arc Text", "AID_ArcText");
    action("Button52", "Make Path Txt", "AID_PathText");
    action("Button53", "Export", "AID_Export");
    action("Button54", "step rep", "AID_StepRepeat");
    action("Button37", "OS Dlg", "AID_MakePrintAndCutLogo");
    action("Button59", "flatten", "AID_Flatten");
    action("Button61", "Weld", "AID_Weld");
    action("Button62", "Punch", "AID_PunchOut");
    action("Button34", "self weld", "AID_WeldAlt");
    action("Button64", "Col Weld $0", "AID_LayerWeld");
    action("Button60", "ConeWarp", "AID_ConeWarp");
    auto* combo = new QComboBox(panel);
    combo->setObjectName(QStringLiteral("ComboBoxWarp"));
    combo->addItems({QStringLiteral("0 Mesh"), QStringLiteral("1 Globe"), QStringLiteral("2 Flag"),
                     QStringLiteral("3 Tube"), QStringLiteral("4 Circle"), QStringLiteral("5 3D")});
    // The preset starts on Flag. The items' order must match WarpActions, since the index alone
    // links the two.
    combo->setCurrentIndex(2);
    place(combo);
    FComboBoxWarp = combo;
    // Reads the combo box at each call, so the button follows the current choice. No choice, a
    // missing box or an index outside the table gives id 0.
    auto warpId = [this] {
        auto* c = qobject_cast<QComboBox*>(FComboBoxWarp.data());
        const int32_t i = c ? c->currentIndex() : -1;
        return i >= 0 && i < 6 ? PropID(WarpActions[i]) : 0;
    };
    add(
        "Button57", "Warp", [this, warpId] { return FFrame.CommandTables().HasActionHandler(warpId()); },
        [this, warpId] {
            const TActionProc proc = FFrame.CommandTables().ActionHandler(warpId());
            if (!proc)
                return;
            proc(nullptr);
        });
    own("Button69", "PTools", [this] { FFrame.CommandTables().ShowToolPalette(); });
    for (const auto& [name, caption] : {std::pair{"CheckBox5", "CheckBox5"}, std::pair{"CheckBox6", "metric"}}) {
        auto* unit = new QCheckBox(QString::fromLatin1(caption), panel);
        unit->setObjectName(QString::fromLatin1(name));
        place(unit);
        // Wrapping the name in a QByteArray compares the text; two plain char pointers would be
        // compared by address. The result is captured by value, so each box keeps its own unit.
        const bool mm = QByteArray(name) == "CheckBox5";
        connect(unit, &QCheckBox::toggled, this, [this, mm](bool on) {
            FEditor.Guard(QStringLiteral("Unit switch"), [&] {
                if (mm)
                    MillimetreUnitsCheckChange(on);
                else
                    CentimetreUnitsCheckChange(on);
            });
        });
    }
    // This box has no click action of its own: BuildTestShapes looks it up by its object name, so
    // renaming it would silently bring back the plain test shapes.
    auto* paths = new QCheckBox(QStringLiteral("CheckBox4"), panel);
    paths->setObjectName(QStringLiteral("CheckBox4"));
    place(paths);
    action("Button46", "Button46", "AID_UngroupPaths");
    own("Button35", "Button35", [this] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || FEditor.SelCount() == 0)
            return;
        RunListChange(FEditor, FChange, QStringLiteral("Button35"), false, [&] {
            // The replacements are made before the selected shapes are removed, and a null result
            // leaves the list as it was.
            TRefPtr<TRefList> clones = ed->ExtractSelectedBezierShapes(true);
            if (!clones)
                return false;
            SortShapeList(*clones, [](const TShape* a, const TShape* b) { return a->Zorder < b->Zorder; });
            // Counts down so that removing a shape does not shift those still to be tested.
            for (int32_t i = FEditor.ShapeList()->Count() - 1; i >= 0; --i)
                if (ShapeAt(*FEditor.ShapeList(), i)->Selected)
                    FEditor.ShapeList()->Extract(i)->Release();
            // Taking from the front keeps the Zorder sequence made above. Each share moves
            // straight from one list to the other, so nothing is released here.
            while (clones->Count() > 0) {
                auto* c = static_cast<TShape*>(clones->Extract(0));
                c->Selected = true;
                FEditor.ShapeList()->Add(c);
            }
            return true;
        });
        FEditor.DoSelectionChanged();
        FEditor.doRedraw();
    });
    own("Button63", "Slice", [this] {
        if (!FEditor.ShapeList() || FEditor.IsArmsJob())
            return;
        // Decided once before the loop: with a selection only selected shapes are cut, otherwise
        // all of them.
        const bool onlySelected = FEditor.SelCount() > 0;
        RunListChange(FEditor, FChange, QStringLiteral("Slice"), false, [&] {
            bool changed = false;
            // Going backwards keeps the lower indexes valid while one shape becomes several, and
            // the pieces inserted at i are not cut again.
            for (int32_t i = FEditor.ShapeList()->Count() - 1; i >= 0; --i) {
                TShape* s = ShapeAt(*FEditor.ShapeList(), i);
                if (onlySelected && !s->Selected)
                    continue;
                auto pieces = MakeRef<TRefList>();
                // The cut runs along the diagonal from the origin to 304.8 mm, that is 12 inches,
                // on both axes.
                if (!TShapeBooleans::Slice({0, 0}, {304.8f, 304.8f}, s, pieces.Get()))
                    continue;
                if (pieces->Count() == 1 && ShapeAt(*pieces, 0) == s)
                    continue; // the line misses it
                // The original may be destroyed here, so s must not be used after this line.
                FEditor.ShapeList()->Extract(i)->Release();
                // Each insert at i pushes the earlier ones back, so going from last to first keeps
                // the order: pieces A, B, C go in as C, B, A and end as A, B, C.
                for (int32_t k = pieces->Count() - 1; k >= 0; --k)
                    FEditor.ShapeList()->Insert(i, pieces->Extract(k));
                changed = true;
            }
            return changed;
        });
        FEditor.DoSelectionChanged();
        FEditor.doRedraw();
    });
    own("dWeldSel", "weld", [this] {
        if (!FEditor.IsArmsJob() && !FEditor.IsArmsLogo())
            FFrame.PathOps().SelfWeldSelection(false);
    });
    own("Button48", "purge", [] { SharedImages().PurgeUnused(); });
    own("Button49", "refs", [] {
        TSharedImages& images = SharedImages();
        ModalMessageDlg(QStringLiteral("GlobalSharedImages: %1").arg(images.Count()), mtInformation, mbOK);
        for (const ISharedBM& bm : images.Images()) {
            // Entries without a bitmap are counted in the total above but get no message of their
            // own.
            if (!bm || !bm->BM())
                continue;
            ModalMessageDlg(QStringLiteral("%1x%2 %3\r\n%4")
                                .arg(bm->BM()->width())
                                .arg(bm->BM()->height())
                                .arg(bm->RefCount())
                                .arg(bm->Hash64(), 16, 16, QLatin1Char('0'))
                                .toUpper(),
                            mtInformation, mbOK);
        }
    });
    own("Button65", "GMF", [this] { RunMetafileTest(); });
    own("Button58", "Button58", [this] { AddTestWarp(); });
    own("Button38", "PageMarks", [this] { AddTestPageMarks(); });
    own("Button36", "Button36", [this] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || !FEditor.ShapeList() || FEditor.SelCount() == 0)
            return;
        RunListChange(FEditor, FChange, QStringLiteral("Button36"), false, [&] {
            // Works on Bezier forms of the selection and leaves the selected shapes in the list;
            // the outline is added as a further shape.
            const TRefPtr<TRefList> beziers = ed->ExtractSelectedBezierShapes(false);
            if (!beziers)
                return false;
            auto geos = MakeRef<TCompoundGeo>();
            TShape* last = nullptr;
            for (int32_t i = 0; i < beziers->Count(); ++i) {
                TShape* s = ShapeAt(*beziers, i);
                TBezierCurve* bz = s->GetBzr();
                // Only curves that are solid or forced closed enclose an area to go around, so
                // open lines are left out.
                if (!bz || !(bz->IsSolid() || bz->IsForceClose()))
                    continue;
                std::unique_ptr<TGeoCurve> g = BezierCurveToQuadGeo(bz);
                std::unique_ptr<TGeoCurve> welded =
                    g ? TShapeBooleans::SelfWeldOutline(g.get(), s->IsWindingFill()) : nullptr;
                if (!welded)
                    continue;
                geos->AddCurve(std::move(welded));
                // Remembers the last shape that really contributed, which gives the outline its
                // colour and Zorder. Still null after the loop, it means there is nothing to
                // offset. The pointer stays good because beziers holds the shape.
                last = s;
            }
            if (!last)
                return false;
            // All welded outlines are offset together by 5 mm, in one call, and the result becomes
            // a single curve and a single shape.
            std::unique_ptr<TGeoCurve> outline =
                TShapeBooleans::OffsetOutlines(geos.Get(), OutlineOffsetMM, true, false, false);
            TBezierCurvePtr curve = outline ? GeoToBzCurve(outline.get()) : nullptr;
            if (!curve)
                return false;
            curve->SetIsSolid(true);
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetCol(last->Col());
            shape->Zorder = last->Zorder;
            // The old selection is cleared only once the new curve exists, so a failed attempt
            // leaves it untouched.
            for (int32_t i = 0; i < FEditor.ShapeList()->Count(); ++i)
                ShapeAt(*FEditor.ShapeList(), i)->Selected = false;
            shape->Selected = true;
            shape->RecalcBounds();
            AddShapeOwned(*FEditor.ShapeList(), TRefPtr<TShape>(shape));
            return true;
        });
        FEditor.DoSelectionChanged();
        FEditor.doRedraw();
    });
    own("Button42", "Button42", [this] {
        auto* logo = dynamic_cast<TLogoShape*>(FEditor.GetSelectedShape(false));
        if (!logo || !logo->Image() || !logo->Image()->BM())
            return;
        const QImage* img = logo->Image()->BM();
        RunListChange(FEditor, FChange, QStringLiteral("Button42"), false, [&] {
            // The rectangle is in image pixels, so a 500 by 400 picture gives corners up to (500,
            // 400); the frame copied below maps them to the page.
            TBezierCurvePtr base = PolyCurve({{0, 0},
                                              {float(img->width()), 0},
                                              {float(img->width()), float(img->height())},
                                              {0, float(img->height())}},
                                             true);
            // The outline keeps the logo where it is.
            if (logo->BaseCurve())
                base->SetJTM(logo->BaseCurve()->JTM());
            logo->SetCutCurve(nullptr);
            // The old curve's frame must be copied before this call, which replaces the curve it
            // is read from.
            logo->SetBaseCurve(std::move(base));
            logo->RecalcBounds();
            return true;
        });
        FEditor.doRedraw();
    });
    // The canvas's own test controls.
    TViewport* v = &FFrame.View();
    // The view is captured as a plain pointer by this and the next buttons, so it has to outlive
    // the panel.
    own("Button1", "1", [v] { v->SetViewTransform(1, 0, 0); });
    own("Button2", "+", [v] { v->SetViewTransform(v->ViewScale() * 1.1f, v->ViewX(), v->ViewY()); });
    // Divides by the same 1.1 that Button2 multiplies by, so one click on each returns to the
    // former scale apart from rounding.
    own("Button3", "-", [v] { v->SetViewTransform(v->ViewScale() / 1.1f, v->ViewX(), v->ViewY()); });
    own("Button4", "+", [v] { v->SetViewTransform(v->ViewScale(), v->ViewX() + 50, v->ViewY() + 20); });
    own("Button10", "Button10", [v] {
        if (QWidget* thumb = v->ScrollThumbY())
            thumb->move(thumb->x(), thumb->y() + 5);
    });
    own("Button14", "scroll", [v] { v->SetViewTransform(v->ViewScale(), v->ViewX() - 16, v->ViewY()); });
    own("Button9", "Flush", [this] {
        if (FEditor.Canvas())
            FEditor.Canvas()->update();
    });
    own("Button11", "Obj", [this] { FFrame.doObjectmode(); });
    own("Button12", "Z", [this] { FFrame.ViewportHost().doZoommode(); });
    own("Button15", "Pan", [this] { FFrame.doPanmode(); });
    own("Button18", "sketch", [this] { FFrame.Freehand().doSketchmode(); });
    own("Button27", "Button27", [this] { FFrame.DesignFiles().OpenDoc(); });
    own("Button19", "load", [this] { ShowFormModal(FFrame.Text().QuickTextDialog()); });
    auto* spin = new QSpinBox(panel);
    spin->setObjectName(QStringLiteral("SpinBox1"));
    spin->setRange(0, 15);
    place(spin);
    own("Button25", "Button25", [this, spin] {
        // The number is read on the click. Capturing the spin box is sound because it and the
        // button are both children of the panel. The value 7 is left out and does nothing.
        const int32_t mode = spin->value();
        if (mode != 7)
            FFrame.Arrange().AlignSelection(mode);
    });
    // Every tool number of the dispatcher up to the highest one declared, enabled while a handler is
    // installed for it (the rooms made later declare lower numbers).
    for (int32_t no = 1; no <= FFrame.CommandTables().HighestToolNumber(); ++no) {
        // The array stays alive until add has copied the text into a QString, so passing its raw
        // pointer is enough.
        const QByteArray name = "ButtonTool" + QByteArray::number(no);
        const QByteArray caption = "T" + QByteArray::number(no);
        add(
            name.constData(), caption.constData(), [this, no] { return FFrame.CommandTables().HasToolHandler(no); },
            [this, no] { FFrame.CommandTables().PerformTool(no); });
    }
    // Sets the first enabled state now that all the buttons are entered.
    RefreshDebugPanel();
}

void TDeveloperPanel::ShowDebugPanel()
{
    if (!FDebugPanel)
        return;
    // Handlers may have come or gone while the panel was hidden, so the buttons are brought up to
    // date before they are seen.
    RefreshDebugPanel();
    FDebugPanel->show();
    FDebugPanel->raise();
}

void TDeveloperPanel::RefreshDebugPanel()
{
    for (const TDebugButton& b : FDebugButtons)
        if (b.Button)
            b.Button->setEnabled(b.Available());
}

// Runs a button's action by its object name, from a click or from code. False means the name is
// unknown or the action is not available now; true means it was started, not that it changed
// something.
bool TDeveloperPanel::RunDebugButton(const QString& Name)
{
    for (const TDebugButton& b : FDebugButtons) {
        if (b.Name != Name)
            continue;
        // Asked again here because the enabled state dates from the last refresh and a call by
        // name does not look at it.
        if (!b.Available())
            return false;
        // Works on a copy, so the action stays alive even if running it changes the list of
        // buttons.
        const std::function<void()> run = b.Run;
        FEditor.Guard(Name, run);
        // The action may have installed or removed handlers, so every button is checked
        // afterwards.
        RefreshDebugPanel();
        return true;
    }
    return false;
}

// --- Diagnostic unit check boxes ------------------------------------------------------------------------------

void TDeveloperPanel::MillimetreUnitsCheckChange(bool Checked) { GlobalWorkSpace().SetUnitType(Checked ? utMM : utIn); }

void TDeveloperPanel::CentimetreUnitsCheckChange(bool Checked)
{
    // Clearing the box goes to inches, whatever unit was set before it was checked. The unit is
    // changed first because the message below carries the new symbol.
    GlobalWorkSpace().SetUnitType(Checked ? utCm : utIn);
    TMessageBus::Global().Post(MSG_SizeUnitsChanged, GlobalWorkSpace().GetUnitSymbol());
    GlobalPropertyHub().StateChanged();
    if (FEditor.Canvas())
        FEditor.Canvas()->update();
    FEditor.RefreshSelectionLayers(true);
}
