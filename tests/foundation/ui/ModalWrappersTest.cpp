/*
 * Checks the modal wrappers, the depth counter behind them and the services that show dialogs. The
 * Modal tests install a scripted service that answers from queued handlers, so no window opens.
 * The QtDialogService tests open real Qt dialogs, which block until answered, so the answer is
 * armed before the call and runs inside the dialog's own event loop. The dialog service, the depth
 * and the word list are shared by the whole process, so each test has to put them back.
 */
#include "foundation/ui/ModalWrappers.h"
#include "foundation/QStringPrint.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransWordList.h"
#include "platform/Exceptions.h"
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Installs a new scripted service for each test. FService only points to it; SetDialogService
// takes the ownership, so the pointer must not be used once TearDown has replaced the service.
class Modal : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto s = std::make_unique<TScriptedDialogService>();
        // Taken before the move, which leaves s empty.
        FService = s.get();
        SetDialogService(std::move(s));
    }
    void TearDown() override { SetDialogService(nullptr); }
    TScriptedDialogService* FService;
};

// A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
// file.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST_F(Modal, DepthCountsAndNeverGoesNegative)
{
    EXPECT_FALSE(InModalDialog());
    // An end without a begin must not push the depth to -1, or the next BeginModal would bring it
    // only to 0 and the open dialog would go unnoticed.
    EndModal();
    EXPECT_EQ(ModalDepth(), 0);
    BeginModal();
    BeginModal();
    EXPECT_TRUE(InModalDialog());
    EndModal();
    EndModal();
    EXPECT_FALSE(InModalDialog());
}

TEST_F(Modal, MessageDialogRunsInsideTheModalBracket)
{
    // The answer is queued before the call, since the scripted service returns it without waiting
    // for anyone.
    FService->PushMessageResult(mrYes);
    EXPECT_EQ(ModalMessageDlg("Save changes?", mtConfirmation, mbYes | mbNo | mbCancel), mrYes);
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_EQ(FService->Messages[0].Msg, "Save changes?");
    // The service notes the depth while it handles the message; after the call it is back at 0.
    EXPECT_EQ(FService->Messages[0].DepthDuringCall, 1);
    EXPECT_TRUE(FService->Messages[0].Buttons.testFlag(mbCancel));
    EXPECT_EQ(ModalDepth(), 0);
}

TEST_F(Modal, FormAndFileDialogsEndTheBracketAlsoWhenTheyRaise)
{
    QDialog form;
    // The handler runs in place of the dialog, so its exception passes through ShowFormModal just
    // as one from a real form would. The depth must still return to 0, or the program would count
    // a dialog as open from then on.
    FService->PushFormHandler([](QDialog&) -> TModalResult { throw Exception("boom"); });
    EXPECT_THROW(ShowFormModal(&form), Exception);
    EXPECT_EQ(ModalDepth(), 0);
    FService->PushFormHandler([](QDialog&) { return TModalResult(mrOk); });
    EXPECT_EQ(ShowFormModal(&form), mrOk);
    EXPECT_EQ(ShowFormModal(nullptr), mrNone);

    // A null dialog is turned down before the service is reached, so the count of dialogs shown
    // stays 0.
    EXPECT_FALSE(ExecuteDialogModal(nullptr));
    EXPECT_EQ(FService->FileDialogsShown, 0);
    TOpenDialog open;
    open.Filter = "Designs|*.kvr|All|*.*";
    // Starts at a value no depth can have, so the check for 1 also proves that the handler ran.
    int depth = -1;
    FService->PushFileHandler([&depth](TFileDialog& d) {
        depth = ModalDepth();
        // The handler writes its choice into the dialog object, which is where the caller reads it
        // afterwards.
        d.FileName = "/tmp/a.kvr";
        d.FilterIndex = 1;
        return true;
    });
    EXPECT_TRUE(ExecuteDialogModal(&open));
    EXPECT_EQ(open.FileName, "/tmp/a.kvr");
    EXPECT_EQ(depth, 1);
    // The one queued handler was used up by the call above.
    EXPECT_FALSE(ExecuteDialogModal(&open)) << "unscripted: cancelled";
    EXPECT_EQ(ModalDepth(), 0);
}

