#pragma once
// Artwork export: SVG and PDF through the graphics metafile, PNG, JPEG and TIFF rendered by the
// shapes at the chosen resolution. Job millimetres; the exported area starts at the file's origin.
// Failures are shown; an earlier file of that name stays intact.
#include "foundation/geometry/Geometry2D.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class ICommandRegistry;
class IEditorHost;
class TExportImgDlg;
class TFileDialog;
class TGMFMetafile;

class TArtworkExport {
public:
    // The tool numbers of the export dialog and of the straight PDF and SVG exports.
    static constexpr int32_t tcExportArtwork = 5;
    static constexpr int32_t tcExportPdf = 31;
    static constexpr int32_t tcExportSvg = 32;

    TArtworkExport(IEditorHost& Host);
    ~TArtworkExport();
    TArtworkExport(const TArtworkExport&) = delete;
    TArtworkExport& operator=(const TArtworkExport&) = delete;

    // AID_Export and tools 5, 31 and 32.
    void Install(ICommandRegistry& Commands);
    // Export through the options dialog (AID_Export, tool 5), or straight to "svg" or "pdf" after a
    // file dialog (tools 32 and 31).
    void ExportArtwork();
    void ExportVectorArtwork(const QString& Ext);
    // The options dialog (nil before the first export; kept with the frame's host widget) and the
    // direct export's file dialog.
    TExportImgDlg* ExportDialog() const;
    TFileDialog& SaveDialogExport();
    // How the last SVG or PDF export's writing went: its progress window shown, cancelled.
    struct TWriteTurns {
        bool ProgressShown = false;
        bool Cancelled = false;
    };
    const TWriteTurns& LastWriteTurns() const { return FWriteTurns; }
    static constexpr int kExportProgressAfterMs = 400;
    // Tests: while set, the pool thread's writing of an SVG or PDF export waits before it starts.
    static std::atomic<bool> HoldMetafileWriting;

private:
    void DoExport(QObject*);
    bool ExportBitmap(const QString& FileName, const QString& Ext, const TBounds2D& Area, int32_t DPI, bool SelOnly);
    bool ExportVectorFile(const QString& FileName, const QString& Ext, const TBounds2D& Area, int32_t DPI, bool SelOnly,
                          bool UseCutLines);
    // Moves the metafile's Area to the origin and writes it as Ext on a pool thread while the event
    // loop turns; past kExportProgressAfterMs a progress window "ExportProgress" shows, whose Cancel
    // (until the file is being written) writes nothing. A failure is shown.
    bool SaveMetafile(std::unique_ptr<TGMFMetafile> GMF, const QString& FileName, const QString& Ext,
                      const TBounds2D& Area);

    IEditorHost& FHost;
    QPointer<TExportImgDlg> FExportImgFrm;
    std::unique_ptr<TFileDialog> FSaveDialogExport;
    TWriteTurns FWriteTurns;
};
