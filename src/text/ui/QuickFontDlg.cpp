/*
 * Runs the dialog in which the user types text and picks its font, size, face and alignment, and
 * turns the result into outlines. ApplyFontIn carries the public fields into the controls,
 * dAcceptClick carries the choices back, and BuildPathData lays the text out again off screen to
 * collect its glyph outlines. Font changes pass through FontSelected, which FIgnorecount holds
 * back while fields are being loaded. The optional glyph map shows FGlyphList, whose positions are
 * the grid's cell indices; mouse events on it arrive through eventFilter.
 */
#include "text/ui/QuickFontDlg.h"
#include "controls/kit/DevicePixelFrame.h"
#include "controls/kit/ValueEdit.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/PlatformExtensions.h"
#include "platform/PathData.h"
#include "platform/gui/PathDataQt.h"
#include "text/GridRenderClass.h"
#include "text/TBFontListGrid.h"
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGlyphRun>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QScrollArea>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <cmath>

namespace {

// The text field with its frame on the outermost device pixels it is given: at a fractional screen
// scale the style's bottom and right lines fell under the field's inside.
class TMemoEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // Only the frame is replaced here: the text is painted by the viewport, whose events take
    // another route. Returning true keeps the style from drawing its own frame as well.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !HasFractionalScale(*this))
            return QTextEdit::event(e);
        QPainter p(this);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        PaintShapedFrameOnDevicePixels(*this, p, opt);
        return true;
    }
};
constexpr int kMemoFontPx = 38;
constexpr int kBaseWidth = 854, kGlyphPanelW = 224;
constexpr int kGlyphCell = 50;