// A dialog shown straight through the service counts as open as one shown through the wrappers,
// and once: what waits for dialogs to close sees every one.
TEST_F(Modal, EveryDialogOfTheServiceRunsInsideTheModalDepthOnce)
{
    QDialog form;
    int formDepth = -1, fileDepth = -1;
    FService->PushFormHandler([&formDepth](QDialog&) {
        formDepth = ModalDepth();
        return TModalResult(mrOk);
    });
    // Goes past ShowFormModal on purpose: the service itself has to raise the depth.
    EXPECT_EQ(DialogService().ShowModal(form), mrOk);
    FService->PushFileHandler([&fileDepth](TFileDialog&) {
        fileDepth = ModalDepth();
        return false;
    });
    TSaveDialog save;
    // Execute also ends up at the installed service, as the depth noted by the handler shows.
    EXPECT_FALSE(save.Execute());
    // The returned button does not matter here, only the depth recorded with the message.
    DialogService().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, 0);
    EXPECT_EQ(formDepth, 1);
    EXPECT_EQ(fileDepth, 1);
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_EQ(FService->Messages[0].DepthDuringCall, 1);
    // Through the wrappers too, not twice.
    FService->PushFormHandler([&formDepth](QDialog&) {
        formDepth = ModalDepth();
        return TModalResult(mrOk);
    });
    // The wrapper and the service both take part in this call, yet the handler must see 1, not 2.
    EXPECT_EQ(ShowFormModal(&form), mrOk);
    EXPECT_EQ(formDepth, 1);
    EXPECT_EQ(ModalDepth(), 0);
}

TEST(DialogFilter, ConvertsPipeFiltersToQtNameFilters)
{
    // The input is a flat row of caption and masks by turns. Qt wants one entry for each pair,
    // with spaces instead of semicolons between the masks.
    EXPECT_EQ(ConvertDialogFilter("Design files|*.kvr;*.cdoc|All files|*.*"),
              (QStringList{"Design files (*.kvr *.cdoc)", "All files (*.*)"}));
    EXPECT_EQ(ConvertDialogFilter(""), QStringList());
    // Three parts make one full pair; the last caption has no masks and is dropped.
    EXPECT_EQ(ConvertDialogFilter("Odd|*.a|Dangling"), QStringList{"Odd (*.a)"});
}

// A caption that already shows its masks in brackets is shown with the masks once, those of the
// filter (they are what the dialog lists).
TEST(DialogFilter, CaptionThatShowsItsMasksGetsThemOnce)
{
    // In the second row the caption shows one mask and the filter has two: the bracket is
    // replaced, not added to, so the result lists both masks once.
    const struct {
        const char* Filter;
        QStringList Shown;
    } cases[] = {
        {"KVR Document (*.kvr)|*.kvr", {"KVR Document (*.kvr)"}},
        {"KVR-Dokument (*.kvr)|*.kvr;*.cDoc", {"KVR-Dokument (*.kvr *.cDoc)"}},
        {"All|*.svg|KVR Document (*.kvr)|*.kvr", {"All (*.svg)", "KVR Document (*.kvr)"}},
        {"Plot (HP-GL)|*.plt", {"Plot (HP-GL) (*.plt)"}}, // brackets without masks are part of the caption
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertDialogFilter(QString::fromUtf8(c.Filter)), c.Shown) << c.Filter;
}

namespace {
// Answers the next modal window once the event loop runs inside exec().
void AnswerNextModal(std::function<void(QWidget*)> answer)
{
    // A zero timer fires only when an event loop runs, and the next one to run is that of the
    // dialog about to open. It fires once, so every further dialog needs its own call, made before
    // the dialog opens.
    QTimer::singleShot(0, [answer] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        answer(w);
    });
}
} // namespace

TEST(QtDialogService, MessageButtonsMapToModalResults)
{
    TQtDialogService service;
    AnswerNextModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Save changes?");
        // Clicking the button closes the box and lets MessageDlg return.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(service.MessageDlg("Save changes?", mtConfirmation, mbYes | mbNo | mbCancel, 0), mrNo);
}

// A message shown while a modal window that stays on top is open belongs to that window, so the
// window manager keeps it above the window instead of under it.
TEST(QtDialogService, AMessageOverAModalWindowIsItsTransient)
{
    TQtDialogService service;
    QDialog top(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    // show() alone does not make a window modal, and unlike exec() it returns at once, so the
    // message can be opened over it. The modality has to be set before the window is shown.
    top.setWindowModality(Qt::ApplicationModal);
    top.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &top);
    QWidget* owner = nullptr;
    QWindow* transientParent = nullptr;
    AnswerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // Read while the box is open, since it may be gone when MessageDlg returns.
        owner = box->parentWidget();
        transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(service.MessageDlg("Nothing was traced.", mtInformation, mbOK, 0), mrOk);
    EXPECT_EQ(owner, &top);
    EXPECT_EQ(transientParent, top.windowHandle());
    top.hide();
}

