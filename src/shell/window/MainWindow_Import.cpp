// The import road: SVG files through the SVG options dialog into the document (or, chosen as print
// and cut, drawn as a picture), pictures through the image import dialog to the trace wizard or into
// the document as a background picture.
#include "shell/window/MainWindow.h"

#include "document/files/DocBody.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "editor/job/PrintAndCut.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/SVGMetafileClass.h"
#include "render/canvas/SharedBitmapClass.h"
#include "render/gl/GLGraphics.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "platform/JpegBytes.h"
#include "text/SvgPreviewText.h"
#include "text/SvgReader.h"
#include "text/ui/SVGLoadDlg.h"
#include "tracing/ui/ContourTraceDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {
// Largest picture file read, and the largest picture decoded (pixels).
constexpr qint64 KMaxPictureFileBytes = 256LL * 1024 * 1024;
// Decoding limit in megabytes. A picture whose decoded pixels need more makes the reader return a
// null image, which LoadImageFile turns into a null result.
constexpr int KMaxPictureAllocMB = 1024;
// Side in pixels of the square on which an SVG drawing is painted when it is imported as a
// picture.
constexpr int KSvgPictureSize = 2000;

// An SVG drawing: the ".svg" extension, unless the bytes are a picture of another kind (a PNG saved
// under an SVG name is imported as the picture it is).
bool IsSvgDrawing(const QString& File)
{
    // The suffix is what follows the last dot, so "logo.final.SVG" counts as svg while
    // "logo.svg.png" does not.
    if (QFileInfo(File).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) != 0)
        return false;
    // The format is detected from the contents. An empty answer means Qt recognised no picture,
    // and the file then stays on the SVG road, where the SVG reader can say what is wrong with it.
    const QByteArray format = QImageReader::imageFormat(File);
    return format.isEmpty() || format.startsWith("svg");
}
} // namespace

// Name is the short file name and Why a text ready for display; neither is translated here, only
// the heading is.
void TMainWindow::ShowImportRefusal(const QString& Name, const QString& Why)
{
    ModalMessageDlg(TransStr(QStringLiteral("(__The file can not be loaded!__)")) + QStringLiteral("\r\n\r\n") +
                        Name + QStringLiteral("\r\n") + Why,
                    mtError, TMsgDlgButtons(mbOK));
}

bool TMainWindow::ImportAvailable() { return true; }

// The empty name makes DoImport ask for the file.
void TMainWindow::ActImport(QObject*) { DoImport(QString()); }

// Sends the file down one of two roads. A picture goes straight to DoImportImage; a drawing goes
// through CheckSvg, whose answer leads either to DoImportSVG with the tree or back to
// DoImportImage.
void TMainWindow::DoImport(const QString& File)
{
    QString file = File;
    if (file.isEmpty()) {
        TOpenDialog dlg;
        dlg.Title = TransStr(QStringLiteral("(__Select file to import...__)"));
        // The filter is a row of description and pattern pairs separated by bars. The first pair
        // covers both kinds of file, so the user need not choose between drawings and pictures
        // beforehand.
        dlg.Filter = TransStr(QStringLiteral("(__All files__)")) +
                     QStringLiteral("|*.svg;*.png;*.tif;*.jpg;*.jpeg;*.tiff|") +
                     TransStr(QStringLiteral("(__SVG (Scalable Vector Graphics)__)")) + QStringLiteral("|*.svg|") +
                     TransStr(QStringLiteral("(__Image files (png, tif, jpg)__)")) +
                     QStringLiteral("|*.png;*.tif;*.jpg;*.jpeg;*.tiff");
        if (!ExecuteDialogModal(&dlg))
            return;
        file = dlg.FileName;
    }
    // Also covers a name handed in by the caller: a folder or a file that has gone ends the import
    // silently.
    if (!QFileInfo(file).isFile())
        return;
    if (!IsSvgDrawing(file)) {
        DoImportImage(file);
        return;
    }
    bool asPicture = false;
    TRefPtr<TMSvgObj> tree;
    bool marks = false, gradients = false;
    // False means the user cancelled or has already been told the reason, so no message follows
    // here.
    if (!CheckSvg(file, asPicture, tree, marks, gradients))
        return;
    // CheckSvg fills at most one of the two answers: with print and cut chosen the tree stays
    // null.
    if (tree)
        DoImportSVG(std::move(tree), marks, gradients);
    else if (asPicture)
        DoImportImage(file);
}

