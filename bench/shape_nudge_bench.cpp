// Arrow-key nudges of one selected shape in documents of growing size, through the editing frame
// (offscreen): the time per nudge and per undo + redo, and the deep shape copies each change made.
// A nudge should copy the one shape whatever the document's size. The time is the least of five
// rounds. Usage: shape_nudge_bench [largest shape count, default 10000] [nudges per round, default 20]
#include "curves/BezierCurve.h"
#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Ten-node outlines (a rectangle with a bevelled edge), ten to a row.
TRefPtr<TShape> MakeOutline(float x, float y)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({x, y});
    for (int i = 1; i < 8; ++i)
        c->Lineto({x + float(i), y + (i % 2 ? 0.5f : 0.0f)});
    c->Lineto({x + 8, y + 8});
    c->Lineto({x, y + 8});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    auto s = MakeRef<TBezierShape>(std::move(c));
    s->SetCol(0xFF3060C0);
    return TRefPtr<TShape>(s);
}

void RunAction(TEditingFrame& frame, const char* name)
{
    TActionDatalist actions;
    frame.Publish_Actions(&actions, false);
    if (TActionProc p = actions.GetAction(PropID(name)))
        p(nullptr);
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int maxShapes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int nudges = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    QWidget window;
    window.resize(800, 600);
    TEditingFrame frame;
    frame.ConnectToLayout(&window, nullptr, nullptr);
    window.show();
    std::printf("%8s %12s %14s %16s %14s\n", "shapes", "ms/nudge", "ms/undo+redo", "copies/nudge", "copies/undo");
    for (int n = std::max(1, maxShapes / 8);; n *= 2) {
        n = std::min(n, maxShapes);
        frame.ShapeListUndo().BeginChange(false);
        frame.ShapeList()->FreeRefs();
        for (int i = 0; i < n; ++i)
            AddShapeOwned(*frame.ShapeList(), MakeOutline(float(i % 100) * 10, float(i / 100) * 10));
        frame.ShapeListUndo().EndChange(true);
        frame.SelectShape(ShapeAt(*frame.ShapeList(), n / 2), false);
        double bestNudge = 1e300, bestUndo = 1e300;
        int64_t copiesNudge = 0, copiesUndo = 0;
        for (int round = 0; round < 5; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < nudges; ++k)
                frame.NudgeSelection(k % 2 ? 37 : 39, 1);
            const auto t1 = std::chrono::steady_clock::now();
            copiesNudge = frame.ShapeListUndo().LastChangeCopies().AllShapes;
            RunAction(frame, "AID_Undo");
            copiesUndo = frame.ShapeListUndo().LastChangeCopies().AllShapes;
            RunAction(frame, "AID_Redo");
            const auto t2 = std::chrono::steady_clock::now();
            bestNudge = std::min(bestNudge, Ms(t1 - t0) / nudges);
            bestUndo = std::min(bestUndo, Ms(t2 - t1));
        }
        std::printf("%8d %12.3f %14.3f %16lld %14lld\n", n, bestNudge, bestUndo, static_cast<long long>(copiesNudge),
                    static_cast<long long>(copiesUndo));
        if (n == maxShapes)
            break;
    }
    return 0;
}