TEST(QtDialogService, MessageButtonsSpeakTheCurrentLanguage)
{
    TQtDialogService service;
    auto words = std::make_unique<TTransWordList>();
    // Pairs of R= for the English word and L= for its translation. There is no entry for "No",
    // which makes it the case of a missing word.
    words->LoadFromSL({"R=Yes", "L=Ja", "R=Cancel", "L=Abbrechen", "R=Confirm", "L=Bestätigen"});
    SetTransWordList(std::move(words));
    QStringList captions;
    QString title;
    AnswerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        // Captions may carry an ampersand that marks the shortcut letter; it is removed so that
        // only the words are compared.
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            captions << QString(box->button(b)->text()).remove(QLatin1Char('&'));
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(service.MessageDlg("Weiter?", mtConfirmation, mbYes | mbNo | mbCancel, 0), mrYes);
    SetTransWordList(nullptr);
    EXPECT_EQ(title, QStringLiteral("Bestätigen"));
    // No is not in the list: Qt's own caption stays.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ja"), QStringLiteral("No"), QStringLiteral("Abbrechen")}));
}

TEST(QtDialogService, FormResultsAndRejectAsCancel)
{
    TQtDialogService service;
    QDialog form;
    // A modal result given to done() comes back unchanged.
    AnswerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->done(mrYes); });
    EXPECT_EQ(service.ShowModal(form), mrYes);
    // reject() ends a QDialog with 0, which the service has to report as mrCancel.
    AnswerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(service.ShowModal(form), mrCancel);
}