// Only breaks at the two ends go: "\r\nA\nB\n" becomes "A\nB", and a string of nothing but breaks
// becomes empty.
QString TrimLineBreaks(const QString& s)
{
    int a = 0, b = s.size();
    auto isBreak = [](QChar c) { return c == QChar('\r') || c == QChar('\n'); };
    while (a < b && isBreak(s[a]))
        ++a;
    while (b > a && isBreak(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// Blanks and line or paragraph breaks do not count as ink; any other character does, a tab
// included.
bool HasInk(const QString& s)
{
    for (QChar c : s)
        if (c != QChar(' ') && c != QChar('\r') && c != QChar('\n') && c != QChar(0x2029))
            return true;
    return false;
}
} // namespace

TQuickTextDlg::TQuickTextDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QuickTextFrm"));
    setWindowTitle(QStringLiteral("Quick Text..."));
    setFixedSize(kBaseWidth, 606);

    LayoutText = new QWidget(this);
    LayoutText->setObjectName("LayoutText");
    LayoutText->setGeometry(16, 16, 520, 536);
    TextInput = new TMemoEdit(LayoutText);
    TextInput->setObjectName("Memo1");
    // Pasted text loses its formatting, so one font holds for the whole field.
    TextInput->setAcceptRichText(false);
    TextInput->setGeometry(0, 0, 520, 486);
    TextInput->setFont(MemoFont());
    TextInput->installEventFilter(this);
    LayoutPlaceholder = new QWidget(LayoutText);
    LayoutPlaceholder->setObjectName("LayoutPlaceholder");
    LayoutPlaceholder->setGeometry(0, 8, 520, 60);
    // Clicks on the placeholder must reach the text field below it.
    LayoutPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbPlaceholder = new QLabel(TransStr(QStringLiteral("(__Enter text here..__)")), LayoutPlaceholder);
    lbPlaceholder->setGeometry(0, 0, 520, 60);
    lbPlaceholder->setAlignment(Qt::AlignCenter);
    auto* fade = new QGraphicsOpacityEffect(lbPlaceholder);
    fade->setOpacity(0.55);
    lbPlaceholder->setGraphicsEffect(fade);

    cFontAlign1 = new QComboBox(LayoutText);
    cFontAlign1->setObjectName("cFontAlign1");
    cFontAlign1->addItems(
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"), QStringLiteral("No Wrap")});
    cFontAlign1->setCurrentIndex(1);
    cFontAlign1->setGeometry(0, 498, 120, 30);
    csEditFontSize = new TValueEdit(LayoutText);
    csEditFontSize->setObjectName("csEditFontSize");
    csEditFontSize->setGeometry(128, 498, 130, 30);
    csEditFontSize->SetValueType(vtLength);
    csEditFontSize->SetValueMin(1);
    csEditFontSize->SetValueMax(500);
    csEditFontSize->SetIncrement(1);
    csEditFontSize->SetSpinButtonsVisible(true);
    csEditFontSize->SetValue(25.4);
    dBold = new QPushButton(QStringLiteral("B"), LayoutText);
    dBold->setObjectName("dBold");
    dBold->setCheckable(true);
    dBold->setGeometry(266, 498, 34, 30);
    QFont bf = dBold->font();
    bf.setBold(true);
    dBold->setFont(bf);
    DItalic = new QPushButton(QStringLiteral("i"), LayoutText);
    DItalic->setObjectName("DItalic");
    DItalic->setCheckable(true);
    DItalic->setGeometry(304, 498, 34, 30);
    QFont itf = DItalic->font();
    itf.setItalic(true);
    DItalic->setFont(itf);
    lbFont = new QLabel(LayoutText);
    lbFont->setObjectName("lbFont");
    lbFont->setGeometry(348, 498, 172, 30);

    LayoutFontGrid = new QWidget(this);
    LayoutFontGrid->setObjectName("LayoutFontGrid");
    LayoutFontGrid->setGeometry(552, 16, 286, 536);
    cUsrLngFilter = new QCheckBox(QStringLiteral("Show fonts for my Language"), LayoutFontGrid);
    cUsrLngFilter->setObjectName("cUsrLngFilter");
    cUsrLngFilter->setGeometry(0, 0, 286, 24);
    cUsrLngFilter->setChecked(true);
    EditNav = new QLineEdit(LayoutFontGrid);
    EditNav->setObjectName("EditNav");
    // A transparent strip 2 pixels high. Unlike a hidden widget it can still take the keyboard
    // focus.
    EditNav->setGeometry(0, 28, 286, 2);
    auto* navFade = new QGraphicsOpacityEffect(EditNav);
    navFade->setOpacity(0);
    EditNav->setGraphicsEffect(navFade);
    sbGrid = new QScrollArea(LayoutFontGrid);
    sbGrid->setObjectName("sbGrid");
    sbGrid->setGeometry(0, 30, 286, 476);
    sbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    pbGrid = new QWidget;
    pbGrid->setObjectName("pbGrid");
    pbGrid->resize(268, 10);
    sbGrid->setWidget(pbGrid);
    lbFontCount = new QLabel(LayoutFontGrid);
    lbFontCount->setObjectName("lbFontCount");
    lbFontCount->setGeometry(0, 510, 286, 22);

    cAutoWeld = new QCheckBox(QStringLiteral("Auto weld text"), this);
    cAutoWeld->setObjectName("cAutoWeld");
    cAutoWeld->setChecked(true);
    cAutoWeld->setGeometry(16, 564, 150, 24);
    cGlyphs = new QCheckBox(QStringLiteral("Show Glyphs"), this);
    cGlyphs->setObjectName("cGlyphs");
    cGlyphs->setGeometry(172, 564, 150, 24);

    rectGlyph = new QWidget(this);
    rectGlyph->setObjectName("rectGlyph");
    // Starts 8 pixels right of the font list, whose edge is at 552 + 286 = 838. ShowGlyphPanel
    // widens the form to make room for it.
    rectGlyph->setGeometry(kBaseWidth - 8, 16, kGlyphPanelW, 536);
    sbGlyphs = new QScrollArea(rectGlyph);
    sbGlyphs->setObjectName("sbGlyphs");
    sbGlyphs->setGeometry(0, 0, kGlyphPanelW, 506);
    sbGlyphs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pbGlpyh = new QWidget;
    pbGlpyh->setObjectName("pbGlpyh");
    pbGlpyh->resize(4 * kGlyphCell, kGlyphCell);
    // The code readout follows the pointer with no button pressed, which needs tracking.
    pbGlpyh->setMouseTracking(true);
    sbGlyphs->setWidget(pbGlpyh);
    lbGlyphNo = new QLabel(rectGlyph);
    lbGlyphNo->setObjectName("lbGlyphNo");
    lbGlyphNo->setGeometry(0, 510, kGlyphPanelW, 22);
    rectGlyph->hide();

    dAccept = new QPushButton(QStringLiteral("Apply"), this);
    dAccept->setObjectName("dAccept");
    dAccept->setDefault(true);
    dCancel = new QPushButton(QStringLiteral("Cancel"), this);
    dCancel->setObjectName("dCancel");
    ShowGlyphPanel(false);

    FGlyphGrid = std::make_unique<TGridRender>(kGlyphCell, kGlyphCell, 4);
    FGlyphGrid->SetDontDrawActiveFrame(true);
    FGlyphGrid->SetClientPB(pbGlpyh);
    FGlyphGrid->OnCellRender = [this](int i, QPainter& p, const QRectF& r) { PaintGlyphCell(i, p, r); };
    // Press, move, release and leave of the glyph map come through this form's filter; the grid only
    // paints.
    FGlyphGrid->OnCellClick = nullptr;
    pbGlpyh->installEventFilter(this);

    FFontGrid = std::make_unique<TFontListGrid>(sbGrid, pbGrid, EditNav, lid, upt);
    FFontGrid->SetIsLngFiltered(true);
    FFontGrid->SetPreviewFntSz(16.5f);
    FFontGrid->OnSelectFont = [this] { FontSelected(); };
    ShowFontCount();

    // Connected only now, so the initial values set above run no handler while parts are still
    // missing; the filter handler, for one, needs FFontGrid. The two calls at the end then bring
    // alignment and the Apply button into line with those values.
    connect(cFontAlign1, &QComboBox::currentIndexChanged, this, [this] { cFontAlign1Change(); });
    connect(dBold, &QPushButton::clicked, this, [this] { dBoldClick(); });
    connect(DItalic, &QPushButton::clicked, this, [this] { DItalicClick(); });
    connect(cGlyphs, &QCheckBox::toggled, this, [this] { cGlyphsChange(); });
    connect(cUsrLngFilter, &QCheckBox::toggled, this, [this] { cUsrLngFilterChange(); });
    connect(TextInput, &QTextEdit::textChanged, this, [this] { MemoChanged(); });
    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    cFontAlign1Change();
    MemoChanged();
}

// The child widgets live on until the base destructor deletes them. Removing the filters first
// keeps their last events away from this half-destroyed form, and the grids go while the widgets
// they work on still exist.
TQuickTextDlg::~TQuickTextDlg()
{
    pbGlpyh->removeEventFilter(this);
    TextInput->removeEventFilter(this);
    FGlyphGrid.reset();
    FFontGrid.reset();
}

// The pixel size is fixed whatever FontSize says; the chosen size takes effect only when the
// outlines are scaled.
QFont TQuickTextDlg::MemoFont() const
{
    QFont f(FontName.isEmpty() ? QStringLiteral("Arial") : FontName);
    f.setPixelSize(kMemoFontPx);
    f.setBold(FontBold);
    f.setItalic(FontItalic);
    return f;
}

// Carries bold and italic into the field, the buttons and the placeholder, and copies the field's
// family to the placeholder. A new family must therefore be set on the field before this runs.
void TQuickTextDlg::ApplyMemoFont()
{
    QFont f = TextInput->font();
    f.setBold(FontBold);
    f.setItalic(FontItalic);
    TextInput->setFont(f);
    // The buttons are connected to clicked, which setChecked does not emit, so this cannot toggle
    // the style again.
    dBold->setChecked(FontBold);
    DItalic->setChecked(FontItalic);
    QFont pf = lbPlaceholder->font();
    pf.setFamily(f.family());
    pf.setPixelSize(kMemoFontPx);
    pf.setBold(FontBold);
    pf.setItalic(FontItalic);
    lbPlaceholder->setFont(pf);
}

void TQuickTextDlg::ApplyFontIn()
{
    // While the count is above zero FontSelected returns at once, so the steps below do not each
    // refresh the font and glyph map. The count has to drop again before the single call at the
    // end, or that call would do nothing.
    ++FIgnorecount;
    if (!FontName.isEmpty()) {
        lbFont->setText(FontName);
        SelectFamily(FontName);
        // Sizes under 2.54 are raised to it, so 1 becomes 2.54.
        if (FontSize < 2.54f)
            FontSize = 2.54f;
        csEditFontSize->SetValue(FontSize);
        // An index beyond the four entries falls back to Left; a negative one leaves the current
        // choice alone.
        if (FontAlign > 3)
            FontAlign = 0;
        if (FontAlign >= 0)
            cFontAlign1->setCurrentIndex(FontAlign);
        ApplyMemoFont();
    } else {
        SelectFamily(QStringLiteral("Arial"));
    }
    // Called directly because setting the combo box to the index it already has emits no signal.
    cFontAlign1Change();
    if (!UserText.isEmpty()) {
        TextInput->setPlainText(UserText);
        LayoutPlaceholder->hide();
        dAccept->setEnabled(true);
    } else {
        TextInput->clear();
        LayoutPlaceholder->show();
        dAccept->setEnabled(false);
    }
    --FIgnorecount;
    FontSelected();
}

void TQuickTextDlg::SelectFamily(const QString& name)
{
    const QString family = name.isEmpty() ? QStringLiteral("Arial") : name;
    int idx = FFontGrid->CurrFontList().indexOf(family);
    // A font missing from the filtered list but present in the full one switches the language
    // filter off. A font in neither list leaves the filter as it is, and the first entry gets
    // selected.
    if (idx < 0 && cUsrLngFilter->isChecked() && FFontGrid->FullFontList().contains(family)) {
        // The toggled signal runs cUsrLngFilterChange before this call returns, so the lookup on
        // the next line already sees the full list.
        cUsrLngFilter->setChecked(false); // turns the filter off
        idx = FFontGrid->CurrFontList().indexOf(family);
    }
    if (idx < 0)
        idx = 0;
    FFontGrid->SetCurrFontIndex(idx);
    if (FFontGrid->pbGrid())
        FFontGrid->pbGrid()->update();
}

void TQuickTextDlg::FontSelected()
{
    if (FIgnorecount > 0)
        return;
    const QString family = FFontGrid->ActiveFont();
    QFont f = TextInput->font();
    f.setFamily(family);
    f.setPixelSize(kMemoFontPx);
    TextInput->setFont(f);
    setWindowTitle(family);
    lbFont->setText(family);
    ApplyMemoFont();
    // An open glyph map is rebuilt for the new font. Otherwise the old one is discarded, so that
    // opening the panel later builds a fresh one.
    if (cGlyphs->isChecked())
        BuildGlyphMap();
    else
        ShowGlyphMap(false);
    pbGlpyh->update();
}

// Changing the filter changes the font list, so the count and the active font are both read again.
void TQuickTextDlg::cUsrLngFilterChange()
{
    FFontGrid->SetIsLngFiltered(cUsrLngFilter->isChecked());
    ShowFontCount();
    FontSelected();
}

// The alignment is set on the existing paragraphs, on the document's default and at the cursor, so
// old and new text agree. Left and No Wrap both align left and differ only in the wrap mode.
void TQuickTextDlg::cFontAlign1Change()
{
    const int i = cFontAlign1->currentIndex();
    const Qt::Alignment a = i == 1 ? Qt::AlignHCenter : i == 2 ? Qt::AlignRight : Qt::AlignLeft;
    QTextCursor c(TextInput->document());
    c.select(QTextCursor::Document);
    // Only the alignment is set in this format, and merging leaves the paragraphs' other
    // properties untouched.
    QTextBlockFormat bf;
    bf.setAlignment(a);
    c.mergeBlockFormat(bf);
    QTextOption o = TextInput->document()->defaultTextOption();
    o.setAlignment(a);
    TextInput->document()->setDefaultTextOption(o);
    TextInput->setAlignment(a);
    TextInput->setLineWrapMode(i == 3 ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
}

// The field is the master: it is flipped here, and ApplyMemoFont sets the button from it.
void TQuickTextDlg::dBoldClick()
{
    FontBold = !FontBold;
    ApplyMemoFont();
}

void TQuickTextDlg::DItalicClick()
{
    FontItalic = !FontItalic;
    ApplyMemoFont();
}

// Text made only of blanks and line breaks leaves the Apply button disabled.
void TQuickTextDlg::MemoChanged() { dAccept->setEnabled(HasInk(TextInput->toPlainText())); }

// UserText and FontName are written only here, so cancelling keeps their earlier values. Bold and
// italic are not read, since their buttons update the fields at each click.
void TQuickTextDlg::dAcceptClick()
{
    if (TextInput->toPlainText().isEmpty())
        return;
    FontName = FFontGrid->ActiveFont();
    FontAlign = cFontAlign1->currentIndex();
    FontSize = float(csEditFontSize->Value());
    if (FontSize < 0.1f)
        FontSize = 2.54f;
    UserText = TrimLineBreaks(TextInput->toPlainText());
    done(mrOk);
}

void TQuickTextDlg::UpdateUsrLng(const QString& aLID, const QString& aPrvTxt)
{
    lid = aLID;
    upt = aPrvTxt;
    FFontGrid->UpdateUsrLng(aLID, aPrvTxt);
}

// Lays the text out in a document of its own, so the field on screen is not disturbed. Returns
// null for empty text or when no glyph has an outline. Unscaled, the path is in memo pixels with y
// pointing down.
std::unique_ptr<TPathData> TQuickTextDlg::BuildPathData(bool ScaleToMM) const
{
    const QString text = TextInput->toPlainText();
    if (text.isEmpty())
        return nullptr;
    const bool noWrap = cFontAlign1->currentIndex() == 3;
    const int i = cFontAlign1->currentIndex();
    QTextDocument doc;
    // The default margin would shift every outline away from the origin.
    doc.setDocumentMargin(0);
    QFont f = TextInput->font();
    f.setPixelSize(kMemoFontPx);
    doc.setDefaultFont(f);
    QTextOption o;
    o.setAlignment(i == 1 ? Qt::AlignHCenter : i == 2 ? Qt::AlignRight : Qt::AlignLeft);
    o.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WordWrap);
    doc.setDefaultTextOption(o);
    // Alignment needs a finite width even without wrapping, hence the wide provisional value. With
    // wrapping, the field's own width decides where lines break.
    doc.setTextWidth(noWrap ? 8000 : TextInput->width());
    doc.setPlainText(text);
    // Unwrapped, the lines lie within the widest of them, as the memo opened unwrapped shows them:
    // a right-to-left line's leading edge is the right edge of that line, not 8000 pixels away.
    if (noWrap)
        doc.setTextWidth(doc.idealWidth());
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    (void)layout->documentSize(); // lays the blocks out
    QPainterPath outline;
    // Overlapping glyphs stay solid under the winding rule; with the odd-even rule the overlaps
    // would become holes.
    outline.setFillRule(Qt::WindingFill);
    // Every glyph of every laid-out line where the layout put it: the line's alignment, its
    // paragraph's reading order, tab stops and fallback fonts come out as the memo shows them.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Glyph positions are relative to their paragraph's layout, so the paragraph's corner has
        // to be added to each.
        const QPointF at = layout->blockBoundingRect(b).topLeft();
        const QTextLayout* tl = b.layout();
        for (int l = 0; l < tl->lineCount(); ++l)
            for (const QGlyphRun& run : tl->lineAt(l).glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> places = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < places.size(); ++g) {
                    const QPainterPath glyph = font.pathForGlyph(glyphs[g]);
                    // Blanks have no outline and add nothing to the path; their advance is already
                    // in the positions of the glyphs after them.
                    if (!glyph.isEmpty())
                        outline.addPath(glyph.translated(at + places[g]));
                }
            }
    }
    if (outline.isEmpty())
        return nullptr;
    auto path = std::make_unique<TPathData>(PainterPathToPathData(outline));
    if (path->Count() == 0)
        return nullptr;
    if (ScaleToMM) {
        // The memo's 38 pixel em becomes FontSize: for 25.4 the factor is about 0.668. The field
        // is used, not the size edit, so a newly typed size counts once dAcceptClick has stored
        // it.
        const float k = FontSize / float(kMemoFontPx);
        TMatrix m;
        m.m11 = k;
        m.m22 = k;
        path->ApplyMatrix(m);
    }
    return path;
}

