#pragma once
// A named float property animated over time (seconds), with a start delay, an easing curve, an
// inverted run, start-from-current, and a running state that lasts from Start until the finish
// handler has run. Continuations queued with WhenStopped run after the finish, so callers never
// wait in a nested event loop.
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QTimer;
class QVariantAnimation;

class TFloatAnimation : public QObject {
public:
    using TSetter = std::function<void(float)>;
    using TGetter = std::function<float()>;

    TFloatAnimation(QObject* parent, const QString& propertyName, TSetter setter, TGetter getter);
    ~TFloatAnimation() override;

    const QString& PropertyName() const { return FPropertyName; }
    float StartValue = 0;
    float StopValue = 1;
    bool StartFromCurrent = false;
    bool Inverse = false;
    double Duration = 0.2; // seconds
    double Delay = 0;      // seconds
    QEasingCurve Curve = QEasingCurve::Linear;

    // True from Start until the run has finished or was stopped (finish handler included).
    bool Running() const { return FRunning; }
    // Called when a run ends, also when it is stopped.
    std::function<void()> OnFinish;
    // Runs f once the animation is not running (at once when it is idle).
    void WhenStopped(std::function<void()> f);

    void Start();
    // Stops where it is and runs the finish handling.
    void StopAtCurrent();
    // Jumps to the end value and runs the finish handling.
    void Stop();
    // The value a run heads for, for the current direction.
    float TargetValue() const { return Inverse ? StartValue : StopValue; }

private:
    void Begin();
    void Finish();

    QString FPropertyName;
    TSetter FSetter;
    TGetter FGetter;
    QVariantAnimation* FAnim;
    QTimer* FDelayTimer;
    bool FRunning = false;
    std::vector<std::function<void()>> FWaiting;
};

// The curves of the panels: sinusoidal in-out, cubic ease-in.
QEasingCurve SinusoidalCurve();
QEasingCurve CubicInCurve();