TEST(QtDialogService, SaveDialogReturnsFileAndFilter)
{
    QTemporaryDir dir;
    TQtDialogService service;
    TSaveDialog save;
    save.Filter = "Designs|*.kvr|Cutter files|*.plt";
    // Filters count from 1, so 2 selects "Cutter files" and not the entry after it.
    save.FilterIndex = 2;
    save.DefaultExt = "plt";
    save.InitialDir = dir.path();
    QString shownFilter;
    AnswerNextModal([&shownFilter, &dir](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // Read before anything is chosen, so it shows the filter the dialog opened with.
        shownFilter = fd->selectedNameFilter();
        // The name has no extension; DefaultExt turns "job" into "job.plt".
        fd->selectFile(dir.filePath("job"));
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_TRUE(service.RunFileDialog(save));
    EXPECT_EQ(shownFilter, "Cutter files (*.plt)");
    EXPECT_EQ(save.FileName, dir.filePath("job.plt"));
    EXPECT_EQ(save.FilterIndex, 2);
}

TEST(QtDialogService, FileDialogCaptionsSpeakTheCurrentLanguage)
{
    QTemporaryDir dir;
    TQtDialogService service;
    auto words = std::make_unique<TTransWordList>();
    // "Size" is missing from the list on purpose; the last check of this test relies on it.
    words->LoadFromSL({"R=Look in:", "L=Suchen in:", "R=File name:", "L=Dateiname:", "R=Files of type:",
                       "L=Dateityp:", "R=Save", "L=Speichern", "R=Open", "L=Öffnen", "R=Cancel", "L=Abbrechen",
                       "R=Back", "L=Zurück", "R=Detail View", "L=Detailansicht", "R=Name", "L=Name",
                       "R=Date Modified", "L=Änderungsdatum"});
    SetTransWordList(std::move(words));
    // Copies of the captions, because the dialog's widgets cannot be asked once it has closed.
    struct TShown {
        QString LookIn, FileName, FileType, Accept, Reject, BackTip, DetailTip, SizeColumn, DateColumn;
    };
    // Opens the given dialog, copies its captions and cancels it. It serves the save and the open
    // dialog alike, as only their accept button differs.
    auto showAndCancel = [&](TFileDialog& d) {
        d.InitialDir = dir.path();
        TShown shown;
        AnswerNextModal([&shown](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            shown.LookIn = fd->labelText(QFileDialog::LookIn);
            shown.FileName = fd->labelText(QFileDialog::FileName);
            shown.FileType = fd->labelText(QFileDialog::FileType);
            shown.Accept = fd->labelText(QFileDialog::Accept);
            shown.Reject = fd->labelText(QFileDialog::Reject);
            // The names belong to the inner widgets of Qt's own file dialog. If one is not found
            // its text stays empty, and the comparison at the end fails instead of the lookup
            // crashing.
            if (auto* b = fd->findChild<QToolButton*>(QStringLiteral("backButton")))
                shown.BackTip = b->toolTip();
            if (auto* b = fd->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
                shown.DetailTip = b->toolTip();
            if (auto* tree = fd->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                // Qt's file model has the columns name, size, kind and date, so 1 is the size and
                // 3 the date.
                shown.SizeColumn = tree->model()->headerData(1, Qt::Horizontal).toString();
                shown.DateColumn = tree->model()->headerData(3, Qt::Horizontal).toString();
            }
            fd->reject();
        });
        EXPECT_FALSE(service.RunFileDialog(d));
        return shown;
    };
    TSaveDialog save;
    const TShown s = showAndCancel(save);
    TOpenDialog open;
    const TShown o = showAndCancel(open);
    SetTransWordList(nullptr);
    EXPECT_EQ(s.LookIn, QStringLiteral("Suchen in:"));
    EXPECT_EQ(s.FileName, QStringLiteral("Dateiname:"));
    EXPECT_EQ(s.FileType, QStringLiteral("Dateityp:"));
    EXPECT_EQ(s.Accept, QStringLiteral("Speichern"));
    EXPECT_EQ(o.Accept, QStringLiteral("Öffnen"));
    EXPECT_EQ(s.Reject, QStringLiteral("Abbrechen"));
    EXPECT_EQ(s.BackTip, QStringLiteral("Zurück"));
    EXPECT_EQ(s.DetailTip, QStringLiteral("Detailansicht"));
    EXPECT_EQ(s.DateColumn, QStringLiteral("Änderungsdatum"));
    // Not in the list: Qt's own caption stays.
    EXPECT_EQ(s.SizeColumn, QStringLiteral("Size"));
}

// Qt's own texts (a standard button, an edit box's context menu, a file dialog's file kinds) come in
// the chosen language, and in English again after a switch back.
TEST(QtDialogService, QtsOwnTextsFollowTheChosenLanguage)
{
    QTemporaryDir dir;
    // The files hold a single unrelated word, so a German "Cancel" or "Copy" cannot come from
    // them; it must come from Qt's own translations, which follow the chosen language.
    for (const char* code : {"de", "en"})
        WriteFile(dir.filePath(QString::fromLatin1(code) + ".lng"), "[Messages]\nR=Open\nL=Open\n");
    TTransMan man;
    man.SetBaseDir(dir.path());
    struct TShown {
        QString Cancel, Copy, FolderKind;
    };
    // Builds each widget anew on every call, because a button or menu takes its text when it is
    // made. The texts are copied out before the widgets are destroyed.
    auto shown = [&dir] {
        TShown s;
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        s.Cancel = box.button(QDialogButtonBox::Cancel)->text();
        QLineEdit edit;
        // createStandardContextMenu leaves the menu to the caller, who has to delete it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // The copy entry is found by the end of its shortcut, since the rest is translated:
        // "Ctrl+C" in English, "Strg+C" in German.
        for (QAction* a : menu->actions())
            if (a->text().endsWith(QStringLiteral("+C"))) // "&Copy\tCtrl+C"
                s.Copy = a->text();
        QFileSystemModel model;
        const QModelIndex i = model.index(dir.path());
        s.FolderKind = model.type(i);
        return s;
    };
    ASSERT_TRUE(man.SetCurrLang("de"));
    EXPECT_TRUE(man.HasQtTranslations());
    const TShown de = shown();
    ASSERT_TRUE(man.SetCurrLang("en"));
    // English is the language of Qt's built-in texts, so no translation is loaded for it.
    EXPECT_FALSE(man.HasQtTranslations());
    const TShown en = shown();
    EXPECT_EQ(de.Cancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(de.Copy, QStringLiteral("&Kopieren\tStrg+C"));
    EXPECT_EQ(de.FolderKind, QStringLiteral("Verzeichnis"));
    EXPECT_EQ(en.Cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(en.Copy, QStringLiteral("&Copy\tCtrl+C"));
    EXPECT_EQ(en.FolderKind, QStringLiteral("Folder"));
}

// The file list shows each file's size, kind and date whole, in a language whose kind of a folder is
// long ("Verzeichnis"), also where the last dialog was left in the list view, and the box stays on
// the screen.
TEST(QtDialogService, FileListColumnsShowTheirTextsWhole)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Ordner mit langem Namen"));
    WriteFile(dir.filePath(QStringLiteral("design.kvr")), QByteArray(123456, 'x'));
    // The language file has a directory of its own, so that the listed one holds exactly two
    // entries, the folder and the design.
    QTemporaryDir langs;
    WriteFile(langs.filePath("de.lng"), "[Messages]\nR=Open\nL=Öffnen\n");
    TTransMan man;
    man.SetBaseDir(langs.path());
    ASSERT_TRUE(man.SetCurrLang("de"));
    // Columns narrowed in an earlier session (Qt keeps the file list's columns between sessions).
    QByteArray narrow;
    {
        // A throwaway tree with the same four columns as the file list, used only to make a saved
        // header state with columns 1 to 3 squeezed to 30 pixels.
        QStandardItemModel model(1, 4);
        QTreeView tree;
        tree.setModel(&model);
        for (int c = 1; c < 4; ++c)
            tree.header()->resizeSection(c, 30);
        narrow = tree.header()->saveState();
    }
    // These are the settings Qt's file dialog really uses for this user, so the old values are
    // read first and put back at the end.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    const QVariant kept = settings.value(QStringLiteral("treeViewHeader"));
    const QVariant keptMode = settings.value(QStringLiteral("viewMode"));
    settings.setValue(QStringLiteral("treeViewHeader"), narrow);
    // The list view, as a first file dialog on a new machine shows it.
    settings.setValue(QStringLiteral("viewMode"), QStringLiteral("List"));
    // Written out now, so that the dialog finds the narrow columns and the list view when it
    // opens.
    settings.sync();
    TQtDialogService service;
    TOpenDialog open;
    open.InitialDir = dir.path();
    struct TColumn {
        // Shown is the width a column has, Needed the width of its longest text, both in pixels.
        int Shown = 0, Needed = 0;
    };
    std::vector<TColumn> columns;
    QRect box, screen;
    AnswerNextModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        auto* tree = fd->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        // Goes through size, kind and date for every row. Needed grows to the widest text, so an
        // empty list needs 0 and fits any width.
        auto measure = [&] {
            std::vector<TColumn> now;
            for (int c = 1; c < 4; ++c) {
                TColumn col{tree->header()->sectionSize(c), 0};
                for (int r = 0; r < tree->model()->rowCount(tree->rootIndex()); ++r) {
                    const QString text = tree->model()->index(r, c, tree->rootIndex()).data().toString();
                    col.Needed = std::max(col.Needed, tree->fontMetrics().horizontalAdvance(text) + 6); // and the margins
                }
                now.push_back(col);
            }
            return now;
        };
        // The list fills in the background, its sizes, kinds and dates after its names (later on a
        // busy machine), and the columns follow their contents: wait until both entries are there
        // and the columns have caught up with what they hold.
        auto settled = [&] {
            // Without this check a list that is still empty would pass as settled, since it needs
            // no width at all.
            if (tree->model()->rowCount(tree->rootIndex()) < 2)
                return false;
            for (const TColumn& col : measure())
                if (col.Shown < col.Needed)
                    return false;
            return true;
        };
        // An inner loop keeps the dialog working while this handler waits; a plain sleep would
        // stop the very filling it waits for. The poll looks every 10 ms, and the limit ends the
        // wait after 20 seconds if the columns never catch up.
        QEventLoop loop;
        QTimer poll, limit;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (settled())
                loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(10);
        limit.start(20000);
        loop.exec();
        ASSERT_GE(tree->model()->rowCount(tree->rootIndex()), 2);
        // Lets events still waiting take effect before the final widths are taken.
        QCoreApplication::processEvents();
        columns = measure();
        // The frame counts as well, because the whole window has to fit the free area of the
        // screen.
        box = fd->frameGeometry();
        screen = fd->screen()->availableGeometry();
        fd->reject();
    });
    EXPECT_FALSE(service.RunFileDialog(open));
    // Puts the user's settings back once the dialog is done. An invalid value means the key did
    // not exist before, so it is removed instead of written. This comes before the checks, because
    // a failing ASSERT would leave the test and skip it.
    for (const auto& [key, value] : {std::pair{QStringLiteral("treeViewHeader"), kept},
                                     std::pair{QStringLiteral("viewMode"), keptMode}}) {
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
    }
    // Size, kind and date; an empty vector would mean that the dialog's handler stopped early.
    ASSERT_EQ(columns.size(), 3u);
    for (size_t c = 0; c < columns.size(); ++c)
        EXPECT_GE(columns[c].Shown, columns[c].Needed) << "column " << c + 1;
    EXPECT_LE(box.width(), screen.width());
    EXPECT_LE(box.height(), screen.height());
}

// Choosing a file that exists in a save dialog asks in the program's own words and language, as its
// other questions do (the file dialog's own question came unpainted and in Qt's English); No goes
// back to the file dialog, Yes takes the file.
TEST(QtDialogService, SaveDialogOnAnExistingFileAsksInTheCurrentLanguage)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("job.kvr");
    {
        // The block closes the file, so it is complete on disk before a dialog lists it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=File already exists. Overwrite?", "L=Datei existiert bereits. Überschreiben?"});
    SetTransWordList(std::move(words));
    TQtDialogService service;
    // Each answer gets a new save dialog, so the second pass does not depend on what the first one
    // left.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        TSaveDialog save;
        save.Filter = "Designs|*.kvr";
        save.DefaultExt = "kvr";
        save.InitialDir = dir.path();
        QString asked;
        int dialogsShown = 0;
        // Declared before it is assigned because the lambda names itself, to be armed again after
        // No. The references it holds stay valid, since RunFileDialog returns within the same
        // pass.
        std::function<void(QWidget*)> chooseExisting;
        chooseExisting = [&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            ++dialogsShown;
            // Only the No pass gets here. Choosing the file again would bring the same question
            // again, so the dialog is cancelled.
            if (dialogsShown > 1) { // back after No
                fd->reject();
                return;
            }
            fd->selectFile(existing);
            // Has to be armed before accept, which is what brings up the question.
            AnswerNextModal([&](QWidget* q) {
                auto* box = qobject_cast<QMessageBox*>(q);
                ASSERT_NE(box, nullptr);
                asked = box->text();
                // After No the file dialog comes back and blocks again, so its answer is armed
                // before the click.
                if (answer == QMessageBox::No)
                    AnswerNextModal(chooseExisting);
                box->button(answer)->click();
            });
            QMetaObject::invokeMethod(fd, "accept");
        };
        AnswerNextModal(chooseExisting);
        const bool taken = service.RunFileDialog(save);
        // The text goes on after the translated sentence, with the file name among the rest, so
        // its beginning and the name are checked apart.
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Datei existiert bereits. Überschreiben?"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("job.kvr")));
        if (answer == QMessageBox::Yes) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(save.FileName, existing);
            EXPECT_EQ(dialogsShown, 1);
        } else {
            // After No and the cancel nothing was chosen; the count of 2 shows that No led back to
            // the file dialog rather than ending it.
            EXPECT_FALSE(taken);
            EXPECT_EQ(dialogsShown, 2);
        }
    }
    SetTransWordList(nullptr);
}

