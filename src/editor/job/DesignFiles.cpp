// Design files: open, save (through a temporary file renamed into place), the preview picture and
// recent-files thumbnail, a new page.
#include "editor/job/DesignFiles.h"

#include "editor/job/JobHost.h"
#include "editor/job/FileReplace.h"
#include "editor/job/PreviewPrefetch.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"

#include "controls/menu/RecentFileUtils.h"
#include "document/files/DocBody.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/files/KvrArchive.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/BusyProgress.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/Stream.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLLayerManagerClass.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <mutex>
#include <cstring>
#include <system_error>
#include <thread>

// Carries a design between its file and the document editor. Opening reads and inflates the body
// on a pool thread, builds the document in slices on the calling thread, then puts it into the
// editor and binds it to the frame. Saving streams the document into a body, deflates it on a
// second thread while the preview is found or drawn, joins both into one archive and replaces the
// file. A picture drawn ahead is shared between the two paths, keyed by the body's bytes. The
// recent-files list is a process-wide object that may be absent, so its users test for null first.
std::function<bool(QIODevice&, const QByteArray&)> TDesignFiles::ArchiveWriter;

namespace DesignFiles {

// The holder is a function-local static, so it is built on first use and does not depend on the
// initialisation order of other globals. It starts out null and both accessors below go through
// it.
std::unique_ptr<TMruList>& MruHolder()
{
    static std::unique_ptr<TMruList> list;
    return list;
}


// Every error box of the design files.
void ShowFileError(const QString& key, const QString& detail)
{
    ModalMessageDlg(TransStr(key) + QStringLiteral("\r\n\r\n") + detail, mtError, TMsgDlgButtons(mbOK), 0);
}

} // namespace DesignFiles

TMruList* GlobalMruList() { return DesignFiles::MruHolder().get(); }
// Replacing the list destroys the former one, so a pointer taken earlier from GlobalMruList must
// not be kept across this call.
void SetGlobalMruList(std::unique_ptr<TMruList> list) { DesignFiles::MruHolder() = std::move(list); }

namespace {
// The text alternates description and patterns, separated by "|", and the patterns of one entry by
// ";". It is built anew on each call because the descriptions are translated.
QString OpenDocFilter()
{
    return TransStr(QStringLiteral("(__All files__)")) + QStringLiteral("|*.kvr;*.cDoc;*.svg;*.png;*.jpg;*.jpeg|") +
           TransStr(QStringLiteral("(__KVR Document__)")) + QStringLiteral(" (*.kvr)|*.kvr;*.cDoc");
}
} // namespace

TDesignFiles::TDesignFiles(IEditorHost& Host, IJobHost& FilesHost, IDrawingView& View)
    : FHost(Host), FFilesHost(FilesHost), FView(View)
{
    FOpenDocDialog = std::make_unique<TOpenDialog>();
    FOpenDocDialog->DefaultExt = QStringLiteral("KVR");
    FOpenDocDialog->Filter = OpenDocFilter();
    FSaveDocDialog = std::make_unique<TSaveDialog>();
    FSaveDocDialog->DefaultExt = QStringLiteral("KVR");
    FPrefetch = std::make_unique<TPreviewPrefetch>(Host, FilesHost);
    FPrefetch->SetThumbWanted(&TDesignFiles::ThumbWanted);
}

// Defaulted here and not in the header: the unique_ptr members point to classes the header only
// forward declares, and deleting them needs the complete types.
TDesignFiles::~TDesignFiles() = default;

std::unique_ptr<QImage> TDesignFiles::RenderPreview(int32_t AWidth) const
{
    if (AWidth <= 1)
        return nullptr;
    // The counter is mutable because drawing leaves the object otherwise unchanged and the method
    // is const. A refused width is not counted.
    ++FPreviewRenders;
    TPreviewDrawing drawing(FHost, FFilesHost, AWidth);
    // Again only when a layer would not replay the same and the drawing started over.
    while (drawing.DrawShapes(INT32_MAX) == TPreviewDrawing::TStep::More) {
    }
    return drawing.Finish();
}

