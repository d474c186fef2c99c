#include "foundation/ui/ModalWrappers.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/BusyCursor.h"
#include <QCursor>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QFileInfo>
#include <QAbstractButton>
#include <QApplication>
#include <QIdentityProxyModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>

namespace {

int32_t& Depth()
{
    static int32_t depth = 0;
    return depth;
}

std::unique_ptr<IDialogService>& Service()
{
    static std::unique_ptr<IDialogService> service;
    return service;
}

IDialogService& ServiceSet()
{
    auto& s = Service();
    if (!s)
        s = std::make_unique<TQtDialogService>();
    return *s;
}

// Brackets a dialog with BeginModal/EndModal, also when the dialog raises.
struct TModalScope {
    TModalScope() { BeginModal(); }
    ~TModalScope() { EndModal(); }
};

// What DialogService() hands out: the service set, each dialog inside the modal depth.
class TCountedDialogService final : public IDialogService {
public:
    TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx) override
    {
        TModalScope scope;
        return ServiceSet().MessageDlg(msg, dlgType, buttons, helpCtx);
    }
    TModalResult ShowModal(QDialog& form) override
    {
        TModalScope scope;
        return ServiceSet().ShowModal(form);
    }
    bool RunFileDialog(TFileDialog& dialog) override
    {
        TModalScope scope;
        return ServiceSet().RunFileDialog(dialog);
    }
};

struct TButtonMap {
    TMsgDlgBtn Btn;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
    const char* Caption; // the marked text of the button's caption
};
const TButtonMap ButtonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes, "(__Yes__)"},
    {mbNo, QMessageBox::No, mrNo, "(__No__)"},
    {mbOK, QMessageBox::Ok, mrOk, "(__OK__)"},
    {mbCancel, QMessageBox::Cancel, mrCancel, "(__Cancel__)"},
    {mbAbort, QMessageBox::Abort, mrAbort, "(__Abort__)"},
    {mbRetry, QMessageBox::Retry, mrRetry, "(__Retry__)"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "(__Ignore__)"},
    {mbAll, QMessageBox::YesAll, mrAll, "(__All__)"},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll, "(__No to All__)"},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll, "(__Yes to All__)"},
    {mbHelp, QMessageBox::Help, mrHelp, "(__Help__)"},
    {mbClose, QMessageBox::Close, mrClose, "(__Close__)"},
};

// The translation of a marked text, or an empty string when the language file has none.
QString TranslatedOrEmpty(const char* Marked)
{
    const QString key = QString::fromLatin1(Marked);
    const QString text = TransStr(key);
    return text == key.mid(3, key.size() - 6) ? QString() : text;
}