// The file list tells a file's kind by its name alone: a list that opens each file to look at its
// first bytes stops the whole program on a file whose read never returns (the Save dialog showing
// /proc/ hung on /proc/kmsg until a kernel message came).
TEST(QtDialogService, FileListTellsAFilesKindWithoutReadingIt)
{
    QTemporaryDir dir;
    // The bare name gives no hint of a picture, so a type that mentions PNG could only come from
    // reading the content.
    const QString logo = dir.filePath(QStringLiteral("logo")); // a picture's bytes under a bare name
    WriteFile(logo, QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"));
    WriteFile(dir.filePath(QStringLiteral("design.kvr")), "PK");
    TQtDialogService service;
    TOpenDialog open;
    open.InitialDir = dir.path();
    QString logoType, kvrType;
    AnswerNextModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // The provider is asked directly and while the dialog is open, so the answer does not
        // depend on the list having filled in yet.
        QAbstractFileIconProvider* icons = fd->iconProvider();
        ASSERT_NE(icons, nullptr);
        logoType = icons->type(QFileInfo(logo));
        kvrType = icons->type(QFileInfo(dir.filePath(QStringLiteral("design.kvr"))));
        fd->reject();
    });
    EXPECT_FALSE(service.RunFileDialog(open));
    EXPECT_FALSE(logoType.contains(QStringLiteral("PNG"), Qt::CaseInsensitive)) << logoType.toStdString();
    // Not reading the file must not leave the kind blank: an unknown name still gets some
    // description.
    EXPECT_FALSE(logoType.isEmpty());
    EXPECT_FALSE(kvrType.isEmpty());
}