// The time's 64 bits are written as 16 hex digits, so two saves of one design at different times
// get different names. For example "Poster.kvr" at 45000.5 gives "Poster_40E5F91000000000.jpg".
// The longest name is 200 + 1 + 16 + 4 = 221 bytes.
QString TDesignFiles::ThumbFileName(const QString& ThumbsDir, const QString& AFilename, double SaveTime)
{
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof SaveTime);
    std::memcpy(&bits, &SaveTime, sizeof bits);
    // The design file's base name only: nothing of its folder reaches the thumbs folder. Whole
    // characters of it within 200 bytes, so that the thumbnail's name keeps within the 255 bytes a
    // file's name may have.
    constexpr qsizetype KMaxBaseBytes = 200;
    QString base = QFileInfo(AFilename).completeBaseName();
    // The recent-files list keeps one value a line: a line break in the thumbnail's name would cut
    // it, and the thumbnail would never be found again to be deleted.
    for (QChar& c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    // The limit counts UTF-8 bytes while chop removes UTF-16 units, so the size is measured again
    // after each cut. A base of 70 three-byte characters has 210 bytes and loses four of them,
    // ending at 198. When the cut took the low half of a surrogate pair, the high half left at the
    // end goes too.
    while (base.toUtf8().size() > KMaxBaseBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return ThumbsDir + QLatin1Char('/') + base + QLatin1Char('_') +
           QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".jpg");
}

bool TDesignFiles::ThumbWanted()
{
    const TMruList* mru = GlobalMruList();
    return mru && !mru->ThumbsDir().isEmpty();
}

// Without a list or a document nothing happens. The entry and the thumbnail's name use the same
// time, taken once at the start. The thumbnail is optional: the entry is added even when none
// could be made.
void TDesignFiles::AddRecentFile(TShapeDoc* ADoc, const QString& AFilename, bool WithThumb, const QImage* Picture,
                                 const QByteArray* Thumb)
{
    TMruList* mru = GlobalMruList();
    if (!mru || !ADoc)
        return;
    const double now = TMruList::DateTimeToDays(QDateTime::currentDateTime());
    auto* item = new TMruItem();
    item->JobFilename = AFilename;
    item->JobName = QFileInfo(AFilename).completeBaseName();
    item->FileDate = now;
    if (WithThumb && !mru->ThumbsDir().isEmpty()) {
        // An exception from drawing, encoding or the folder is caught here so that it costs only
        // the thumbnail; AddMru below still runs.
        try {
            // Encoded already (with the picture drawn ahead or by the save), else encoded here.
            const bool encoded = Thumb && !Thumb->isEmpty();
            // Drawing is the last resort: ready bytes come first, then the caller's picture, and
            // only without both is a preview drawn at 600 pixels.
            std::unique_ptr<QImage> drawn = encoded || Picture ? nullptr : RenderPreview(600);
            const QImage* img = Picture ? Picture : drawn.get();
            const QString dir = mru->ThumbsDir();
            if ((encoded || img) && QDir().mkpath(dir)) {
                const QString path = ThumbFileName(dir, AFilename, now);
                item->PrevFilename = path;
                if (!encoded)
                    ++FPreviewEncodes;
                const QByteArray bytes = encoded ? *Thumb : PreviewThumbBytes(*img);
                QFile f(path);
                if (!bytes.isEmpty() && f.open(QIODevice::WriteOnly))
                    f.write(bytes);
            }
        } catch (const std::exception& e) {
            LogMsg(QStringLiteral("Thumbnail: ") + QString::fromUtf8(e.what()));
        }
    }
    mru->AddMru(item, true);
}