// Reads the file, shows the options dialog and returns the choice through the references. True
// comes with either AsPicture or a Tree. Marks and Gradients are written only together with a
// Tree, so the caller must give them starting values.
bool TMainWindow::CheckSvg(const QString& File, bool& AsPicture, TRefPtr<TMSvgObj>& Tree, bool& Marks,
                                  bool& Gradients)
{
    LogMsg(QStringLiteral("CheckSvg ") + File);
    AsPicture = false;
    Tree = nullptr;
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowImportRefusal(QFileInfo(File).fileName(), f.errorString());
        return false;
    }
    // Checked before readAll so that an oversized file is never brought into memory. The limit
    // itself is still accepted: exactly 268435456 bytes pass.
    if (f.size() > KMaxPictureFileBytes) {
        ShowImportRefusal(QFileInfo(File).fileName(), SvgReadErrorText(TSvgReadError::TooLarge));
        return false;
    }
    // Declared before the dialog, which receives its address: locals are destroyed in reverse
    // order, so the bytes outlive the dialog.
    const QByteArray stream = f.readAll();
    TSVGLoadDlg dlg(this);
    TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr;
    // With an empty document the dialog keeps its own defaults for these flags.
    if (doc && doc->ShapeList()->Count() > 0) {
        dlg.WarnIfMixedJob = false;
        dlg.CurrJobIsPrintOnly = false;
        dlg.CurrJobIsCutOnly = true;
    }
    TransMan().TranslateForm(&dlg);
    // Nothing the reader could take: say why instead of showing an empty dialog.
    dlg.ConnectSVG(&stream);
    // Asked before the missing tree is tested, so that a cancelled read ends quietly and is not
    // reported as a refused file.
    if (dlg.LoadCancelled()) {
        LogMsg(QStringLiteral("CheckSvg cancelled"));
        return false;
    }
    if (!dlg.SvgTree()) {
        LogMsg(QStringLiteral("CheckSvg refused: ") + SvgReadErrorText(dlg.ReadError()));
        ShowImportRefusal(QFileInfo(File).fileName(), SvgReadErrorText(dlg.ReadError()));
        return false;
    }
    bool result = false;
    if (ShowFormModal(&dlg) == mrOk) {
        AsPicture = dlg.rPrintAndCut->isChecked();
        if (AsPicture) {
            // Success without a tree tells DoImport to draw the file as a picture.
            result = true;
        } else if (TMSvgObj* t = dlg.FinalSvg()) {
            // The counted reference is taken while the dialog still exists, because the tree is
            // used after this method has returned.
            Tree = TRefPtr<TMSvgObj>(t);
            Marks = dlg.cWantRego->isChecked();
            Gradients = dlg.GradientsAndStrokesCheck->isChecked();
            Tree->SetName(QFileInfo(File).fileName());
            result = true;
        }
        LogMsg(QStringLiteral("CheckSvg ") + (result ? QStringLiteral("True") : QStringLiteral("False")));
    }
    QApplication::processEvents();
    return result;
}

// Takes over the caller's reference and passes it on to the conversion. The document receives the
// shapes in one step at the end, through HandOverSvgShapes.
void TMainWindow::DoImportSVG(TRefPtr<TMSvgObj> Tree, bool Marks, bool Gradients)
{
    if (!Tree)
        return;
    LogMsg(QStringLiteral("DoImportSVG "));
    ShowEditor();
    // Converted while the window keeps turning; a cancelled conversion leaves the document as it was.
    TSvgConvertTurns turns;
    TRefPtr<TGroupShape> shapes = ConvertSvgTreeTurning(std::move(Tree), true, Gradients, this, &turns);
    if (turns.Cancelled) {
        LogMsg(QStringLiteral("DoImportSVG cancelled"));
        return;
    }
    FFrame->PrintAndCut().HandOverSvgShapes(std::move(shapes), Marks);
    GlobalPropertyHub().StateChanged();
}