// The file list's column captions in the chosen language; the rest is the file system model's.
class TTranslatedFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kColumns[] = {"(__Name__)", "(__Size__)", "(__Type__)", "(__Date Modified__)"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            if (const QString text = TranslatedOrEmpty(kColumns[section]); !text.isEmpty())
                return text;
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Qt's own captions of a file dialog in the chosen language where the language file translates
// them, which holds where Qt's translations are not installed too; the others stay Qt's.
void TranslateFileDialog(QFileDialog& dlg)
{
    const struct {
        QFileDialog::DialogLabel Label;
        const char* Marked;
    } labels[] = {
        {QFileDialog::LookIn, "(__Look in:__)"},
        {QFileDialog::FileName, "(__File name:__)"},
        {QFileDialog::FileType, "(__Files of type:__)"},
        {QFileDialog::Accept, dlg.acceptMode() == QFileDialog::AcceptSave ? "(__Save__)" : "(__Open__)"},
        {QFileDialog::Reject, "(__Cancel__)"},
    };
    for (const auto& l : labels)
        if (const QString text = TranslatedOrEmpty(l.Marked); !text.isEmpty())
            dlg.setLabelText(l.Label, text);
    const struct {
        const char* Name;
        const char* Marked;
    } tips[] = {
        {"backButton", "(__Back__)"},
        {"forwardButton", "(__Forward__)"},
        {"toParentButton", "(__Parent Directory__)"},
        {"newFolderButton", "(__Create New Folder__)"},
        {"listModeButton", "(__List View__)"},
        {"detailModeButton", "(__Detail View__)"},
    };
    for (const auto& t : tips)
        if (auto* b = dlg.findChild<QToolButton*>(QLatin1String(t.Name)))
            if (const QString text = TranslatedOrEmpty(t.Marked); !text.isEmpty())
                b->setToolTip(text);
    dlg.setProxyModel(new TTranslatedFileColumns(&dlg)); // no effect on a native dialog
}

// The file list's kinds and icons by the file's name only. Qt's own provider opens each file to look at
// its first bytes, which stops the whole program on a file whose read never returns (/proc/kmsg).
class TNameOnlyFileIcons : public QFileIconProvider {
public:
    QIcon icon(IconType Type) const override { return QFileIconProvider::icon(Type); }
    QIcon icon(const QFileInfo& Info) const override
    {
        if (!Info.isFile())
            return QFileIconProvider::icon(Info);
        const QIcon plain = QFileIconProvider::icon(QFileIconProvider::File);
        return QIcon::fromTheme(ByName(Info).iconName(), plain);
    }
    QString type(const QFileInfo& Info) const override
    {
        return Info.isFile() ? ByName(Info).comment() : QFileIconProvider::type(Info);
    }

private:
    QMimeType ByName(const QFileInfo& Info) const
    {
        return FMimes.mimeTypeForFile(Info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase FMimes;
};

// The file list in detail (a new machine's first dialog would show names only), with room for its
// columns (the kind and the date whole, in any language), within the screen.
void FitFileDialog(QFileDialog& dlg)
{
    dlg.setViewMode(QFileDialog::Detail);
    QSize size(880, 540);
    if (const QScreen* screen = dlg.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dlg.resize(size.expandedTo(dlg.minimumSizeHint()));
    if (auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 1; column < 4; ++column)
            tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace

bool TFileDialog::Execute() { return DialogService().RunFileDialog(*this); }

QStringList ConvertDialogFilter(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks)
            m = m.trimmed();
        // A caption that shows masks in brackets itself gets the filter's masks there, not twice.
        QString caption = parts[i].trimmed();
        const qsizetype open = caption.lastIndexOf(QStringLiteral(" ("));
        if (open >= 0 && caption.endsWith(QLatin1Char(')')) && caption.indexOf(QLatin1Char('*'), open) >= 0)
            caption.truncate(open);
        out << QStringLiteral("%1 (%2)").arg(caption, masks.join(QLatin1Char(' ')));
    }
    return out;
}

TModalResult TQtDialogService::MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t)
{
    // Over the modal window the message comes from (its transient): without an owner a window that
    // stays on top, such as the trace wizard, would cover the message and leave nothing to click.
    QMessageBox box(QApplication::activeModalWidget());
    switch (dlgType) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(TransStr(QStringLiteral("(__Warning__)")));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(TransStr(QStringLiteral("(__Error__)")));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(TransStr(QStringLiteral("(__Information__)")));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(TransStr(QStringLiteral("(__Confirm__)")));
        break;
    case mtCustom: box.setWindowTitle(QCoreApplication::applicationName()); break;
    }
    box.setText(msg);
    QMessageBox::StandardButtons std;
    for (const TButtonMap& m : ButtonMap)
        if (buttons.testFlag(m.Btn))
            std |= m.Qt;
    box.setStandardButtons(std ? std : QMessageBox::StandardButtons(QMessageBox::Ok));
    // Qt's own captions stay (with their mnemonics) unless the language file translates them.
    for (const TButtonMap& m : ButtonMap)
        if (QAbstractButton* b = box.button(m.Qt))
            if (const QString caption = TranslatedOrEmpty(m.Caption); !caption.isEmpty())
                b->setText(caption);
    const int clicked = box.exec();
    for (const TButtonMap& m : ButtonMap)
        if (clicked == m.Qt)
            return m.Result;
    return mrCancel;
}

TModalResult TQtDialogService::ShowModal(QDialog& form)
{
    const int r = form.exec();
    return r == QDialog::Rejected ? mrCancel : r;
}

bool TQtDialogService::RunFileDialog(TFileDialog& d)
{
    TNameOnlyFileIcons icons; // outlives the dialog, which does not own it
    QFileDialog dlg(nullptr, d.Title, d.InitialDir);
    dlg.setIconProvider(&icons);
    const QStringList filters = ConvertDialogFilter(d.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size())
            dlg.selectNameFilter(filters[d.FilterIndex - 1]);
    }
    dlg.setDefaultSuffix(d.DefaultExt);
    if (d.Kind == fdSave) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The question about a file that exists is asked below, in the program's words and language.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(d.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    TranslateFileDialog(dlg);
    FitFileDialog(dlg);
    if (!d.FileName.isEmpty())
        dlg.selectFile(d.FileName);
    for (;;) {
        if (dlg.exec() != QDialog::Accepted)
            return false;
        const QString chosen = dlg.selectedFiles().value(0);
        if (d.Kind != fdSave || !d.OverwritePrompt || chosen.isEmpty() || !QFileInfo::exists(chosen))
            break;
        // No goes back to the file dialog, as it stood.
        const QString q = TransStr(QStringLiteral("(__File already exists. Overwrite?__)")) +
                          QStringLiteral("\r\n\r\n") + QFileInfo(chosen).fileName();
        if (MessageDlg(q, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0) == mrYes)
            break;
    }
    d.Files = dlg.selectedFiles();
    d.FileName = d.Files.value(0);
    const qsizetype fi = filters.indexOf(dlg.selectedNameFilter());
    if (fi >= 0)
        d.FilterIndex = int32_t(fi + 1);
    return !d.FileName.isEmpty();
}