// --- Glyph map -----------------------------------------------------------------------------------

void TQuickTextDlg::cGlyphsChange()
{
    if (cGlyphs->isChecked()) {
        // The caption has to be saved before BuildGlyphMap, which replaces it with the glyph
        // count.
        if (!FCaptionSaved) {
            FSaveCaption = windowTitle();
            FCaptionSaved = true;
        }
        // A map from an earlier opening is reused until a font selection discards it.
        if (!FHasGlyphMap)
            BuildGlyphMap();
        ShowGlyphPanel(true);
    } else {
        if (FCaptionSaved)
            setWindowTitle(FSaveCaption);
        ShowGlyphPanel(false);
    }
}

// Asks for the glyph of each 16-bit code in the field's font and lists the codes that have one.
// The font must be made current first, because the lookup takes only the character.
void TQuickTextDlg::BuildGlyphMap()
{
    const QFont f = TextInput->font();
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(f.family(), dBold->isChecked(), DItalic->isChecked());
    FGlyphList.clear();
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        float adv = 0;
        const uint16_t gid = pe.GetCharGlyph(char16_t(c), adv);
        // Glyph 0 is the font's missing-glyph shape, so a code mapped to it counts as absent, as
        // does one that returns 0xFFFF.
        if (gid != 0 && gid != 0xFFFF)
            FGlyphList.push_back(char16_t(c));
    }
    ShowGlyphMap(true);
}

