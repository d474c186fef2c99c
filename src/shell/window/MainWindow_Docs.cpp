// Documents on the main window: one tab per open document, the document commands, files from the
// command line, hand-overs and drops, the recent-files page and the design library's downloads.
#include "shell/window/MainWindow.h"
#include "editor/job/DesignFiles.h"

#include "controls/panels/KestoSideBtnForm.h"
#include "controls/menu/RecentFileUtils.h"
#include "document/GroupShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/files/KvrArchive.h"
#include "editor/EditingFrame.h"
#include "editor/job/PrintAndCut.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/text/UserLocale.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include "platform/HeapTrim.h"
#include "render/canvas/SharedBitmapClass.h"
#include "shell/services/GetHttpUtils.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/services/ShellFolders.h"
#include "shell/services/SingleInstance.h"
#include "text/SvgReader.h"
#include "text/ui/SVGLoadDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeData>
#include <QSaveFile>
#include <QScopedValueRollback>
#include "platform/SaveFile.h"
#include <QTabBar>
#include <QUrl>
#include <utility>

namespace {
// Largest template or design-library file taken in.
constexpr int64_t KMaxTemplateBytes = 1024 * 1024;
constexpr int64_t KMaxDesignBytes = 32 * 1024 * 1024;

QString HtmlEscape(const QString& S) { return S.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

// A path or name as one URL component inside an attribute: percent-encoded, then escaped.
QString UrlAttr(const QString& S) { return HtmlEscape(QString::fromLatin1(QUrl::toPercentEncoding(S))); }

QString RecentDir() { return GetAppDataDir() + QStringLiteral("/RecentFiles"); }

// Fills the "(NAME)" marks of a template in one pass: what is put in is never searched again.
QString FillTemplate(const QString& T, const QHash<QString, QString>& Values)
{
    QString out;
    out.reserve(T.size());
    qsizetype from = 0;
    for (qsizetype open = T.indexOf(QLatin1Char('(')); open >= 0; open = T.indexOf(QLatin1Char('('), from)) {
        qsizetype end = open + 1;
        while (end < T.size() && ((T[end] >= QLatin1Char('A') && T[end] <= QLatin1Char('Z')) || T[end] == QLatin1Char('_')))
            ++end;
        out += QStringView(T).mid(from, open - from);
        const auto v = end < T.size() && T[end] == QLatin1Char(')') ? Values.constFind(T.mid(open + 1, end - open - 1))
                                                                     : Values.constEnd();
        if (v != Values.constEnd()) {
            out += *v;
            from = end + 1;
        } else {
            out += QLatin1Char('(');
            from = open + 1;
        }
    }
    out += QStringView(T).mid(from);
    return out;
}

// The chosen language's locale: its dates, times and numbers.
QLocale PageLocale()
{
    const QString lang = TransMan().CurrentLang();
    return lang.isEmpty() ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(lang);
}

// A date and time as the locale writes them in short, with the year in full.
QString ShortDateTimeText(const QDateTime& T, const QLocale& L)
{
    QString date = L.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return L.toString(T, date + QLatin1Char(' ') + L.timeFormat(QLocale::ShortFormat));
}

QByteArray ReadCapped(const QString& File, int64_t Max)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly) || f.size() > Max)
        return QByteArray();
    return f.readAll();
}
} // namespace

// --- Opening files -------------------------------------------------------------------------------------

