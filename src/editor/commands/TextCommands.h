#pragma once
// The text commands: straight text through the quick-text dialog, text on an arc and text along a
// path through the text-fit dialog (AID_AddText, AID_ArcText, AID_PathText, tools tcArcText and
// tcPathText). Each makes a text shape, places it and inserts it (or puts it in place of the edited
// text) in one undo step; a cancelled dialog or an outline that gives no shape changes nothing.
#include <QObject>
#include <memory>

class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class ICommandsHost;
class TQuickTextDlg;
class TTextFitDlg;

class TTextCommands {
public:
    // The tool numbers of text on an arc and along a path.
    static constexpr int32_t tcArcText = 1;
    static constexpr int32_t tcPathText = 2;

    TTextCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& TextHost);
    ~TTextCommands();
    TTextCommands(const TTextCommands&) = delete;
    TTextCommands& operator=(const TTextCommands&) = delete;

    // Declares the text actions and tools in Commands.
    void Install(ICommandRegistry& Commands);

    // Add text edits a single selected straight text in place (keeping its anchor edge, direction
    // and stretch); arc and path texts go to their own command.
    void AddText();
    void TextOnArc();
    void TextOnPath();
    // Made at the first call and kept.
    TQuickTextDlg* QuickTextDialog();
    TTextFitDlg* TextFitDialog();
    // Frees both dialogs (the frame's tear-down, before the documents go).
    void FreeDialogs();

private:
    void DoAddText(QObject*) { AddText(); }
    void DoArcText(QObject*) { TextOnArc(); }
    void DoPathText(QObject*) { TextOnPath(); }

    IEditorHost& FHost;
    IShapeListChange& FChange;
    ICommandsHost& FTextHost;
    std::unique_ptr<TQuickTextDlg> FQuickTextFrm;
    std::unique_ptr<TTextFitDlg> FTextFitForm;
};
