// Fuzz target: the menu definition file (tab-separated lines). Definition errors raise
// EAssertionFailed and end the load; whatever was loaded must stay usable.
#include "controls/menu/MenuTree.h"
#include "platform/Exceptions.h"
#include <QRegularExpression>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);

    TMenuDataTree tree;
    try {
        tree.LoadMenuStructureFromStringListExt(lines);
    } catch (const EAssertionFailed&) {
    }
    for (int32_t i = 0; i < tree.GetMenuDataCount(); ++i) {
        TMenuItemData* md = tree.GetMenuItemData(i);
        if (md->ParID() == 0)
            md->SetIsTopMenu(true); // as the menu bar marks them, so the state pass walks the tree
        (void)tree.FindMenuFromShortCut(md->MenuShortCut());
        (void)ShortCutToText(TextToShortCut(md->MenuShortCut()));
        (void)tree.FindMenuData(md->ParID());
    }
    tree.UpdateMenuSubItemVisibleState();
    return 0;
}