// Returns the decoded picture, owned by the caller, or null for every kind of failure. It shows no
// message, so DoImportImage works out the reason itself.
std::unique_ptr<QImage> TMainWindow::LoadImageFile(const QString& File)
{
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return nullptr;
    if (IsSvgDrawing(File)) {
        // The text as the import reads it (entities expanded once, external references dropped).
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly) || f.size() > KMaxPictureFileBytes)
            return nullptr;
        const QByteArray safe = SvgTextWithoutExternalRefs(f.readAll());
        if (safe.isEmpty())
            return nullptr;
        QSvgRenderer svg(safe);
        if (!svg.isValid())
            return nullptr;
        // A square picture, the drawing fitted inside it with its view box's shape kept, centred.
        QSizeF box = svg.viewBoxF().size();
        // Written as a negated test so that a width or height that is not a number also falls back
        // to 1 by 1, which fills the whole square.
        if (!(box.width() > 0 && box.height() > 0))
            box = QSizeF(1, 1);
        // The longer side becomes 2000 pixels. A view box of 400 by 100 gives a scale of 5, so the
        // drawing is 2000 by 500 and starts at x 0, y 750.
        const double s = KSvgPictureSize / std::max(box.width(), box.height());
        // The lower bound keeps very thin drawings visible: 10000 by 1 scales by 0.2, and the
        // height of 0.2 is raised to one pixel.
        const double w = std::clamp(box.width() * s, 1.0, double(KSvgPictureSize));
        const double h = std::clamp(box.height() * s, 1.0, double(KSvgPictureSize));
        auto img = std::make_unique<QImage>(KSvgPictureSize, KSvgPictureSize, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawing need not cover the square, so it is
        // cleared before painting.
        img->fill(Qt::transparent);
        QPainter p(img.get());
        svg.render(&p, QRectF((KSvgPictureSize - w) / 2, (KSvgPictureSize - h) / 2, w, h));
        return img;
    }
    // This setting is static in Qt and applies to every image reader in the process, not just the
    // one below.
    QImageReader::setAllocationLimit(KMaxPictureAllocMB);
    QImageReader reader(File);
    // The orientation stored in the file is applied during reading, so a photo taken sideways
    // arrives upright.
    reader.setAutoTransform(true);
    // The same bound as a design's pictures, from the declared size before decoding.
    const QSize declared = reader.size();
    // Multiplied in 64 bits because 70000 by 70000 no longer fits an int. An unknown size is
    // reported as -1 by -1, whose product 1 passes here; read() then decides.
    if (qint64(declared.width()) * qint64(declared.height()) > BodyMaxPicturePixels)
        return nullptr;
    // A JPEG decoder may still deliver a picture from a file that was cut short, so the bytes are
    // checked to their end first.
    if (reader.format() == "jpeg") {
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly) || f.size() > KMaxPictureFileBytes || !JpegRunsToItsEnd(f.readAll()))
            return nullptr;
    }
    auto img = std::make_unique<QImage>(reader.read());
    if (img->isNull())
        return nullptr;
    return img;
}