// Brings the grid's cell count, the widget's height and the title into line with the list. Without
// a map the list is emptied first, so the count becomes 0.
void TQuickTextDlg::ShowGlyphMap(bool haveMap)
{
    if (!haveMap)
        FGlyphList.clear();
    FHasGlyphMap = haveMap;
    const int n = int(FGlyphList.size());
    FGlyphGrid->SetCellCount(n);
    // Rows are rounded up: 9 glyphs take 3 rows, 150 pixels. An empty list keeps one row.
    pbGlpyh->resize(4 * kGlyphCell, std::max(1, (n + 3) / 4) * kGlyphCell);
    if (haveMap)
        setWindowTitle(QString::number(n) + QStringLiteral(" ") + TransStr(QStringLiteral("(__glyphs__)")));
    else if (FCaptionSaved && cGlyphs->isChecked())
        setWindowTitle(FSaveCaption);
    pbGlpyh->update();
}

void TQuickTextDlg::ShowGlyphPanel(bool show)
{
    rectGlyph->setVisible(show);
    // The buttons stay at the right edge, which moves out by the panel; the form stays centred.
    const int right = show ? rectGlyph->geometry().right() + 1 : LayoutFontGrid->geometry().right() + 1;
    const int w = right + 16;
    // Must be taken before setFixedSize changes the width. Half the difference moves the form, so
    // opening the panel shifts it 116 pixels left and closing shifts it back.
    const int dw = w - width();
    setFixedSize(w, height());
    if (dw != 0 && isVisible())
        move(x() - dw / 2, y());
    // Two buttons of 104 with a gap of 8 between them, the right one ending at the edge.
    dAccept->setGeometry(right - 216, 558, 104, 32);
    dCancel->setGeometry(right - 104, 558, 104, 32);
}

