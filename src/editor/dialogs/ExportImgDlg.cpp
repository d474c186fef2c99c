// The export options dialog. Areas are job millimetres; pixel sizes use the dots per inch of the
// resolution item. A typed padding is distrusted: the edit keeps it within 0 to 100 mm.
#include "editor/dialogs/ExportImgDlg.h"

#include "controls/kit/ValueEdit.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/gui/FormFont.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Collects what to export, in which format and at which resolution, and hands the answers back in
// the Out fields. Connect takes the possible areas and clears the old results; after that, changes
// to the options that affect the size or format go through cbFileTypeChange to
// UpdateExportControls, which shows, hides and enables controls and refreshes the size line. Save
// asks for a file name, forces the extension to match the format and fills the Out fields just
// before closing. Control states are part of the logic: a hidden or disabled option counts as not
// chosen, even if still ticked.
QLabel* MakeHeading(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    // Converts 13 points to pixels at 96 per inch, 17.33. The 72.0 keeps the division from being
    // cut to a whole 17.
    f.setPixelSize(FormPixels(13 * 96 / 72.0));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #24529D;"));
    return l;
}

QLabel* MakeNote(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 178);")); // opacity 0.7
    return l;
}

// Expects the lower-case form without a dot that GetFileExt returns.
bool IsBitmapExt(const QString& ext)
{
    return ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("tif");
}

} // namespace