// Loads the picture, lets the user choose in the dialogs, then inserts the result as one undoable
// change. FProcessingLogo is raised from loading until the dialogs have closed and must be lowered
// on each way out of that stretch, or later imports would be ignored.
void TMainWindow::DoImportImage(const QString& File)
{
    if (!QFileInfo(File).isFile() || FProcessingLogo)
        return;
    TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
    if (doc && doc->ShapeList()->Count() > 0)
        doc->CalcIsArmsDoc();
    QElapsedTimer t;
    t.start();
    // Handles waiting events for a little over 20 ms, in turns of at most 5 ms, before the loading
    // blocks the window.
    while (t.elapsed() <= 20)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    FProcessingLogo = true;
    std::unique_ptr<QImage> picture = LoadImageFile(File);
    if (!picture) {
        FProcessingLogo = false;
        // The loader gives only null, so the cause is derived again from the file: too many
        // declared pixels first, then zero length, and damage for the rest.
        const QSize declared = QImageReader(File).size();
        if (qint64(declared.width()) * qint64(declared.height()) > BodyMaxPicturePixels)
            ShowImportRefusal(QFileInfo(File).fileName(), TransStrSubst(QStringLiteral("(__The picture is too large (over [count] million pixels).__)"),
                                            {QString::number(BodyMaxPicturePixels / 1000000)}));
        else
            ShowImportRefusal(QFileInfo(File).fileName(), QFileInfo(File).size() == 0
                                        ? TransStr(QStringLiteral("(__The file is empty.__)"))
                                        : TransStr(QStringLiteral("(__The file is damaged or is not a picture.__)")));
        return;
    }
    float dpi = 0;
    bool trace = true;
    if (!IsSvgDrawing(File)) { // an SVG drawing is traced without asking
        TImageImportDlg dlg(this);
        TransMan().TranslateForm(&dlg);
        // The dialog gets a plain pointer and the picture stays owned here. The dialog's scope
        // ends before the picture is released or moved below.
        dlg.Connect(picture.get());
        if (ShowFormModal(&dlg) != mrOk) {
            FProcessingLogo = false;
            return;
        }
        dpi = ImageInDPI();
        trace = dlg.IsPrintAndCut();
    }
    TRefPtr<TContourResult> result;
    if (trace) {
        TContourTraceDlg wizard(this);
        TransMan().TranslateForm(&wizard);
        wizard.Connect(*picture);
        // The wizard reports success with mrYes, not mrOk. Any other ending leaves the result
        // empty.
        if (ShowFormModal(&wizard) == mrYes && wizard.ContourResult())
            result = TRefPtr<TContourResult>(wizard.ContourResult());
        picture.reset();
        FProcessingLogo = false;
    } else {
        FProcessingLogo = false;
        // Without tracing, a result holding just the bitmap is built, so that both roads share the
        // insertion below.
        result = MakeRef<TContourResult>();
        auto bm = std::make_unique<TGLBitmap>();
        bm->SetBM(std::move(picture));
        result->ABitmap = TSharedGLBM::Create(std::move(bm));
    }
    // A wizard left without a result ends here, before any change to the document has begun.
    if (!result)
        return;
    ShowEditor();
    // Each BeginChange must be met by EndChange or AbortChange; the catch below covers the calls
    // in between.
    FFrame->ShapeListUndo().BeginChange(true);
    try {
        UserPaperSize().Enabled = true;
        TShapeDoc* cur = GlobalDocEditor()->CurrDoc();
        cur->ApplyCurrentPageMedia();
        std::shared_ptr<ISharedBMIntf> shared;
        // QImage shares its pixels until one side writes, so this makes a separate image object
        // without copying them. Without a bitmap, shared stays null and is passed on like that.
        if (result->ABitmap && result->ABitmap->BM() && result->ABitmap->BM()->BM())
            shared = std::make_shared<TSharedBM>(std::make_unique<QImage>(*result->ABitmap->BM()->BM()));
        const QString name = QFileInfo(File).fileName();
        // For an SVG drawing dpi is still 0 here, because the dialog that supplies it was skipped.
        if (trace)
            FFrame->PrintAndCut().InsertLogo(name, shared, result->ABasePath.get(), result->ACutPath.get(), result->OffetVal,
                               result->BleedOS, result->WantBleed, result->WantClip, result->InnerBleed,
                               result->BleedCol, dpi);
        else
            FFrame->PrintAndCut().InsertLogoBM(name, shared, dpi);
        cur->RecalcJobType();
        cur->pSDD()->UsePage = true;
        cur->UpdatecurrentPageMedia();
    } catch (...) {
        // Closes the change before the exception travels on, so that no change is left open behind
        // it.
        FFrame->ShapeListUndo().AbortChange();
        throw;
    }
    FFrame->ShapeListUndo().EndChange(true);
    // Announced after the change has been closed, so that listeners meet the finished document.
    TMessageBus::Global().Post(MSG_PageSizeChanged);
    FFrame->View().doZoomAll(0);
    GlobalPropertyHub().StateChanged();
}