void TQuickTextDlg::PaintGlyphCell(int index, QPainter& p, const QRectF& r)
{
    // Whole-pixel corners keep the cell borders sharp and neighbouring cells aligned.
    const QRectF cell(std::round(r.left()), std::round(r.top()), kGlyphCell, kGlyphCell);
    p.fillRect(cell, Qt::white);
    if (index >= 0 && index < int(FGlyphList.size())) {
        QFont f = TextInput->font();
        f.setPixelSize(40);
        QPainterPath g;
        g.addText(0, 0, f, QString(QChar(FGlyphList[size_t(index)])));
        QRectF b = g.boundingRect();
        if (!b.isEmpty() || b.width() > 0 || b.height() > 0) {
            // Moves the glyph's box to the origin, so the scaling below does not shift it.
            g.translate(-b.topLeft());
            double k = 1;
            bool scaled = false;
            // The longer side becomes 42 pixels, which leaves 4 on each side of the 50 pixel cell.
            // A glyph of 20 by 30 is scaled by 1.4 to 28 by 42 and placed 11 from the left and 4
            // from the top. A box no more than 1 pixel in size is drawn unscaled at the cell's
            // corner.
            if (b.width() > b.height() && b.width() > 1) {
                k = 42 / b.width();
                scaled = true;
            } else if (b.height() > 1) {
                k = 42 / b.height();
                scaled = true;
            }
            QTransform t;
            if (scaled)
                t.translate(cell.left() + (kGlyphCell - b.width() * k) / 2,
                            cell.top() + (kGlyphCell - b.height() * k) / 2);
            else
                t.translate(cell.left(), cell.top());
            // Qt applies the transform added last first, so points are scaled and then moved into
            // the cell.
            t.scale(k, k);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(t.map(g), Qt::black);
            p.restore();
        }
    }
    p.setPen(QColor::fromRgba(0xFFC0C0C0));
    p.setBrush(Qt::NoBrush);
    // A one pixel outline extends a pixel beyond its rectangle to the right and bottom, so the
    // rectangle is shrunk to stay inside the cell.
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    if (index >= 0 && index < int(FGlyphList.size()) && FGlyphList[size_t(index)] == char16_t(FActiveGlyph)) {
        p.setPen(QColor::fromRgba(0xFF0080FF));
        p.drawRect(cell.adjusted(0, 0, -2, -2));
    }
}