void TMainWindow::LoadFile(const QString& Name)
{
    // One spelling per file: an open document is found again by its name, never opened twice.
    const QString FileName = Name.isEmpty() ? Name : QDir::cleanPath(QFileInfo(Name).absoluteFilePath());
    LogMsg(QStringLiteral("LoadFile: \"") + FileName + QLatin1Char('"'));
    const QScopedValueRollback<bool> loading(FLoadingFile, true);
    LeaveCutMode();
    ShowEditor();
    FFrame->doObjectmode();
    QString other;
    if (!FFrame->DesignFiles().OpenDocOrLogo(other, FileName) && !other.isEmpty() && QFileInfo(other).isFile())
        DoImport(other);
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::QueueLoadFile(const QString& FileName)
{
    if (FileName.isEmpty()) {
        LogMsg(QStringLiteral("LoadFile: an empty name is not queued"));
        return;
    }
    FPendingLoadFiles.append(FileName);
}

void TMainWindow::OpenHandedOver(const QStringList& Params)
{
    const QStringList names = CommandLineFiles(Params);
    // A start that names no file asks for one with the Open dialog, unless a dialog is open already.
    if (names.isEmpty()) {
        if (InModalDialog() || FLoadingFile)
            LogMsg(QStringLiteral("Hand-over without a file: a dialog is open, no Open dialog"));
        else
            LoadFile(QString());
        return;
    }
    OpenStartFiles(names, QStringLiteral("Hand-over"));
}

void TMainWindow::OpenStartFiles(const QStringList& Names, const QString& Road)
{
    QStringList unopened;
    for (const QString& name : Names) {
        if (QFileInfo(name).isFile()) {
            QueueLoadFile(name);
            continue;
        }
        // Not there, a folder, or a command line cut at the hand-over's size.
        const QString shown = name.size() > 260 ? name.left(260) + QStringLiteral("...") : name;
        LogMsg(Road + QStringLiteral(" refused: no file \"") + shown + QLatin1Char('"'));
        unopened << name;
    }
    // One name that is no file only brings the window forward, as every opener passes over a
    // missing file; of several selected files the user learns which did not open.
    if (Names.size() > 1)
        FUnopenedFiles << unopened;
    // Under a dialog a file opened now would change the current document behind it, so the queue
    // waits for the idle pass then; files already waiting open first.
    OpenPendingFiles();
}

void TMainWindow::OpenPendingFiles()
{
    auto canOpen = [this] { return !InModalDialog() && !FLoadingFile && !FClosed; };
    // In order; a file whose opening runs a dialog holds the rest until it is done.
    while (!FPendingLoadFiles.isEmpty() && canOpen())
        LoadFile(FPendingLoadFiles.takeFirst());
    if (!FPendingLoadFiles.isEmpty() || FUnopenedFiles.isEmpty() || !canOpen())
        return;
    const QStringList names = std::exchange(FUnopenedFiles, QStringList());
    ModalMessageDlg(TransStr(QStringLiteral("(__These files could not be opened:__)")) + QStringLiteral("\r\n\r\n") +
                        names.join(QStringLiteral("\r\n")),
                    mtWarning, mbOK);
}

bool TMainWindow::HasAcceptedExt(const QString& FileName)
{
    static const QStringList kinds = {QStringLiteral("kvr"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("tif"), QStringLiteral("png"), QStringLiteral("svg")};
    return kinds.contains(QFileInfo(FileName).suffix().toLower());
}

bool TMainWindow::AcceptsDrop(const QStringList& Files) const
{
    if (InModalDialog() || (GlobalDocEditor() && GlobalDocEditor()->IsCutMode()))
        return false;
    for (const QString& f : Files)
        if (HasAcceptedExt(f))
            return true;
    return false;
}

namespace {
QStringList DroppedFiles(const QMimeData* Data)
{
    QStringList files;
    if (Data && Data->hasUrls())
        for (const QUrl& u : Data->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
    return files;
}
} // namespace

void TMainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    if (AcceptsDrop(DroppedFiles(e->mimeData()))) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    } else {
        QMainWindow::dragEnterEvent(e);
    }
}

void TMainWindow::dragMoveEvent(QDragMoveEvent* e)
{
    if (AcceptsDrop(DroppedFiles(e->mimeData()))) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    } else {
        e->setDropAction(Qt::IgnoreAction);
        QMainWindow::dragMoveEvent(e);
    }
}

void TMainWindow::dropEvent(QDropEvent* e)
{
    const QStringList files = DroppedFiles(e->mimeData());
    if (!AcceptsDrop(files)) {
        QMainWindow::dropEvent(e);
        return;
    }
    e->setDropAction(Qt::LinkAction);
    e->accept();
    QApplication::processEvents();
    for (const QString& f : files)
        if (HasAcceptedExt(f)) {
            QueueLoadFile(f);
            break;
        }
}

// --- Document commands -----------------------------------------------------------------------------------

void TMainWindow::ActNewDoc(QObject*)
{
    LeaveCutMode();
    FFrame->doObjectmode();
    FFrame->SetDontCreateTestShapes(true);
    FFrame->DesignFiles().CreateNewPage();
    UserPaperSize().Enabled = false;
    ShowEditor();
    GlobalDocEditor()->SetDocTabsValid(false);
}