// Builds the whole archive in memory before the target file is touched, so a failure in streaming
// or packing leaves the existing file as it is. Reason is filled on the failures handled here; a
// missing preview is not one of them.
bool TDesignFiles::WriteArchive(TShapeDoc* ADoc, const QString& AFilename, QString& Reason,
                                std::unique_ptr<QImage>* Preview, QByteArray* Thumb)
{
    // Must come before SaveToStream, so that each save starts from the same counter state. The
    // preview key below is made from the body's bytes, so bytes that differed for an unchanged
    // design would miss the picture drawn ahead.
    ResetRecordIDCounter();
    TMemoryStream body;
    try {
        ADoc->SaveToStream(body);
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral(" - - - - - - - - - - - - - - - - - - - - - - - -\r\nERROR SAVING FILE!\t") + AFilename,
               true);
        Reason = QString::fromUtf8(e.what());
        return false;
    }
    // The body deflates on another thread while the preview is drawn: it reads only its own bytes.
    QByteArray bodyArchive;
    bool bodyDeflated = false;
    // The result and its flag are captured by reference, so they belong to the thread until it is
    // joined; nothing below may read them earlier. The body's bytes are captured by value.
    auto deflateBody = [&bodyArchive, &bodyDeflated, bodyBytes = body.Data()] {
        bodyDeflated = BuildKvrBodyArchive(bodyBytes, bodyArchive);
    };
    // Declared after the two variables the thread writes, so it is destroyed before them. A
    // jthread joins in its destructor, so an exception leaving this method still waits for the
    // thread while those variables exist.
    std::jthread deflater;
    try {
        deflater = std::jthread(deflateBody);
    } catch (const std::system_error&) {
        // The thread object stays empty in this case, so the joinable test further down skips the
        // join.
        deflateBody(); // no thread to be had: here, first
    }
    TEncodedPreview encoded;
    try {
        // The picture drawn ahead while the window was idle, when the design is still the same, with
        // its encodings. Only a picture of the document's own list (not of the cut job's) is the body's.
        TPreviewKey key = PreviewKeyFor(body.Data(), FHost, FFilesHost);
        // The cut job can put another list on display, and the drawing then shows something other
        // than ADoc. The preview may still go into the file, but it is not stored under this
        // body's key, where a later save would take it for the document's own.
        key.Valid = PreviewDrawsBody(FHost, ADoc);
        // A hit fills encoded with the kept encodings, so neither the render counter nor the
        // encode counter moves. The picture is copied because the prefetch keeps its own.
        if (const QImage* kept = FPrefetch->Find(key, &encoded)) {
            if (Preview)
                *Preview = std::make_unique<QImage>(*kept);
        } else if (std::unique_ptr<QImage> img = RenderPreview(600)) {
            ++FPreviewEncodes;
            encoded = EncodePreview(*img, ThumbWanted());
            if (!encoded.Png.isEmpty() && key.Valid)
                FPrefetch->Store(key, *img, encoded);
            if (Preview)
                *Preview = std::move(img);
        }
    } catch (const std::exception&) {
        // Whatever was encoded before the exception is dropped, so the archive and Thumb do not
        // get half a result.
        encoded = TEncodedPreview(); // the file is written without a preview
    }
    if (Thumb)
        *Thumb = encoded.Thumb;
    // The join is the synchronisation point: after it, bodyArchive and bodyDeflated can be read
    // without a lock.
    if (deflater.joinable())
        deflater.join();
    QByteArray archive;
    // The quick way joins the body's archive with the preview's. When the deflating or the joining
    // failed, the archive is built again in one go from the raw body and the PNG, and the save
    // fails only if that fails too.
    if (!(bodyDeflated && JoinKvrArchives(bodyArchive, encoded.PngArchive, archive)) &&
        !BuildKvrArchive(body.Data(), encoded.Png, archive)) {
        Reason = QStringLiteral("ZIP");
        return false;
    }
    return WriteFileReplacing(AFilename, archive, Reason, ArchiveWriter);
}

