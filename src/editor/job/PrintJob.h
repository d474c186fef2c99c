#pragma once
// Printing a registration-mark job and previewing its cut paths over the print. The job group is
// rendered at 300 dots per inch at its place on the printer's page (job millimetres are paper
// millimetres), so the printed marks line up with what the cutter reads later.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

class ICommandRegistry;
class IEditorHost;
class QPaintDevice;
class TCutJob;

class TPrintJob {
public:
    // CutJob marks the printed cell and gives the preview its cut paths.
    TPrintJob(IEditorHost& Host, TCutJob& CutJob);
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;

    // AID_SendToPrint and the dPreview button.
    void Install(ICommandRegistry& Commands);
    // Prints the group of a registration-mark job through the printer service (AID_SendToPrint)
    // and marks the active cell done once the printer took the document.
    void PrintArtwork();
    // Shows the job as it will print under a white veil with its cut paths over it (dPreview). The
    // window's thread records the print and builds the cut paths, turning the event loop between
    // the two; a pool thread draws them while the loop turns. Past kPreviewProgressAfterMs a
    // progress window "PrintPreviewProgress" shows, whose Cancel shows nothing.
    void PreviewPrintAndCutClick();
    // How the last preview went: drawn on a pool thread, its progress window shown, cancelled.
    struct TPreviewTurns {
        bool OffThread = false;
        bool ProgressShown = false;
        bool Cancelled = false;
    };
    const TPreviewTurns& LastPreviewTurns() const { return FPreviewTurns; }
    static constexpr int kPreviewProgressAfterMs = 400;
    // Tests: while set, the pool thread's drawing of a preview waits before it starts.
    static std::atomic<bool> HoldPreviewDrawing;
    // The stroke colour of a previewed cut path by its job tool id.
    static uint32_t PreviewToolColor(int32_t ToolID);
    static const QString PrintJobTitle;
    static constexpr float PrintDotsPerMM = 11.811024f; // 300 dpi

private:
    struct TPrintRender;
    void DoSendToPrint(QObject*);
    // The checks and the page's white bitmap that print and preview share; false (after its
    // message, or silently without a job) when there is nothing to print.
    bool RenderArmsPrint(TPrintRender& R, bool Logged);
    // The job group drawn as it prints onto Device, of the page bitmap's size.
    static void DrawArmsGroup(TPrintRender& R, QPaintDevice* Device);
    class TPreviewWait;
    static void ShowPrintMessage(const QString& Key);

    IEditorHost& FHost;
    TCutJob& FCutJob;
    TPreviewTurns FPreviewTurns;
    bool FPreviewing = false;
};