void TMainWindow::ActOpenDoc(QObject*)
{
    LeaveCutMode();
    ShowEditor();
    FFrame->doObjectmode();
    QString other;
    if (!FFrame->DesignFiles().OpenDocOrLogo(other, QString()) && !other.isEmpty() && QFileInfo(other).isFile())
        DoImport(other);
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::ActSaveDoc(QObject*)
{
    if (FFrame->DesignFiles().SaveCurrentDoc()) {
        TMessageBus::Global().Post(MSG_MRUCHANGED, GlobalDocEditor()->CurrDoc()->DocFilename());
        GlobalDocEditor()->SetDocTabsValid(false);
    }
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::ActSaveAsDoc(QObject*)
{
    if (FFrame->DesignFiles().SaveAsCurrentDoc()) {
        TMessageBus::Global().Post(MSG_MRUCHANGED, GlobalDocEditor()->CurrDoc()->DocFilename());
        GlobalDocEditor()->SetDocTabsValid(false);
    }
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::ActCloseDoc(QObject*)
{
    LeaveCutMode();
    FFrame->doObjectmode();
    TShapeDocEditor* ed = GlobalDocEditor();
    TShapeDoc* doc = ed ? ed->CurrDoc() : nullptr;
    if (!doc)
        return;
    // A changed design asks, also one with a file whose shapes were all deleted; a new one left empty
    // goes without a question.
    const bool keepsWork = doc->ShapeList()->Count() > 0 || !doc->DocFilename().isEmpty();
    if (doc->GetChanged() && keepsWork && !FFrame->DesignFiles().SaveOffCurrentDoc())
        return;
    ed->MDocRemDoc(doc);
    if (ed->MDocList().Count() > 0)
        FFrame->SetActiveDoc(TRefObj::Borrow(ed->MDocList().ItemAs<TShapeDoc>(ed->MDocList().Count() - 1)));
    else
        ActNewDoc(nullptr);
    // The closed design's pictures leave the collection, and what its shapes and steps took from
    // the heap goes back to the system.
    SharedImages().PurgeUnused();
    GiveFreeHeapBack();
    ed->SetDocTabsValid(false);
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::ActExit(QObject*) { close(); }

// --- Document tabs ---------------------------------------------------------------------------------------

namespace {
constexpr int KMaxTabTextWidth = 240; // pixels of a document tab's name
}

void TMainWindow::RebuildDocTabs()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FMyTabs)
        return;
    ed->SetDocTabsValid(true);
    ++FIgnoreCount;
    try {
        while (FMyTabs->count() > 0)
            FMyTabs->removeTab(0);
        int current = -1;
        for (int32_t i = 0; i < ed->MDocList().Count(); ++i) {
            TShapeDoc* doc = ed->MDocList().ItemAs<TShapeDoc>(i);
            const QString text = doc->DocFilename().isEmpty() ? TransStr(QStringLiteral("(__Untitled__)"))
                                                              : QFileInfo(doc->DocFilename()).completeBaseName();
            // A long name is shortened in its middle, so that every tab's close button and the new-tab
            // button stay in sight; the tip names the whole file.
            // A tab takes '&' as the mark of a shortcut letter: the name's own ones are doubled.
            const QString shown = FMyTabs->fontMetrics().elidedText(text, Qt::ElideMiddle, KMaxTabTextWidth);
            const int t = FMyTabs->addTab(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
            FMyTabs->setTabData(t, doc->DocID());
            FMyTabs->setTabToolTip(t, doc->DocFilename());
            if (QWidget* close = FMyTabs->tabButton(t, QTabBar::RightSide))
                close->setToolTip(TransStr(QStringLiteral("(__Close Tab__)")));
            if (doc == ed->CurrDoc())
                current = t;
        }
        FMyTabs->setCurrentIndex(current);
    } catch (...) {
        --FIgnoreCount;
        throw;
    }
    --FIgnoreCount;
    PlaceNewTabButton();
}

void TMainWindow::SyncActiveTab()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FMyTabs || !ed->CurrDoc())
        return;
    const int32_t id = ed->CurrDoc()->DocID();
    if (FMyTabs->currentIndex() >= 0 && FMyTabs->tabData(FMyTabs->currentIndex()).toInt() == id)
        return;
    ++FIgnoreCount;
    int found = -1;
    for (int i = 0; i < FMyTabs->count(); ++i)
        if (FMyTabs->tabData(i).toInt() == id)
            found = i;
    FMyTabs->setCurrentIndex(found);
    --FIgnoreCount;
}

void TMainWindow::MyTabsChangeTab(int Index)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (FIgnoreCount > 0 || !ed || Index < 0 || Index >= ed->MDocList().Count())
        return;
    TShapeDoc* doc = ed->GetMDocByDocID(FMyTabs->tabData(Index).toInt());
    if (doc && doc != ed->CurrDoc()) {
        LeaveCutMode();
        FFrame->doObjectmode();
        FFrame->SetActiveDoc(TRefObj::Borrow(doc));
    }
}