void TQuickTextDlg::GlyphMouseDown(double x, double y)
{
    const int c = FGlyphGrid->CellAt(x, y);
    // Holds the character code, not the cell index, or -1 for a press outside the glyphs. The
    // painter compares codes to find the framed cell.
    FActiveGlyph = c >= 0 && c < int(FGlyphList.size()) ? int(FGlyphList[size_t(c)]) : -1;
    pbGlpyh->update();
}

void TQuickTextDlg::GlyphMouseMove(double x, double y)
{
    const int c = FGlyphGrid->CellAt(x, y);
    if (c < 0 || c >= int(FGlyphList.size())) {
        lbGlyphNo->clear();
        return;
    }
    const int code = FGlyphList[size_t(c)];
    // Decimal, four-digit hex and the character itself: code 65 shows as "65 (#0041) A".
    const QString hex = QString::number(code, 16).toUpper().rightJustified(4, QChar('0'));
    lbGlyphNo->setText(QString::number(code) + QStringLiteral(" (#") + hex + QStringLiteral(") ") +
                       QString(QChar(char16_t(code))));
}

// Inserts the character remembered at the press, wherever the button is released. The lower bound
// refuses -1 and control codes such as tab.
void TQuickTextDlg::GlyphMouseUp()
{
    if (FActiveGlyph < 31 || FActiveGlyph > 0xFFFF)
        return;
    TextInput->textCursor().insertText(QString(QChar(char16_t(FActiveGlyph))));
    // Inserting from the map does not give the field the focus, so the focus handler would not
    // hide the placeholder.
    LayoutPlaceholder->hide();
}

