#pragma once
// Design files: open, save (through a temporary file renamed into place), the preview picture and
// recent-files thumbnail, and a new page. The documents belong to the global document editor; the
// frame switches to them (IJobHost).
#include "foundation/base/ReleaseObjClass.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class IJobHost;
class IDrawingView;
class IEditorHost;
class QIODevice;
class QImage;
class TFileDialog;
class TMruList;
class TPreviewPrefetch;
class TShapeDoc;
enum class TKvrReadStatus;

// The process-wide recent-files list (made by the shell; nil until then).
TMruList* GlobalMruList();
void SetGlobalMruList(std::unique_ptr<TMruList> list);

// Opening a design keeps the window's event loop turning: the file is read and its body inflated on
// a pool thread, then the body is read kDesignOpenSliceBytes at a time between events. User input
// waits until a progress window with Cancel shows, kDesignOpenProgressAfterMs after the start or
// after kDesignOpenProgressAfterSlices slices, whichever comes first; its Cancel leaves the
// documents as they were.
inline constexpr int64_t kDesignOpenSliceBytes = 256 * 1024;
inline constexpr int32_t kDesignOpenProgressAfterSlices = 32;
inline constexpr int kDesignOpenProgressAfterMs = 400;

struct TDesignOpenTurns {
    int32_t Slices = 0; // of the body's reading
    bool ProgressShown = false;
    bool Cancelled = false;
};

class TDesignFiles {
public:
    // Makes the open and save dialogs.
    // View is the frame's viewport (a design read is zoomed to all).
    TDesignFiles(IEditorHost& Host, IJobHost& FilesHost, IDrawingView& View);
    ~TDesignFiles();
    TDesignFiles(const TDesignFiles&) = delete;
    TDesignFiles& operator=(const TDesignFiles&) = delete;

    // False with ErrStr "<duplicate>" when the file is open already (it becomes the current
    // document), "<cancelled>" when the user cancelled the opening, else the reason.
    bool LoadDocFromFile(const QString& AFilename, QString& ErrStr, bool AddToMRU);
    // How the last opening turned the event loop.
    const TDesignOpenTurns& LastOpenTurns() const { return FOpenTurns; }
    bool OpenDocOrLogo(QString& aLogoFilename, const QString& AFilename);
    bool OpenDoc();
    bool SaveCurrentDoc();
    bool SaveAsCurrentDoc();
    bool SaveDoctoFile(TShapeDoc* ADoc, const QString& AFilename, bool AddToMRU, int32_t PreviewSize);
    bool SaveOffCurrentDoc();
    void CreateNewPage();
    // Null for AWidth <= 1.
    std::unique_ptr<QImage> RenderPreview(int32_t AWidth) const;
    // Previews drawn so far (a save draws one for the file and its thumbnail).
    int32_t PreviewRenders() const { return FPreviewRenders; }
    // Pictures encoded by saves and the recent-files list (the PNG with its archive entry and the
    // thumbnail, or a thumbnail alone); none when the save takes the picture drawn ahead.
    int32_t PreviewEncodes() const { return FPreviewEncodes; }
    // The thumbnail is Thumb when given (the JPEG bytes), else Picture (the file's preview) or a
    // picture drawn, encoded.
    void AddRecentFile(TShapeDoc* ADoc, const QString& AFilename, bool WithThumb, const QImage* Picture = nullptr,
                       const QByteArray* Thumb = nullptr);
    // The recent-files list keeps thumbnails.
    static bool ThumbWanted();
    // The thumbnail file of a design file saved at SaveTime (days since 1899-12-30).
    static QString ThumbFileName(const QString& ThumbsDir, const QString& AFilename, double SaveTime);
    // Writes the archive bytes into the opened temporary file; tests replace it to fail halfway.
    static std::function<bool(QIODevice& File, const QByteArray& Bytes)> ArchiveWriter;
    TFileDialog& OpenDocDialog() { return *FOpenDocDialog; }
    TFileDialog& SaveDocDialog() { return *FSaveDocDialog; }
    // The preview drawn ahead while the window is idle, which a save of the same design takes.
    TPreviewPrefetch& PreviewPrefetch() { return *FPrefetch; }

private:
    void RemoveUntouchedDefaultDoc();
    // Saves ADoc under AFilename (in the recent files, with a preview), which becomes its name; the
    // recent-files list is written and the hub told. False when the save failed.
    bool SaveDocUnderName(TShapeDoc* ADoc, const QString& AFilename);
    // Preview gets the picture stored in the file (null when none was drawn), Thumb its thumbnail's
    // bytes (empty when none was encoded).
    bool WriteArchive(TShapeDoc* ADoc, const QString& AFilename, QString& Reason,
                      std::unique_ptr<QImage>* Preview = nullptr, QByteArray* Thumb = nullptr);
    void ShowLoadError(const QString& ErrStr);
    // The file's body (Body) and its reading as LoadDocFromFile opens it, with the event loop
    // turning; nil when cancelled (FOpenTurns.Cancelled) or when the body gives no document.
    TRefPtr<TShapeDoc> ReadDocTurning(const QString& AFilename, TKvrReadStatus& Status, int32_t& Code,
                                      bool& PicturesTooLarge);
    bool ExecuteOpenDocDialog();

    IEditorHost& FHost;
    IJobHost& FFilesHost;
    IDrawingView& FView;
    std::unique_ptr<TFileDialog> FOpenDocDialog;
    std::unique_ptr<TFileDialog> FSaveDocDialog;
    std::unique_ptr<TPreviewPrefetch> FPrefetch;
    mutable int32_t FPreviewRenders = 0;
    int32_t FPreviewEncodes = 0;
    TDesignOpenTurns FOpenTurns;
};