// A null document or an empty name returns false without a message; a failed write shows the error
// box itself, so callers need not. The document's disk time and changed flag are touched only
// after the file was written.
bool TDesignFiles::SaveDoctoFile(TShapeDoc* ADoc, const QString& AFilename, bool AddToMRU, int32_t PreviewSize)
{
    (void)AddToMRU;
    (void)PreviewSize; // the preview is always 600 pixels
    if (!ADoc || AFilename.isEmpty())
        return false;
    bool ok = false;
    QString reason;
    // The file's preview is also the recent-files thumbnail: drawn once.
    std::unique_ptr<QImage> preview;
    QByteArray thumb;
    try {
        // Lives only inside the try block, so the busy cursor is gone before the error box opens.
        const TBusyCursor busy;
        ok = WriteArchive(ADoc, AFilename, reason, &preview, &thumb);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
        ok = false;
    }
    if (!ok) {
        LogMsg(QStringLiteral("Saving failed: ") + AFilename + QStringLiteral(" ") + reason);
        DesignFiles::ShowFileError(QStringLiteral("(__Unable to save file!__)"),
                                   AFilename + QStringLiteral("\r\n\r\n") + reason);
        return false;
    }
    try {
        // The design is on disk by now, so an exception from the recent-files list is logged and
        // the save still counts as done. Empty thumbnail bytes are passed as null, which makes
        // AddRecentFile encode the picture instead.
        AddRecentFile(ADoc, AFilename, true, preview.get(), thumb.isEmpty() ? nullptr : &thumb);
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Recent files: ") + QString::fromUtf8(e.what()));
    }
    // Read back after the write, so that SaveCurrentDoc finds the same time on disk at the next
    // save and does not take this save for another program's.
    ADoc->SetDiskTime(QFileInfo(AFilename).lastModified());
    ADoc->SetChanged(false);
    return true;
}

// The name is set only after the file was written: a failed Save As leaves the document tied to
// its former file.
bool TDesignFiles::SaveDocUnderName(TShapeDoc* ADoc, const QString& AFilename)
{
    if (!SaveDoctoFile(ADoc, AFilename, true, 600))
        return false;
    ADoc->SetDocFilename(AFilename);
    ADoc->SetChanged(false);
    if (TMruList* mru = GlobalMruList())
        mru->SaveRecentFileList();
    GlobalPropertyHub().StateChanged();
    return true;
}

// True means there is nothing left to save, which includes having no document. A document without
// a name goes to Save As, and the result is then that of the dialog path.
bool TDesignFiles::SaveCurrentDoc()
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!doc)
        return true;
    FFilesHost.UpdateDocJobType();
    if (doc->DocFilename().isEmpty())
        return SaveAsCurrentDoc();
    FFilesHost.UpdateDocJobType();
    const QString name = doc->DocFilename();
    // Another program may have written the file since this document read or wrote it.
    const QFileInfo onDisk(name);
    // The time is compared for equality, so a file put back from an older copy raises the question
    // too. No question is asked when the document has no disk time or its file no longer exists.
    // Any answer but Yes stops the save and returns false.
    if (doc->DiskTime().isValid() && onDisk.exists() && onDisk.lastModified() != doc->DiskTime() &&
        ModalMessageDlg(TransStr(QStringLiteral("(__This design's file was changed by another program since it was "
                                                "opened or saved here. Replace it with this design?__)")) +
                            QStringLiteral("\r\n\r\n") + name,
                        mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0) != mrYes)
        return false;
    return SaveDocUnderName(doc, name);
}