void TQuickTextDlg::GlyphMouseLeave() { lbGlyphNo->clear(); }

bool TQuickTextDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pbGlpyh) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* me = static_cast<QMouseEvent*>(event);
            // The position is relative to the whole map widget, not to its visible part, so it
            // fits the grid however far the map is scrolled.
            GlyphMouseDown(me->position().x(), me->position().y());
            return true;
        }
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(event);
            GlyphMouseMove(me->position().x(), me->position().y());
            return true;
        }
        case QEvent::MouseButtonRelease: GlyphMouseUp(); return true;
        // Only the readout is cleared here; the event goes on to the widget, unlike press, move
        // and release, which end in this filter.
        case QEvent::Leave: GlyphMouseLeave(); return false;
        default: return false;
        }
    }
    if (watched == TextInput) {
        // The placeholder goes as soon as the field gets the focus and comes back only if the
        // field is left empty. Both events still go on to the field.
        if (event->type() == QEvent::FocusIn)
            LayoutPlaceholder->hide();
        else if (event->type() == QEvent::FocusOut && TextInput->toPlainText().isEmpty())
            LayoutPlaceholder->show();
    }
    return QDialog::eventFilter(watched, event);
}

void TQuickTextDlg::ShowFontCount()
{
    lbFontCount->setText(
        TransStrSubst(QStringLiteral("(__([count] fonts)__)"), {QString::number(FFontGrid->CurrFontList().size())}));
}

void TQuickTextDlg::showEvent(QShowEvent* e)
{
    ShowFontCount(); // in the language of this showing
    QDialog::showEvent(e);
    // The keys go to the text at each showing, not to the button the last one ended on.
    TextInput->moveCursor(QTextCursor::End);
    TextInput->setFocus();
}
