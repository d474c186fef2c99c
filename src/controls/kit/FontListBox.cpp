/*
 * Lists the system's font families, each row with a sample in its own font, and selects a family
 * as its name is typed. Loaded fills the rows; the delegate reads sizes and sample text from the
 * list at paint time, so each setter only stores its value and calls Relayout. Typed characters
 * gather in FKeySearch, which keyPressEvent extends only while some family still starts with it,
 * and Search then selects the first match.
 */
#include "controls/kit/FontListBox.h"
#include "foundation/ui/PlatformExtensions.h"
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
constexpr qint64 kTypeAheadPauseMs = 1500;

// Paints a row: the family name in the list's font at the item size, and at the right the sample
// text in the family itself.
class TFontRowDelegate : public QStyledItemDelegate {
public:
    explicit TFontRowDelegate(TFontListBox* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), FOwner->ItemHeight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString family = opt.text;
        // With the text removed the style paints just the row's background and selection; both
        // texts are drawn by hand below.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        QFont nameFont = opt.font;
        nameFont.setPixelSize(std::max(1, qRound(FOwner->ItemFontSize()))); // sizes are pixels
        p->setFont(nameFont);
        QRect nameRect = opt.rect.adjusted(0, 0, -FOwner->ItemSampleWidth(), 0);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(QStringLiteral(" ") + family, Qt::ElideRight, nameRect.width()));
        QFont sample(family);
        sample.setPixelSize(std::max(1, qRound(FOwner->ItemSampleFontSize())));
        p->setFont(sample);
        // QRect::right() is the last column inside, hence the + 1: in a row of columns 0 to 199
        // with a sample width of 50, the sample takes 150 to 199 and the name 0 to 149.
        const QRect sampleRect(opt.rect.right() - FOwner->ItemSampleWidth() + 1, opt.rect.top(),
                               FOwner->ItemSampleWidth(), opt.rect.height());
        p->drawText(sampleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(FOwner->ItemSampleText(), Qt::ElideRight, sampleRect.width()));
        p->restore();
    }

private:
    TFontListBox* FOwner;
};

qint64 SteadyMs()
{
    // Counts from the first call, which is enough because only differences between key strokes are
    // used.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

TFontListBox::TFontListBox(QWidget* parent) : QListWidget(parent), FNow(&SteadyMs)
{
    setItemDelegate(new TFontRowDelegate(this));
    // Holds because the delegate's size hint gives the same height for every row; a height that
    // varied by row would break it.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Loaded();
}

void TFontListBox::Loaded()
{
    FKeySearch.clear();
    QStringList families;
    PlatformExtensions().GetSystemFonts(families);
    // The sort must ignore case just as the comparison below does, since std::unique removes only
    // neighbours: "Arial" and "arial" have to end up side by side.
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    families.erase(
        std::unique(families.begin(), families.end(),
                    [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
        families.end());
    setUpdatesEnabled(false);
    clear();
    addItems(families);
    setUpdatesEnabled(true);
}

void TFontListBox::Relayout()
{
    // The item height reaches the view through the delegate's size hint, so a repaint alone would
    // keep the old row positions.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TFontListBox::SetItemHeight(int v)
{
    FItemHeight = v;
    Relayout();
}

void TFontListBox::SetItemSampleWidth(int v)
{
    FItemSampleWidth = v;
    Relayout();
}

void TFontListBox::SetItemFontSize(float v)
{
    FItemFontSize = v;
    Relayout();
}

void TFontListBox::SetItemSampleFontSize(float v)
{
    FItemSampleFontSize = v;
    Relayout();
}

void TFontListBox::SetItemSampleText(const QString& v)
{
    FItemSampleText = v;
    Relayout();
}

void TFontListBox::Search()
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(FKeySearch, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            scrollToItem(item(i));
            return;
        }
}

void TFontListBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Backspace) {
        // Erasing the last character leaves an empty prefix, which every name starts with, so
        // Search goes to the first row. Backspace does not restart the pause timing.
        FKeySearch.chop(1);
        Search();
        e->accept();
        return;
    }
    const QString ch = e->text();
    // Space is printable and so extends the search, which lets names of several words be typed.
    // Ctrl and Alt combinations go on to the list.
    const bool isChar =
        !ch.isEmpty() && ch.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (isChar) {
        const qint64 now = FNow();
        // The pause is measured from the previous character, not from the start of the word:
        // strokes at 0, 1400 and 2800 ms build one prefix, while a gap of 1501 ms starts a new
        // one.
        if (FHadKeyStroke && now - FLastKeyStrokeTime > kTypeAheadPauseMs)
            FKeySearch.clear();
        const QString old = FKeySearch;
        FKeySearch += ch;
        const int before = currentRow();
        bool found = false;
        for (int i = 0; i < count() && !found; ++i)
            found = item(i)->text().startsWith(FKeySearch, Qt::CaseInsensitive);
        if (found)
            Search();
        else {
            // A character that matches nothing is forgotten: after "ari", an "x" without a match
            // leaves "ari" and the current row in place, yet still counts as a stroke for the
            // pause.
            FKeySearch = old;
            setCurrentRow(before);
        }
        FLastKeyStrokeTime = now;
        FHadKeyStroke = true;
        e->accept();
        return;
    }
    // Other keys, such as the arrows, may move the current row, so the next character starts a
    // fresh search.
    FKeySearch.clear();
    QListWidget::keyPressEvent(e);
}
