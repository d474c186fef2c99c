#pragma once
// The program's cursor service: positive cursor numbers show the registered custom cursors
// (render/canvas CustomCursorReg), zero and negative numbers the platform's standard cursors, which
// the standard service (the fallback) maps onto Qt's shapes. A service shows its cursor on one
// widget, the window or surface it serves.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class ICursorService {
public:
    virtual ~ICursorService() = default;
    virtual void SetCursor(int32_t ACursor) = 0;
    virtual int32_t GetCursor() const = 0;
};

// The platform's standard cursors: 0 default, -1 none, -2 arrow ... -22 size-all.
class TStandardCursorService : public ICursorService {
public:
    explicit TStandardCursorService(QWidget* Target = nullptr) : FTarget(Target) {}
    void SetCursor(int32_t ACursor) override;
    int32_t GetCursor() const override { return FCursor; }
    static Qt::CursorShape ShapeOf(int32_t ACursor);

private:
    QPointer<QWidget> FTarget;
    int32_t FCursor = 0;
};

class TCustomCursorServiceWin : public ICursorService {
public:
    // Fallback: the standard service, kept and used for every number that is not ours.
    TCustomCursorServiceWin(QWidget* Target, std::unique_ptr<ICursorService> Fallback);
    void SetCursor(int32_t ACursor) override;
    int32_t GetCursor() const override;
    ICursorService& Fallback() const { return *FFallback; }

private:
    QPointer<QWidget> FTarget;
    std::unique_ptr<ICursorService> FFallback;
    int16_t FCursor = 0;
};