TExportImgDlg::TExportImgDlg(QWidget* parent) : QDialog(parent), FSaveDialog(std::make_unique<TSaveDialog>())
{
    setObjectName(QStringLiteral("ExportImgFrm"));
    setWindowTitle(QStringLiteral("Export Artwork"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(376, 493);

    auto* root = new QVBoxLayout(this);
    auto* artworkHeading = MakeHeading(this, "Label10", QStringLiteral("Export Artwork Options"));
    auto* artworkNote = MakeNote(this, "Label2", QStringLiteral("Choose what artwork you want to include"));
    rSelOnly = new QRadioButton(QStringLiteral("Selected artwork only"), this);
    rSelOnly->setObjectName(QStringLiteral("rSelOnly"));
    rSelectAll = new QRadioButton(QStringLiteral("All artwork (that fits on the page)"), this);
    rSelectAll->setObjectName(QStringLiteral("rSelectAll"));
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("RadioSelectionGroup"));
    group->addButton(rSelOnly, 2);
    group->addButton(rSelectAll, 1);
    rSelOnly->setChecked(true);
    cUsePage = new QCheckBox(QStringLiteral("Use Current Page Size"), this);
    cUsePage->setObjectName(QStringLiteral("cUsePage"));
    cUseCC = new QCheckBox(QStringLiteral("Include Cut Contours"), this);
    cUseCC->setObjectName(QStringLiteral("cUseCC"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{artworkHeading, artworkNote, rSelOnly, rSelectAll, cUsePage, cUseCC})
        root->addWidget(w);

    auto* outputHeading = MakeHeading(this, "Label8", QStringLiteral("Output Options"));
    auto* outputNote = MakeNote(this, "Label7", QStringLiteral("Higher DPI Resolutions creates more detailed images"));
    root->addWidget(outputHeading);
    root->addWidget(outputNote);
    auto* form = new QFormLayout();
    auto* resolutionCaption = new QLabel(QStringLiteral("Resolution (images)"), this);
    resolutionCaption->setObjectName(QStringLiteral("Label3"));
    cbDPI = new QComboBox(this);
    cbDPI->setObjectName(QStringLiteral("cbDPI"));
    // GetOutputDPI reads the number from the item's text, so the order is free but each text must
    // begin with its digits.
    cbDPI->addItems({QStringLiteral("300 DPI"), QStringLiteral("150 DPI"), QStringLiteral("96 DPI"),
                     QStringLiteral("72 DPI"), QStringLiteral("600 DPI")});
    cbDPI->setCurrentIndex(0);
    form->addRow(resolutionCaption, cbDPI);
    auto* paddingCaption = new QLabel(QStringLiteral("Padding (Margin)"), this);
    paddingCaption->setObjectName(QStringLiteral("Label6"));
    csPadding = new TValueEdit(this);
    csPadding->setObjectName(QStringLiteral("csPadding"));
    csPadding->SetValueType(vtLength);
    csPadding->SetIncrement(3.175);
    csPadding->SetValueMin(0);
    csPadding->SetValueMax(100);
    csPadding->SetSpinButtonsVisible(true);
    csPadding->SetValue(0);
    csPadding->DoMSG_SizeUnitsChanged(GlobalWorkSpace().GetUnitSymbol());
    form->addRow(paddingCaption, csPadding);
    root->addLayout(form);
    lbOutInfo = MakeNote(this, "lbOutInfo", QStringLiteral("..."));
    root->addWidget(lbOutInfo);
    auto* typeForm = new QFormLayout();
    auto* formatCaption = new QLabel(QStringLiteral("File format"), this);
    formatCaption->setObjectName(QStringLiteral("Label1"));
    cbFileType = new QComboBox(this);
    cbFileType->setObjectName(QStringLiteral("cbFileType"));
    // Here the position counts: GetFileExt maps the index to an extension, so adding or moving an
    // item means changing its switch. The dashed line at index 2 can be picked, but has no
    // extension and so disables Save.
    cbFileType->addItems({QStringLiteral("SVG File (Editable)"), QStringLiteral("PDF File (Editable)"),
                          QStringLiteral("----------------------"), QStringLiteral("PNG Image (PNG)"),
                          QStringLiteral("JPEG Image (JPG)"), QStringLiteral("TIFF Image (TIF)")});
    cbFileType->setCurrentIndex(0);
    typeForm->addRow(formatCaption, cbFileType);
    root->addLayout(typeForm);
    root->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    dAccept = new QPushButton(QStringLiteral("Save"), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setDefault(true);
    dCancel = new QPushButton(QStringLiteral("Cancel"), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    buttons->addWidget(dAccept);
    buttons->addWidget(dCancel);
    root->addLayout(buttons);

    // Covers the name picked in the save dialog; ConfirmForcedNameOverwrite covers one whose
    // extension is changed afterwards.
    FSaveDialog->OverwritePrompt = true;

    // Connected after the controls have their start values, so setting up triggers no update
    // before all of them exist; the call at the end does the first one.
    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    connect(cbFileType, &QComboBox::currentIndexChanged, this, [this] { cbFileTypeChange(); });
    connect(cbDPI, &QComboBox::currentIndexChanged, this, [this] { cbFileTypeChange(); });
    connect(cUsePage, &QCheckBox::toggled, this, [this] { cbFileTypeChange(); });
    // Switching the choice toggles both buttons and so updates twice, which does no harm because
    // each update works everything out afresh.
    connect(rSelOnly, &QRadioButton::toggled, this, [this] { cbFileTypeChange(); });
    connect(rSelectAll, &QRadioButton::toggled, this, [this] { cbFileTypeChange(); });
    csPadding->SetOnUserDataChanged([this](TValueEdit*) { cbFileTypeChange(); });
    UpdateExportControls();
}

TExportImgDlg::~TExportImgDlg() = default;

// Does nothing while FUpdateCount is raised, so code that changes several controls can finish
// first and then update once.
void TExportImgDlg::cbFileTypeChange()
{
    if (FUpdateCount > 0)
        return;
    UpdateExportControls();
}

// To be called before each showing. The results are cleared so that a cancelled run can't pass on
// those of an earlier one, while format, resolution, padding and the tick boxes keep their last
// state.
void TExportImgDlg::Connect(bool AHasSel, const TBounds2D& APageBounds, const TBounds2D& AFullBounds,
                            const TBounds2D& ASelBounds)
{
    FHasSel = AHasSel;
    FPageBounds = APageBounds;
    FFullBounds = AFullBounds;
    FSelBounds = ASelBounds;
    setWindowTitle(TransStr(QStringLiteral("(__Export Artwork__)")));
    OutFileName.clear();
    OutFEX.clear();
    OutBounds = InvalidBounds;
    OutSelOnly = false;
    OutUseCutLines = false;
    OutDPI = 0;
    // Checking a radio button fires its toggled signal; the raised count holds those updates back
    // until the choice is complete.
    ++FUpdateCount;
    rSelOnly->setEnabled(AHasSel);
    if (AHasSel)
        rSelOnly->setChecked(true);
    else
        rSelectAll->setChecked(true);
    --FUpdateCount;
    UpdateExportControls();
}

void TExportImgDlg::UpdateExportControls()
{
    // The page size is offered only when all artwork is exported; a selection has its own bounds.
    const bool pageAllowed = !(rSelOnly->isEnabled() && rSelOnly->isChecked());
    // Must come before GetOutputInfo below, since GetExportBounds reads whether this box is
    // enabled and hidden. Its tick is left alone and counts again once the box returns.
    cUsePage->setEnabled(pageAllowed);
    cUsePage->setVisible(pageAllowed);
    const QString ext = GetFileExt();
    dAccept->setEnabled(!ext.isEmpty());
    cUseCC->setVisible(ext == QLatin1String("svg") || ext == QLatin1String("pdf"));
    lbOutInfo->setText(GetOutputInfo());
}

// Picks the selection's or the full bounds, lets the page replace them if that option is in force,
// then adds the padding. Invalid bounds are returned without padding, so that callers can still
// recognise them with BoundsValid.
TBounds2D TExportImgDlg::GetExportBounds() const
{
    TBounds2D b = rSelOnly->isChecked() && rSelOnly->isEnabled() ? FSelBounds : FFullBounds;
    // isVisible would follow the dialog's own visibility; the control's flag is what counts.
    if (cUsePage->isChecked() && cUsePage->isEnabled() && !cUsePage->isHidden())
        b = FPageBounds;
    if (BoundsValid(b))
        b = BoundsInflate(b, float(csPadding->Value()));
    return b;
}

// Takes the leading digits of the chosen item, so "600 DPI" gives 600. At most six digits are
// read, which fits an int32_t; with no item or no number the result is 300.
float TExportImgDlg::GetOutputDPI() const
{
    const QString text = cbDPI->currentIndex() >= 0 ? cbDPI->currentText().trimmed() : QString();
    qsizetype n = 0;
    while (n < text.size() && text[n].isDigit() && n < 6)
        ++n;
    bool ok = false;
    const int32_t dpi = text.left(n).toInt(&ok);
    return ok && dpi > 0 ? float(dpi) : 300.0f;
}

TPointF TExportImgDlg::GetPixelSize(const TBounds2D& B, float DPI)
{
    if (!BoundsValid(B))
        return {0, 0};
    return {BoundsWidth(B) * DPI / 25.4f, BoundsHeight(B) * DPI / 25.4f};
}

QString TExportImgDlg::GetOutputInfo() const
{
    const QString ext = GetFileExt();
    const TBounds2D b = GetExportBounds();
    const float dpi = GetOutputDPI();
    if (ext.isEmpty() || !BoundsValid(b) || dpi == 0)
        return QString();
    QString text = GlobalWorkSpace().SizeToStr({BoundsWidth(b), BoundsHeight(b)}, udoUnits);
    // Vector formats show only the size in the user's units, as pixels have meaning for images
    // alone.
    if (IsBitmapExt(ext)) {
        const TPointF p = GetPixelSize(b, dpi);
        // Rounds up unless the excess is under about a tenth of a pixel: 2480.31 becomes 2481, but
        // 300.05 stays 300. Without that allowance, a tiny float error above a whole number would
        // add a pixel.
        const auto w = int64_t(std::trunc(double(p.X) + 1 - 0.1));
        const auto h = int64_t(std::trunc(double(p.Y) + 1 - 0.1));
        text += QStringLiteral(",   (%1 x %2 pix.)").arg(w).arg(h);
    }
    return text;
}

// Works by position in cbFileType. An empty result, for the dashed line or no choice, means there
// is nothing to save; callers test for it.
QString TExportImgDlg::GetFileExt() const
{
    switch (cbFileType->currentIndex()) {
    case 0: return QStringLiteral("svg");
    case 1: return QStringLiteral("pdf");
    case 3: return QStringLiteral("png");
    case 4: return QStringLiteral("jpg");
    case 5: return QStringLiteral("tif");
    default: return QString();
    }
}

bool TExportImgDlg::PrepareSaveDialog(const QString& Ext)
{
    // The dialog object is reused, so the name from the last save is dropped before anything else,
    // even when the extension is refused.
    FSaveDialog->FileName.clear();
    if (Ext.isEmpty())
        return false;
    QString filter;
    if (Ext == QLatin1String("svg"))
        filter = TransStr(QStringLiteral("(__SVG (Scaleable Vector Graphic)__)")) + QStringLiteral("|*.svg");
    else if (Ext == QLatin1String("pdf"))
        filter = TransStr(QStringLiteral("(__PDF (Portable Document File)__)")) + QStringLiteral("|*.pdf");
    else if (Ext == QLatin1String("png"))
        filter = TransStr(QStringLiteral("(__PNG Image (Portable Network Graphic)__)")) + QStringLiteral("|*.png");
    else if (Ext == QLatin1String("jpg"))
        filter = TransStr(QStringLiteral("(__JPEG Image (Joint Picture Experts Group)__)")) + QStringLiteral("|*.jpg");
    else if (Ext == QLatin1String("tif"))
        filter = TransStr(QStringLiteral("(__TIFF Image (Tagged Image File Format)__)")) + QStringLiteral("|*.tif");
    else
        return false;
    // In the language of this showing.
    FSaveDialog->Title = TransStr(QStringLiteral("(__Export Artwork__)"));
    // One caption and pattern pair, split by "|", so index 1 is the only entry.
    FSaveDialog->Filter = filter;
    FSaveDialog->DefaultExt = Ext;
    FSaveDialog->FilterIndex = 1;
    return true;
}

// Each early return leaves this dialog open with the Out fields untouched, so the user can change
// something and press Save again.
void TExportImgDlg::dAcceptClick()
{
    const QString ext = GetFileExt();
    if (ext.isEmpty() || !PrepareSaveDialog(ext))
        return;
    if (!ExecuteDialogModal(FSaveDialog.get()) || FSaveDialog->FileName.isEmpty())
        return;
    const QString chosen = FSaveDialog->FileName;
    const QString name = ForceFileExt(chosen, ext);
    if (!ConfirmForcedNameOverwrite(chosen, name))
        return;
    // Must come before GetExportBounds, which reads the edit's value and not its text.
    csPadding->CommitText();
    OutFileName = name;
    OutFEX = ext;
    OutBounds = GetExportBounds();
    // The same test as in GetExportBounds, so this flag and OutBounds speak of the same artwork.
    OutSelOnly = rSelOnly->isChecked() && rSelOnly->isEnabled();
    // A box ticked for SVG stays ticked but hidden after a switch to PNG, and then counts as off.
    OutUseCutLines = !cUseCC->isHidden() && cUseCC->isChecked();
    OutDPI = GetOutputDPI();
    done(mrOk);
}

// Sets no results, so after Connect they stay as cleared there.
void TExportImgDlg::dCancelClick() { done(mrCancel); }

// Keeps a name whose extension already fits, in any case and with "jpeg" and "tiff" accepted;
// otherwise replaces the last extension or adds one. For "svg", "logo.v2.png" becomes
// "logo.v2.svg" and "logo" becomes "logo.svg".
QString TExportImgDlg::ForceFileExt(const QString& FileName, const QString& Ext)
{
    const QFileInfo fi(FileName);
    const QString suffix = fi.suffix().toLower();
    if (suffix == Ext || (Ext == QLatin1String("jpg") && suffix == QLatin1String("jpeg")) ||
        (Ext == QLatin1String("tif") && suffix == QLatin1String("tiff")))
        return FileName;
    QString base = fi.fileName();
    if (!suffix.isEmpty())
        base = fi.completeBaseName();
    // QFileInfo gives "." as the path of a bare name. That is left out, so "logo" doesn't turn
    // into "./logo.svg", while a "./" the user typed is kept.
    const QString dir = fi.path();
    const QString prefix =
        dir == QLatin1String(".") && !FileName.startsWith(QLatin1String("./")) ? QString() : dir + QLatin1Char('/');
    return prefix + base + QLatin1Char('.') + Ext;
}

// Asks only if the forced name differs from the chosen one and is taken: "logo.png" forced to
// "logo.svg" asks when logo.svg exists. Absolute paths are compared, so two spellings of one
// location, relative and full, don't count as a change.
bool TExportImgDlg::ConfirmForcedNameOverwrite(const QString& Chosen, const QString& Forced)
{
    // The save dialog asked about its own name only; a changed extension may hit another file.
    if (QFileInfo(Forced).absoluteFilePath() == QFileInfo(Chosen).absoluteFilePath() || !QFileInfo::exists(Forced))
        return true;
    const QString q = TransStr(QStringLiteral("(__File already exists. Overwrite?__)")) + QStringLiteral("\r\n\r\n") +
                      QFileInfo(Forced).fileName();
    // Any answer but Yes, closing the box included, counts as a refusal and brings the user back
    // to the export dialog.
    return ModalMessageDlg(q, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0) == mrYes;
}