bool TDesignFiles::SaveAsCurrentDoc()
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!doc)
        return false;
    TFileDialog& dlg = *FSaveDocDialog;
    // In the language of this showing.
    dlg.Title = TransStr(QStringLiteral("(__Save Document as...__)"));
    dlg.Filter = TransStr(QStringLiteral("(__KVR Document__)")) + QStringLiteral(" (*.kvr)|*.kvr");
    if (!doc->DocFilename().isEmpty()) {
        const QFileInfo fi(doc->DocFilename());
        dlg.InitialDir = fi.absolutePath();
        dlg.FileName = fi.fileName();
    } else {
        dlg.InitialDir.clear();
        dlg.FileName = TransStr(QStringLiteral("(__Untitled__)"));
    }
    if (!ExecuteDialogModal(&dlg))
        return false;
    const QString chosen = dlg.FileName;
    const QFileInfo fi(chosen);
    // The extension is forced whatever was typed or picked: "Logo.svg" is saved as "Logo.kvr". The
    // checks below therefore use this name and not the dialog's.
    const QString name = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".kvr");
    // Two tabs on one file would overwrite each other's saves.
    if (TShapeDoc* other = FHost.DocEditor()
                               ? FHost.DocEditor()->GetMDocByFilename(QDir::cleanPath(QFileInfo(name).absoluteFilePath()))
                               : nullptr;
        other && other != doc) {
        const QString m = TransStr(QStringLiteral("(__This file is open in another tab. Close that tab first or choose another name.__)")) +
                          QStringLiteral("\r\n\r\n") + QFileInfo(name).fileName();
        ModalMessageDlg(m, mtWarning, TMsgDlgButtons(mbOK), 0);
        return false;
    }
    // The dialog asked about its own name only; a changed extension may hit another file.
    if (QFileInfo(name).absoluteFilePath() != QFileInfo(chosen).absoluteFilePath() && QFileInfo::exists(name)) {
        const QString q = TransStr(QStringLiteral("(__File already exists. Overwrite?__)")) +
                          QStringLiteral("\r\n\r\n") + QFileInfo(name).fileName();
        if (ModalMessageDlg(q, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0) != mrYes)
            return false;
    }
    FFilesHost.UpdateDocJobType();
    return SaveDocUnderName(doc, name);
}

// True means the caller may go on. No returns true and leaves the document marked as changed;
// Cancel returns false. Yes passes on the save's result, so a save that failed or was called off
// holds the caller back as well.
bool TDesignFiles::SaveOffCurrentDoc()
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!doc || !doc->GetChanged())
        return true;
    // A very long name is shortened in its middle: a run without spaces would make the question as wide
    // as the name.
    QString name = QFileInfo(doc->DocFilename()).fileName();
    // The shortened name has 30 + 1 + 29 = 60 characters, the same as the longest name left whole.
    // The tail keeps the extension readable.
    if (name.size() > 60)
        name = name.left(30) + QChar(0x2026) + name.right(29);
    const QString q = TransStr(QStringLiteral("(__Save changes to current Document?__)")) + QStringLiteral("\r\n\r\n") +
                      name;
    const TModalResult r = ModalMessageDlg(q, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo | mbCancel, 0);
    if (r == mrCancel)
        return false;
    if (r == mrYes)
        return SaveCurrentDoc();
    return true;
}

// The document goes only if it is unchanged, empty, unnamed and the default job, so nothing of the
// user's is lost. The editor is not tested for null because both callers have returned already
// when there is none.
void TDesignFiles::RemoveUntouchedDefaultDoc()
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (doc && !doc->GetChanged() && doc->ShapeList()->Count() == 0 && doc->DocFilename().isEmpty() && doc->IsDefJob())
        FHost.DocEditor()->MDocRemDoc(doc);
}

namespace {
// A file's body read and inflated on a pool thread; the waiting event loop is woken when it ends.
struct TBodyInflate {
    // Guards Waker and Finished only. File is set before the worker starts; Body and Status are
    // written by the worker before it sets Finished, and the caller reads them only after seeing
    // Finished under the lock.
    std::mutex Lock;
    QObject* Waker = nullptr; // under Lock; cleared when the caller lets the reading go
    bool Finished = false;    // under Lock
    QString File;
    QByteArray Body;
    TKvrReadStatus Status = TKvrReadStatus::NotZip;
};
} // namespace