void TMainWindow::MyTabsCloseTab(int Index)
{
    if (FIgnoreCount > 0 || Index < 0 || Index >= FMyTabs->count())
        return;
    FMyTabs->setCurrentIndex(Index);
    QApplication::processEvents();
    // The tab names its document by ID: close that one, even when the tabs lag behind the current.
    TShapeDocEditor* ed = GlobalDocEditor();
    TShapeDoc* doc = ed && Index < FMyTabs->count() ? ed->GetMDocByDocID(FMyTabs->tabData(Index).toInt()) : nullptr;
    if (!doc)
        return;
    if (doc != ed->CurrDoc())
        FFrame->SetActiveDoc(TRefObj::Borrow(doc));
    ActCloseDoc(nullptr);
    if (GlobalDocEditor())
        GlobalDocEditor()->SetDocTabsValid(false);
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::MyTabsReorderTab()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (FIgnoreCount > 0 || !ed)
        return;
    for (int32_t i = 0; i < ed->MDocList().Count(); ++i)
        ed->MDocList().ItemAs<TShapeDoc>(i)->SetZOrd(-1);
    for (int i = 0; i < FMyTabs->count(); ++i)
        if (TShapeDoc* doc = ed->GetMDocByDocID(FMyTabs->tabData(i).toInt()))
            doc->SetZOrd(i);
    if (ed->MDocList().Count() > 1)
        ed->SortDocsByZord();
}

// --- Recent files ----------------------------------------------------------------------------------------

bool TMainWindow::EnsureRecentTemplates()
{
    const QString dir = RecentDir();
    const QString zip = GetResourceFile(QStringLiteral("recentfileitems.zip"));
    const QByteArray archive = zip.isEmpty() ? QByteArray() : ReadCapped(zip, 4 * KMaxTemplateBytes);
    if (archive.isEmpty())
        return QFileInfo::exists(dir + QStringLiteral("/recent.template"));
    if (!QDir().mkpath(dir))
        return false;
    // Only the two templates are taken, by their known names; nothing of the archive becomes a path.
    // A copy an earlier program left that differs from the shipped one is replaced.
    for (const char* name : {"recentitem.template", "recent.template"}) {
        const QByteArray data = ReadKvrEntry(archive, name, KMaxTemplateBytes);
        if (data.isEmpty())
            return false;
        const QString file = dir + QLatin1Char('/') + QString::fromLatin1(name);
        if (ReadCapped(file, KMaxTemplateBytes) == data)
            continue;
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !CommitSaveFile(f))
            return false;
    }
    return true;
}

