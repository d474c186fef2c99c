/*
 * Drives a float through a setter, with an optional delay before the run. Start leads to Begin,
 * directly or through the delay timer, and a natural end, Stop and StopAtCurrent all meet in
 * Finish. FRunning covers the delay as well as the run, and decides whether a continuation is
 * called at once or queued.
 */
#include "controls/kit/FloatAnimation.h"
#include "controls/kit/GuardedCall.h"
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

QEasingCurve SinusoidalCurve() { return QEasingCurve(QEasingCurve::InOutSine); }

QEasingCurve CubicInCurve() { return QEasingCurve(QEasingCurve::InCubic); }

TFloatAnimation::TFloatAnimation(QObject* parent, const QString& propertyName, TSetter setter, TGetter getter)
    : QObject(parent), FPropertyName(propertyName), FSetter(std::move(setter)), FGetter(std::move(getter)),
      FAnim(new QVariantAnimation(this)), FDelayTimer(new QTimer(this))
{
    setObjectName(propertyName);
    FDelayTimer->setSingleShot(true);
    FDelayTimer->setTimerType(Qt::PreciseTimer);
    connect(FDelayTimer, &QTimer::timeout, this, [this] { Begin(); });
    connect(FAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Drops values signalled while no run is active, such as during the setup in Begin.
        if (FRunning && FAnim->state() == QAbstractAnimation::Running)
            FSetter(v.toFloat());
    });
    connect(FAnim, &QVariantAnimation::finished, this, [this] {
        FSetter(FAnim->endValue().toFloat());
        Finish();
    });
}

TFloatAnimation::~TFloatAnimation() { FAnim->disconnect(this); }

void TFloatAnimation::WhenStopped(std::function<void()> f)
{
    if (!FRunning) {
        f();
        return;
    }
    FWaiting.push_back(std::move(f));
}

void TFloatAnimation::Start()
{
    // A restart drops the current run without Finish: OnFinish is not called for it and queued
    // continuations wait for the new run.
    FAnim->stop();
    FDelayTimer->stop();
    FRunning = true;
    if (Delay > 0)
        FDelayTimer->start(int(std::lround(Delay * 1000)));
    else
        Begin();
}

void TFloatAnimation::Begin()
{
    const float from = StartFromCurrent ? FGetter() : (Inverse ? StopValue : StartValue);
    const float to = Inverse ? StartValue : StopValue;
    FAnim->setStartValue(from);
    FAnim->setEndValue(to);
    FAnim->setEasingCurve(Curve);
    FAnim->setDuration(std::max(0, int(std::lround(Duration * 1000))));
    FSetter(from);
    if (!FRunning)
        return; // the setter stopped the run
    FAnim->start();
}

void TFloatAnimation::StopAtCurrent()
{
    if (!FRunning)
        return;
    FDelayTimer->stop();
    // Stopping midway does not emit finished, so Finish has to be called here.
    FAnim->stop();
    Finish();
}

void TFloatAnimation::Stop()
{
    if (!FRunning)
        return;
    FDelayTimer->stop();
    FAnim->stop();
    FSetter(TargetValue());
    Finish();
}

void TFloatAnimation::Finish()
{
    if (!FRunning)
        return;
    // Cleared before the handlers run, so that they can call Start again. They may also delete
    // this object, hence the guarded pointer checked after each call.
    FRunning = false;
    QPointer<TFloatAnimation> self(this);
    if (OnFinish)
        GuardedCall(QStringLiteral("Animation ") + FPropertyName, OnFinish);
    if (!self)
        return;
    // A continuation may start the animation again; later ones then wait for that run.
    while (!FWaiting.empty() && !FRunning) {
        // Taken out of the queue first, because the call itself may queue more.
        auto f = std::move(FWaiting.front());
        FWaiting.erase(FWaiting.begin());
        GuardedCall(QStringLiteral("Animation ") + FPropertyName, f);
        if (!self)
            return;
    }
}