// Null has several causes, told apart by the outputs: a cancel by FOpenTurns.Cancelled, an
// unreadable file by Status, a refused body by Code, and oversized pictures by PicturesTooLarge.
// The document is not yet in the editor, so dropping it leaves no trace.
TRefPtr<TShapeDoc> TDesignFiles::ReadDocTurning(const QString& AFilename, TKvrReadStatus& Status, int32_t& Code,
                                                 bool& PicturesTooLarge)
{
    TDesignOpenTurns& t = FOpenTurns;
    t = {};
    Status = TKvrReadStatus::Ok;
    Code = 0;
    PicturesTooLarge = false;
    // Context object for the connections and target of the worker's wake-up. It is declared before
    // the progress window and the timer, so it outlives both.
    QObject waker;
    std::unique_ptr<QProgressDialog> progress;
    const auto showProgress = [&] {
        if (progress || t.Cancelled)
            return;
        progress = ShowBusyProgress(TransStr(QStringLiteral("(__Opening the design...__)")), QStringLiteral("DesignOpenProgress"));
        QObject::connect(progress.get(), &QProgressDialog::canceled, &waker, [&t] { t.Cancelled = true; });
        t.ProgressShown = true;
    };
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &waker, showProgress);
    later.start(kDesignOpenProgressAfterMs);
    // Asked again at every turn, because the timer may show the progress window during event
    // processing; from then on input must get through or Cancel could not be clicked.
    const auto inputFlags = [&] { return progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents; };

    // The file and its inflating on a pool thread (libzip and zlib alone).
    auto read = std::make_shared<TBodyInflate>();
    read->File = AFilename;
    read->Waker = &waker;
    QThreadPool::globalInstance()->start([read] {
        read->Status = ReadKvrBodyFromFile(read->File, read->Body);
        // The lock is held while the event is posted, so the caller cannot clear Waker and destroy
        // the object between the test and the call. The posted function is empty; its arrival
        // alone ends the wait.
        std::lock_guard<std::mutex> g(read->Lock);
        read->Finished = true;
        if (read->Waker)
            QMetaObject::invokeMethod(read->Waker, [] {}, Qt::QueuedConnection);
    });
    const auto finished = [&] {
        std::lock_guard<std::mutex> g(read->Lock);
        return read->Finished;
    };
    // A worker that ends between the test and the wait is not missed: its queued event is already
    // pending and makes the wait return.
    while (!t.Cancelled && !finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | inputFlags());
    {
        // The waker lives on this method's stack, so it must be withdrawn before any return, or a
        // worker still running would post to a destroyed object.
        std::lock_guard<std::mutex> g(read->Lock);
        read->Waker = nullptr;
    }
    if (t.Cancelled)
        return nullptr; // the worker ends on its own and drops what it read
    Status = read->Status;
    if (Status != TKvrReadStatus::Ok)
        return nullptr;
    TMemoryStream ms(std::move(read->Body));
    read.reset();
    ms.SetPosition(0);
    if (!TShapeDoc::CanLoadDocFromStream(&ms, Code))
        return nullptr;

    // The body a slice at a time on this thread, the event loop turning between the slices.
    TDocBodyReader reader(ms);
    // ReadBytes returns false while there is more to read, so the loop body runs between slices
    // and the last slice is counted after it. At 256 KiB a slice, the 32 slices that bring up the
    // progress window come to about 8 MiB.
    while (!reader.ReadBytes(kDesignOpenSliceBytes)) {
        ++t.Slices;
        if (t.Slices >= kDesignOpenProgressAfterSlices)
            showProgress();
        if (progress) {
            constexpr int kSteps = 1000;
            if (progress->maximum() != kSteps)
                progress->setRange(0, kSteps);
            // Scaled to thousandths: 2 MiB of 8 MiB gives 250. The value stops at 999 because a
            // QProgressDialog by default resets itself on reaching its maximum. The lower bound of
            // 1 keeps an empty size from dividing by zero.
            const int v = int(std::min<int64_t>(kSteps - 1, reader.Position() * kSteps / std::max<int64_t>(1, reader.Size())));
            if (v != progress->value())
                progress->setValue(v);
        }
        QCoreApplication::processEvents(inputFlags());
        if (t.Cancelled)
            return nullptr;
    }
    ++t.Slices;
    PicturesTooLarge = reader.PicturesTooLarge();
    return reader.TakeDoc();
}