QString TMainWindow::BuildRecentFilesPage()
{
    LogMsg(QStringLiteral("Reload MRU"));
    TMruList* mru = GlobalMruList();
    const QString dir = RecentDir();
    if (!mru || !EnsureRecentTemplates())
        return QString();
    const QString itemFile = dir + QStringLiteral("/recentitem.template");
    const QString pageFile = dir + QStringLiteral("/recent.template");
    if (!QFileInfo::exists(itemFile) || !QFileInfo::exists(pageFile))
        return QString();
    const QString item = QString::fromUtf8(ReadCapped(itemFile, KMaxTemplateBytes));
    if (item.isEmpty()) {
        LogMsg(QStringLiteral("Error1"));
        return QString();
    }
    // Every text goes in escaped, in the chosen language; dates, times and sizes as its locale writes them.
    const QLocale locale = PageLocale();
    QString items;
    for (int32_t i = 0; i < mru->Count(); ++i) {
        const TMruItem* it = mru->GetItem(i);
        if (!it || it->PrevFilename.isEmpty() || !QFileInfo(it->PrevFilename).isFile())
            continue;
        const QFileInfo doc(it->JobFilename);
        const QString thumb = QFileInfo(it->PrevFilename).fileName();
        const int64_t size = doc.exists() ? doc.size() : 0;
        const QString sizeText = FormatUserNumber(double(size), 'f', 0, true, locale);
        QHash<QString, QString> v;
        v.insert(QStringLiteral("TITLE"), HtmlEscape(it->JobName));
        v.insert(QStringLiteral("ALTTEXT"), HtmlEscape(it->JobName));
        v.insert(QStringLiteral("OPEN_HINT"), HtmlEscape(TransStrSubst(QStringLiteral("(__Open [name]__)"), {it->JobName})));
        v.insert(QStringLiteral("PREVIEW_PATH"), QStringLiteral("./thumbs/") + UrlAttr(thumb));
        v.insert(QStringLiteral("PREVIEW"), HtmlEscape(thumb));
        v.insert(QStringLiteral("ITEM_KEY"), UrlAttr(it->JobFilename));
        v.insert(QStringLiteral("FILE_SIZE"), QString::number(size));
        // The size and its unit on one line of the card: "730 bytes" never breaks between them.
        QString sizeLine = TransStrSubst(QStringLiteral("(__[size] bytes__)"), {sizeText});
        sizeLine.replace(QLatin1Char(' '), QChar(0x00A0));
        v.insert(QStringLiteral("FILE_SIZE_TEXT"), HtmlEscape(sizeLine));
        v.insert(QStringLiteral("FILE_DATE"), doc.exists() ? doc.lastModified().toUTC().toString(Qt::ISODate) : QString());
        v.insert(QStringLiteral("FILE_DATE_TEXT"),
                 doc.exists() ? HtmlEscape(ShortDateTimeText(doc.lastModified(), locale)) : QString());
        items += FillTemplate(item, v) + QStringLiteral("\r\n");
    }
    QHash<QString, QString> v;
    v.insert(QStringLiteral("LANG"), HtmlEscape(TransMan().CurrentLang().isEmpty() ? QStringLiteral("en") : TransMan().CurrentLang()));
    v.insert(QStringLiteral("HEADING"), HtmlEscape(TransStr(QStringLiteral("(__Recent Files__)"))));
    v.insert(QStringLiteral("EMPTY_TEXT"),
             HtmlEscape(TransStr(QStringLiteral("(__No recent designs yet. Saved designs appear here.__)"))));
    QString page = FillTemplate(QString::fromUtf8(ReadCapped(pageFile, KMaxTemplateBytes)), v);
    const int at = page.indexOf(QStringLiteral("<RECENT_FILE_ITEMS/>"));
    if (at >= 0)
        page.replace(at, int(qstrlen("<RECENT_FILE_ITEMS/>")), items);
    const QString out = dir + QStringLiteral("/recentfiles.html");
    QSaveFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write(page.toUtf8()) < 0 || !CommitSaveFile(f)) {
        LogMsg(QStringLiteral("Error2"));
        return QString();
    }
    FMRUPageRevision = mru->Revision();
    return out;
}

QString TMainWindow::WriteFilledPage(const QString& TemplateFile, const QString& OutFile,
                                     const QHash<QString, QString>& Texts)
{
    const QString page =
        TemplateFile.isEmpty() ? QString() : QString::fromUtf8(ReadCapped(TemplateFile, KMaxTemplateBytes));
    if (page.isEmpty() || !QDir().mkpath(QFileInfo(OutFile).path()))
        return QString();
    QHash<QString, QString> escaped;
    for (auto it = Texts.cbegin(); it != Texts.cend(); ++it)
        escaped.insert(it.key(), HtmlEscape(it.value()));
    const QByteArray data = FillTemplate(page, escaped).toUtf8();
    QSaveFile f(OutFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !CommitSaveFile(f))
        return QString();
    return OutFile;
}

void TMainWindow::DoRecentDocs()
{
    LeaveCutMode();
    FFrame->doObjectmode();
    if (FSide)
        FSide->SetEditMode(false);
    ResetSideCells();
    FMRUPageURL = BuildRecentFilesPage();
    QApplication::processEvents();
    LoadWebPage(101);
}

void TMainWindow::OpenRecentFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        return;
    FFrame->SetDontCreateTestShapes(true);
    SetupEditArea();
    LeaveCutMode();
    QString err;
    if (!FFrame->DesignFiles().LoadDocFromFile(FileName, err, true) && err != QStringLiteral("<duplicate>")) {
        if (err == QStringLiteral("<cancelled>"))
            return;
        ModalMessageDlg(TransStr(QStringLiteral("(__Unable to load file!__)")) + QStringLiteral("\r\n\r\n") + err,
                        mtError, TMsgDlgButtons(mbOK));
        return;
    }
    ShowEditor();
    FFrame->View().doZoomAll(0);
    GlobalDocEditor()->SetDocTabsValid(false);
    GlobalPropertyHub().StateChanged();
    FMRUPageURL = BuildRecentFilesPage();
    LoadWebPage(101);
}

