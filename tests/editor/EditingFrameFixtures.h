#pragma once
// The editing frame docked into an offscreen window, with scripted dialogs, a fresh hub and a
// recent-files list in a temporary folder.
#include "../document/DocFixtures.h"
#include "editor/job/DesignFiles.h"
#include "controls/menu/RecentFileUtils.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

class EditingFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
        ResetGlobalWorkSpace();
        ResetGlobalPropertyHub();
        FreeGlobalDocEditor();
        auto s = std::make_unique<TScriptedDialogService>();
        Dialogs = s.get();
        SetDialogService(std::move(s));
        ASSERT_TRUE(Dir.isValid());
        SetGlobalMruList(std::make_unique<TMruList>(Dir.path() + QStringLiteral("/cache/")));
        TEditingFrame::StartUnitType = -1;
        Window = std::make_unique<QWidget>();
        Window->resize(400, 300);
        Frame = std::make_unique<TEditingFrame>();
        Frame->ConnectToLayout(Window.get(), nullptr, nullptr);
        Window->show();
    }
    void TearDown() override
    {
        Frame.reset();
        // The frame and the editor hold the last shares of every document: none outlives them.
        ASSERT_NE(LiveDocList(), nullptr);
        EXPECT_TRUE(LiveDocList()->empty()) << LiveDocList()->size() << " documents left";
        Window.reset();
        SetGlobalMruList(nullptr);
        SetDialogService(nullptr);
        TDesignFiles::ArchiveWriter = nullptr;
    }

    QString Path(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }
    // Appends a shape to the working list, inside one recorded change.
    TShape* AddShape(TRefPtr<TShape> s, bool select = false)
    {
        TShape* raw = s.Get();
        raw->Selected = select;
        Frame->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*Frame->ShapeList(), std::move(s));
        Frame->ShapeListUndo().EndChange(true);
        Frame->DoSelectionChanged();
        return raw;
    }

    QTemporaryDir Dir;
    TScriptedDialogService* Dialogs = nullptr;
    std::unique_ptr<QWidget> Window;
    std::unique_ptr<TEditingFrame> Frame;
};

// The frame's canvas in an exposed offscreen window at one pixel per millimetre from its origin,
// with a pointer move that carries held buttons.
class CanvasTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        // The window's first resize settles after a short delay and frees the layers to draw them
        // again: a test starts once that is done, as a user's first drag comes after the window shows.
        for (int i = 0; i < 1000 && Frame->View().ResizeSettlePending(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(Frame->View().ResizeSettlePending());
        Pb = Frame->Canvas();
        ASSERT_NE(Pb, nullptr);
        ASSERT_EQ(Pb->devicePixelRatioF(), 1.0);
        Frame->View().SetViewTransform(1, 0, 0);
    }
    void Move(QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent move(QEvent::MouseMove, p, Pb->mapToGlobal(p), Qt::NoButton, buttons, mods);
        QCoreApplication::sendEvent(Pb, &move);
        QCoreApplication::processEvents();
    }
    QWidget* Pb = nullptr;
};

// The PNG bytes Qt's own writer gives the picture.
inline QByteArray QtPngBytes(const QImage& Img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    Img.save(&buf, "PNG");
    return png;
}