// The document is given its name, disk time and unchanged state before it enters the editor. Every
// failure returns before that point, so the open documents stay; only a duplicate changes which
// one is current.
bool TDesignFiles::LoadDocFromFile(const QString& AFilename, QString& ErrStr, bool AddToMRU)
{
    ErrStr.clear();
    ErrStr = TransStr(QStringLiteral("(__The File does not exist!__)"));
    if (!QFileInfo(AFilename).isFile())
        return false;
    ErrStr.clear();
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed)
        return false;
    if (TShapeDoc* open = ed->GetMDocByFilename(AFilename)) {
        if (open != ed->CurrDoc())
            FFilesHost.SetActiveDoc(TRefObj::Borrow(open));
        ErrStr = QStringLiteral("<duplicate>");
        return false;
    }
    const TBusyCursor busy; // ends before the caller shows an error
    TRefPtr<TShapeDoc> doc;
    try {
        if (QFileInfo(AFilename).size() == 0) {
            ErrStr = TransStr(QStringLiteral("(__The file is empty.__)"));
            return false;
        }
        TKvrReadStatus status = TKvrReadStatus::Ok;
        int32_t code = 0;
        bool picturesTooLarge = false;
        doc = ReadDocTurning(AFilename, status, code, picturesTooLarge);
        // Tested before status and code, which may both still be at their good values after a
        // cancel; the null document would otherwise be reported as an error.
        if (FOpenTurns.Cancelled) {
            ErrStr = QStringLiteral("<cancelled>");
            return false;
        }
        switch (status) {
        case TKvrReadStatus::NotZip:
        case TKvrReadStatus::NoBody:
            ErrStr = TransStr(QStringLiteral("(__The file is damaged or is not a design file.__)"));
            return false;
        case TKvrReadStatus::LookupError: ErrStr = TransStr(QStringLiteral("(__File version not recognized!__)")); return false;
        case TKvrReadStatus::BadBody: ErrStr = TransStr(QStringLiteral("(__Error opening file!__)")); return false;
        case TKvrReadStatus::Ok: break;
        }
        if (code != 0) {
            ErrStr = code == 1   ? TransStr(QStringLiteral("(__Not a valid document file!__)"))
                     : code == 2 ? TransStr(QStringLiteral("(__A Newer version of the software is needed to open this file!__)"))
                                 : TransStr(QStringLiteral("(__Invalid file!__)"));
            return false;
        }
        if (!doc) {
            ErrStr =
                picturesTooLarge
                    ? TransStrSubst(
                          QStringLiteral(
                              "(__The design's pictures are too large to open (over [count] million pixels in all).__)"),
                          {QString::number(BodyMaxPicturePixels / 1000000)})
                    : TransStr(QStringLiteral("(__Error opening file!__)"));
            return false;
        }
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Loading failed: ") + AFilename + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        if (ErrStr.isEmpty())
            ErrStr = TransStr(QStringLiteral("(__Error opening file!__)"));
        return false;
    }
    doc->SetDocFilename(AFilename);
    doc->SetDiskTime(QFileInfo(AFilename).lastModified());
    doc->SetChanged(false);
    // Looked up a second time because events ran during the reading, and the same file may have
    // been opened meanwhile. The copy just read is then dropped.
    if (TShapeDoc* open = ed->GetMDocByFilename(AFilename)) {
        if (open != ed->CurrDoc())
            FFilesHost.SetActiveDoc(TRefObj::Borrow(open));
        ErrStr = QStringLiteral("<duplicate>");
        return false;
    }
    // Must run before SetCurrDoc, since it judges the current document, which is still the one
    // shown before the opening.
    RemoveUntouchedDefaultDoc();
    ed->MDocAddDoc(TRefObj::Borrow(doc.Get()));
    ed->SetCurrDoc(TRefObj::Borrow(doc.Get()));
    FFilesHost.BindShapeList(doc.Get());
    SetHasPageMarks(FHost.HasPagemarks(false) && doc->pSDD()->UsePage);
    doc->UpdatecurrentPageMedia();
    if (AddToMRU)
        if (TMruList* mru = GlobalMruList())
            mru->UpdateMruDate(AFilename);
    FHost.DoSelectionChanged();
    // The design whole in the view: the view was fitted to what stood there before it came in.
    if (!FView.doZoomAll(0))
        FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
    FPrefetch->StartSoon();
    return true;
}