// --- Design library ----------------------------------------------------------------------------------------

void TMainWindow::DownloadDesignLibFiles(const QStringList& Lines)
{
    // Each picture address goes with the title of its own object: the title seen last before it.
    QString title;
    for (const QString& l : Lines) {
        if (l.startsWith(QStringLiteral("title=")))
            title = PercentDecode(l.mid(6));
        else if (l.startsWith(QStringLiteral("image_url="))) {
            DownloadDesignLibFile(l.mid(10), title);
            title.clear();
        }
    }
}

void TMainWindow::DownloadDesignLibFile(const QString& Url, const QString& Title)
{
    const QString lower = Url.toLower();
    const bool zip = lower.contains(QStringLiteral(".zip"));
    if (!zip && !lower.contains(QStringLiteral(".svg")))
        return;
    const QString dir = GetAppDataDir() + QStringLiteral("/downloads");
    QDir().mkpath(dir);
    const QString target = dir + (zip ? QStringLiteral("/content.zip") : QStringLiteral("/content.svg"));
    THttpLimits limits;
    limits.MaxBytes = KMaxDesignBytes;
    if (!DownloadURLToFile(Url, target, true, limits))
        return;
    QString svgFile = target;
    if (zip) {
        // The first entry is read in memory and kept under a fixed name, only when it is SVG.
        QString name;
        const QByteArray data = ReadFirstZipEntry(ReadCapped(target, KMaxDesignBytes), name, KMaxDesignBytes);
        QFile::remove(target);
        if (data.isEmpty() || !name.toLower().endsWith(QStringLiteral(".svg")))
            return;
        svgFile = dir + QStringLiteral("/content.svg");
        QSaveFile f(svgFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !CommitSaveFile(f))
            return;
    }
    DoDesignLibSVG(svgFile, Title);
}

void TMainWindow::DoDesignLibSVG(const QString& FileName, const QString& Title)
{
    if (!QFileInfo(FileName).isFile())
        return;
    LogMsg(QStringLiteral("DoDesignLibSVG: ") + FileName);
    // Files handed over and page calls wait until the insert is done: the design it goes into stays
    // the current one, also while the reading turns the event loop before any progress window shows.
    const QScopedValueRollback<bool> inserting(FLoadingFile, true);
    const QString name = Title.isEmpty() ? QFileInfo(FileName).fileName() : CleanUserValue(Title);
    try {
        if (QFileInfo(FileName).size() > KMaxDesignBytes) {
            ShowImportRefusal(name, SvgReadErrorText(TSvgReadError::TooLarge));
            return;
        }
        const QByteArray data = ReadCapped(FileName, KMaxDesignBytes);
        // A download finishing during cut mode must not change the design under the cut view.
        LeaveCutMode();
        FFrame->SetDontCreateTestShapes(true);
        ShowEditor();
        // Read and converted while the window keeps turning, as the import dialog's road; a cancel
        // leaves the document as it was.
        TSvgImportTurns turns;
        TRefPtr<TGroupShape> shapes = ImportSvgShapesTurning(data, 90, false, this, &turns);
        if (turns.Cancelled) {
            LogMsg(QStringLiteral("DoDesignLibSVG cancelled"));
            return;
        }
        TGroupShape* g = shapes ? FFrame->PrintAndCut().InsertSVGGroup(std::move(shapes)) : nullptr;
        if (g && !Title.isEmpty())
            g->SetName(CleanUserValue(Title));
        FFrame->View().doZoomAll(0);
        GlobalPropertyHub().StateChanged();
        // What the import dialog would have said of the file: why nothing came, or what was left out.
        const QString note = SvgImportTurnsNote(data, turns, g != nullptr);
        if (!g) {
            LogMsg(QStringLiteral("DoDesignLibSVG refused: ") + note);
            ShowImportRefusal(name, note);
        } else if (!note.isEmpty()) {
            LogMsg(QStringLiteral("DoDesignLibSVG left out: ") + note);
            ModalMessageDlg(name + QStringLiteral("\r\n") + note, mtWarning, TMsgDlgButtons(mbOK));
        }
    } catch (...) {
        LogMsg(QStringLiteral("EXCEPTION! - DoDesignLibSVG: ") + FileName);
    }
}