TModalResult TScriptedDialogService::MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                                int32_t)
{
    const QCursor* cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::overrideCursor()
                                : nullptr;
    Messages.push_back(TMessageCall{msg, dlgType, buttons, ModalDepth(), cursor ? int32_t(cursor->shape()) : -1});
    if (FMessageResults.empty())
        return mrNone;
    const TModalResult r = FMessageResults.front();
    FMessageResults.pop_front();
    return r;
}

TModalResult TScriptedDialogService::ShowModal(QDialog& form)
{
    ++FormsShown;
    if (FFormHandlers.empty())
        return mrCancel;
    auto h = std::move(FFormHandlers.front());
    FFormHandlers.pop_front();
    return h(form);
}

bool TScriptedDialogService::RunFileDialog(TFileDialog& dialog)
{
    ++FileDialogsShown;
    if (FFileHandlers.empty())
        return false;
    auto h = std::move(FFileHandlers.front());
    FFileHandlers.pop_front();
    return h(dialog);
}

IDialogService& DialogService()
{
    static TCountedDialogService counted;
    return counted;
}

void SetDialogService(std::unique_ptr<IDialogService> service) { Service() = std::move(service); }

bool InModalDialog() { return Depth() > 0; }

int32_t ModalDepth() { return Depth(); }

namespace {
// Per open modal bracket: whether it put the arrow over a busy cursor.
std::vector<bool>& ModalArrows()
{
    static std::vector<bool> v;
    return v;
}
} // namespace

void BeginModal()
{
    const bool arrow = TBusyCursor::Depth() > 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (arrow)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    ModalArrows().push_back(arrow);
    ++Depth();
}

void EndModal()
{
    if (!ModalArrows().empty()) {
        if (ModalArrows().back())
            QGuiApplication::restoreOverrideCursor();
        ModalArrows().pop_back();
    }
    if (--Depth() < 0)
        Depth() = 0;
}

bool ExecuteDialogModal(TFileDialog* dialog) { return dialog && dialog->Execute(); }

TModalResult ModalMessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx)
{
    return DialogService().MessageDlg(msg, dlgType, buttons, helpCtx);
}

TModalResult ShowFormModal(QDialog* form) { return form ? DialogService().ShowModal(*form) : mrNone; }