void TDesignFiles::ShowLoadError(const QString& ErrStr)
{
    DesignFiles::ShowFileError(QStringLiteral("(__Unable to Load File!__)"), ErrStr);
}

bool TDesignFiles::ExecuteOpenDocDialog()
{
    // In the language of this showing.
    FOpenDocDialog->Title = TransStr(QStringLiteral("(__Open KVR file...__)"));
    FOpenDocDialog->Filter = OpenDocFilter();
    return ExecuteDialogModal(FOpenDocDialog.get());
}

// True when the design was loaded or was open already. False with aLogoFilename set means the file
// has another extension and is left to the caller; false with it empty means nothing was chosen,
// the file does not exist, or the opening was cancelled or failed.
bool TDesignFiles::OpenDocOrLogo(QString& aLogoFilename, const QString& AFilename)
{
    aLogoFilename.clear();
    bool result = false;
    FHost.Guard(QStringLiteral("OpenDocOrLogo"), [&] {
        QString file = AFilename;
        if (file.isEmpty()) {
            if (!ExecuteOpenDocDialog())
                return;
            file = FOpenDocDialog->FileName;
        }
        if (!QFileInfo(file).isFile())
            return;
        // Put in upper case so that "sign.kvr" and "SIGN.KVR" are treated alike. A name without an
        // extension gives "." and so goes back to the caller.
        const QString ext = QLatin1Char('.') + QFileInfo(file).suffix().toUpper();
        if (ext != QStringLiteral(".KVR") && ext != QStringLiteral(".CDOC")) {
            aLogoFilename = file;
            return;
        }
        QString err;
        if (LoadDocFromFile(file, err, true)) {
            if (TMruList* mru = GlobalMruList())
                mru->UpdateMruDate(file);
            TMessageBus::Global().Post(MSG_MRUCHANGED, file);
            result = true;
        } else if (err == QStringLiteral("<duplicate>")) {
            result = true;
        } else if (err != QStringLiteral("<cancelled>")) {
            ShowLoadError(err);
        }
    });
    return result;
}

// Unlike OpenDocOrLogo, a file that is open already returns false here, though without an error
// box, and its document has become the current one.
bool TDesignFiles::OpenDoc()
{
    bool result = false;
    FHost.Guard(QStringLiteral("OpenDoc"), [&] {
        if (!ExecuteOpenDocDialog())
            return;
        const QString file = FOpenDocDialog->FileName;
        if (!QFileInfo(file).isFile())
            return;
        QString err;
        if (LoadDocFromFile(file, err, true)) {
            TMessageBus::Global().Post(MSG_MRUCHANGED, file);
            result = true;
        } else if (err != QStringLiteral("<duplicate>") && err != QStringLiteral("<cancelled>")) {
            ShowLoadError(err);
        }
    });
    return result;
}

void TDesignFiles::CreateNewPage()
{
    FHost.Guard(QStringLiteral("CreateNewPage"), [&] {
        TShapeDocEditor* ed = FHost.DocEditor();
        if (!ed)
            return;
        UserPaperSize().Enabled = false;
        SetHasPageMarks(false);
        // The canvas reset below sets the selection count to 0.
        FHost.LayerMan()->SetBackFillColor(0xFFFFFFFF);
        // Before the new document becomes current: an empty, unnamed and unchanged page is what
        // this call looks for, so running it later could remove the page just made.
        RemoveUntouchedDefaultDoc();
        TRefPtr<TShapeDoc> doc = ed->CreateNewDoc();
        ed->MDocAddDoc(TRefObj::Borrow(doc.Get()));
        ed->SetCurrDoc(TRefObj::Borrow(doc.Get()));
        FFilesHost.BindShapeList(doc.Get());
        doc->UpdatecurrentPageMedia();
        FFilesHost.ResetCanvasForNewDoc();
        GlobalPropertyHub().StateChanged();
    });
}
